#ifndef make_update_signed_archive_h__
#define make_update_signed_archive_h__

// Signed updates: the key pair made by "make-update keygen DIR", and the
// signature record added to an archive by "--sign KEYFILE --version V"
// (updater/signing).

#include <string>

#include "signing/signing_keys.h"

// Writes "update-signing.key" (0600) and "update-signing.pub" into the
// existing directory `dir`; an existing key file is never overwritten.
// Returns an updater status code; `error` names the file on failure.
int MakeUpdateSigningKeys(const std::string& dir, std::string* error);

// Reads the secret key file. Returns an updater status code (kStatusRead
// when it cannot be read, kStatusBadData when it is no key), with a line
// naming the file in `error`.
int ReadUpdateSigningKey(const std::string& path, SecretKey* key, std::string* error);

// Writes `archive` from the unsigned archive `unsigned_path` with the
// signature record of `version` added. Returns an updater status code, with
// a line in `error` on failure (and no archive written).
int SignUpdateArchive(const std::string& unsigned_path, const std::string& archive, const SecretKey& key,
                      const std::string& version, std::string* error);

#endif  // make_update_signed_archive_h__
