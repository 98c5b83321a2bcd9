#ifndef updater_signing_archive_signature_h__
#define updater_signing_archive_signature_h__

// Signing whole update archives (upk.h) and checking them.

#include <string>

#include "signing/signature_record.h"
#include "signing/signing_keys.h"
#include "signing/signing_status.h"
#include "upk.h"

// Writes `output`: the archive `input` with an item "update.signature"
// added, whose record lists every item of `input` with the digest of its
// stored bytes, and `version`. The items' bytes are copied as they are. The
// archive is written to `output` + ".part" and renamed when complete (an
// existing `output` that is no regular file is refused). kRead: `input`
// cannot be read or is no archive; kMalformed: `version` is no dotted
// version, or `input` has two items of one name or an item of the
// signature's name already; kWrite: `output` cannot be written. `error` gets
// one line that names what failed.
SigningStatus SignArchive(const std::string& input, const std::string& output,
                          const SecretKey& key, const std::string& version, std::string* error);

// Reads and checks the record of the open `archive` against its index,
// before any item is used: kMissing, kMalformed (also when the item does not
// decompress within kMaxSignatureRecordSize), kUnknownVersion,
// kBadSignature, then kUnlistedItem for an item of the archive that the
// record lacks (or a second item of one name), kMissingItem for a listed
// item the archive lacks, kItemMismatch for an item whose stored length or
// permission bits differ; kRead when the item cannot be read. `detail` (when
// not null) gets the item's name for the item faults. The item bytes
// themselves are not hashed here: see VerifyArchiveItems and
// stored_bytes_check.h.
SigningStatus ReadArchiveSignature(UpkArchive* archive, const PublicKey& key,
                                   SignatureRecord* record, std::string* detail);

// Hashes the stored bytes of every listed item: kItemMismatch (with its name
// in `detail`) for the first that differs from its digest, kRead when one
// cannot be read.
SigningStatus VerifyArchiveItems(UpkArchive* archive, const SignatureRecord& record,
                                 std::string* detail);

#endif  // updater_signing_archive_signature_h__
