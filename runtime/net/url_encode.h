// Percent-encode sets of the URL parser and the byte helpers around them.
#ifndef net_url_encode_h__
#define net_url_encode_h__

#include <cstdint>
#include <string>
#include <string_view>

#include "nsAsciiClasses.h"

namespace net {

// Each set is one bit in a 256-entry table; a byte is encoded when its bit
// is set. Bytes 0x80 and above (the pieces of UTF-8 sequences) are in every
// set, so encoding byte by byte equals encoding by code point.
enum EncodeSet : uint8_t {
  kC0ControlSet = 1 << 0,
  kFragmentSet = 1 << 1,
  kQuerySet = 1 << 2,
  kSpecialQuerySet = 1 << 3,
  kPathSet = 1 << 4,
  kUserinfoSet = 1 << 5,
  // Not encode sets: the bytes that end a path segment ('/', '?', '#'),
  // and for special URLs '\' as well.
  kPathSegmentEnd = 1 << 6,
  kSpecialPathSegmentEnd = 1 << 7,
};

// The sets of every byte, one bit per set.
struct EncodeSetTable {
  uint8_t bits[256];
};
extern const EncodeSetTable kEncodeSets;

inline bool InEncodeSet(unsigned char c, EncodeSet set) { return (kEncodeSets.bits[c] & set) != 0; }

// Appends the bytes of text from `from` up to the first one in `end` (or
// the end of text), each in encodeSet encoded; returns where it stopped.
size_t AppendEncodedRun(std::string_view text, size_t from, EncodeSet encodeSet, EncodeSet end,
                        std::string& out);

// Appends c to out, as "%XX" (upper-case hex) when it is in set.
void AppendEncoded(unsigned char c, EncodeSet set, std::string& out);
void AppendEncoded(std::string_view text, EncodeSet set, std::string& out);

// Decodes every "%XX" triple; other bytes, a lone '%' included, are kept.
std::string PercentDecode(std::string_view text);

// Whether text is valid UTF-8 throughout.
bool IsValidUTF8(std::string_view text);

// Replaces each invalid UTF-8 sequence by U+FFFD, as reading the text as a
// string of code points does.
std::string SanitizeUTF8(std::string_view text);

using orvex::ASCIILower;
using orvex::HexValue;
using orvex::IsASCIIAlpha;
using orvex::IsASCIIDigit;
using orvex::IsASCIIHexDigit;

// Same length and the same bytes but for ASCII letter case.
bool EqualsASCIIIgnoreCase(std::string_view a, std::string_view b);

}  // namespace net

#endif  // net_url_encode_h__
