// Signed installations: an update applies only when its archive is signed
// with the installation's key, unchanged, and newer than the installed
// version; each fault has its status and log line, and changes nothing.
// An installation without the key behaves as if signatures did not exist.

#include <sodium.h>
#include <unistd.h>

#include <cstdio>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "actions.h"
#include "faulty_file_system.h"
#include "file_system.h"
#include "signing/archive_signature.h"
#include "signed_update.h"
#include "status.h"
#include "tree_snapshot.h"
#include "update_fixture.h"
#include "update_globals.h"

namespace {

// The buffer has one character beyond the two digits per byte because sodium_bin2hex ends its
// output with a NUL. That last character is then overwritten, so the result is one line of
// lowercase digits: the bytes 0x0a 0xff give "0aff\n".
std::string Hex(const uint8_t* bytes, size_t size) {
  std::string text(2 * size + 1, '\0');
  sodium_bin2hex(text.data(), text.size(), bytes, size);
  text.back() = '\n';
  return text;
}

// Covers the three kinds of change to the tree that SetUp() lays out: a.txt is replaced,
// dir/new.bin is new along with its directory, and b.txt goes away. WriteSigned() puts this text
// into each archive it makes, so a test with other actions has to build and sign its own.
const std::string kManifest = "add \"a.txt\"\nadd \"dir/new.bin\"\nremove \"b.txt\"\n";

// The whole stored archive as (name, stored bytes, flags), to be changed and
// written back.
std::vector<RawItem> StoredItems(const std::string& path) {
  UpkArchive* archive = upk_open(path.c_str());
  std::vector<RawItem> items;
  // Each bucket is the head of a linked chain, so both loops are needed to reach every item.
  for (UpkItem* head : archive->buckets) {
    for (UpkItem* item = head; item; item = item->next) {
      std::string data(static_cast<size_t>(item->data_length), '\0');
      // The length passed is that of the stored data, so the bytes come out as they lie in the
      // archive, still compressed where the item is. That is why a replacement for an item's data
      // goes through Compress() when it is meant to decode.
      upk_read(archive, item, 0, data.data(), item->data_length);
      items.push_back({item->name, data, item->mode_flags});
    }
  }
  upk_close(archive);
  // Bucket order has nothing to do with names; sorting gives the changed archive a fixed item
  // order.
  std::sort(items.begin(), items.end(), [](const RawItem& a, const RawItem& b) { return a.name < b.name; });
  return items;
}

// The result points into the vector, so it holds only until items are added or erased. The callers
// that erase an item subtract items->data() from it to get the index. It is null when no item has
// the name, and the first match when several do.
RawItem* Named(std::vector<RawItem>* items, const std::string& name) {
  for (RawItem& item : *items) {
    if (item.name == name) return &item;
  }
  return nullptr;
}

// Changes one byte of item `name`'s stored data in place, `offset` bytes in.
void FlipStoredByte(const std::string& archive, const char* name, long offset) {
  UpkArchive* handle = upk_open(archive.c_str());
  // The item belongs to the open archive, so its position in the file is worked out before the
  // handle is closed.
  const long at = upk_find_item(handle, name)->data_offset + offset;
  upk_close(handle);
  // "r+b" opens the existing file for change without truncating it, so everything but the one byte
  // keeps its value and its place.
  FILE* file = fopen(archive.c_str(), "r+b");
  fseek(file, at, SEEK_SET);
  const int byte = fgetc(file);
  // fgetc moved the position one past the byte, so it has to be set back. C also requires a
  // repositioning call between a read and a write on the same stream.
  fseek(file, at, SEEK_SET);
  // Flipping one bit makes the byte differ whatever it was: 0x41 becomes 0x61. A second call at
  // the same offset would turn it back, which is why the callers guard against running twice.
  fputc(byte ^ 0x20, file);
  fclose(file);
}

// Fixture for the signed runs: a fresh key pair, a small installed tree and the matching items for
// each test. The installation starts without a key, so a test that wants signatures enforced must
// call InstallKey() before it runs the update. Tests may swap gFileSystem and the decode options,
// which TearDown() puts back.
class SignedUpdateTest : public UpdateFixture {
 public:
  void SetUp() override {
    UpdateFixture::SetUp();
    GenerateKeyPair(&mPublic, &mSecret);
    Install("a.txt", "old a\n");
    Install("b.txt", "old b\n");
    AddItem("a.txt", NoisyBytes(200000, 7));  // beyond the archive stream's first buffers
    AddItem("dir/new.bin", "new\n", 0755);
    // One decoding thread is the default here, so that an item is not decoded ahead of its use.
    // The tests that change the archive in the middle of a run depend on this.
    Bzip2DecodeOptions serial;
    serial.threads = 1;
    gArchiveReader.SetDecodeOptions(serial);
  }
  // The decode options and the file system are globals. They are reset before the base class
  // cleans up, so that nothing there goes through a file system object that was local to a test.
  void TearDown() override {
    gArchiveReader.SetDecodeOptions(DefaultBzip2DecodeOptions());
    gFileSystem = &mPlainFileSystem;
    UpdateFixture::TearDown();
  }

