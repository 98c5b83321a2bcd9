/*
 * Makes Ed25519 key pairs with libsodium and moves them to and from small hex text files. Writing
 * goes from raw bytes through Hex to an exclusively created, synced file; reading goes back
 * through ReadSmallFile and FromHex, and a secret key is then checked against its own seed.
 * Several buffers that held secret text are wiped on the way.
 */
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "signing/signing_keys.h"
#include "sodium_ready.h"

static_assert(crypto_sign_PUBLICKEYBYTES == kPublicKeySize, "Ed25519 public key");
static_assert(crypto_sign_SECRETKEYBYTES == kSecretKeySize, "Ed25519 secret key");

namespace {

// Longest key file read: the hex digits, a line feed, and one byte more to
// tell a longer file.
constexpr size_t kMaxKeyFileSize = 2 * kSecretKeySize + 2;

// sodium_bin2hex ends its text with a NUL, so one byte more than the digits is needed; the line
// feed then takes that place. 32 bytes give 64 digits and a line feed, 65 characters.
std::string Hex(const uint8_t* bytes, size_t size) {
  std::string text(2 * size + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes, size);
  text.back() = '\n';
  return text;
}

// The whole file (at most kMaxKeyFileSize bytes); false when it cannot be read.
bool ReadSmallFile(const std::string& path, std::string* text) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[kMaxKeyFileSize];
  size_t size = 0;
  // A read may return less than asked, so this goes on until the end of the file or a full buffer.
  // A file of 130 bytes or more fills it, and FromHex then refuses the length: even without a
  // final line feed, 129 digits are not 128.
  while (size < sizeof buffer) {
    const ssize_t got = read(fd, buffer + size, sizeof buffer - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      close(fd);
      return false;
    }
    if (got == 0) break;
    size += static_cast<size_t>(got);
  }
  close(fd);
  text->assign(buffer, size);
  // The same buffer serves both kinds of key file, so it is wiped as if it held a secret.
  sodium_memzero(buffer, sizeof buffer);
  return true;
}

// Exactly 2 * size lowercase or uppercase hex digits, then at most one LF.
bool FromHex(const std::string& text, uint8_t* bytes, size_t size) {
  std::string digits = text;
  if (!digits.empty() && digits.back() == '\n') digits.pop_back();
  if (digits.size() != 2 * size) return false;
  size_t decoded = 0;
  const char* end = nullptr;
  // Given an `end` pointer, sodium_hex2bin can succeed although it stopped at a character that is
  // no hex digit. Comparing the count and the stopping place makes sure the whole text was
  // decoded.
  const bool ok = sodium_hex2bin(bytes, size, digits.data(), digits.size(), nullptr, &decoded, &end) == 0 &&
                  decoded == size && end == digits.data() + digits.size();
  sodium_memzero(digits.data(), digits.size());
  return ok;
}

// Writes `text` to a new file at `path` (never one that exists), synced.
// 0, or the error number of what failed (nothing is left then).
int WriteNewFile(const std::string& path, const std::string& text, mode_t mode) {
  // O_EXCL makes the test for an existing file and the creation one step, so a file that appears
  // after the Exists check is still not overwritten.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return errno;
  // Cleared so that a write that returns 0 without setting errno is reported as EIO below.
  errno = 0;
  bool ok = true;
  size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t put = write(fd, text.data() + done, text.size() - done);
    if (put < 0 && errno == EINTR) continue;
    ok = put > 0;
    if (ok) done += static_cast<size_t>(put);
  }
  ok = ok && fsync(fd) == 0;
  // close stands first so that the descriptor is released even when writing or syncing has failed.
  ok = close(fd) == 0 && ok;
  if (ok) return 0;
  // Saved before unlink, which may change errno.
  const int failed = errno != 0 ? errno : EIO;
  unlink(path.c_str());
  return failed;
}

