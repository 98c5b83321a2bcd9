/*
 * Tests the key files on disk: generating a pair, refusing to replace an existing one, and reading
 * keys back. A file holds its key as hex digits and a line feed. The tests work in scratch
 * directories and look at the files' mode, size and text as well as at the returned status.
 */
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "signing/signing_keys.h"
#include "testsupport/files.h"
#include "testsupport/scratch_dir.h"

namespace {

using testsupport::ScratchDir;

TEST(KeyFiles, KeygenWritesAPairThatBelongsTogether) {
  ScratchDir dir;
  std::string error;
  ASSERT_EQ(GenerateKeyFiles(dir.path(), &error), SigningStatus::kOk) << error;
  // The secret key may be readable and writable by its owner only.
  EXPECT_EQ(testsupport::ModeOf(dir / kSecretKeyFileName), 0600);
  const std::string pub = testsupport::ReadFile(dir / kPublicKeyFileName);
  // Two hex digits for each key byte, and one line feed.
  EXPECT_EQ(pub.size(), 2 * kPublicKeySize + 1);
  EXPECT_EQ(pub.back(), '\n');
  EXPECT_EQ(testsupport::ReadFile(dir / kSecretKeyFileName).size(), 2 * kSecretKeySize + 1);

  SecretKey secret;
  PublicKey public_key;
  ASSERT_EQ(ReadSecretKeyFile(dir / kSecretKeyFileName, &secret), SigningStatus::kOk);
  ASSERT_EQ(ReadPublicKeyFile(dir / kPublicKeyFileName, &public_key), SigningStatus::kOk);
  // Derives the public key from the secret one and compares it with the public file, which shows
  // that the two files belong to one pair.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(PublicKeyOf(secret).bytes), kPublicKeySize),
            std::string(reinterpret_cast<const char*>(public_key.bytes), kPublicKeySize));
}

// Puts just one of the two files in place, each in turn. The other must not be left behind either,
// or the directory would hold halves of two different pairs; hence the single entry expected at
// the end.
TEST(KeyFiles, AnExistingKeyIsNeverOverwritten) {
  for (const char* present : {kSecretKeyFileName, kPublicKeyFileName}) {
    ScratchDir dir;
    dir.Write(present, "mine\n", 0600);
    std::string error;
    EXPECT_EQ(GenerateKeyFiles(dir.path(), &error), SigningStatus::kExists) << present;
    EXPECT_EQ(error, dir / present);
    EXPECT_EQ(testsupport::ReadFile(dir / present), "mine\n");
    EXPECT_EQ(testsupport::ListDir(dir.path()).size(), 1u) << present;
  }
}

TEST(KeyFiles, AMissingDirectoryIsAWriteFailure) {
  ScratchDir dir;
  std::string error;
  EXPECT_EQ(GenerateKeyFiles(dir / "none", &error), SigningStatus::kWrite);
  // The message names the file that could not be made, not just the directory.
  EXPECT_NE(error.find("none/update-signing.key"), std::string::npos) << error;
}

TEST(KeyFiles, OnlyWholeKeysAreRead) {
  ScratchDir dir;
  ASSERT_EQ(GenerateKeyFiles(dir.path(), nullptr), SigningStatus::kOk);
  const std::string pub = testsupport::ReadFile(dir / kPublicKeyFileName);
  const std::string key = testsupport::ReadFile(dir / kSecretKeyFileName);
  std::string other_half = key;
  // Changes the last hex digit before the line feed. libsodium keeps the public key in the second
  // half of an Ed25519 secret key, so the text stays valid hex of the right length while its
  // halves no longer match.
  other_half[2 * kSecretKeySize - 1] = other_half[2 * kSecretKeySize - 1] == '0' ? '1' : '0';
  const struct {
    const char* label;
    std::string pub_text;
    std::string key_text;
  } cases[] = {
      {"no line feed", pub.substr(0, pub.size() - 1), key.substr(0, key.size() - 1)},
      {"short", pub.substr(0, pub.size() - 3) + "\n", key.substr(0, key.size() - 3) + "\n"},
      {"long", pub.substr(0, pub.size() - 1) + "00\n", key.substr(0, key.size() - 1) + "00\n"},
      {"not hex", std::string(2 * kPublicKeySize, 'g') + "\n", std::string(2 * kSecretKeySize, 'g') + "\n"},
      {"two line feeds", pub + "\n", key + "\n"},
      {"empty", "", ""},
      {"swapped", key, pub},
      {"halves of two keys", pub, other_half},
  };
  for (const auto& c : cases) {
    PublicKey public_key;
    SecretKey secret;
    const std::string pub_path = dir.Write("case.pub", c.pub_text);
    const std::string key_path = dir.Write("case.key", c.key_text, 0600);
    // A key is read with or without its line feed.
    const bool pub_whole = c.pub_text == pub || c.pub_text == pub.substr(0, pub.size() - 1);
    // Works out the expected status from the text itself, so the "no line feed" case counts as
    // whole, and in "halves of two keys" the public file still reads well while the secret one is
    // refused.
    const bool key_whole = c.key_text == key || c.key_text == key.substr(0, key.size() - 1);
    EXPECT_EQ(ReadPublicKeyFile(pub_path, &public_key), pub_whole ? SigningStatus::kOk : SigningStatus::kBadKey)
        << c.label;
    EXPECT_EQ(ReadSecretKeyFile(key_path, &secret), key_whole ? SigningStatus::kOk : SigningStatus::kBadKey)
        << c.label;
  }
  PublicKey public_key;
  // A file that cannot be opened is told apart from one with bad contents.
  EXPECT_EQ(ReadPublicKeyFile(dir / "missing.pub", &public_key), SigningStatus::kRead);
}

}  // namespace
