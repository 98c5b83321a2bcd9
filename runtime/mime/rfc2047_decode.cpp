// RFC 2047 decoding: encoded words become UTF-8, the text around them is
// checked (or converted from the default charset) and, on request,
// unfolded.

#include <optional>

#include "charset_conv.h"
#include "nsAsciiClasses.h"
#include "rfc2047.h"
#include "utf8_text.h"

namespace orvex::mime {

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The value 0 to 63 of a base64 character, or -1. '=' also gives -1, so padding in the middle of a
// text makes DecodeB fail.
int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::optional<std::string> DecodeQ(std::string_view aText) {
  std::string bytes;
  for (size_t i = 0; i < aText.size(); ++i) {
    char c = aText[i];
    if (c == '_') {
      bytes += ' ';
    } else if (c == '=') {
      // Both hex digits must lie inside the text: in "=4" the size is 2 and i + 2 is 2, so the
      // escape is refused before anything is read past the end.
      if (i + 2 >= aText.size()) return std::nullopt;
      int high = HexValue(static_cast<unsigned char>(aText[i + 1]));
      int low = HexValue(static_cast<unsigned char>(aText[i + 2]));
      if (high < 0 || low < 0) return std::nullopt;
      bytes += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      bytes += c;
    }
  }
  return bytes;
}

// Base64 with optional padding; a final group of a single character, a
// character outside the alphabet or text after the padding is malformed.
std::optional<std::string> DecodeB(std::string_view aText) {
  // At most two '=' are taken off as padding; a further one stays in the body.
  size_t end = aText.size();
  while (end > 0 && aText[end - 1] == '=' && aText.size() - end < 2) --end;
  std::string_view body = aText.substr(0, end);
  // A single leftover character carries 6 bits, too few for a byte.
  if (body.size() % 4 == 1) return std::nullopt;
  // Padding may be absent, but where present it must fill the last group: "w6Z===" has 6
  // characters and is refused.
  if (end < aText.size() && aText.size() % 4 != 0) return std::nullopt;
  std::string bytes;
  unsigned bits = 0;
  int bitCount = 0;
  for (char c : body) {
    int v = Base64Value(c);
    if (v < 0) return std::nullopt;
    // Old bits shifted out at the top do no harm, since only the newest bitCount bits are still
    // needed. For "w6k" the values are 48, 58 and 36: after two of them 12 bits are held and 0xC3
    // is written, 4 bits stay, and the third makes 10 bits, which gives 0xA9 and leaves 2 unused.
    bits = (bits << 6) | static_cast<unsigned>(v);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      bytes += static_cast<char>((bits >> bitCount) & 0xFF);
    }
  }
  return bytes;
}

// The views point into the header given to ParseWord, so a word must not outlive that text.
struct EncodedWord {
  std::string_view charset;
  char encoding;
  std::string_view text;
  size_t end;  // offset just after "?="
};

// Parses the encoded word that starts with "=?" at aStart.
std::optional<EncodedWord> ParseWord(std::string_view aHeader, size_t aStart) {
  size_t charsetStart = aStart + 2;
  size_t q1 = aHeader.find('?', charsetStart);
  if (q1 == std::string_view::npos || q1 == charsetStart) return std::nullopt;
  // The size check comes first because it makes the reads at q1 + 1 and q1 + 2 valid.
  if (q1 + 3 > aHeader.size() || aHeader[q1 + 2] != '?') return std::nullopt;
  char encoding = aHeader[q1 + 1];
  if (encoding != 'Q' && encoding != 'q' && encoding != 'B' && encoding != 'b') return std::nullopt;
  size_t textStart = q1 + 3;
  size_t q2 = aHeader.find('?', textStart);
  if (q2 == std::string_view::npos || q2 + 1 >= aHeader.size() || aHeader[q2 + 1] != '=') {
    return std::nullopt;
  }
  std::string_view charset = aHeader.substr(charsetStart, q1 - charsetStart);
  std::string_view text = aHeader.substr(textStart, q2 - textStart);
  // Spaces, control characters and bytes outside ASCII disqualify the word, which then stays in
  // the header as plain text.
  for (char c : text) {
    if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7F) {
      return std::nullopt;
    }
  }
  // Clearing bit 0x20 makes the letter upper case ('q' 0x71 becomes 'Q' 0x51), so DecodeWord has
  // to compare with 'Q' only.
  return EncodedWord{charset, static_cast<char>(encoding & ~0x20), text, q2 + 2};
}

