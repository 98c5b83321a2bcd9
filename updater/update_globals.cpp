#include "update_globals.h"

const char* gSourcePath = nullptr;
ArchiveReader gArchiveReader;
