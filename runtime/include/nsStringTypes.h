#ifndef nsStringTypes_h__
#define nsStringTypes_h__

// The scalar types that the string and array headers use: NSPR's integer
// and boolean types, and PRUnichar as a 16-bit UTF-16 code unit (char16_t,
// so that u"..." literals are 16-bit strings).

#if __has_include("nscore.h")
#include "nscore.h"
#else
#ifndef __PRUNICHAR__
#define __PRUNICHAR__
typedef char16_t PRUnichar;
#endif
#include <prtypes.h>
#endif

#endif  // nsStringTypes_h__
