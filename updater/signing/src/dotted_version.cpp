/*
 * Parses dotted versions into lists of numbers and compares those lists from the left, so text
 * order plays no part. The comparison parses both sides itself and so accepts any text.
 */
#include "signing/dotted_version.h"

namespace {

constexpr size_t kMaxDigits = 9;  // every number fits 32 bits

}  // namespace

bool ParseDottedVersion(std::string_view text, std::vector<uint32_t>* numbers) {
  if (text.empty() || text.size() > kMaxVersionLength) return false;
  std::vector<uint32_t> parsed;
  size_t start = 0;
  for (;;) {
    size_t end = start;
    uint32_t value = 0;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
      // A long run of digits may wrap this unsigned value, but the digit count below refuses it
      // before the value is used.
      value = value * 10 + static_cast<uint32_t>(text[end] - '0');
      ++end;
    }
    const size_t digits = end - start;
    if (digits == 0 || digits > kMaxDigits) return false;
    parsed.push_back(value);
    if (end == text.size()) break;
    if (text[end] != '.') return false;
    start = end + 1;  // a final dot leaves no digits: refused above
  }
  if (numbers) *numbers = std::move(parsed);
  return true;
}

int CompareDottedVersions(std::string_view a, std::string_view b) {
  std::vector<uint32_t> left;
  std::vector<uint32_t> right;
  const bool left_ok = ParseDottedVersion(a, &left);
  const bool right_ok = ParseDottedVersion(b, &right);
  // One valid side wins; two invalid ones are equal.
  if (!left_ok || !right_ok) return left_ok ? 1 : (right_ok ? -1 : 0);
  const size_t count = left.size() > right.size() ? left.size() : right.size();
  for (size_t i = 0; i < count; ++i) {
    // The shorter list is padded with zeros: 1.2 against 1.2.1 compares 0 with 1 and gives -1.
    const uint32_t x = i < left.size() ? left[i] : 0;
    const uint32_t y = i < right.size() ? right[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}
