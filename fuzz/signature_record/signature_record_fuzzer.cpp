// The signature record reader over any bytes: it must give a status, never
// read outside them, and hand back only records that keep its promises.
// The seeds are signed with the key whose public half is below (made from
// the seed bytes 0, 1, ..., 31), so that the signature check is reached.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

#include "signing/dotted_version.h"
#include "signing/signature_record.h"

namespace {

PublicKey SeedKey() {
  static const char kHex[] = "03a107bff3ce10be1d70dd18e74bc09967e4d6309ba50d5f1ddc8664125531b8";
  PublicKey key;
  for (size_t i = 0; i < kPublicKeySize; ++i) {
    key.bytes[i] = static_cast<uint8_t>(std::stoi(std::string(kHex + 2 * i, 2), nullptr, 16));
  }
  return key;
}

void Check(bool condition) {
  if (!condition) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const PublicKey key = SeedKey();
  SignatureRecord parsed;
  const SigningStatus parse = ParseSignatureRecord(data, size, &parsed);
  Check(parse == SigningStatus::kOk || parse == SigningStatus::kMalformed ||
        parse == SigningStatus::kUnknownVersion);
  SignatureRecord record;
  const SigningStatus read = ReadSignatureRecord(data, size, key, &record);
  if (parse != SigningStatus::kOk) {
    Check(read == parse);
    return 0;
  }
  Check(read == SigningStatus::kOk || read == SigningStatus::kBadSignature);
  Check(ParseDottedVersion(parsed.version, nullptr));
  std::set<std::string> names;
  for (const SignedItem& item : parsed.items) {
    Check(!item.name.empty() && item.name.size() <= kMaxSignedNameLength);
    Check(item.mode <= 0xFFFF);
    Check(names.insert(item.name).second);
  }
  return 0;
}
