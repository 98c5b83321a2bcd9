#ifndef mime_charset_conv_h__
#define mime_charset_conv_h__

// Charset conversion to and from UTF-8 through iconv.

#include <iconv.h>

#include <string>
#include <string_view>

namespace orvex::mime {

// The name iconv is asked for: aName without an RFC 2231 "*language"
// suffix. Empty when the name is empty or holds anything but letters,
// digits and "-_.:+()" (iconv would read '/' and ',' as options).
std::string CharsetForIconv(std::string_view aName);

// Whether aCharset names UTF-8 (any case; a language suffix ignored).
bool IsUTF8Name(std::string_view aCharset);

// Converts aBytes of aCharset to UTF-8, appended to aOut. Bytes invalid in
// the charset become U+FFFD each (an incomplete sequence at the end one
// U+FFFD). False, with aOut unchanged, when the charset is unknown.
bool AppendAsUTF8(std::string_view aCharset, std::string_view aBytes, std::string& aOut);

// Converts valid UTF-8 text to aCharset into aOut, ending in the charset's
// initial shift state. False when the charset is unknown or cannot hold a
// character of the text.
bool ConvertFromUTF8(std::string_view aCharset, std::string_view aUTF8, std::string& aOut);

// An iconv descriptor, closed with the object.
class Converter {
 public:
  Converter(const std::string& aTo, const std::string& aFrom);
  ~Converter();
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Ok() const { return mCd != reinterpret_cast<iconv_t>(-1); }

  enum class Stop { kDone, kInvalid, kIncomplete };

  // Converts as much of [aIn, aIn + aInLeft) as it can, appending to aOut;
  // aIn and aInLeft tell where it stopped. With null input, writes the
  // sequence that returns to the initial shift state.
  Stop Convert(const char*& aIn, size_t& aInLeft, std::string& aOut);

 private:
  friend class CharsetEncoder;
  iconv_t mCd = reinterpret_cast<iconv_t>(-1);
};

// ConvertFromUTF8 with one descriptor for many texts (the encoder tries
// many pieces of a text).
class CharsetEncoder {
 public:
  explicit CharsetEncoder(std::string_view aCharset);
  bool Ok() const { return mIdentity || mConverter.Ok(); }
  // aUTF8 must be valid UTF-8.
  bool Convert(std::string_view aUTF8, std::string& aOut);

 private:
  bool mIdentity;  // UTF-8 to UTF-8
  Converter mConverter;
};

}  // namespace orvex::mime

#endif  // mime_charset_conv_h__
