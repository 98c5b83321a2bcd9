#ifndef updater_signing_signature_record_h__
#define updater_signing_signature_record_h__

// The signature record: the item "update.signature" of a signed archive.
//
// Version 1, all integers unsigned 32-bit big-endian:
//
//   "UPKS"                     magic
//   1                          record version
//   length, bytes              the archive's version (dotted_version.h)
//   count                      items that follow
//   per item:
//     length, bytes            item name (1 to 1023 bytes, no NUL)
//     mode                     permission bits of the item (0 to 0xFFFF)
//     stored length            bytes of the item's stored (compressed) data
//     32 bytes                 BLAKE2b-256 of those stored bytes
//   64 bytes                   Ed25519 signature of every byte before it
//
// Every other item of the archive is listed, once each (names differ), and
// nothing follows the signature. A reader that meets another record version
// stops there (kUnknownVersion), so later versions may change everything
// after the first 8 bytes.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "signing/item_digest.h"
#include "signing/signing_keys.h"
#include "signing/signing_status.h"

inline constexpr char kSignatureItemName[] = "update.signature";
inline constexpr uint32_t kSignatureRecordVersion = 1;
// Room for 40,000 items of long names: bounds what a reader holds.
inline constexpr size_t kMaxSignatureRecordSize = 16 << 20;
inline constexpr size_t kMaxSignedNameLength = 1023;

// One listed item. Copyable value.
struct SignedItem {
  std::string name;
  uint32_t mode = 0;
  uint32_t stored_length = 0;
  Digest digest;
};

// Copyable value.
struct SignatureRecord {
  std::string version;
  std::vector<SignedItem> items;
};

// The record's bytes, signed with `key`. kMalformed (and nothing made) when
// the version is no dotted version, a name is empty, longer than
// kMaxSignedNameLength or holds a NUL, a mode exceeds 0xFFFF, two names are
// the same, or the record would exceed kMaxSignatureRecordSize.
SigningStatus EncodeSignatureRecord(const SignatureRecord& record, const SecretKey& key,
                                    std::vector<uint8_t>* bytes);

// Reads `size` bytes as a record without checking its signature: kOk,
// kUnknownVersion (a magic and a version other than 1), or kMalformed
// (anything out of bounds: every length is checked against what is left).
SigningStatus ParseSignatureRecord(const uint8_t* data, size_t size, SignatureRecord* record);

// ParseSignatureRecord, then the signature with `key`: kBadSignature when it
// does not match. `record` is filled only on kOk.
SigningStatus ReadSignatureRecord(const uint8_t* data, size_t size, const PublicKey& key,
                                  SignatureRecord* record);

#endif  // updater_signing_signature_record_h__
