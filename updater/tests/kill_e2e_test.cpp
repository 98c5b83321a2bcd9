// End-to-end: the built updater killed (SIGKILL) at every point where it has
// just made a step durable, through a generated update with every kind of
// action. After each kill, the next run puts back what was interrupted
// (shown here by a run whose archive is gone: the tree must then be the old
// one, or the new one once the run had committed), and a whole run then
// turns an old tree into the new one. A killed run never leaves "succeeded" behind.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "run_record.h"
#include "test_support.h"

namespace {

const std::string kUpdater = std::string(UPDATER_TEST_BIN_DIR) + "/updater";
const std::string kKillShim = UPDATER_TEST_KILL_SHIM;

struct Entry {
  Bytes content;
  int mode;
};
using Tree = std::map<std::string, Entry>;

// Every file of the tree below `root` (directories by their own entry).
Tree Snapshot(const std::string& root) {
  Tree tree;
  for (const auto& item : std::filesystem::recursive_directory_iterator(root)) {
    const std::string relative = item.path().string().substr(root.size() + 1);
    struct stat st;
    lstat(item.path().c_str(), &st);
    if (S_ISDIR(st.st_mode)) {
      tree[relative + "/"] = {"", static_cast<int>(st.st_mode & 07777)};
    } else {
      tree[relative] = {ReadFile(item.path().string()), static_cast<int>(st.st_mode & 07777)};
    }
  }
  return tree;
}

bool operator==(const Entry& a, const Entry& b) {
  return a.content == b.content && a.mode == b.mode;
}

std::string Describe(const Tree& tree) {
  std::string text;
  for (const auto& [path, entry] : tree) {
    text += path + " " + std::to_string(entry.mode) + " " + std::to_string(entry.content.size()) + "\n";
  }
  return text;
}

class updater_kill : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Exists(kUpdater) || !Exists(kKillShim)) GTEST_SKIP() << "updater or kill shim not built";
  }

  // The old installation, and the update that turns it into the new one.
  void MakeOldTree(const std::string& root) {
    mkdir(root.c_str(), 0755);
    mWorld.Write("old/replaced", "old replaced");
    mWorld.Write("old/read-only", "old read-only", 0444);
    mWorld.Write("old/patched", kPatchedOld);
    mWorld.Write("old/sub/patched", kPatchedOld + "2");
    mWorld.Write("old/gone", "gone");
    mWorld.Write("old/sub/gone", "gone too");
    mWorld.Write("old/kept", "kept");
    std::filesystem::copy(mWorld.File("old"), root, std::filesystem::copy_options::recursive);
    for (const char* ro : {"/read-only"}) chmod((root + ro).c_str(), 0444);
  }

  void MakeUpdate(const std::string& updateDir) {
    mkdir(updateDir.c_str(), 0755);
    const std::vector<TestItem> items = {
        {"update.manifest",
         "add \"new/dir/file\"\n"
         "add \"replaced\"\n"
         "patch \"patched.patch\" \"patched\"\n"
         "remove \"gone\"\n"
         "add \"read-only\"\n"
         "patch \"sub/patched.patch\" \"sub/patched\"\n"
         "remove \"sub/gone\"\n"
         "add \"new/other\"\n"
         "add-if \"sub\" \"sub/added\"\n"
         "add \"replaced\"\n",
         0644},
        {"new/dir/file", "new file", 0755},
        {"replaced", "new replaced", 0600},
        {"patched.patch", MakeSimplePatch(kPatchedOld, kPatchedNew), 0644},
        {"read-only", "new read-only", 0444},
        {"sub/patched.patch", MakeSimplePatch(kPatchedOld + "2", kPatchedNew + "2"), 0644},
        {"new/other", "other", 0644},
        {"sub/added", "added", 0644},
    };
    mkdir(mWorld.File("staging").c_str(), 0755);
    ASSERT_TRUE(WriteArchive(updateDir + "/update.upk", items, mWorld.File("staging")));
  }

  // Runs the updater on `install` with `update`; killed after the n-th
  // fsync when n > 0. True when it was killed.
  bool RunUpdater(const std::string& install, const std::string& update, int killAt) {
    std::string env = "";
    if (killAt > 0) {
      env = "LD_PRELOAD=" + ShellQuote(kKillShim) + " KILL_AT_FSYNC=" + std::to_string(killAt) +
            " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 ";
    }
    RunResult result = RunShell("cd " + ShellQuote(install) + " && exec env " + env +
                                    ShellQuote(kUpdater) + " " + ShellQuote(update));
    return result.exit_status != 0;
  }

  const Bytes kPatchedOld = NoisyBytes(5000, 3);
  const Bytes kPatchedNew = kPatchedOld.substr(0, 2000) + "changed" + kPatchedOld.substr(2100);
  ScratchDir mWorld;
};

TEST_F(updater_kill, EveryInterruptionEndsInTheOldOrTheNewTree) {
  // The old and the new tree, from a run that is not killed.
  const std::string update = mWorld.File("update");
  MakeUpdate(update);
  MakeOldTree(mWorld.File("reference"));
  const Tree oldTree = Snapshot(mWorld.File("reference"));
  ASSERT_FALSE(RunUpdater(mWorld.File("reference"), update, 0));
  ASSERT_EQ(ReadFile(update + "/update.status"), "succeeded\n");
  const Tree newTree = Snapshot(mWorld.File("reference"));
  ASSERT_NE(Describe(oldTree), Describe(newTree));

  int kills = 0;
  for (int n = 1; n < 200; ++n) {
    const std::string install = mWorld.File("install-" + std::to_string(n));
    std::filesystem::remove_all(mWorld.File("install-" + std::to_string(n - 1)));
    MakeOldTree(install);
    if (!RunUpdater(install, update, n)) {
      EXPECT_EQ(Snapshot(install), newTree) << "the whole run, " << n << " syncs and more";
      break;
    }
    ++kills;
    const bool journal = Exists(install + "/" + kJournalName);
    if (journal) {
      EXPECT_NE(ReadFile(update + "/update.status"), "succeeded\n") << "killed after sync " << n;
    }

    // Recovery alone: the archive is away, so nothing new is applied.
    ASSERT_EQ(rename((update + "/update.upk").c_str(), (update + "/away.upk").c_str()), 0);
    RunUpdater(install, update, 0);
    ASSERT_EQ(rename((update + "/away.upk").c_str(), (update + "/update.upk").c_str()), 0);
    const Tree recovered = Snapshot(install);
    EXPECT_TRUE(recovered == oldTree || recovered == newTree)
        << "killed after sync " << n << ", after recovery:\n" << Describe(recovered);
    EXPECT_FALSE(Exists(install + "/" + kJournalName)) << "killed after sync " << n;

    // And the update itself, whole, unless the killed run had got that far.
    if (recovered == newTree) continue;
    RunUpdater(install, update, 0);
    EXPECT_EQ(ReadFile(update + "/update.status"), "succeeded\n") << "killed after sync " << n;
    EXPECT_EQ(Snapshot(install), newTree) << "killed after sync " << n;
  }
  EXPECT_GE(kills, 10) << "a kill after each of the ten actions at least";
}

}  // namespace
