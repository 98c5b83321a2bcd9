/*
 * Holds an update run to the archive's signature record and to a version newer than the installed
 * one. Check fills mItems and mVersion and then makes this object the reader's gate, so that Begin
 * wraps each extraction in an object whose Finish gives the verdict. StageVersion and
 * InstallVersion carry mVersion to disk in two steps, one before the commit and one after it.
 * Reset drops whatever is left. mActive, set by Check, makes the steps do nothing in an unsigned
 * installation.
 */
#include "signed_update.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "file_read.h"
#include "file_system.h"
#include "signing/archive_signature.h"
#include "signing/dotted_version.h"
#include "signing/stored_bytes_check.h"
#include "status.h"
#include "update_globals.h"
#include "update_log.h"

SignedUpdate gSignedUpdate;

namespace {

// Relative like kInstalledVersionFile, so both names lie in the working directory and the rename
// in InstallVersion replaces the old file in one step.
constexpr char kStagedVersionFile[] = "update-version.part";

// The updater status of a record fault.
int StatusOf(SigningStatus status) {
  switch (status) {
    case SigningStatus::kOk: return kStatusOk;
    case SigningStatus::kMissing: return kStatusUnsigned;
    case SigningStatus::kMalformed: return kStatusSignatureMalformed;
    case SigningStatus::kUnknownVersion: return kStatusSignatureVersion;
    case SigningStatus::kBadSignature: return kStatusBadSignature;
    case SigningStatus::kUnlistedItem: return kStatusItemUnlisted;
    case SigningStatus::kMissingItem: return kStatusItemMissing;
    case SigningStatus::kItemMismatch: return kStatusItemMismatch;
    case SigningStatus::kNoMemory: return kStatusNoMemory;
    case SigningStatus::kRead: return kStatusRead;
    default: return kStatusSigningFiles;
  }
}

// lstat does not follow links, so a dangling link at the key's name still counts as present and
// Check goes on to read the key.
bool Exists(const char* path) {
  struct stat st;
  return lstat(path, &st) == 0;
}

// The installed version: "" when there is no version file (any version is
// newer then); false when it cannot be read or holds no version.
bool ReadInstalledVersion(std::string* version) {
  // With O_NOFOLLOW a link at this name fails with an error other than ENOENT, so it is a failure
  // and does not pass for a missing version file.
  const int fd = open(kInstalledVersionFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    version->clear();
    return errno == ENOENT;
  }
  char* text = nullptr;
  size_t size = 0;
  // The extra byte leaves room for the newline that StageVersion writes after the version.
  const int status = ReadWholeFile(fd, kMaxVersionLength + 1, &text, &size);
  close(fd);
  if (status != kStatusOk) return false;
  std::string read(text, size);
  free(text);
  // Takes off one newline at most: "1.4\n" is parsed as "1.4". The empty test is needed because
  // pop_back on an empty string is undefined.
  if (!read.empty() && read.back() == '\n') read.pop_back();
  *version = read;
  return ParseDottedVersion(read, nullptr);
}

// Checks the stored bytes of one extraction; logs the item when they fail.
class CheckedRead final : public StoredBytesRead {
 public:
  CheckedRead(const SignedItem& expected, const CompressedSource& source)
      : mName(expected.name), mLength(source.length), mCheck(expected, source.read) {}
  CompressedSource Source() override {
    CompressedSource checked;
    checked.length = mLength;
    // The lambda holds `this`, so the source must not be used after this object is gone. Every
    // read through it passes mCheck, which Finish then asks for the result.
    checked.read = [this](int offset, char* buffer, int size) { return mCheck.Read(offset, buffer, size); };
    return checked;
  }
  bool Finish() override {
    if (mCheck.Finish()) return true;
    LogPrintf("item check failed: %s\n", mName.c_str());
    return false;
  }

 private:
  std::string mName;
  int mLength;
  StoredBytesCheck mCheck;
};

// An item the record does not list (never met after Check): always fails.
class RefusedRead final : public StoredBytesRead {
 public:
  RefusedRead(const char* name, const CompressedSource& source) : mName(name), mSource(source) {}
  // The source is handed on unwrapped: the refusal comes from Finish, whatever was read.
  CompressedSource Source() override { return mSource; }
  bool Finish() override {
    LogPrintf("item check failed: %s\n", mName.c_str());
    return false;
  }

 private:
  std::string mName;
  CompressedSource mSource;
};

}  // namespace

int SignedUpdate::Check(ArchiveReader* reader) {
  mActive = false;
  mItems.clear();
  if (!Exists(kInstallationKeyFile)) return kStatusOk;
  // Set before the key is read, so a run whose check fails from here on still counts as signed.
  mActive = true;
  PublicKey key;
  if (ReadPublicKeyFile(kInstallationKeyFile, &key) != SigningStatus::kOk) {
    LogPrintf("signature check failed: %s cannot be read or is no public key\n", kInstallationKeyFile);
    return kStatusSigningFiles;
  }
  SignatureRecord record;
  std::string item;
  const SigningStatus status = ReadArchiveSignature(reader->Handle(), key, &record, &item);
  if (status != SigningStatus::kOk) {
    LogPrintf("signature check failed: %s%s%s\n", SigningStatusText(status), item.empty() ? "" : ": ",
              item.c_str());
    return StatusOf(status);
  }
  mVersion = record.version;
  // std::move is only a cast here: operator[] has copied the name as the key before the assignment
  // takes the item's contents.
  for (SignedItem& signed_item : record.items) mItems[signed_item.name] = std::move(signed_item);
  const int version_status = CheckVersion();
  if (version_status != kStatusOk) return version_status;
  LogPrintf("signature good: version %s\n", mVersion.c_str());
  // Comes last because Begin and WholeMatches look items up in mItems, which must be complete by
  // then.
  reader->SetStoredBytesGate(this);
  return kStatusOk;
}

