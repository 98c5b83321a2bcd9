// The "patch" and "patch-if" actions within whole updates, and their
// temporary patch files.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "actions.h"
#include "mapped_file_bytes.h"
#include "file_system.h"
#include "manifest_reader.h"
#include "status.h"
#include "update_fixture.h"
#include "update_globals.h"

namespace {

using Log = std::vector<std::string>;

// Adds nothing to the fixture but the suite's name. The table tests below use another suite and
// make a fixture for each row themselves.
class updater_patch : public UpdateFixture {};

// The cases below depend on this text: it is 27 bytes long, and the seeks are chosen around that
// length. It also has to stay above the tables, which build their patches from it when they are
// initialised, in order of definition.
const Bytes kOld = "the old content of the file";
const Bytes kNew = "the new content, somewhat longer than the old one";

// Patches are applied ahead on other threads: the files are those the
// patches make, and the lines come in the manifest's order. A patch whose
// data is bad fails at its own turn, as it would have applied there, and
// the rollback puts back every file before it.
TEST_F(updater_patch, PatchesAppliedAheadKeepTheirOrderAndFailures) {
  for (const bool bad : {false, true}) {
    std::string manifest;
    Log expected;
    mItems.clear();
    for (int i = 0; i < 30; ++i) {
      const std::string name = "f" + std::to_string(i);
      const Bytes old = NoisyBytes(5000 + static_cast<size_t>(i), static_cast<uint32_t>(i));
      Install(name, old);
      const Bytes patch = bad && i == 20 ? BuildPatch(old, {{9000, 0, 0}}, Bytes(9000, 'x'), "")
                                         : MakeSimplePatch(old, old.substr(0, 100) + name);
      AddItem(name + ".patch", patch);
      manifest += "patch \"" + name + ".patch\" \"" + name + "\"\n";
    }
    Log log = Run(manifest);
    EXPECT_EQ(StatusText(), bad ? "failed: 8\n" : "succeeded\n");
    size_t at = 30;  // after the PREPARE lines
    for (int i = 0; i < 30 && at < log.size(); ++i) {
      const std::string name = "f" + std::to_string(i);
      EXPECT_EQ(log[at++], "EXECUTE PATCH " + name);
      if (bad && i == 20) break;
    }
    for (int i = 0; i < 30; ++i) {
      const std::string name = "f" + std::to_string(i);
      const Bytes old = NoisyBytes(5000 + static_cast<size_t>(i), static_cast<uint32_t>(i));
      EXPECT_TRUE(ReadFile(InstallPath(name)) == (bad ? old : old.substr(0, 100) + name)) << name;
    }
  }
}

// The whole log is compared, so the order of the three passes is checked along with the result.
TEST_F(updater_patch, PatchTurnsTheOldFileIntoTheNewOne) {
  Install("f", kOld, 0750);
  AddItem("f.patch", MakeSimplePatch(kOld, kNew));
  Log log = Run("patch \"f.patch\" \"f\"\n");
  const Log expected = {
      "PREPARE PATCH f",
      "EXECUTE PATCH f",
      "FINISH PATCH f",
      "succeeded",
      "calling QuitProgressUI",
  };
  EXPECT_EQ(log, expected);
  EXPECT_EQ(ReadFile(InstallPath("f")), kNew);
  EXPECT_EQ(ModeOf(InstallPath("f")), 0750) << "the old file's bits";
  // Nothing but the file itself may remain: a backup or a half-written copy left in the
  // installation would show here.
  EXPECT_EQ(ListDir(mInstall.path()), std::vector<std::string>{"f"});
}

// The patch is made for kOld, while the installed content may differ from it, so a row can spoil
// either side.
struct PatchFailureCase {
  const char* name;
  Bytes installed;  // content of f when the update runs
  Bytes patch;
  int status;
  Log log;  // lines before "failed: %d"
};

Bytes SeekPastTheEnd() {
  // Copies 4 bytes, then seeks 2 beyond the end of the 27-byte source.
  Bytes diff(4, '\0');
  // After the copy the source position is 4, and 4 + 25 = 29 lies past 27. No later triple reads
  // from there, yet the seek itself has to be refused.
  return BuildPatch(kOld, {{4, 0, 25}}, diff, "");
}

Bytes SeekBeforeTheStart() {
  Bytes diff(4, '\0');
  // The position is 4 after the copy, and 4 - 5 = -1 lies before the first byte.
  return BuildPatch(kOld, {{4, 0, -5}}, diff, "");
}

Bytes ReachesBeyondTheExtraBlock() {
  // The triple asks for 5 extra bytes from a block that holds 3.
  return BuildPatch(kOld, {{0, 5, 0}}, "", "abc");
}

Bytes TrailingByte() {
  // The patch is whole and valid up to the last byte, so only a check of its exact length can
  // refuse it.
  return MakeSimplePatch(kOld, kNew) + "!";
}

Bytes WrongMagic() {
  Bytes patch = MakeSimplePatch(kOld, kNew);
  // Index 7 is the last byte of the eight-byte magic: "UPDIFF10" becomes "UPDIFF11", and all that
  // follows stays valid.
  patch[7] = '1';
  return patch;
}

// The source's length and checksum give different statuses. "THE old..." still has 27 bytes, so it
// gets past the length and fails on the checksum, while one byte more or less is bad data. Rows
// without "LoadSourceFile failed" are refused for the patch alone. The eight bytes of the last row
// end before the header does, so that one is a read error.
const PatchFailureCase kPatchFailures[] = {
    {"source one byte longer", kOld + "!", MakeSimplePatch(kOld, kNew), kStatusBadData,
     {"PREPARE ADD a", "PREPARE PATCH f", "LoadSourceFile failed"}},
    {"source one byte shorter", kOld.substr(1), MakeSimplePatch(kOld, kNew), kStatusBadData,
     {"PREPARE ADD a", "PREPARE PATCH f", "LoadSourceFile failed"}},
    {"source with another checksum", "THE old content of the file", MakeSimplePatch(kOld, kNew),
     kStatusChecksum,
     {"PREPARE ADD a", "PREPARE PATCH f", "CRC check failed", "LoadSourceFile failed"}},
    {"patch with a byte appended", kOld, TrailingByte(), kStatusBadData,
     {"PREPARE ADD a", "PREPARE PATCH f"}},
    {"patch with a wrong magic", kOld, WrongMagic(), kStatusBadData,
     {"PREPARE ADD a", "PREPARE PATCH f"}},
    {"patch shorter than its header", kOld, "UPDIFF10", kStatusRead,
     {"PREPARE ADD a", "PREPARE PATCH f"}},
};

// Failures while preparing: no installed file is changed by any action.
TEST(updater_patch_failures, PrepareFailureCases) {
  // Each row needs its own directories. The framework calls SetUp and TearDown only on tests it
  // creates itself, so they are called by hand here, and TestBody is defined just to make the
  // class concrete. The checks are EXPECTs, as an ASSERT would return before TearDown.
  for (const PatchFailureCase& c : kPatchFailures) {
    struct Runner : UpdateFixture {
      void TestBody() override {}
    } run;
    run.SetUp();
    run.Install("f", c.installed);
    run.AddItem("a", "new a");
    run.AddItem("f.patch", c.patch);
    // The add comes first and would succeed. Since all actions are prepared before one is
    // executed, the failing patch after it must keep it from running.
    Log log = run.Run("add \"a\"\npatch \"f.patch\" \"f\"\n");
    Log expected = c.log;
    expected.push_back("failed: " + std::to_string(c.status));
    expected.push_back("calling QuitProgressUI");
    EXPECT_EQ(log, expected) << c.name;
    EXPECT_EQ(run.StatusText(), "failed: " + std::to_string(c.status) + "\n") << c.name;
    EXPECT_EQ(ReadFile(run.InstallPath("f")), c.installed) << c.name;
    EXPECT_FALSE(Exists(run.InstallPath("a"))) << c.name << ": the add never ran";
    EXPECT_FALSE(Exists(run.UpdatePath("0.patch"))) << c.name;
    run.TearDown();
  }
}

// These patches have a sound header and get through Prepare, so the fault in their triples comes
// out only while they are applied.
struct ApplyFailureCase {
  const char* name;
  Bytes patch;
};

const ApplyFailureCase kApplyFailures[] = {
    {"source_seek past the end in the last triple", SeekPastTheEnd()},
    {"source_seek before the start", SeekBeforeTheStart()},
    {"extra count beyond the extra block", ReachesBeyondTheExtraBlock()},
};

// Failures while applying: 8, and Finish restores the file.
TEST(updater_patch_failures, ApplyFailureCases) {
  // In contrast to the failures above, the action has started by now, so the log must show Finish
  // running after the failure.
  for (const ApplyFailureCase& c : kApplyFailures) {
    struct Runner : UpdateFixture {
      void TestBody() override {}
    } run;
    run.SetUp();
    run.Install("f", kOld, 0600);
    run.AddItem("f.patch", c.patch);
    Log log = run.Run("patch \"f.patch\" \"f\"\n");
    const Log expected = {
        "PREPARE PATCH f",
        "EXECUTE PATCH f",
        "### execution failed",
        "FINISH PATCH f",
        "failed: 8",
        "calling QuitProgressUI",
    };
    EXPECT_EQ(log, expected) << c.name;
    EXPECT_EQ(ReadFile(run.InstallPath("f")), kOld) << c.name;
    // Once the old content is back, neither the backup nor the partly written file may be left
    // beside it.
    EXPECT_EQ(ListDir(run.mInstall.path()), std::vector<std::string>{"f"}) << c.name;
    run.TearDown();
  }
}

// A triple is bytes copied from the source, bytes taken from the extra block, then a seek. Zero
// diff bytes leave the copied bytes as they are. Copying 3, seeking -3 and copying 3 gives "the"
// twice. Copying 1 and seeking 26 reaches 27, just the end, which is allowed as long as the next
// triple reads only extra bytes: "t" and then "!".
TEST_F(updater_patch, EdgeTriples) {
  struct {
    const char* name;
    Bytes patch;
    Bytes result;
  } cases[] = {
      {"empty control block", BuildPatch(kOld, {}, "", ""), ""},
      {"extra bytes only", BuildPatch(kOld, {{0, 3, 0}}, "", "xyz"), "xyz"},
      {"negative seek moves back",
       BuildPatch(kOld, {{3, 0, -3}, {3, 0, 0}}, Bytes(6, '\0'), ""), "thethe"},
      {"seek exactly to the end", BuildPatch(kOld, {{1, 0, 26}, {0, 1, 0}}, Bytes(1, '\0'), "!"),
       "t!"},
  };
  // All cases go through one update as f0, f1 and so on. The number in the name is the index into
  // cases, and the loops below rely on that to match results.
  int n = 0;
  for (const auto& c : cases) {
    std::string name = std::string("f").append(std::to_string(n++));
    Install(name, kOld);
    AddItem(name + ".patch", c.patch);
  }
  std::string manifest;
  for (int i = 0; i < n; ++i) {
    manifest += "patch \"f" + std::to_string(i) + ".patch\" \"f" + std::to_string(i) + "\"\n";
  }
  Run(manifest);
  EXPECT_EQ(StatusText(), "succeeded\n");
  for (int i = 0; i < n; ++i) {
    EXPECT_EQ(ReadFile(InstallPath(std::string("f").append(std::to_string(i)))), cases[i].result)
        << cases[i].name;
  }
}

// The temporary patch files carry the numbers of the prepared patch actions
// in manifest order and are removed with the list (patches over the bound
// of those kept in memory go to them).
TEST_F(updater_patch, TemporaryFilesAreNumberedAndRemoved) {
  PatchFile::SetKeptPatchBounds(0, 0);
  Install("f", kOld);
  Install("g", kNew);
  AddItem("f.patch", MakeSimplePatch(kOld, kNew));
  AddItem("g.patch", MakeSimplePatch(kNew, kOld));
  ASSERT_TRUE(WriteArchive(UpdatePath("update.upk"), mItems, mStaging.path()));
  ASSERT_EQ(gArchiveReader.Open(UpdatePath("update.upk").c_str()), kStatusOk);
  gSourcePath = mUpdate.path().c_str();
  ScopedCwd cwd(mInstall.path());

  std::string text =
      "patch-if \"absent\" \"f.patch\" \"f\"\n"
      "patch \"f.patch\" \"f\"\n"
      "patch-if \"f\" \"g.patch\" \"g\"\n";
  {
    ActionList list;
    ASSERT_EQ(ReadManifest(text.data(), &list), kStatusOk);
    ASSERT_EQ(list.Prepare(), kStatusOk);
    std::vector<int> indexes;
    for (Action* a = list.First(); a; a = a->mNext) {
      indexes.push_back(static_cast<PatchFile*>(a)->PatchIndex());
    }
    EXPECT_EQ(indexes, (std::vector<int>{-1, 0, 1})) << "an action that is off takes no number";
    EXPECT_EQ(ReadFile(UpdatePath("0.patch")), MakeSimplePatch(kOld, kNew));
    EXPECT_EQ(ReadFile(UpdatePath("1.patch")), MakeSimplePatch(kNew, kOld));
    EXPECT_EQ(PatchFile::sPatchIndex, 2);
  }
  PatchFile::SetKeptPatchBounds();
  EXPECT_FALSE(Exists(UpdatePath("0.patch")));
  EXPECT_FALSE(Exists(UpdatePath("1.patch")));
  EXPECT_EQ(ReadFile(InstallPath("f")), kOld) << "prepared only";
}

// The first patch is applied in full before the second fails, so this also shows that a late
// failure undoes the actions that had succeeded.
TEST_F(updater_patch, TemporaryFilesAreRemovedAfterAFailedRun) {
  Install("f", kOld);
  Install("g", kOld);
  AddItem("f.patch", MakeSimplePatch(kOld, kNew));
  AddItem("g.patch", SeekPastTheEnd());
  Run("patch \"f.patch\" \"f\"\npatch \"g.patch\" \"g\"\n");
  EXPECT_EQ(StatusText(), "failed: 8\n");
  EXPECT_EQ(ReadFile(InstallPath("f")), kOld) << "restored";
  EXPECT_EQ(ListDir(mUpdate.path()),
            (std::vector<std::string>{"update.manifest", "update.status", "update.upk"}));
}

// A patch action that was never prepared has no temporary file: destroying
// it removes nothing, whether an update directory is set or not (the
// manifest reader on its own sets none).
TEST(updater_patch_failures, UnpreparedActionRemovesNothing) {
  // An action that was not prepared still has the index -1. The two files bear the names a removal
  // without a check would build from it: one below the update directory, one from a null directory
  // printed as "(null)".
  ScratchDir dir;
  ScopedCwd cwd(dir.path());
  const std::string nullDirFile = dir.Write("(null)/-1.patch", "not ours");
  const std::string updateDirFile = dir.Write("update/-1.patch", "not ours either");
  const std::string updateDir = dir.File("update");
  for (const char* source : {static_cast<const char*>(nullptr), updateDir.c_str()}) {
    gSourcePath = source;
    std::string text = "patch \"p\" \"f\"\npatch-if \"t\" \"p\" \"f\"\n";
    // Declared inside the loop, so the list is destroyed while gSourcePath still has the value
    // under test.
    ActionList list;
    ASSERT_EQ(ReadManifest(text.data(), &list), kStatusOk);
  }
  // The global points into updateDir, which ends with this test.
  gSourcePath = nullptr;
  EXPECT_TRUE(Exists(nullDirFile));
  EXPECT_TRUE(Exists(updateDirFile));
}

// A patch item may not inflate beyond the size its header declares, nor
// declare blocks larger than the file it makes: refused as bad data while
// it is extracted, and its temporary file goes with the list.
TEST_F(updater_patch, PatchBombsAreRefused) {
  const Bytes good = MakeSimplePatch(kOld, kNew);
  Bytes bigDiff = good;
  // The four bytes from 16 are one big-endian number, so the 1 has to go into the last of them.
  bigDiff[16] = bigDiff[17] = bigDiff[18] = 0;
  bigDiff[19] = 1;  // dest_size 1, smaller than the diff block
  const struct {
    const char* name;
    Bytes item;
  } cases[] = {
      {"longer than its header says", good + std::string(3 << 20, '\0')},
      {"diff block larger than the patched file", bigDiff},
  };
  // The items are cleared each time, or the archive would hold the previous "f.patch" as well. The
  // log has no EXECUTE line, which shows that the refusal comes while preparing.
  for (const auto& c : cases) {
    Install("f", kOld);
    mItems.clear();
    AddItem("f.patch", c.item);
    Log log = Run("patch \"f.patch\" \"f\"\n");
    EXPECT_EQ(log, (Log{"PREPARE PATCH f", "failed: 8", "calling QuitProgressUI"})) << c.name;
    EXPECT_EQ(ReadFile(InstallPath("f")), kOld) << c.name;
    // Extraction had begun, so a "0.patch" left behind would show up in this list.
    EXPECT_EQ(ListDir(mUpdate.path()),
              (std::vector<std::string>{"update.manifest", "update.status", "update.upk"}))
        << c.name;
  }
}

// The missing target already stops the update in Prepare, with a status of its own and not the one
// for bad data.
TEST_F(updater_patch, PatchOfAMissingFile) {
  AddItem("f.patch", MakeSimplePatch(kOld, kNew));
  Log log = Run("patch \"f.patch\" \"f\"\n");
  EXPECT_EQ(log, (Log{"PREPARE PATCH f", "failed: 6", "calling QuitProgressUI"}));
}

}  // namespace

