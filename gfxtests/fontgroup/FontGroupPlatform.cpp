// The platform whose expectations test_fontgroup compares against; a test
// build of the program compares against another platform's (FONTGROUP_PLATFORM).

#include "FontGroupTest.h"

#ifndef FONTGROUP_PLATFORM
#define FONTGROUP_PLATFORM "linux-fontconfig"
#endif

const char* const kPlatformName = FONTGROUP_PLATFORM;
