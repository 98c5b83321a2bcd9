/*
 * Maps a signing status to a fixed English text for messages; the texts are string literals, so
 * the caller does not free them and may keep the pointer.
 */
#include "signing/signing_status.h"

const char* SigningStatusText(SigningStatus status) {
  switch (status) {
    case SigningStatus::kOk: return "signature good";
    case SigningStatus::kMissing: return "the archive is not signed (no update.signature item)";
    case SigningStatus::kMalformed: return "the signature record is malformed or truncated";
    case SigningStatus::kUnknownVersion: return "the signature record is of an unknown version";
    case SigningStatus::kBadSignature: return "the signature does not match (another key, or a changed record)";
    case SigningStatus::kUnlistedItem: return "an item is not listed in the signature record";
    case SigningStatus::kMissingItem: return "a signed item is missing from the archive";
    case SigningStatus::kItemMismatch: return "an item differs from its signed digest";
    case SigningStatus::kBadKey: return "not a signing key file";
    case SigningStatus::kRead: return "cannot be read";
    case SigningStatus::kWrite: return "cannot be written";
    case SigningStatus::kExists: return "exists already; never overwritten";
    case SigningStatus::kNoMemory: return "out of memory";
  }
  // Reached only for a value that has no case above. As the switch has no default label, compilers
  // can warn when a new status is given no text here.
  return "unknown signing status";
}
