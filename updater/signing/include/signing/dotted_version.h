#ifndef updater_signing_dotted_version_h__
#define updater_signing_dotted_version_h__

// Versions of an installation and of the updates made for it: numbers
// separated by single dots ("2", "1.10.3"), compared number by number, so
// that 1.10 is newer than 1.9. A missing number counts as 0 ("1.2" is the
// same version as "1.2.0").

#include <cstdint>
#include <string_view>
#include <vector>

// Longest version text accepted.
inline constexpr size_t kMaxVersionLength = 64;

// True when `text` is a version: 1 to kMaxVersionLength bytes of decimal
// numbers of at most 9 digits each, separated by single dots, with no dot
// at either end. The numbers go to `numbers` when it is not null.
bool ParseDottedVersion(std::string_view text, std::vector<uint32_t>* numbers);

// -1, 0 or 1 as `a` is older than, the same as, or newer than `b`. Both must
// be versions (ParseDottedVersion); anything else compares as older than
// every version, and the same as each other.
int CompareDottedVersions(std::string_view a, std::string_view b);

#endif  // updater_signing_dotted_version_h__