int SignedUpdate::CheckVersion() {
  std::string installed;
  if (!ReadInstalledVersion(&installed)) {
    LogPrintf("version check failed: %s cannot be read or holds no version\n", kInstalledVersionFile);
    return kStatusSigningFiles;
  }
  // An equal version is refused too: 1.4 over an installed 1.4 gives kStatusNotNewer. With no
  // version file `installed` is empty and nothing is compared.
  if (!installed.empty() && CompareDottedVersions(mVersion, installed) <= 0) {
    LogPrintf("version check failed: %s is not newer than the installed %s\n", mVersion.c_str(),
              installed.c_str());
    return kStatusNotNewer;
  }
  return kStatusOk;
}

int SignedUpdate::StageVersion() {
  if (!mActive) return kStatusOk;
  const std::string text = mVersion + "\n";
  (void)unlink(kStagedVersionFile);
  // O_EXCL fails on an existing name, hence the unlink just before, which clears a file left by an
  // earlier run.
  const int fd = open(kStagedVersionFile, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  // Synced before the rename, so that the final name cannot come to stand for contents that never
  // reached the disk.
  bool written = fd >= 0 && WriteAll(fd, text.data(), text.size()) && gFileSystem->Fsync(fd) == 0;
  if (fd >= 0 && close(fd) != 0) written = false;
  if (!written) {
    LogPrintf("version write failed: %d\n", errno);
    (void)unlink(kStagedVersionFile);
    return kStatusWrite;
  }
  // A non-empty mStagedPath tells InstallVersion that there is a file to rename and Reset that
  // there is one to remove.
  mStagedPath = kStagedVersionFile;
  return kStatusOk;
}

void SignedUpdate::InstallVersion() {
  if (mStagedPath.empty()) return;
  // On failure mStagedPath stays set, so the old version file remains and Reset removes the staged
  // one.
  if (gFileSystem->RenameAt(AT_FDCWD, kStagedVersionFile, AT_FDCWD, kInstalledVersionFile) != 0) {
    LogPrintf("version write failed: %d\n", errno);
    return;
  }
  mStagedPath.clear();
  // The rename is an entry in the directory, so the directory itself is synced to make it last
  // through a crash.
  const int dir = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    if (gFileSystem->Fsync(dir) != 0) LogPrintf("version write failed: %d\n", errno);
    close(dir);
  }
}

void SignedUpdate::Reset(ArchiveReader* reader) {
  // The gate is taken off before mItems is cleared; an item looked up in the emptied map would be
  // refused.
  if (mActive) reader->SetStoredBytesGate(nullptr);
  if (!mStagedPath.empty()) (void)unlink(mStagedPath.c_str());
  mStagedPath.clear();
  mItems.clear();
  mActive = false;
}

// Extracts the item a second time into memory; with this object as the reader's gate, that
// extraction goes through Begin and its check as well.
int SignedUpdate::ConfirmExtracted(const char* name, const char* data, size_t size) {
  if (!mActive) return kStatusOk;
  char* again = nullptr;
  size_t again_size = 0;
  FILE* stream = open_memstream(&again, &again_size);
  int status = stream ? gArchiveReader.ExtractFileToStream(name, stream) : kStatusNoMemory;
  // fclose flushes the stream and settles `again` and `again_size`, so it must come before the
  // comparison. An earlier extraction error keeps its own status.
  if (stream && fclose(stream) != 0 && status == kStatusOk) status = kStatusNoMemory;
  // The sizes are compared first, so memcmp never runs past the shorter buffer.
  const bool same = status == kStatusOk && again_size == size && memcmp(again, data, size) == 0;
  free(again);
  if (same) return kStatusOk;
  LogPrintf("item check failed: %s changed after its extraction\n", name);
  return status == kStatusOk ? kStatusItemMismatch : status;
}

int SignedUpdate::ConfirmExtractedFile(const char* name, int fd) {
  if (!mActive) return kStatusOk;
  struct stat st;
  std::string bytes;
  bool read_whole = fstat(fd, &st) == 0 && st.st_size >= 0;
  if (read_whole) bytes.resize(static_cast<size_t>(st.st_size));
  // pread may return less than asked: of 100 bytes, a first read of 60 leaves 40 to read at offset
  // 60. An empty file skips the loop.
  for (size_t done = 0; read_whole && done < bytes.size();) {
    const ssize_t got = pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    // A return of 0 before the size from fstat is reached means the file has shrunk, and ends in
    // kStatusRead like an error.
    read_whole = got > 0;
    if (read_whole) done += static_cast<size_t>(got);
  }
  if (!read_whole) return kStatusRead;
  return ConfirmExtracted(name, bytes.data(), bytes.size());
}

std::unique_ptr<StoredBytesRead> SignedUpdate::Begin(const UpkItem* item, const CompressedSource& source) {
  const auto found = mItems.find(item->name);
  if (found == mItems.end()) return std::make_unique<RefusedRead>(item->name, source);
  return std::make_unique<CheckedRead>(found->second, source);
}

// Does no more than look up in mItems, which must therefore stay unchanged while workers may call
// this. An unlisted item never matches.
bool SignedUpdate::WholeMatches(const UpkItem* item, const char* data, size_t size) const {
  const auto found = mItems.find(item->name);
  return found != mItems.end() && StoredBytesMatch(found->second, data, size);
}