  void InstallKey(const PublicKey& key) { Install(kInstallationKeyFile, Hex(key.bytes, kPublicKeySize)); }

  // Writes "update.upk" signed with version `version`, then changed by
  // `change` (given the stored items) when set.
  void WriteSigned(const std::string& version,
                   const std::function<void(std::vector<RawItem>*)>& change = nullptr) {
    // Works on a copy, so the manifest does not pile up in mItems when a test calls this more than
    // once.
    std::vector<TestItem> items = mItems;
    items.push_back({"update.manifest", kManifest, 0644});
    const std::string unsigned_path = mStaging.File("unsigned.upk");
    ASSERT_TRUE(WriteArchive(unsigned_path, items, mStaging.path()));
    std::string error;
    // Signing comes before `change`, so the signature record describes the untouched items and any
    // later change is one the signer never saw.
    ASSERT_EQ(SignArchive(unsigned_path, UpdatePath("update.upk"), mSecret, version, &error), SigningStatus::kOk)
        << error;
    if (change) {
      // The signature is itself a stored item, so `change` can remove or replace it like the
      // others. The archive is then rebuilt from the list without being signed again.
      std::vector<RawItem> stored = StoredItems(UpdatePath("update.upk"));
      change(&stored);
      mUpdate.Write("update.upk", BuildArchive(stored));
    }
  }

  // Compares whole lines, not parts of them: "failed: 1" is not found in a log that holds "failed:
  // 17".
  bool LogHas(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
  }

