// Fuzzes the header decoder, the encoder on what the decoder made, and the
// reply-prefix stripper, checking what each promises:
// - the decoder's output is valid UTF-8 without NUL bytes;
// - encoding that output and decoding it again gives it back;
// - the stripper keeps the caller's pointer inside the caller's text, and
//   its length in step with the pointer.
//
// Input: the first byte picks the decoder options, the charset and the
// length given to the stripper; the rest is the header text.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nsCOMPtr.h"
#include "nsIPrefBranch.h"
#include "nsMemory.h"
#include "mailsubject/nsMsgStripRE.h"
#include "nsOrvex.h"
#include "nsServiceManagerUtils.h"
#include "rfc2047.h"
#include "utf8_text.h"

namespace {

const char* const kCharsets[] = {"UTF-8", "ISO-8859-1", "ISO-2022-JP", "KOI8-R",
                                 "Shift_JIS", "windows-1252", "", "NO-SUCH"};

void Check(bool aCondition) {
  if (!aCondition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  NS_InitORVEX2(nullptr, nullptr, nullptr);
  nsCOMPtr<nsIPrefBranch> prefs = do_GetService(NS_PREFSERVICE_CONTRACTID);
  if (prefs) prefs->SetCharPref(NS_LOCALIZED_RE_PREF, "SV,\xC3\x86\xC3\x98\xC3\x85,AW");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* aData, size_t aSize) {
  if (aSize == 0) return 0;
  uint8_t control = aData[0];
  std::string text(reinterpret_cast<const char*>(aData + 1), aSize - 1);

  orvex::mime::DecodeOptions options;
  options.unfold = control & 1;
  if (control & 2) options.defaultCharset = "ISO-8859-1";
  options.overrideCharset = control & 4;
  std::string decoded = orvex::mime::DecodeHeader(text, options);
  Check(orvex::mime::IsValidUTF8(decoded));
  Check(decoded.find('\0') == std::string::npos);

  std::string encoded;
  const char* charset = kCharsets[(control >> 3) & 7];
  Check(orvex::mime::EncodeHeader(decoded, charset, 9, 72, encoded) ==
        orvex::mime::EncodeResult::kOk);
  orvex::mime::DecodeOptions unfold;
  unfold.unfold = true;
  Check(orvex::mime::DecodeHeader(encoded, unfold) == decoded);

  // The stripper, on a terminated copy, with the whole length or less.
  std::string subject = text.substr(0, strnlen(text.c_str(), text.size()));
  const char* start = subject.c_str();
  const char* p = start;
  PRUint32 length = PRUint32(subject.size());
  if (control & 0x40) length /= 2;
  PRUint32 givenLength = length;
  char* newSubject = nullptr;
  NS_MsgStripRE(&p, &length, (control & 0x80) ? &newSubject : nullptr);
  Check(p >= start && p <= start + givenLength);
  Check(length == givenLength - PRUint32(p - start));
  if (newSubject) {
    Check(p == start);
    Check(orvex::mime::IsValidUTF8(newSubject));
  }
  NS_Free(newSubject);
  return 0;
}
