// End-to-end: an update that makes and replaces symbolic links, killed
// (SIGKILL) after each of its fsyncs: the next run puts the links back as
// they were (or leaves the new tree once the run had committed), and a
// whole run then gives the new tree.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "run_record.h"
#include "test_support.h"
#include "tree_snapshot.h"

namespace {

// Each round builds the old tree in a directory of its own, runs the updater there with the shim
// preloaded, and compares the result with two snapshots taken around an undisturbed reference run.
// The rounds share one update directory, so the archive moved away for the recovery run has to be
// back before the next full run. The loop ends at the first n the updater outlives.
const std::string kUpdater = std::string(UPDATER_TEST_BIN_DIR) + "/updater";
const std::string kKillShim = UPDATER_TEST_KILL_SHIM;

class updater_link_kill : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Exists(kUpdater) || !Exists(kKillShim)) GTEST_SKIP() << "updater or kill shim not built";
  }

  void MakeOldTree(const std::string& root) {
    // One path for each kind of change: libfoo.so.1 is a link to retarget, was-file a file that
    // becomes a link, was-link a link that becomes a file. There is no bin directory yet.
    const std::string q = ShellQuote(root);
    ASSERT_EQ(0, RunShell("mkdir -p " + q + "/lib && cd " + q + " && printf 1 > lib/libfoo.so.1.1 && "
                          "printf file > lib/was-file && ln -s libfoo.so.1.1 lib/libfoo.so.1 && "
                          "ln -s libfoo.so.1.1 lib/was-link")
                     .exit_status);
  }

  // Runs the updater on `install`; killed after the n-th fsync when n > 0.
  bool RunUpdater(const std::string& install, int killAt) {
    std::string env;
    if (killAt > 0) {
      // The ASan options matter to a sanitizer build, whose runtime would otherwise refuse to
      // start behind a preloaded library.
      env = "LD_PRELOAD=" + ShellQuote(kKillShim) + " KILL_AT_FSYNC=" + std::to_string(killAt) +
            " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0 ";
    }
    // Through exec the updater takes the shell's place, so its death by a signal gives a nonzero
    // status. A zero status does not prove success, as a failed update can exit with 0 too; hence
    // the separate checks of update.status.
    return RunShell("cd " + ShellQuote(install) + " && exec env " + env + ShellQuote(kUpdater) + " " +
                    ShellQuote(mWorld.File("update")))
               .exit_status != 0;
  }

  ScratchDir mWorld;
};

TEST_F(updater_link_kill, EveryInterruptionEndsInTheOldOrTheNewTree) {
  const std::string update = mWorld.File("update");
  const std::vector<TestItem> items = {
      {"update.manifest",
       "link \"lib/libfoo.so.1\" \"libfoo.so.1.2\"\n"
       "add \"lib/libfoo.so.1.2\"\n"
       "link \"lib/was-file\" \"libfoo.so.1.2\"\n"
       "add \"lib/was-link\"\n"
       "link \"bin/foo\" \"../lib/libfoo.so.1\"\n"
       "remove \"lib/libfoo.so.1.1\"\n",
       0644},
      {"lib/libfoo.so.1.2", "2", 0755},
      {"lib/was-link", "now a file", 0644},
  };
  testsupport::MakeDirs(update);
  testsupport::MakeDirs(mWorld.File("staging"));
  ASSERT_TRUE(WriteArchive(update + "/update.upk", items, mWorld.File("staging")));
  MakeOldTree(mWorld.File("reference"));
  const TreeSnapshot oldTree = SnapshotTree(mWorld.File("reference"));
  ASSERT_FALSE(RunUpdater(mWorld.File("reference"), 0));
  ASSERT_EQ(ReadFile(update + "/update.status"), "succeeded\n");
  const TreeSnapshot newTree = SnapshotTree(mWorld.File("reference"));
  ASSERT_NE(oldTree, newTree);

  int kills = 0;
  for (int n = 1; n < 100; ++n) {
    const std::string install = mWorld.File("install-" + std::to_string(n));
    MakeOldTree(install);
    if (!RunUpdater(install, n)) {
      EXPECT_EQ(SnapshotTree(install), newTree) << "the whole run, " << n << " syncs and more";
      break;
    }
    ++kills;
    // Recovery alone: the archive is away, so nothing new is applied.
    ASSERT_EQ(rename((update + "/update.upk").c_str(), (update + "/away.upk").c_str()), 0);
    RunUpdater(install, 0);
    ASSERT_EQ(rename((update + "/away.upk").c_str(), (update + "/update.upk").c_str()), 0);
    const TreeSnapshot recovered = SnapshotTree(install);
    EXPECT_TRUE(recovered == oldTree || recovered == newTree)
        << "killed after sync " << n << ", after recovery: " << testing::PrintToString(recovered);
    EXPECT_FALSE(Exists(install + "/" + kJournalName)) << "killed after sync " << n;
    // The kill came after the commit; the manifest is written for the old tree, so it is not run
    // again here.
    if (recovered == newTree) continue;
    RunUpdater(install, 0);
    EXPECT_EQ(ReadFile(update + "/update.status"), "succeeded\n") << "killed after sync " << n;
    EXPECT_EQ(SnapshotTree(install), newTree) << "killed after sync " << n;
  }
  // Guards against a shim that never kills: round 1 would then break with kills at 0 and no
  // recovery tested. A run of 6 fsyncs ends in round 7 with kills at 6.
  EXPECT_GE(kills, 4);
}

}  // namespace