  PublicKey mPublic;
  SecretKey mSecret;
  FileSystem mPlainFileSystem;
};

// Going from 1.9 to 1.10 shows that versions are compared number by number: 10 is above 9, while
// as plain text "1.10" would sort before "1.9".
TEST_F(SignedUpdateTest, ASignedUpdateAppliesAndRecordsItsVersion) {
  InstallKey(mPublic);
  Install(kInstalledVersionFile, "1.9\n");
  WriteSigned("1.10");
  const std::vector<std::string> log = RunWithoutArchive();
  EXPECT_EQ(StatusText(), "succeeded\n");
  // The signature line has to be the first one, ahead of any line about an action.
  EXPECT_EQ(log.front(), "signature good: version 1.10");
  EXPECT_EQ(ReadFile(InstallPath("a.txt")), NoisyBytes(200000, 7));
  EXPECT_EQ(ModeOf(InstallPath("dir/new.bin")), 0755);
  EXPECT_FALSE(Exists(InstallPath("b.txt")));
  EXPECT_EQ(ReadFile(InstallPath(kInstalledVersionFile)), "1.10\n");
  EXPECT_FALSE(Exists(InstallPath("update-version.part")));
}

// With no recorded version there is nothing to be newer than, so even 0.1 is accepted, and it is
// recorded for the next update to be compared with.
TEST_F(SignedUpdateTest, AFirstSignedUpdateNeedsNoVersionFile) {
  InstallKey(mPublic);
  WriteSigned("0.1");
  RunWithoutArchive();
  EXPECT_EQ(StatusText(), "succeeded\n");
  EXPECT_EQ(ReadFile(InstallPath(kInstalledVersionFile)), "0.1\n");
}

// One way to spoil a signed archive: `change` edits the stored items after signing, `status` is
// the number expected in "failed: N", and `line` must appear in the log as a complete line.
struct Fault {
  const char* label;
  std::function<void(std::vector<RawItem>*)> change;
  int status;
  const char* line;  // logged
};

TEST_F(SignedUpdateTest, EveryTamperingFailsWithItsStatusAndChangesNothing) {
  // A flipped bit is reported by the check of the item itself, while swapped, added or removed
  // items are reported by the check against the signature record. The hand-made records contain
  // NUL bytes, so their lengths are given: 4 + 4 + 4 + 1 = 13 for the truncated one, 4 + 4 = 8 for
  // the later version. The "1" stands in a literal of its own because "\11" would be read as a
  // single octal escape.
  const Fault faults[] = {
      {"changed item byte", [](auto* items) { Named(items, "a.txt")->data[5000] ^= 1; }, kStatusItemMismatch,
       "item check failed: a.txt"},
      {"changed manifest",
       [](auto* items) {
         std::string& data = Named(items, "update.manifest")->data;
         data[data.size() - 3] ^= 1;
       },
       kStatusItemMismatch, "item check failed: update.manifest"},
      {"swapped items", [](auto* items) { std::swap(Named(items, "a.txt")->data, Named(items, "dir/new.bin")->data); },
       kStatusItemMismatch, "signature check failed: an item differs from its signed digest: a.txt"},
      {"added item", [](auto* items) { items->push_back({"evil", Compress("evil"), 0755}); }, kStatusItemUnlisted,
       "signature check failed: an item is not listed in the signature record: evil"},
      {"removed item",
       [](auto* items) { items->erase(items->begin() + static_cast<long>(Named(items, "a.txt") - items->data())); },
       kStatusItemMissing, "signature check failed: a signed item is missing from the archive: a.txt"},
      {"missing signature",
       [](auto* items) { items->erase(items->begin() + static_cast<long>(Named(items, "update.signature") - items->data())); },
       kStatusUnsigned, "signature check failed: the archive is not signed (no update.signature item)"},
      {"truncated record",
       [](auto* items) {
         // Magic, record version 1 and the version "1", cut before the count.
         Named(items, "update.signature")->data = Compress(std::string("UPKS\0\0\0\1\0\0\0\1" "1", 13));
       },
       kStatusSignatureMalformed, "signature check failed: the signature record is malformed or truncated"},
      {"record of a later version",
       [](auto* items) { Named(items, "update.signature")->data = Compress(std::string("UPKS\0\0\0\2", 8)); },
       kStatusSignatureVersion, "signature check failed: the signature record is of an unknown version"},
  };
  // Decoding on the reading thread and decoding ahead on several must give the same status and log
  // line, so the eight faults make sixteen runs.
  for (int threads : {1, 4})
  for (const Fault& fault : faults) {
    SCOPED_TRACE(std::string(fault.label) + ", threads " + std::to_string(threads));
    Bzip2DecodeOptions options;
    options.threads = threads;
    gArchiveReader.SetDecodeOptions(options);
    InstallKey(mPublic);
    Install(kInstalledVersionFile, "1.0\n");
    WriteSigned("2.0", fault.change);
    // Taken after the key and version files are in place, so the comparison below also proves that
    // the recorded version stays at 1.0.
    const TreeSnapshot before = SnapshotTree(mInstall.path());
    const std::vector<std::string> log = RunWithoutArchive();
    EXPECT_EQ(StatusText(), "failed: " + std::to_string(fault.status) + "\n");
    EXPECT_TRUE(LogHas(log, fault.line)) << testing::PrintToString(log);
    EXPECT_EQ(SnapshotTree(mInstall.path()), before);
  }
}

// The archive is intact and properly signed with mSecret, but the installation holds the public
// key of another pair. The log line names both possible causes, since a signature that does not
// verify cannot tell them apart.
TEST_F(SignedUpdateTest, AnotherKeyIsRefused) {
  PublicKey other;
  SecretKey other_secret;
  GenerateKeyPair(&other, &other_secret);
  InstallKey(other);
  WriteSigned("2.0");
  const TreeSnapshot before = SnapshotTree(mInstall.path());
  const std::vector<std::string> log = RunWithoutArchive();
  EXPECT_EQ(StatusText(), "failed: 13\n");
  EXPECT_TRUE(LogHas(log, "signature check failed: the signature does not match (another key, or a changed "
                          "record)"));
  EXPECT_EQ(SnapshotTree(mInstall.path()), before);
}

TEST_F(SignedUpdateTest, DamagedSigningFilesAreRefused) {
  for (const auto& [file, text] : std::vector<std::pair<const char*, std::string>>{
           {kInstallationKeyFile, "not a key\n"}, {kInstalledVersionFile, "1.x\n"}}) {
    SCOPED_TRACE(file);
    InstallKey(mPublic);
    // Both files are first written in good form and then one is overwritten, so each round has
    // exactly one damaged file. Without this the bad key of the first round would still have to be
    // ruled out in the second.
    Install(kInstalledVersionFile, "1.0\n");
    Install(file, text);
    WriteSigned("2.0");
    const TreeSnapshot before = SnapshotTree(mInstall.path());
    RunWithoutArchive();
    EXPECT_EQ(StatusText(), "failed: 18\n");
    EXPECT_EQ(SnapshotTree(mInstall.path()), before);
  }
}

// 2.0.9 is older than 2.1 although it has more parts: the second number decides, 0 against 1.
TEST_F(SignedUpdateTest, ADowngradeAndAReplayAreRefused) {
  InstallKey(mPublic);
  Install(kInstalledVersionFile, "2.1\n");
  WriteSigned("2.0.9");
  TreeSnapshot before = SnapshotTree(mInstall.path());
  std::vector<std::string> log = RunWithoutArchive();
  EXPECT_EQ(StatusText(), "failed: 17\n");
  EXPECT_TRUE(LogHas(log, "version check failed: 2.0.9 is not newer than the installed 2.1"));
  EXPECT_EQ(SnapshotTree(mInstall.path()), before);

  WriteSigned("2.2");
  RunWithoutArchive();
  ASSERT_EQ(StatusText(), "succeeded\n");
  // The same archive again, on the updated installation.
  Install("b.txt", "old b\n");
  // The successful run removed b.txt, so it is back in place before this point and the version is
  // left as the reason to refuse. The snapshot is taken anew because the tree now holds the
  // updated files and the version 2.2.
  before = SnapshotTree(mInstall.path());
  log = RunWithoutArchive();
  EXPECT_EQ(StatusText(), "failed: 17\n");
  // An equal version is refused too; the new one must be strictly greater.
  EXPECT_TRUE(LogHas(log, "version check failed: 2.2 is not newer than the installed 2.2"));
  EXPECT_EQ(SnapshotTree(mInstall.path()), before);
}

// The archive is changed on disk after its record was checked (when the
// status marker is synced, just before the first change): the item is
// caught as it is read, during Execute, and the run rolls back.
class ChangeArchiveAtFirstSync : public FileSystem {
 public:
  explicit ChangeArchiveAtFirstSync(std::string archive) : mArchive(std::move(archive)) {}
  int Fsync(int fd) override {
    if (!mDone) {
      // Set before the change so that it happens once; flipping the same byte at a later sync
      // would restore it.
      mDone = true;
      // The offset has to lie inside the item's stored data and past what the reader has already
      // buffered, or the change would go unseen. The 200000 noisy bytes of a.txt are there for
      // this.
      FlipStoredByte(mArchive, "a.txt", 100000);
    }
    return FileSystem::Fsync(fd);
  }

