/*
 * Turns a signature record into signed bytes and reads it back. The bytes hold a magic, a format
 * version, the version text, the item count and the items, with numbers in big-endian order, and
 * end in a 64-byte signature over what stands before it. Encoding checks the record, lays it out
 * and signs it; reading parses the layout first and then verifies the signature. Both ways refuse
 * a bad version text, bad or repeated names and modes above 16 bits. The caller's output is
 * written only on success.
 */
#include "signing/signature_record.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "big_endian.h"
#include "signing/dotted_version.h"
#include "sodium_ready.h"

static_assert(crypto_sign_BYTES == 64, "Ed25519 signature");

namespace {

constexpr uint8_t kMagic[4] = {'U', 'P', 'K', 'S'};
constexpr size_t kSignatureSize = crypto_sign_BYTES;
// The fields of an item besides its name: name length, mode, stored length,
// digest.
constexpr size_t kItemFixedSize = 4 + 4 + 4 + kDigestSize;
constexpr uint32_t kMaxMode = 0xFFFF;

// A std::string can hold a NUL, which would cut the name short wherever it is handled as a C
// string.
bool NameIsValid(const std::string& name) {
  return !name.empty() && name.size() <= kMaxSignedNameLength && name.find('\0') == std::string::npos;
}

// Sorts pointers, so the items keep their order and no string is copied; equal names then stand
// side by side.
bool NamesAreUnique(const std::vector<SignedItem>& items) {
  std::vector<const std::string*> names;
  names.reserve(items.size());
  for (const SignedItem& item : items) names.push_back(&item.name);
  std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
  return std::adjacent_find(names.begin(), names.end(), [](const std::string* a, const std::string* b) {
           return *a == *b;
         }) == names.end();
}

// Reads fields front to back; every read checks what is left first.
class FieldReader {
 public:
  FieldReader(const uint8_t* data, size_t size) : mData(data), mLeft(size) {}
  bool Take32(uint32_t* value) {
    if (mLeft < 4) return false;
    *value = GetBE32(mData);
    Skip(4);
    return true;
  }
  // Hands out a pointer into the input, not a copy, so it lives only as long as the input does.
  // Comparing with what is left, rather than adding to an offset, keeps a length such as
  // 0xFFFFFFFF from wrapping.
  bool TakeBytes(size_t size, const uint8_t** bytes) {
    if (mLeft < size) return false;
    *bytes = mData;
    Skip(size);
    return true;
  }
  size_t Left() const { return mLeft; }

 private:
  void Skip(size_t size) {
    mData += size;
    mLeft -= size;
  }
  const uint8_t* mData;
  size_t mLeft;
};

}  // namespace

SigningStatus EncodeSignatureRecord(const SignatureRecord& record, const SecretKey& key,
                                    std::vector<uint8_t>* bytes) {
  if (!SodiumReady()) return SigningStatus::kNoMemory;
  if (!ParseDottedVersion(record.version, nullptr)) return SigningStatus::kMalformed;
  // The 16 bytes are four 32-bit fields: magic, format version, version length and item count.
  size_t size = 16 + record.version.size() + kSignatureSize;
  for (const SignedItem& item : record.items) {
    if (!NameIsValid(item.name) || item.mode > kMaxMode) return SigningStatus::kMalformed;
    size += kItemFixedSize + item.name.size();
  }
  if (size > kMaxSignatureRecordSize || !NamesAreUnique(record.items)) return SigningStatus::kMalformed;

  std::vector<uint8_t> out;
  out.reserve(size);
  out.insert(out.end(), kMagic, kMagic + sizeof kMagic);
  PutBE32(kSignatureRecordVersion, &out);
  PutBE32(static_cast<uint32_t>(record.version.size()), &out);
  out.insert(out.end(), record.version.begin(), record.version.end());
  PutBE32(static_cast<uint32_t>(record.items.size()), &out);
  for (const SignedItem& item : record.items) {
    PutBE32(static_cast<uint32_t>(item.name.size()), &out);
    out.insert(out.end(), item.name.begin(), item.name.end());
    PutBE32(item.mode, &out);
    PutBE32(item.stored_length, &out);
    out.insert(out.end(), item.digest.bytes, item.digest.bytes + kDigestSize);
  }
  const size_t signed_size = out.size();
  // The buffer must grow before its address is taken: the signature goes into the new tail while
  // the bytes in front of it are read as the message.
  out.resize(signed_size + kSignatureSize);
  crypto_sign_detached(out.data() + signed_size, nullptr, out.data(), signed_size, key.bytes);
  *bytes = std::move(out);
  return SigningStatus::kOk;
}