// The word's text as UTF-8, or nothing when the word is malformed or its
// charset unknown.
std::optional<std::string> DecodeWord(const EncodedWord& aWord, const DecodeOptions& aOptions) {
  std::optional<std::string> bytes = aWord.encoding == 'Q' ? DecodeQ(aWord.text) : DecodeB(aWord.text);
  if (!bytes) return std::nullopt;
  std::string_view charset = aWord.charset;
  // The override needs a default charset to put in place; without one the word's own charset still
  // counts.
  if (aOptions.overrideCharset && !aOptions.defaultCharset.empty()) charset = aOptions.defaultCharset;
  std::string utf8;
  if (!AppendAsUTF8(charset, *bytes, utf8)) return std::nullopt;
  return utf8;
}

// A NUL would end the caller's C string early: it becomes U+FFFD.
void AppendWithoutNul(std::string_view aUTF8, std::string& aOut) {
  for (size_t nul; (nul = aUTF8.find('\0')) != std::string_view::npos;) {
    aOut.append(aUTF8.substr(0, nul)).append(kReplacementCharacter);
    aUTF8.remove_prefix(nul + 1);
  }
  aOut.append(aUTF8);
}

// Unfolding removes only the line break and keeps the blank after it: "a\r\n b" becomes "a b". CR
// LF counts as one break, and a lone CR or LF is accepted too.
void AppendUnfolded(std::string_view aText, bool aUnfold, std::string& aOut) {
  if (!aUnfold) {
    aOut.append(aText);
    return;
  }
  for (size_t i = 0; i < aText.size(); ++i) {
    char c = aText[i];
    if (c == '\r' || c == '\n') {
      size_t next = i + 1;
      if (c == '\r' && next < aText.size() && aText[next] == '\n') ++next;
      if (next < aText.size() && (aText[next] == ' ' || aText[next] == '\t')) {
        // The loop's ++i then lands on the blank, which is copied like other text.
        i = next - 1;
        continue;
      }
    }
    aOut += c;
  }
}

// Text outside encoded words.
void AppendPlain(std::string_view aText, const DecodeOptions& aOptions, std::string& aOut) {
  std::string unfolded;
  AppendUnfolded(aText, aOptions.unfold, unfolded);
  std::string utf8;
  // Valid UTF-8 wins over the default charset. The default is tried only on text that is not
  // UTF-8, and when there is none or the conversion fails, the malformed pieces are replaced
  // instead.
  if (aOptions.defaultCharset.empty() || IsValidUTF8(unfolded) ||
      !AppendAsUTF8(aOptions.defaultCharset, unfolded, utf8)) {
    AppendSanitizedUTF8(unfolded, utf8);
  }
  AppendWithoutNul(utf8, aOut);
}

bool IsAllSpace(std::string_view aText) {
  for (char c : aText) {
    if (!IsSpace(c)) return false;
  }
  return true;
}

}  // namespace

// Writes the header from left to right. plainStart moves only when a word has been decoded, so
// failed words stay part of the pending plain text and are written with it.
std::string DecodeHeader(std::string_view aHeader, const DecodeOptions& aOptions) {
  std::string out;
  size_t plainStart = 0;  // start of text not yet written
  size_t search = 0;
  bool afterWord = false;  // the text at plainStart follows an encoded word
  for (;;) {
    size_t start = aHeader.find("=?", search);
    if (start == std::string_view::npos) break;
    std::optional<EncodedWord> word = ParseWord(aHeader, start);
    std::optional<std::string> decoded;
    if (word) decoded = DecodeWord(*word, aOptions);
    if (!decoded) {
      // Skips just the "=?" and not the whole failed word, so a good word that begins further on
      // is still found.
      search = start + 2;
      continue;
    }
    std::string_view between = aHeader.substr(plainStart, start - plainStart);
    // White space between two decoded words is dropped. If a failed word stands between them, the
    // stretch is not all space and is kept whole.
    if (!(afterWord && IsAllSpace(between))) AppendPlain(between, aOptions, out);
    AppendWithoutNul(*decoded, out);
    plainStart = search = word->end;
    afterWord = true;
  }
  AppendPlain(aHeader.substr(plainStart), aOptions, out);
  return out;
}

}  // namespace orvex::mime
