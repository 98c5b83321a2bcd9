#ifndef mime_charset_conv_h__
#define mime_charset_conv_h__

// Charset conversion to and from UTF-8 through iconv.

#include <string>
#include <string_view>

namespace orvex::mime {

// The name iconv is asked for: aName without an RFC 2231 "*language"
// suffix. Empty when the name is empty or holds anything but letters,
// digits and "-_.:+()" (iconv would read '/' and ',' as options).
std::string CharsetForIconv(std::string_view aName);

// Whether iconv converts between aCharset and UTF-8.
bool IsKnownCharset(std::string_view aCharset);

// Converts aBytes of aCharset to UTF-8, appended to aOut. Bytes invalid in
// the charset become U+FFFD each (an incomplete sequence at the end one
// U+FFFD). False, with aOut unchanged, when the charset is unknown.
bool AppendAsUTF8(std::string_view aCharset, std::string_view aBytes, std::string& aOut);

// Converts valid UTF-8 text to aCharset into aOut, ending in the charset's
// initial shift state. False when the charset is unknown or cannot hold a
// character of the text.
bool ConvertFromUTF8(std::string_view aCharset, std::string_view aUTF8, std::string& aOut);

}  // namespace orvex::mime

#endif  // mime_charset_conv_h__