 private:
  std::string mArchive;
  bool mDone = false;
};

// (Read on one thread: decoding ahead would have read the item before the
// change, and rightly used what it checked.)
TEST_F(SignedUpdateTest, AnItemChangedAfterTheCheckIsCaughtAndRolledBack) {
  {
    InstallKey(mPublic);
    Install(kInstalledVersionFile, "1.0\n");
    Install("a.txt", "old a\n");
    Install("b.txt", "old b\n");
    WriteSigned("2.0");
    const TreeSnapshot before = SnapshotTree(mInstall.path());
    ChangeArchiveAtFirstSync changing(UpdatePath("update.upk"));
    // `changing` is a local object, so the global is pointed back at the plain file system as soon
    // as the run ends.
    gFileSystem = &changing;
    const std::vector<std::string> log = RunWithoutArchive();
    gFileSystem = &mPlainFileSystem;
    EXPECT_EQ(StatusText(), "failed: 16\n");
    EXPECT_TRUE(LogHas(log, "item check failed: a.txt")) << testing::PrintToString(log);
    // This line places the failure in the execution step, after changes had begun, so the equal
    // snapshots show a rollback and not merely an early refusal.
    EXPECT_TRUE(LogHas(log, "### execution failed"));
    EXPECT_EQ(SnapshotTree(mInstall.path()), before);
  }
}

// Writes to "update.manifest" land changed, as if the file had been
// replaced in the update directory between its extraction and its reading.
class ChangeManifestWrites : public FileSystem {
 public:
  ssize_t Write(int fd, const void* data, size_t size) override {
    char link[64];
    char target[4096] = {};
    // A write gets a descriptor and no name, so the path is looked up through the link that Linux
    // keeps for each open descriptor. readlink adds no NUL, hence the use of its returned length.
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = readlink(link, target, sizeof target - 1);
    const std::string name = length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
    // "/update.manifest" is 16 characters long. The size test comes first because name.size() - 16
    // would wrap around for a shorter name.
    if (name.size() < 16 || name.compare(name.size() - 16, 16, "/update.manifest") != 0) {
      return FileSystem::Write(fd, data, size);
    }
    std::string changed(static_cast<const char*>(data), size);
    const size_t at = changed.find("b.txt");
    // Both names have five characters, so the length stays the same and the manifest still parses,
    // now removing a.txt instead of b.txt. Nothing but a comparison with the signed content can
    // notice it.
    if (at != std::string::npos) changed.replace(at, 5, "a.txt");
    // The caller is told that all its bytes were written, so it sees no sign of the change; a
    // short write is reported as an error.
    return FileSystem::Write(fd, changed.data(), changed.size()) == static_cast<ssize_t>(changed.size())
               ? static_cast<ssize_t>(size)
               : -1;
  }
};

TEST_F(SignedUpdateTest, AManifestChangedAfterItsExtractionIsRefused) {
  InstallKey(mPublic);
  WriteSigned("2.0");
  const TreeSnapshot before = SnapshotTree(mInstall.path());
  ChangeManifestWrites changing;
  gFileSystem = &changing;
  const std::vector<std::string> log = RunWithoutArchive();
  gFileSystem = &mPlainFileSystem;
  EXPECT_EQ(StatusText(), "failed: 16\n");
  EXPECT_TRUE(LogHas(log, "item check failed: update.manifest changed after its extraction"))
      << testing::PrintToString(log);
  EXPECT_EQ(SnapshotTree(mInstall.path()), before);
}

// The temporary patch file is replaced (by another valid patch of the same
// file) between Prepare and Execute: Execute refuses it and rolls back.
class ReplacePatchAtFirstSync : public FileSystem {
 public:
  ReplacePatchAtFirstSync(std::string patch_path, Bytes other) : mPath(std::move(patch_path)), mOther(std::move(other)) {}
  int Fsync(int fd) override {
    if (!mDone) {
      mDone = true;
      const std::string temp = mPath + ".other";
      testsupport::WriteFile(temp, mOther);
      // The new content is written beside the patch and renamed over it, so the path leads to a
      // different, complete file. A descriptor opened earlier would still read the old one.
      rename(temp.c_str(), mPath.c_str());
    }
    return FileSystem::Fsync(fd);
  }

