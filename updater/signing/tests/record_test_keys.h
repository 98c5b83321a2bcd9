/*
 * Gives each TestKeys object its own key pair, and builds signed items whose length and digest
 * come from the given stored bytes, so that the two cannot disagree.
 */
#ifndef updater_signing_tests_record_test_keys_h__
#define updater_signing_tests_record_test_keys_h__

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

#endif  // updater_signing_tests_record_test_keys_h__
