#ifndef nsStringTypes_h__
#define nsStringTypes_h__

// The scalar types that the string and array headers use: NSPR's integer
// and boolean types, and PRUnichar, a 16-bit UTF-16 code unit (char16_t, so
// that u"..." literals are 16-bit strings), all from the runtime's base
// header.

#include "nscore.h"

#endif  // nsStringTypes_h__
