/*
 * Checks a signed archive in two stages joined by the SignatureRecord. ReadArchiveSignature
 * unpacks the signature item, has its signature verified, then compares names, lengths and modes
 * with the index; VerifyArchiveItems takes that record and hashes the stored bytes of each listed
 * item. Both stop at the first fault.
 */
#include "signing/archive_signature.h"

#include <cstring>
#include <unordered_map>

#include "archive_items.h"

namespace {

SigningStatus ItemFault(SigningStatus status, const std::string& name, std::string* detail) {
  if (detail) *detail = name;
  return status;
}

}  // namespace

SigningStatus ReadArchiveSignature(UpkArchive* archive, const PublicKey& key, SignatureRecord* record,
                                   std::string* detail) {
  UpkItem* signature = upk_find_item(archive, kSignatureItemName);
  if (!signature) return SigningStatus::kMissing;
  std::vector<uint8_t> bytes;
  SigningStatus status = DecompressItem(archive, signature, kMaxSignatureRecordSize, &bytes);
  if (status != SigningStatus::kOk) return status;
  SignatureRecord read;
  // Nothing in the record is compared with the archive until its signature has matched.
  status = ReadSignatureRecord(bytes.data(), bytes.size(), key, &read);
  if (status != SigningStatus::kOk) return status;

  // The index and the record must list the same items, each once.
  std::unordered_map<std::string, const SignedItem*> listed;
  // The map points into read.items, so `read` must stay unchanged until the lookups are over; it
  // is moved out only at the end.
  for (const SignedItem& item : read.items) listed[item.name] = &item;
  std::unordered_map<std::string, bool> seen;
  for (const UpkItem* item : UpkItemsInDataOrder(archive)) {
    // Skipped by pointer, not by name: a second item called "update.signature" still has to pass
    // the checks below.
    if (item == signature) continue;
    const auto found = listed.find(item->name);
    if (found == listed.end() || !seen.emplace(item->name, true).second) {
      return ItemFault(SigningStatus::kUnlistedItem, item->name, detail);
    }
    const SignedItem& expected = *found->second;
    // The sign is tested before the cast, which would turn -1 into 4294967295. Only the low 16
    // bits of the flags are signed, so 0x000181A4 compares as 0x81A4.
    if (item->data_length < 0 || static_cast<uint32_t>(item->data_length) != expected.stored_length ||
        (item->mode_flags & 0xFFFF) != expected.mode) {
      return ItemFault(SigningStatus::kItemMismatch, item->name, detail);
    }
  }
  for (const SignedItem& item : read.items) {
    if (seen.count(item.name) == 0) return ItemFault(SigningStatus::kMissingItem, item.name, detail);
  }
  *record = std::move(read);
  return SigningStatus::kOk;
}

SigningStatus VerifyArchiveItems(UpkArchive* archive, const SignatureRecord& record, std::string* detail) {
  for (const SignedItem& expected : record.items) {
    UpkItem* item = upk_find_item(archive, expected.name.c_str());
    if (!item) return ItemFault(SigningStatus::kMissingItem, expected.name, detail);
    Digest digest;
    const SigningStatus status = DigestStoredBytes(archive, item, &digest);
    if (status != SigningStatus::kOk) return ItemFault(status, expected.name, detail);
    if (digest != expected.digest || static_cast<uint32_t>(item->data_length) != expected.stored_length) {
      return ItemFault(SigningStatus::kItemMismatch, expected.name, detail);
    }
  }
  return SigningStatus::kOk;
}
