#ifndef updater_formats_status_h__
#define updater_formats_status_h__

// Status codes of the update applier and of the tools that make updates.
// The number is what "update.status" shows after "failed: ". Codes 2 and 3
// are never produced.
enum {
  kStatusOk = 0,        // success
  kStatusNoMemory = 1,  // memory cannot be obtained
  kStatusChecksum = 4,  // the file to patch lacks the checksum the patch expects
  kStatusSyntax = 5,    // manifest syntax error, or a label missing from the strings file
  kStatusRead = 6,      // a file or item cannot be opened, examined or read; a named one is missing
  kStatusWrite = 7,     // a file or directory cannot be created, written or removed
  kStatusBadData = 8,   // malformed, truncated or inconsistent data; or a manifest without actions
  // Signed installations only (an "update-signing.pub" in the root):
  kStatusUnsigned = 10,         // the archive has no "update.signature" item
  kStatusSignatureMalformed = 11,  // the signature record is malformed or truncated
  kStatusSignatureVersion = 12,    // the record is of an unknown version
  kStatusBadSignature = 13,     // the signature does not match: another key, or a changed record
  kStatusItemUnlisted = 14,     // an item of the archive is not in the record
  kStatusItemMissing = 15,      // an item of the record is not in the archive
  kStatusItemMismatch = 16,     // an item's stored bytes, length or bits differ from the record
  kStatusNotNewer = 17,         // the update is not newer than the installed version
  kStatusSigningFiles = 18,     // "update-signing.pub" or "update-version" cannot be read or is malformed
};

// Words for a status code, for the tools' messages ("read error", ...).
const char* UpdaterStatusText(int status);

#endif  // updater_formats_status_h__
