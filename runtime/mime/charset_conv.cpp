#include "charset_conv.h"

#include <iconv.h>

#include <cerrno>

#include "utf8_text.h"

namespace orvex::mime {

namespace {

bool IsCharsetNameByte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_' || c == '.' || c == ':' || c == '+' || c == '(' || c == ')';
}

// An iconv descriptor closed when it goes out of scope.
class Converter {
 public:
  Converter(const std::string& aTo, const std::string& aFrom) {
    if (!aTo.empty() && !aFrom.empty()) mCd = iconv_open(aTo.c_str(), aFrom.c_str());
  }
  ~Converter() {
    if (Ok()) iconv_close(mCd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool Ok() const { return mCd != reinterpret_cast<iconv_t>(-1); }

  enum class Stop { kDone, kInvalid, kIncomplete };

  // Converts as much of [aIn, aIn + aInLeft) as it can, appending to aOut;
  // aIn and aInLeft tell where it stopped. With null input, writes the
  // sequence that returns to the initial shift state.
  Stop Convert(const char*& aIn, size_t& aInLeft, std::string& aOut) {
    char buffer[256];
    for (;;) {
      char* out = buffer;
      size_t outLeft = sizeof(buffer);
      char** inPtr = aIn ? const_cast<char**>(&aIn) : nullptr;
      size_t r = iconv(mCd, inPtr, aIn ? &aInLeft : nullptr, &out, &outLeft);
      aOut.append(buffer, out - buffer);
      if (r != static_cast<size_t>(-1)) return Stop::kDone;
      if (errno == E2BIG) continue;
      return errno == EINVAL ? Stop::kIncomplete : Stop::kInvalid;
    }
  }

 private:
  iconv_t mCd = reinterpret_cast<iconv_t>(-1);
};

}  // namespace

std::string CharsetForIconv(std::string_view aName) {
  size_t star = aName.find('*');
  if (star != std::string_view::npos) aName = aName.substr(0, star);
  for (char c : aName) {
    if (!IsCharsetNameByte(c)) return std::string();
  }
  return std::string(aName);
}

bool IsKnownCharset(std::string_view aCharset) {
  std::string name = CharsetForIconv(aCharset);
  return Converter("UTF-8", name).Ok() && Converter(name, "UTF-8").Ok();
}

bool AppendAsUTF8(std::string_view aCharset, std::string_view aBytes, std::string& aOut) {
  Converter cd("UTF-8", CharsetForIconv(aCharset));
  if (!cd.Ok()) return false;
  const char* in = aBytes.data();
  size_t left = aBytes.size();
  std::string converted;
  while (left > 0) {
    Converter::Stop stop = cd.Convert(in, left, converted);
    if (stop == Converter::Stop::kDone) break;
    converted.append(kReplacementCharacter);
    if (stop == Converter::Stop::kIncomplete) break;
    ++in;
    --left;
  }
  // iconv passes through what it considers valid; keep the result valid
  // UTF-8 whatever a converter module let through.
  AppendSanitizedUTF8(converted, aOut);
  return true;
}

bool ConvertFromUTF8(std::string_view aCharset, std::string_view aUTF8, std::string& aOut) {
  Converter cd(CharsetForIconv(aCharset), "UTF-8");
  if (!cd.Ok()) return false;
  const char* in = aUTF8.data();
  size_t left = aUTF8.size();
  std::string converted;
  if (cd.Convert(in, left, converted) != Converter::Stop::kDone) return false;
  const char* flush = nullptr;
  size_t none = 0;
  if (cd.Convert(flush, none, converted) != Converter::Stop::kDone) return false;
  aOut = std::move(converted);
  return true;
}

}  // namespace orvex::mime
