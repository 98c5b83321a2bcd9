// RFC 2047 encoding: the whole text as encoded words in one charset,
// folded to the caller's line length.

#include <vector>

#include "charset_conv.h"
#include "nsAsciiClasses.h"
#include "rfc2047.h"
#include "utf8_text.h"

namespace orvex::mime {

namespace {

constexpr int kDefaultEncodedWordSize = 72;
constexpr std::string_view kFold = "\r\n ";

bool IsQSafe(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '!' ||
         c == '*' || c == '+' || c == '-' || c == '/';
}

void AppendQ(std::string_view aBytes, std::string& aOut) {
  for (unsigned char c : aBytes) {
    if (IsQSafe(c)) {
      aOut += static_cast<char>(c);
    } else if (c == ' ') {
      aOut += '_';
    } else {
      aOut += '=';
      aOut += HexDigitUpper(c >> 4);
      aOut += HexDigitUpper(c);
    }
  }
}

void AppendB(std::string_view aBytes, std::string& aOut) {
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  size_t i = 0;
  for (; i + 3 <= aBytes.size(); i += 3) {
    unsigned v = (static_cast<unsigned char>(aBytes[i]) << 16) |
                 (static_cast<unsigned char>(aBytes[i + 1]) << 8) |
                 static_cast<unsigned char>(aBytes[i + 2]);
    aOut += kAlphabet[(v >> 18) & 63];
    aOut += kAlphabet[(v >> 12) & 63];
    aOut += kAlphabet[(v >> 6) & 63];
    aOut += kAlphabet[v & 63];
  }
  size_t rest = aBytes.size() - i;
  if (rest == 0) return;
  unsigned v = static_cast<unsigned char>(aBytes[i]) << 16;
  if (rest == 2) v |= static_cast<unsigned char>(aBytes[i + 1]) << 8;
  aOut += kAlphabet[(v >> 18) & 63];
  aOut += kAlphabet[(v >> 12) & 63];
  aOut += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
  aOut += '=';
}

size_t EncodedLength(std::string_view aBytes, bool aUseQ) {
  if (!aUseQ) return (aBytes.size() + 2) / 3 * 4;
  size_t n = 0;
  for (unsigned char c : aBytes) n += (IsQSafe(c) || c == ' ') ? 1 : 3;
  return n;
}

// Byte offsets where the characters of valid UTF-8 text start, and its end.
std::vector<size_t> CharacterBoundaries(std::string_view aUTF8) {
  std::vector<size_t> bounds;
  for (size_t i = 0; i < aUTF8.size(); ++i) {
    if ((static_cast<unsigned char>(aUTF8[i]) & 0xC0) != 0x80) bounds.push_back(i);
  }
  bounds.push_back(aUTF8.size());
  return bounds;
}

class WordWriter {
 public:
  WordWriter(std::string_view aCharset, bool aUseQ, int aFirstLineRoom, int aLineRoom)
      : mCharset(aCharset), mEncoder(aCharset), mUseQ(aUseQ), mRoom(aFirstLineRoom),
        mLineRoom(aLineRoom) {}

  // Writes the characters of aUTF8 as words, each as long as the room of
  // its line allows (one character at least).
  bool Write(std::string_view aUTF8, std::string& aOut) {
    std::vector<size_t> bounds = CharacterBoundaries(aUTF8);
    size_t first = 0;
    size_t last = bounds.size() - 1;
    while (first < last) {
      std::string bytes;
      size_t taken = 0;
      for (size_t n = 1; first + n <= last; ++n) {
        std::string candidate;
        std::string_view chars = aUTF8.substr(bounds[first], bounds[first + n] - bounds[first]);
        if (!mEncoder.Convert(chars, candidate)) return false;
        if (taken > 0 && Overhead() + EncodedLength(candidate, mUseQ) > Room()) break;
        bytes = std::move(candidate);
        taken = n;
      }
      if (first > 0) aOut.append(kFold);
      aOut.append("=?").append(mCharset).append(mUseQ ? "?Q?" : "?B?");
      if (mUseQ) {
        AppendQ(bytes, aOut);
      } else {
        AppendB(bytes, aOut);
      }
      aOut.append("?=");
      first += taken;
      mRoom = mLineRoom;
    }
    return true;
  }

 private:
  size_t Overhead() const { return mCharset.size() + 7; }  // "=?" cs "?Q?" "?="
  size_t Room() const { return mRoom > 0 ? static_cast<size_t>(mRoom) : 0; }

  std::string mCharset;
  CharsetEncoder mEncoder;
  bool mUseQ;
  int mRoom;
  int mLineRoom;
};

// Converts aUTF8 to aCharset when the charset holds it exactly: some
// tables map a character to bytes that read back as another one (Shift_JIS
// reads 0x7E as an overline), and a decoder would then get another text.
bool HoldsExactly(const std::string& aCharset, std::string_view aUTF8, std::string& aBytes) {
  std::string back;
  return ConvertFromUTF8(aCharset, aUTF8, aBytes) && AppendAsUTF8(aCharset, aBytes, back) &&
         back == aUTF8;
}

}  // namespace

bool NeedsEncoding(std::string_view aUTF8) {
  for (unsigned char c : aUTF8) {
    if (c < 0x20 || c >= 0x7F) return true;
  }
  return aUTF8.find("=?") != std::string_view::npos;
}

EncodeResult EncodeHeader(std::string_view aUTF8, std::string_view aCharset, int aFieldNameLength,
                          int aEncodedWordSize, std::string& aOut) {
  if (aUTF8.find('\0') != std::string_view::npos || !IsValidUTF8(aUTF8)) {
    return EncodeResult::kInvalidInput;
  }
  if (!NeedsEncoding(aUTF8)) {
    aOut.assign(aUTF8);
    return EncodeResult::kOk;
  }
  std::string charset = CharsetForIconv(aCharset);
  std::string whole;
  if (charset.empty() || !HoldsExactly(charset, aUTF8, whole)) {
    charset = "UTF-8";
    whole.assign(aUTF8);
  }
  // Q for single-byte charsets, where every character is one byte; B
  // otherwise (multi-byte and stateful charsets).
  bool useQ = whole.size() == CountUTF8Characters(aUTF8);
  int size = aEncodedWordSize > 0 ? aEncodedWordSize : kDefaultEncodedWordSize;
  int fieldName = aFieldNameLength > 0 ? aFieldNameLength : 0;
  // A continuation line is the fold's space and one word.
  WordWriter writer(charset, useQ, size - fieldName, size - 1);
  std::string out;
  if (!writer.Write(aUTF8, out)) {
    // The charset held the whole text but not a piece of it (a stateful
    // charset): fall back to UTF-8, which holds every piece.
    out.clear();
    WordWriter utf8Writer("UTF-8", false, size - fieldName, size - 1);
    utf8Writer.Write(aUTF8, out);
  }
  aOut = std::move(out);
  return EncodeResult::kOk;
}

}  // namespace orvex::mime
