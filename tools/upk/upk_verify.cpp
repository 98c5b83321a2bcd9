/*
 * Checks an archive in stages: key file, archive, signature, then items. The first stage to fail
 * ends the run with one line on standard error and a nonzero status. The signature stage is handed
 * the record that the item stage then works from, so their order matters.
 */
#include "upk_verify.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <string>

#include "signing/archive_signature.h"
#include "tool_cli.h"

namespace {

constexpr int kExitNotVerified = 1;
constexpr int kExitUnreadable = 3;

int Fail(int exit_status, const std::string& message) {
  fprintf(stderr, "upk: %s\n", message.c_str());
  return exit_status;
}

// Lets unique_ptr close the archive on every return path; it skips the call when the pointer is
// null.
struct ArchiveCloser {
  void operator()(UpkArchive* archive) const { upk_close(archive); }
};

}  // namespace

int VerifyArchive(const char* archive, const char* public_key_file) {
  PublicKey key;
  // Cleared so that an older error isn't reported for this read; if errno is still 0 after a
  // failed read, EIO stands in.
  errno = 0;
  const SigningStatus key_status = ReadPublicKeyFile(public_key_file, &key);
  if (key_status == SigningStatus::kRead) {
    return Fail(kExitUnreadable, toolcli::FileError(public_key_file, errno != 0 ? errno : EIO));
  }
  if (key_status != SigningStatus::kOk) {
    return Fail(kExitUnreadable,
                std::string(public_key_file) + ": not a public signing key (update-signing.pub)");
  }
  std::unique_ptr<UpkArchive, ArchiveCloser> handle(upk_open(archive));
  if (!handle) return Fail(kExitUnreadable, std::string(archive) + ": not a readable archive");

  SignatureRecord record;
  std::string item;
  SigningStatus status = ReadArchiveSignature(handle.get(), key, &record, &item);
  // Runs only after a good signature, so an earlier failure keeps its status and item.
  if (status == SigningStatus::kOk) status = VerifyArchiveItems(handle.get(), record, &item);
  if (status != SigningStatus::kOk) {
    const std::string where = item.empty() ? "" : ": " + item;
    // A read failure gives 3, any other failure 1.
    const int exit_status = status == SigningStatus::kRead ? kExitUnreadable : kExitNotVerified;
    return Fail(exit_status, std::string(archive) + ": " + SigningStatusText(status) + where);
  }
  printf("%s: signature good, version %s, %zu items verified\n", archive, record.version.c_str(),
         record.items.size());
  // Output may be buffered, so a write error can surface only at this flush.
  return fflush(stdout) == 0 ? 0 : Fail(kExitNotVerified, "cannot write the result");
}
