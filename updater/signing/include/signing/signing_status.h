#ifndef updater_signing_signing_status_h__
#define updater_signing_signing_status_h__

// What signing and checking an update archive can come to. Each fault has a
// value of its own, so that callers can say exactly what is wrong.
enum class SigningStatus {
  kOk,
  kMissing,         // the archive has no "update.signature" item
  kMalformed,       // the record is truncated, or a length or field is out of bounds
  kUnknownVersion,  // the record is of a version this reader does not know
  kBadSignature,    // the signature does not match the record: another key, or a changed record
  kUnlistedItem,    // an item of the archive is not in the record (or is there twice)
  kMissingItem,     // an item of the record is not in the archive
  kItemMismatch,    // an item's stored bytes, length or permission bits differ from the record
  kBadKey,          // a key file is not a key of the form written by GenerateKeyFiles
  kRead,            // a file cannot be opened or read
  kWrite,           // a file cannot be created or written
  kExists,          // a key file is there already and is never overwritten
  kNoMemory,        // memory cannot be obtained
};

// A few words for the status ("the signature does not match", ...).
const char* SigningStatusText(SigningStatus status);

#endif  // updater_signing_signing_status_h__
