/*
 * Converts text between UTF-8 and named charsets with iconv; UTF-8 itself bypasses iconv in both
 * directions. Reading is tolerant: AppendAsUTF8 replaces bad bytes, carries on, and sanitizes the
 * result last. Writing is strict: CharsetEncoder fails at the first stop and then leaves the
 * output alone. Both run on Converter::Convert, which needs a last call with null input to give
 * out what iconv still holds.
 */
#include "charset_conv.h"

#include <cerrno>

#include "utf8_text.h"

namespace orvex::mime {

namespace {

bool IsCharsetNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == ':' || c == '+' || c == '(' || c == ')';
}

}  // namespace

// An empty result is the refusal: Converter opens no descriptor for an empty name, so Ok() is
// false. "UTF-8*en" gives "UTF-8", while "UTF-8//IGNORE" gives "".
std::string CharsetForIconv(std::string_view aName) {
  size_t star = aName.find('*');
  if (star != std::string_view::npos) aName = aName.substr(0, star);
  for (char c : aName) {
    if (!IsCharsetNameByte(c)) return std::string();
  }
  return std::string(aName);
}

bool IsUTF8Name(std::string_view aCharset) {
  std::string_view name = aCharset.substr(0, aCharset.find('*'));
  return name.size() == 5 && (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 't' &&
         (name[2] | 0x20) == 'f' && name[3] == '-' && name[4] == '8';
}

bool AppendAsUTF8(std::string_view aCharset, std::string_view aBytes, std::string& aOut) {
  // UTF-8 needs no conversion, only the check.
  if (IsUTF8Name(aCharset)) {
    AppendSanitizedUTF8(aBytes, aOut);
    return true;
  }
  Converter cd("UTF-8", CharsetForIconv(aCharset));
  if (!cd.Ok()) return false;
  const char* in = aBytes.data();
  size_t left = aBytes.size();
  std::string converted;
  bool incomplete = false;
  while (left > 0) {
    Converter::Stop stop = cd.Convert(in, left, converted);
    if (stop == Converter::Stop::kDone) break;
    if (stop == Converter::Stop::kIncomplete) {
      incomplete = true;
      break;
    }
    // The input pointer was left at the bad byte, so just that byte is replaced and skipped: in
    // US-ASCII, "a", 0xFF, "b" gives "a", U+FFFD, "b".
    converted.append(kReplacementCharacter);
    ++in;
    --left;
  }
  // Some converters (windows-1255, windows-1258, TCVN) hold the last letter
  // back until they see whether a combining mark follows: only the final
  // call without input gives it.
  const char* flush = nullptr;
  size_t none = 0;
  cd.Convert(flush, none, converted);
  // Added after the flush, so that a letter held back by the converter stays ahead of the mark for
  // the cut-off end.
  if (incomplete) converted.append(kReplacementCharacter);
  // iconv passes through what it considers valid; keep the result valid
  // UTF-8 whatever a converter module let through.
  AppendSanitizedUTF8(converted, aOut);
  return true;
}

Converter::Converter(const std::string& aTo, const std::string& aFrom) {
  if (!aTo.empty() && !aFrom.empty()) mCd = iconv_open(aTo.c_str(), aFrom.c_str());
}

Converter::~Converter() {
  if (Ok()) iconv_close(mCd);
}

Converter::Stop Converter::Convert(const char*& aIn, size_t& aInLeft, std::string& aOut) {
  char buffer[256];
  for (;;) {
    char* out = buffer;
    size_t outLeft = sizeof(buffer);
    char** inPtr = aIn ? const_cast<char**>(&aIn) : nullptr;
    size_t r = iconv(mCd, inPtr, aIn ? &aInLeft : nullptr, &out, &outLeft);
    aOut.append(buffer, out - buffer);
    if (r != static_cast<size_t>(-1)) return Stop::kDone;
    // Only the buffer was full. Its content is already in aOut and iconv has advanced the input,
    // so the loop resumes there.
    if (errno == E2BIG) continue;
    return errno == EINVAL ? Stop::kIncomplete : Stop::kInvalid;
  }
}

// mIdentity is declared before mConverter and so is ready for use here. For UTF-8 the empty name
// keeps a descriptor from being opened.
CharsetEncoder::CharsetEncoder(std::string_view aCharset)
    : mIdentity(IsUTF8Name(aCharset)),
      mConverter(mIdentity ? std::string() : CharsetForIconv(aCharset), "UTF-8") {}

bool CharsetEncoder::Convert(std::string_view aUTF8, std::string& aOut) {
  if (mIdentity) {
    aOut.assign(aUTF8);
    return true;
  }
  if (!mConverter.Ok()) return false;
  // Back to the initial state, in case an earlier call stopped midway.
  iconv(mConverter.mCd, nullptr, nullptr, nullptr, nullptr);
  const char* in = aUTF8.data();
  size_t left = aUTF8.size();
  std::string converted;
  if (mConverter.Convert(in, left, converted) != Converter::Stop::kDone) return false;
  const char* flush = nullptr;
  size_t none = 0;
  if (mConverter.Convert(flush, none, converted) != Converter::Stop::kDone) return false;
  aOut = std::move(converted);
  return true;
}

bool ConvertFromUTF8(std::string_view aCharset, std::string_view aUTF8, std::string& aOut) {
  return CharsetEncoder(aCharset).Convert(aUTF8, aOut);
}

}  // namespace orvex::mime
