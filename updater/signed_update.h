#ifndef updater_signed_update_h__
#define updater_signed_update_h__

// Signed installations. An installation whose root holds
// "update-signing.pub" takes only archives signed with that key
// (updater/signing) and newer than the version it is at, which it keeps in
// "update-version" beside the key. Without the key file nothing here
// changes a run: the archive's "update.signature" item, if any, is ignored.
//
// In a signed installation the record is read and checked against the
// archive's index and the installed version before the manifest is read;
// then every item's stored bytes are checked as the archive reader reads
// them (the serial decoder and the decode-ahead workers alike), so an
// archive changed after the check fails at the item's use (an extraction
// during Execute fails, and the run rolls back). Each failure logs a line
// of its own and has a status of its own (status.h, 10 to 18).
//
// The update thread uses it; the decode-ahead workers call WholeMatches.
// Not copyable.

#include <memory>
#include <string>
#include <unordered_map>

#include "archive_reader.h"
#include "signing/signature_record.h"
#include "stored_bytes_gate.h"

inline constexpr char kInstallationKeyFile[] = "update-signing.pub";
inline constexpr char kInstalledVersionFile[] = "update-version";

class SignedUpdate final : public StoredBytesGate {
 public:
  SignedUpdate() = default;
  SignedUpdate(const SignedUpdate&) = delete;
  SignedUpdate& operator=(const SignedUpdate&) = delete;

  // Before the manifest is read, with `reader`'s archive open: when the
  // working directory holds the key file, checks the record and the
  // version and becomes the reader's gate. kStatusOk (also when the
  // installation is not signed), or the failure's status, logged.
  int Check(ArchiveReader* reader);

  // Whether the run is a signed one (Check found the key file).
  bool Active() const { return mActive; }

  // After every action succeeded, before the run is committed: writes the
  // new version to a temporary file beside "update-version", synced.
  // kStatusOk (nothing to do when not signed) or kStatusWrite, logged.
  int StageVersion();

  // After the commit: renames the staged version to "update-version" (and
  // syncs the directory), so it is replaced whole. A failure is logged.
  void InstallVersion();

  // Ends the run: no longer the reader's gate; a staged version not
  // installed is removed.
  void Reset(ArchiveReader* reader);

  // Items the updater extracts into the update directory and reads back
  // later ("update.manifest", the temporary patch files) could be replaced
  // there in between: in a signed run, the bytes read back must be the item
  // extracted again (its stored bytes checked). kStatusOk (always when not
  // signed) or kStatusItemMismatch, logged. `fd` is read whole with pread,
  // its offset kept.
  int ConfirmExtracted(const char* name, const char* data, size_t size);
  int ConfirmExtractedFile(const char* name, int fd);

  std::unique_ptr<StoredBytesRead> Begin(const UpkItem* item, const CompressedSource& source) override;
  bool WholeMatches(const UpkItem* item, const char* data, size_t size) const override;

 private:
  int CheckVersion();

  bool mActive = false;
  std::string mVersion;  // of the archive
  std::unordered_map<std::string, SignedItem> mItems;
  std::string mStagedPath;
};

// The check of the current run.
extern SignedUpdate gSignedUpdate;

#endif  // updater_signed_update_h__