namespace {

// Runs `change` on the file to patch when the action before the patch
// creates "marker": after the patch was prepared, before it executes.
class ChangeAtMarker : public FileSystem {
 public:
  explicit ChangeAtMarker(std::function<void()> change) : mPrevious(gFileSystem), mChange(std::move(change)) {
    gFileSystem = this;
  }
  ~ChangeAtMarker() override { gFileSystem = mPrevious; }
  int OpenAt(int dir, const char* name, int flags, mode_t mode) override {
    if (mChange && strstr(name, "marker")) {
      mChange();
      mChange = nullptr;
    }
    return mPrevious->OpenAt(dir, name, flags, mode);
  }

 private:
  FileSystem* mPrevious;
  std::function<void()> mChange;
};

}  // namespace

// A mapped file to patch that another process changes between Prepare and
// Execute is checked again: changed bytes fail the checksum, a file cut
// short is refused before it is read (no SIGBUS); the file is left as the
// other process made it.
TEST_F(updater_patch, SourceChangedAfterPrepareIsRefused) {
  const Bytes old = NoisyBytes(300000, 11);
  // In place, as another process writing the file would.
  const auto overwrite = [](const std::string& path, const Bytes& bytes) {
    const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  };
  struct Case {
    const char* name;
    Bytes changed;
    int status;
    std::vector<std::string> lines;
  };
  Bytes flipped = old;
  flipped[123456] = static_cast<char>(flipped[123456] ^ 1);
  const Case cases[] = {
      {"a byte changed", flipped, kStatusChecksum, {"CRC check failed", "LoadSourceFile failed"}},
      {"cut short", old.substr(0, 5000), kStatusBadData, {"LoadSourceFile failed"}},
      {"made longer", old + "more", kStatusBadData, {"LoadSourceFile failed"}},
  };
  FileBytes::sMapFrom = 1;
  for (const Case& c : cases) {
    mItems.clear();
    const std::string path = Install("f", old);
    AddItem("marker", "m");
    // The patch reads the whole file, past where a cut leaves it.
    AddItem("f.patch", MakeSimplePatch(old, old.substr(0, 299000) + "new"));
    ChangeAtMarker seam([&] { overwrite(path, c.changed); });
    const Log log = Run("add \"marker\"\npatch \"f.patch\" \"f\"\n");
    EXPECT_EQ(StatusText(), "failed: " + std::to_string(c.status) + "\n") << c.name;
    const auto execute = std::find(log.begin(), log.end(), "EXECUTE PATCH f");
    ASSERT_NE(execute, log.end()) << c.name;
    EXPECT_EQ(Log(execute + 1, execute + 1 + static_cast<long>(c.lines.size())), c.lines) << c.name;
    EXPECT_TRUE(ReadFile(InstallPath("f")) == c.changed) << c.name;
    unlink(InstallPath("marker").c_str());
  }
  FileBytes::sMapFrom = FileBytes::kDefaultMapFrom;
}