// Checks the form only: a record returned from here has not been checked against a key.
SigningStatus ParseSignatureRecord(const uint8_t* data, size_t size, SignatureRecord* record) {
  if (size > kMaxSignatureRecordSize) return SigningStatus::kMalformed;
  FieldReader fields(data, size);
  const uint8_t* magic = nullptr;
  uint32_t record_version = 0;
  if (!fields.TakeBytes(sizeof kMagic, &magic) || memcmp(magic, kMagic, sizeof kMagic) != 0 ||
      !fields.Take32(&record_version)) {
    return SigningStatus::kMalformed;
  }
  // Decided before the rest is read, so another format version may lay out what follows
  // differently.
  if (record_version != kSignatureRecordVersion) return SigningStatus::kUnknownVersion;

  SignatureRecord parsed;
  uint32_t length = 0;
  const uint8_t* bytes = nullptr;
  if (!fields.Take32(&length) || length > kMaxVersionLength || !fields.TakeBytes(length, &bytes)) {
    return SigningStatus::kMalformed;
  }
  parsed.version.assign(reinterpret_cast<const char*>(bytes), length);
  if (!ParseDottedVersion(parsed.version, nullptr)) return SigningStatus::kMalformed;

  uint32_t count = 0;
  if (!fields.Take32(&count)) return SigningStatus::kMalformed;
  // Each item takes at least kItemFixedSize + 1 bytes: a count that cannot
  // fit is refused before anything is reserved for it.
  if (fields.Left() < kSignatureSize || count > (fields.Left() - kSignatureSize) / (kItemFixedSize + 1)) {
    // Too few bytes for a signature is tested first, because the subtraction would otherwise wrap
    // to a huge number and let a false count through.
    return SigningStatus::kMalformed;
  }
  parsed.items.resize(count);
  for (SignedItem& item : parsed.items) {
    const uint8_t* digest = nullptr;
    if (!fields.Take32(&length) || length == 0 || length > kMaxSignedNameLength ||
        !fields.TakeBytes(length, &bytes)) {
      return SigningStatus::kMalformed;
    }
    item.name.assign(reinterpret_cast<const char*>(bytes), length);
    if (!fields.Take32(&item.mode) || !fields.Take32(&item.stored_length) ||
        !fields.TakeBytes(kDigestSize, &digest)) {
      return SigningStatus::kMalformed;
    }
    memcpy(item.digest.bytes, digest, kDigestSize);
    // The name's length is checked above; this also catches a NUL inside it.
    if (!NameIsValid(item.name) || item.mode > kMaxMode) return SigningStatus::kMalformed;
  }
  // Exactly the signature must remain: a count one too low leaves an item over, and one stray byte
  // at the end makes 65.
  if (fields.Left() != kSignatureSize || !NamesAreUnique(parsed.items)) return SigningStatus::kMalformed;
  *record = std::move(parsed);
  return SigningStatus::kOk;
}

SigningStatus ReadSignatureRecord(const uint8_t* data, size_t size, const PublicKey& key,
                                  SignatureRecord* record) {
  if (!SodiumReady()) return SigningStatus::kNoMemory;
  // Kept local so that the caller's record stays untouched when the signature fails.
  SignatureRecord parsed;
  const SigningStatus status = ParseSignatureRecord(data, size, &parsed);
  if (status != SigningStatus::kOk) return status;
  // Cannot wrap below zero, since parsing succeeds only with a whole signature at the end.
  const size_t signed_size = size - kSignatureSize;
  if (crypto_sign_verify_detached(data + signed_size, data, signed_size, key.bytes) != 0) {
    return SigningStatus::kBadSignature;
  }
  *record = std::move(parsed);
  return SigningStatus::kOk;
}
