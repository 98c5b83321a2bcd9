/*
 * Checks, repairs and counts UTF-8 text by walking it one sequence at a time. The lead byte gives
 * an expected length, and the bytes after it are matched until one does not fit. If all of them
 * match, the sequence is well formed; otherwise the matched start is one malformed piece.
 * Validation stops at the first such piece, while sanitizing replaces it and goes on.
 */
#include "utf8_text.h"

namespace orvex::mime {

namespace {

bool IsContinuation(unsigned char aByte) { return (aByte & 0xC0) == 0x80; }

// The range a second byte must lie in after aLead (RFC 3629 table), which
// rules out overlong forms, surrogates and values above U+10FFFF.
void SecondByteRange(unsigned char aLead, unsigned char& aLow, unsigned char& aHigh) {
  aLow = 0x80;
  aHigh = 0xBF;
  // E0 80 80 would be an overlong form, so E0 needs A0 or above; ED A0 80 would be a surrogate, so
  // ED stops at 9F.
  if (aLead == 0xE0) aLow = 0xA0;
  if (aLead == 0xED) aHigh = 0x9F;
  if (aLead == 0xF0) aLow = 0x90;
  if (aLead == 0xF4) aHigh = 0x8F;
}

size_t ExpectedLength(unsigned char aLead) {
  if (aLead < 0x80) return 1;
  if (aLead >= 0xC2 && aLead <= 0xDF) return 2;
  if (aLead >= 0xE0 && aLead <= 0xEF) return 3;
  if (aLead >= 0xF0 && aLead <= 0xF4) return 4;
  // Continuation bytes 80-BF, the overlong leads C0 and C1, and F5-FF cannot start a sequence.
  return 0;
}

// How many bytes of aText form a valid prefix of the sequence its lead byte
// starts (the whole sequence when complete).
size_t ValidPrefixLength(std::string_view aText, size_t aExpected) {
  // The caller must pass non-empty text when aExpected is above 1, because p[0] is read without a
  // check.
  const auto* p = reinterpret_cast<const unsigned char*>(aText.data());
  if (aExpected <= 1) return aExpected;
  unsigned char low, high;
  SecondByteRange(p[0], low, high);
  size_t n = 1;
  if (n < aText.size() && p[n] >= low && p[n] <= high) {
    ++n;
    while (n < aExpected && n < aText.size() && IsContinuation(p[n])) ++n;
  }
  return n;
}

}  // namespace

size_t UTF8SequenceLength(std::string_view aText) {
  if (aText.empty()) return 0;
  size_t expected = ExpectedLength(static_cast<unsigned char>(aText[0]));
  if (expected == 0) return 0;
  return ValidPrefixLength(aText, expected) == expected ? expected : 0;
}

size_t MalformedPieceLength(std::string_view aText) {
  if (aText.empty()) return 0;
  size_t expected = ExpectedLength(static_cast<unsigned char>(aText[0]));
  if (expected == 0) return 1;
  // For E2 82 41 the expected length is 3, but 41 is no continuation byte, so the piece is 2 bytes
  // long and 41 is read afresh.
  size_t n = ValidPrefixLength(aText, expected);
  return n == 0 ? 1 : n;
}

bool IsValidUTF8(std::string_view aText) {
  size_t i = 0;
  while (i < aText.size()) {
    if (static_cast<unsigned char>(aText[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = UTF8SequenceLength(aText.substr(i));
    if (n == 0) return false;
    i += n;
  }
  return true;
}

void AppendSanitizedUTF8(std::string_view aText, std::string& aOut) {
  size_t i = 0;
  size_t runStart = 0;
  while (i < aText.size()) {
    if (static_cast<unsigned char>(aText[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t n = UTF8SequenceLength(aText.substr(i));
    if (n) {
      i += n;
      continue;
    }
    // Well-formed text since runStart is copied in one append, just before the replacement for the
    // piece that ends it.
    aOut.append(aText.substr(runStart, i - runStart));
    aOut.append(kReplacementCharacter);
    i += MalformedPieceLength(aText.substr(i));
    runStart = i;
  }
  aOut.append(aText.substr(runStart));
}

size_t CountUTF8Characters(std::string_view aValidText) {
  size_t count = 0;
  for (unsigned char c : aValidText) {
    // Each character has exactly one byte that is not a continuation: 61 E2 82 AC counts as 2.
    if (!IsContinuation(c)) ++count;
  }
  return count;
}

}  // namespace orvex::mime
