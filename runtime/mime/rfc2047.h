#ifndef mime_rfc2047_h__
#define mime_rfc2047_h__

// RFC 2047 encoded words in header texts: the decoder and the encoder
// behind nsIMimeConverter (see nsIMimeConverter.h for the rules), as plain
// functions over standard strings.

#include <string>
#include <string_view>

namespace orvex::mime {

struct DecodeOptions {
  std::string_view defaultCharset;  // empty: none
  bool overrideCharset = false;
  bool unfold = false;
};

// The whole header as valid UTF-8.
std::string DecodeHeader(std::string_view aHeader, const DecodeOptions& aOptions);

enum class EncodeResult { kOk, kInvalidInput };

// Whether aUTF8 must be carried in encoded words.
bool NeedsEncoding(std::string_view aUTF8);

// aOut receives aUTF8 unchanged or as folded encoded words.
// kInvalidInput when aUTF8 is not valid UTF-8 or holds a NUL.
EncodeResult EncodeHeader(std::string_view aUTF8, std::string_view aCharset, int aFieldNameLength,
                          int aEncodedWordSize, std::string& aOut);

}  // namespace orvex::mime

#endif  // mime_rfc2047_h__
