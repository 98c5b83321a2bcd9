#ifndef UPDATER_SIGNING_TESTS_RECORD_TEST_KEYS_H
#define UPDATER_SIGNING_TESTS_RECORD_TEST_KEYS_H

// Key pairs and records for the signing tests.

#include <string>

#include "signing/signature_record.h"
#include "signing/signing_keys.h"

struct TestKeys {
  TestKeys() { GenerateKeyPair(&public_key, &secret_key); }
  PublicKey public_key;
  SecretKey secret_key;
};

inline SignedItem TestItem(const std::string& name, uint32_t mode, const std::string& stored) {
  return {name, mode, static_cast<uint32_t>(stored.size()), DigestOf(stored.data(), stored.size())};
}

#endif  // UPDATER_SIGNING_TESTS_RECORD_TEST_KEYS_H
