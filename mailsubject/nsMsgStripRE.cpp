#include "mailsubject/nsMsgStripRE.h"

#include <cstring>

#include "nsCOMPtr.h"
#include "nsIMimeConverter.h"
#include "nsLocalizedPreference.h"
#include "nsServiceManagerUtils.h"
#include "nsString.h"

namespace {

constexpr char kBuiltinPrefixes[] = "Re,RE,re,rE";
// Longest charset name taken from an encoded word (terminator excluded).
constexpr size_t kCharsetBufferSize = 64;
// What the re-encoded subject is laid out for: "Subject: " and the
// encoded-word size.
constexpr PRInt32 kFieldNameLength = 9;
constexpr PRInt32 kEncodedWordSize = 72;

bool IsAsciiSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// The end of a prefix made of the token at aStart (aTokenLength bytes, known
// to match) and what follows it, or null when no prefix ends within
// [aStart, aEnd).
const char* PrefixEnd(const char* aStart, size_t aTokenLength, const char* aEnd) {
  const char* after = aStart + aTokenLength;
  if (after >= aEnd) return nullptr;
  if (*after == ':') return after + 1;
  if (*after != '[' && *after != '(') return nullptr;
  const char* q = after + 1;
  while (aEnd - q > 2 && IsAsciiDigit(*q)) ++q;
  if (aEnd - q >= 2 && (*q == ']' || *q == ')') && q[1] == ':') return q + 2;
  return nullptr;
}

// Skips white space and prefixes from aStart; *aRemoved tells whether a
// prefix went.
const char* SkipPrefixes(const char* aStart, const char* aEnd, const nsACString_internal& aList,
                         bool* aRemoved) {
  const char* s = aStart;
  const char* listEnd = aList.EndReading();
  for (;;) {
    while (s < aEnd && IsAsciiSpace(*s)) ++s;
    const char* next = nullptr;
    for (const char* token = aList.BeginReading(); token < listEnd && !next;) {
      const char* comma = static_cast<const char*>(memchr(token, ',', size_t(listEnd - token)));
      const char* tokenEnd = comma ? comma : listEnd;
      size_t tokenLength = size_t(tokenEnd - token);
      if (tokenLength && size_t(aEnd - s) > tokenLength && memcmp(s, token, tokenLength) == 0) {
        next = PrefixEnd(s, tokenLength, aEnd);
      }
      token = tokenEnd + 1;
    }
    if (!next) return s;
    s = next;
    *aRemoved = true;
  }
}

// The charset of the first encoded word of [aSubject, aEnd) into aCharset
// (left empty when the name is too long). False when there is no "=?"
// followed by a '?'.
bool FirstWordCharset(const char* aSubject, const char* aEnd, char (&aCharset)[kCharsetBufferSize]) {
  aCharset[0] = '\0';
  nsDependentCSubstring subject(aSubject, uint32_t(aEnd - aSubject));
  PRInt32 start = subject.Find("=?");
  if (start < 0) return false;
  PRInt32 question = subject.FindChar('?', start + 2);
  if (question < 0) return false;
  size_t length = size_t(question - start - 2);
  if (length < kCharsetBufferSize) {
    memcpy(aCharset, aSubject + start + 2, length);
    aCharset[length] = '\0';
  }
  return true;
}

// Re-encodes the rest of the decoded subject into *aNewSubject.
bool Reencode(nsIMimeConverter* aConverter, const char* aSubject, const char* aEnd,
              const char* aRest, char** aNewSubject) {
  char charset[kCharsetBufferSize];
  if (!FirstWordCharset(aSubject, aEnd, charset)) return false;
  nsresult rv = aConverter->EncodeHeader(nsDependentCString(aRest), PR_FALSE, charset,
                                         kFieldNameLength, kEncodedWordSize, aNewSubject);
  return NS_SUCCEEDED(rv) && *aNewSubject;
}

}  // namespace

PRBool NS_MsgStripRE(const char** aSubject, PRUint32* aLength, char** aNewSubject) {
  if (!aSubject || !*aSubject) return PR_FALSE;
  const char* subject = *aSubject;
  // Never read past the caller's length, nor past the terminator.
  size_t length = aLength ? strnlen(subject, *aLength) : strlen(subject);
  const char* end = subject + length;

  nsAutoString localized16;
  NS_GetLocalizedUnicharPreferenceWithDefault(nullptr, NS_LOCALIZED_RE_PREF, EmptyString(),
                                              localized16);
  // Without memory for the localized prefixes the built-in ones serve
  // alone: a failed conversion leaves localized empty, and a failed append
  // is cut back to the built-in list.
  nsCAutoString localized;
  (void)AppendUTF16toUTF8(localized16, localized);
  nsCAutoString prefixes;
  (void)prefixes.AssignLiteral(kBuiltinPrefixes);  // fits the inline storage
  const PRUint32 builtinLength = prefixes.Length();
  if (!localized.IsEmpty() && !(prefixes.Append(',') && prefixes.Append(localized))) {
    (void)prefixes.Truncate(builtinLength);  // shrinking its own storage cannot fail
  }

  nsCOMPtr<nsIMimeConverter> converter;
  nsCString decoded;
  nsDependentCSubstring subjectText(subject, uint32_t(length));
  if (aNewSubject && subjectText.Find("=?") >= 0) {
    converter = do_GetService(NS_MIME_CONVERTER_CONTRACTID);
    char* text = nullptr;
    nsCString terminated(subject, uint32_t(length));
    if (converter && NS_SUCCEEDED(converter->DecodeHeader(terminated.get(), nullptr, PR_FALSE,
                                                          PR_TRUE, &text)) && text) {
      decoded.Adopt(text);
    }
  }

  bool removed = false;
  if (!decoded.IsEmpty()) {
    const char* start = decoded.BeginReading();
    const char* s = SkipPrefixes(start, decoded.EndReading(), prefixes, &removed);
    if (s == start) return PR_FALSE;
    *aNewSubject = nullptr;
    if (Reencode(converter, subject, end, s, aNewSubject)) return removed ? PR_TRUE : PR_FALSE;
    // The remainder lives in our decoded copy, which dies with this call:
    // strip the caller's own text instead.
    removed = false;
  }

  const char* s = SkipPrefixes(subject, end, prefixes, &removed);
  if (aLength) *aLength -= PRUint32(s - subject);
  *aSubject = s;
  return removed ? PR_TRUE : PR_FALSE;
}
