#ifndef mime_utf8_text_h__
#define mime_utf8_text_h__

// UTF-8 checks used on both sides of header conversion.

#include <cstddef>
#include <string>
#include <string_view>

namespace orvex::mime {

// Length of the well-formed UTF-8 sequence at the start of aText, or 0 when
// it is malformed (stray continuation byte, truncated, overlong, encoded
// surrogate, above U+10FFFF, 0xC0/0xC1/0xF5-0xFF). Empty text gives 0.
size_t UTF8SequenceLength(std::string_view aText);

// Length of the longest start of aText that a decoder would consume as one
// malformed piece: the lead byte and the continuation bytes that could still
// have belonged to it (at least 1).
size_t MalformedPieceLength(std::string_view aText);

bool IsValidUTF8(std::string_view aText);

// Appends aText to aOut with every malformed piece replaced by U+FFFD.
void AppendSanitizedUTF8(std::string_view aText, std::string& aOut);

// Number of characters of valid UTF-8 text.
size_t CountUTF8Characters(std::string_view aValidText);

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

}  // namespace orvex::mime

#endif  // mime_utf8_text_h__