 private:
  std::string mPath;
  Bytes mOther;
  bool mDone = false;
};

TEST_F(SignedUpdateTest, APatchFileReplacedAfterItsExtractionIsRefused) {
  InstallKey(mPublic);
  const Bytes source = "the old content of the file\n";
  Install("p.txt", source);
  // The usual items are dropped, since this archive holds a single patch and its own manifest.
  // WriteSigned() always uses kManifest, so the archive is built and signed by hand below.
  mItems.clear();
  AddItem("p.txt.patch", MakeSimplePatch(source, "the new content of the file\n"));
  const std::string manifest = "patch \"p.txt.patch\" \"p.txt\"\n";
  std::vector<TestItem> items = mItems;
  items.push_back({"update.manifest", manifest, 0644});
  const std::string unsigned_path = mStaging.File("unsigned.upk");
  ASSERT_TRUE(WriteArchive(unsigned_path, items, mStaging.path()));
  ASSERT_EQ(SignArchive(unsigned_path, UpdatePath("update.upk"), mSecret, "2.0", nullptr), SigningStatus::kOk);
  const TreeSnapshot before = SnapshotTree(mInstall.path());
  // The substitute is made for the same source, so it would apply without error and leave "the bad
  // content"; the digest is what tells it from the signed patch.
  ReplacePatchAtFirstSync replacing(UpdatePath("0.patch"), MakeSimplePatch(source, "the bad content of the file\n"));
  gFileSystem = &replacing;
  PatchFile::SetKeptPatchBounds(0, 0);  // a patch too large to keep in memory goes to its file
  const std::vector<std::string> log = RunWithoutArchive();
  // The bounds are static and would carry over to later tests, so they go back to their defaults
  // right after the run.
  PatchFile::SetKeptPatchBounds();
  gFileSystem = &mPlainFileSystem;
  EXPECT_EQ(StatusText(), "failed: 16\n");
  EXPECT_TRUE(LogHas(log, "item check failed: p.txt.patch changed after its extraction"))
      << testing::PrintToString(log);
  EXPECT_EQ(SnapshotTree(mInstall.path()), before);
}

// A new file whose bytes fail their digest as they are read does not stay,
// although files an update added stay after a failure.
TEST_F(SignedUpdateTest, ANewFileOfChangedBytesDoesNotStay) {
  InstallKey(mPublic);
  mItems.clear();
  AddItem("new/big.bin", NoisyBytes(200000, 9));
  // A second, sound item follows the damaged one; the snapshot comparison at the end shows that
  // z.txt was not left behind either.
  mItems.push_back({"z.txt", "last\n", 0644});
  std::vector<TestItem> items = mItems;
  items.push_back({"update.manifest", "add \"new/big.bin\"\nadd \"z.txt\"\n", 0644});
  const std::string unsigned_path = mStaging.File("unsigned.upk");
  ASSERT_TRUE(WriteArchive(unsigned_path, items, mStaging.path()));
  ASSERT_EQ(SignArchive(unsigned_path, UpdatePath("update.upk"), mSecret, "2.0", nullptr), SigningStatus::kOk);
  struct ChangeAt : FileSystem {
    std::string archive;
    bool done = false;
    int Fsync(int fd) override {
      if (!done) {
        done = true;
        // Happens at the first sync, after the signature record was accepted, so the damage is met
        // while new/big.bin is being written out.
        FlipStoredByte(archive, "new/big.bin", 100000);
      }
      return FileSystem::Fsync(fd);
    }
  } changing;
  changing.archive = UpdatePath("update.upk");
  const TreeSnapshot before = SnapshotTree(mInstall.path());
  gFileSystem = &changing;
  const std::vector<std::string> log = RunWithoutArchive();
  gFileSystem = &mPlainFileSystem;
  EXPECT_EQ(StatusText(), "failed: 16\n");
  EXPECT_FALSE(Exists(InstallPath("new/big.bin")));
  TreeSnapshot after = SnapshotTree(mInstall.path());
  // Just this one entry is taken out, so anything else left in the tree still makes the comparison
  // fail.
  after.erase("new");  // the directory made for it stays, as made directories do
  EXPECT_EQ(after, before);
}

// Without the key file a signed archive is applied as the same update
// unsigned: the same log, byte for byte, and the same status.
TEST_F(SignedUpdateTest, AnUnsignedInstallationIgnoresTheSignature) {
  // No key is installed in this test. The unsigned run comes first and its log is the reference
  // for the two signed runs that follow.
  const std::vector<std::string> plain = Run(kManifest);
  const std::string plain_status = StatusText();
  ASSERT_EQ(plain_status, "succeeded\n");

  Install("a.txt", "old a\n");
  Install("b.txt", "old b\n");
  // Together with the two files above, this returns the tree to where the first run began, as
  // whole logs can be compared only for runs that start alike.
  ASSERT_TRUE(testsupport::RemoveTree(InstallPath("dir")));
  WriteSigned("1.0");
  const std::vector<std::string> signed_log = RunWithoutArchive();
  // Equality of the whole log also means that there is no "signature good" line.
  EXPECT_EQ(signed_log, plain);
  EXPECT_EQ(StatusText(), plain_status);
  EXPECT_FALSE(Exists(InstallPath(kInstalledVersionFile)));

  // A damaged signature changes nothing either.
  Install("a.txt", "old a\n");
  Install("b.txt", "old b\n");
  ASSERT_TRUE(testsupport::RemoveTree(InstallPath("dir")));
  // "junk" is stored as it is, without Compress(), so the item is no readable record at all; the
  // run must still succeed with the same log.
  WriteSigned("1.0", [](auto* items) { Named(items, "update.signature")->data = "junk"; });
  EXPECT_EQ(RunWithoutArchive(), plain);
  EXPECT_EQ(StatusText(), plain_status);
}

}  // namespace