bool Exists(const std::string& path) {
  struct stat st;
  // lstat does not follow links, so a dangling link counts as existing. So does a path that cannot
  // be examined, for instance for lack of permission: only ENOENT means free.
  return lstat(path.c_str(), &st) == 0 || errno != ENOENT;
}

}  // namespace

SecretKey::SecretKey(const SecretKey& other) { memcpy(bytes, other.bytes, sizeof bytes); }

SecretKey& SecretKey::operator=(const SecretKey& other) {
  memcpy(bytes, other.bytes, sizeof bytes);
  return *this;
}

// sodium_memzero is used because a plain memset of an object about to die may be optimised away.
SecretKey::~SecretKey() { sodium_memzero(bytes, sizeof bytes); }

SigningStatus GenerateKeyPair(PublicKey* public_key, SecretKey* secret_key) {
  if (!SodiumReady()) return SigningStatus::kNoMemory;
  crypto_sign_keypair(public_key->bytes, secret_key->bytes);
  return SigningStatus::kOk;
}

PublicKey PublicKeyOf(const SecretKey& key) {
  PublicKey public_key;
  crypto_sign_ed25519_sk_to_pk(public_key.bytes, key.bytes);
  return public_key;
}

SigningStatus GenerateKeyFiles(const std::string& dir, std::string* error) {
  const std::string secret_path = dir + "/" + kSecretKeyFileName;
  const std::string public_path = dir + "/" + kPublicKeyFileName;
  // Both paths are checked before a key is made, so one leftover file stops the whole operation
  // with nothing written.
  for (const std::string& path : {secret_path, public_path}) {
    if (Exists(path)) {
      if (error) *error = path;
      return SigningStatus::kExists;
    }
  }
  PublicKey public_key;
  SecretKey secret_key;
  const SigningStatus status = GenerateKeyPair(&public_key, &secret_key);
  if (status != SigningStatus::kOk) return status;
  std::string secret_text = Hex(secret_key.bytes, kSecretKeySize);
  int failed = WriteNewFile(secret_path, secret_text, 0600);
  sodium_memzero(secret_text.data(), secret_text.size());
  if (failed != 0) {
    if (error) *error = secret_path + ": " + strerror(failed);
    // EEXIST here means that the file appeared after the check above.
    return failed == EEXIST ? SigningStatus::kExists : SigningStatus::kWrite;
  }
  failed = WriteNewFile(public_path, Hex(public_key.bytes, kPublicKeySize), 0644);
  if (failed != 0) {
    if (error) *error = public_path + ": " + strerror(failed);
    unlink(secret_path.c_str());  // a key without its public half is of no use
    return failed == EEXIST ? SigningStatus::kExists : SigningStatus::kWrite;
  }
  return SigningStatus::kOk;
}

SigningStatus ReadPublicKeyFile(const std::string& path, PublicKey* key) {
  std::string text;
  if (!ReadSmallFile(path, &text)) return SigningStatus::kRead;
  // The key's bytes may be partly overwritten when this fails, so `key` is meaningful only after
  // kOk.
  return FromHex(text, key->bytes, kPublicKeySize) ? SigningStatus::kOk : SigningStatus::kBadKey;
}

SigningStatus ReadSecretKeyFile(const std::string& path, SecretKey* key) {
  if (!SodiumReady()) return SigningStatus::kNoMemory;
  std::string text;
  if (!ReadSmallFile(path, &text)) return SigningStatus::kRead;
  const bool parsed = FromHex(text, key->bytes, kSecretKeySize);
  sodium_memzero(text.data(), text.size());
  if (!parsed) return SigningStatus::kBadKey;
  // The second half is the public key of the first (the seed).
  PublicKey derived;
  SecretKey again;
  // Derives the pair again from the first 32 bytes. The seed half of `again` is a copy of the
  // input, so the comparison below really tests the stored public half.
  crypto_sign_seed_keypair(derived.bytes, again.bytes, key->bytes);
  if (sodium_memcmp(again.bytes, key->bytes, kSecretKeySize) != 0) return SigningStatus::kBadKey;
  return SigningStatus::kOk;
}
