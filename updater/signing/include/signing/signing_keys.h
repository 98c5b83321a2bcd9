#ifndef updater_signing_signing_keys_h__
#define updater_signing_signing_keys_h__

// Ed25519 key pairs and their files.
//
// "update-signing.key" holds the secret key (64 bytes: seed and public key)
// as 128 lowercase hex digits and a line feed, permission bits 0600;
// "update-signing.pub" holds the public key as 64 hex digits and a line feed.

#include <cstdint>
#include <string>

#include "signing/signing_status.h"

inline constexpr char kSecretKeyFileName[] = "update-signing.key";
inline constexpr char kPublicKeyFileName[] = "update-signing.pub";

inline constexpr size_t kPublicKeySize = 32;
inline constexpr size_t kSecretKeySize = 64;

struct PublicKey {
  uint8_t bytes[kPublicKeySize] = {};
};

// Wiped when destroyed. Copies are wiped too.
struct SecretKey {
  SecretKey() = default;
  SecretKey(const SecretKey& other);
  SecretKey& operator=(const SecretKey& other);
  ~SecretKey();
  uint8_t bytes[kSecretKeySize] = {};
};

// A new random key pair. kOk, or kNoMemory when the library cannot start.
SigningStatus GenerateKeyPair(PublicKey* public_key, SecretKey* secret_key);

// Writes a new key pair into the existing directory `dir`: the secret key
// file first, created exclusively with bits 0600, then the public key file.
// kExists (and nothing written) when either file is there already; kWrite
// when one cannot be written whole (then neither is left). `error` names
// the file.
SigningStatus GenerateKeyFiles(const std::string& dir, std::string* error);

// Reads a key file. kRead when it cannot be read; kBadKey when it is not
// exactly the hex digits (and one optional line feed) of a key, or when a
// secret key's public half does not belong to its seed.
SigningStatus ReadPublicKeyFile(const std::string& path, PublicKey* key);
SigningStatus ReadSecretKeyFile(const std::string& path, SecretKey* key);

// The public half of a secret key.
PublicKey PublicKeyOf(const SecretKey& key);

#endif  // updater_signing_signing_keys_h__
