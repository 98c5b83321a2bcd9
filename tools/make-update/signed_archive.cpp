/*
 * Puts the signing functions behind updater status codes: each entry point makes one signing call,
 * maps its SigningStatus and words a single line for the user. Failures leave through Fail, so the
 * code and the text are set together, and a null `error` drops only the text.
 */
#include "signed_archive.h"

#include "signing/archive_signature.h"
#include "status.h"

namespace {

int StatusOf(SigningStatus status) {
  switch (status) {
    case SigningStatus::kOk: return kStatusOk;
    case SigningStatus::kRead: return kStatusRead;
    case SigningStatus::kWrite:
    case SigningStatus::kExists: return kStatusWrite;
    case SigningStatus::kNoMemory: return kStatusNoMemory;
    // Statuses without a case of their own end here, kBadKey among them.
    default: return kStatusBadData;
  }
}

int Fail(SigningStatus status, const std::string& text, std::string* error) {
  if (error) *error = text;
  return StatusOf(status);
}

}  // namespace

int MakeUpdateSigningKeys(const std::string& dir, std::string* error) {
  std::string file;
  const SigningStatus status = GenerateKeyFiles(dir, &file);
  if (status == SigningStatus::kOk) return kStatusOk;
  if (status == SigningStatus::kExists) {
    return Fail(status, file + ": a signing key is there already; it is never overwritten", error);
  }
  // `file` may come back empty; the general text then keeps the message from being blank.
  return Fail(status, file.empty() ? "cannot make a key pair" : file, error);
}

int ReadUpdateSigningKey(const std::string& path, SecretKey* key, std::string* error) {
  const SigningStatus status = ReadSecretKeyFile(path, key);
  if (status == SigningStatus::kOk) return kStatusOk;
  // Only kBadKey speaks of the content; other failures are reported as a file that cannot be read.
  const char* why = status == SigningStatus::kBadKey ? "not a secret signing key (update-signing.key)"
                                                     : "cannot read the signing key";
  return Fail(status, path + ": " + why, error);
}

int SignUpdateArchive(const std::string& unsigned_path, const std::string& archive, const SecretKey& key,
                      const std::string& version, std::string* error) {
  std::string why;
  const SigningStatus status = SignArchive(unsigned_path, archive, key, version, &why);
  if (status == SigningStatus::kOk) return kStatusOk;
  return Fail(status, archive + ": cannot sign: " + why, error);
}
