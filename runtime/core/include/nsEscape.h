#ifndef nsEscape_h__
#define nsEscape_h__

// Percent-decoding of URL text.
//
// NS_UnescapeURL(str, len, flags, result): every '%' that is followed,
// within the len bytes, by two hex digits (either case) is replaced by the
// byte they spell ("%00" gives a NUL byte); every other byte, a '%' without
// two hex digits after it included, is copied unchanged. Decoded bytes are
// not scanned again in the same call ("%2541" gives "%41").
// - flags 0: when at least one triple was decoded, the decoded text is
//   appended to result and true is returned; when none was, result is not
//   touched and false is returned.
// - flags esc_AlwaysCopy (0x2000): the text is appended to result even when
//   nothing was decoded; true is returned when something was appended.
// Other flag bits are ignored. len < 0 means str is NUL-terminated; a null
// str gives false. When result cannot grow (out of memory) it is left
// unchanged and false is returned.

#include "nsString.h"

enum EscapeMask : PRUint32 {
  esc_AlwaysCopy = 0x2000  // append the text to the result even if nothing was decoded
};

[[nodiscard]] bool NS_UnescapeURL(const char* aStr, PRInt32 aLen, PRUint32 aFlags, nsACString_internal& aResult);

// The same over a string: returns aResult when something was appended to
// it, otherwise aStr.
const nsACString_internal& NS_UnescapeURL(const nsACString_internal& aStr, PRUint32 aFlags,
                                          nsACString_internal& aResult);

// In place, over a NUL-terminated text: decodes it where it lies, writes a
// new terminator and returns the new length (a decoded "%00" ends the C
// string early; the returned length still counts the bytes behind it).
PRInt32 NS_UnescapeURL(char* aStr);

#endif  // nsEscape_h__
