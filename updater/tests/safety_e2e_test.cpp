// End-to-end: the built updater where the world misbehaves: two updaters
// at once, symbolic links that lead out of the installation, update
// directories it must refuse, many patches under a small descriptor limit,
// and a real file system that is full.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "test_support.h"
#include "testsupport/unprivileged.h"

namespace {

using Log = std::vector<std::string>;

const std::string kUpdater = std::string(UPDATER_TEST_BIN_DIR) + "/updater";
const std::string kHold = std::string(UPDATER_TEST_TOOLS_DIR) + "/file_hold";

class updater_safety : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!Exists(kUpdater) || !Exists(kHold)) GTEST_SKIP() << "updater or file_hold not built";
    chmod(mWorld.path().c_str(), 0755);
    for (const char* sub : {"install", "update", "update2", "staging", "outside", "bin"}) {
      mkdir(mWorld.File(sub).c_str(), 0755);
    }
    // A copy the unprivileged user can reach.
    ASSERT_EQ(RunShell("cp " + ShellQuote(kUpdater) + " " + ShellQuote(Bin())).exit_status, 0);
  }

  std::string Bin() const { return mWorld.File("bin/updater"); }
  std::string Install(const std::string& name) const { return mWorld.File("install/" + name); }

  void MakeArchive(const std::string& updateDir, const std::string& manifest,
                   std::vector<TestItem> items = {}) {
    items.push_back({"update.manifest", manifest, 0644});
    ASSERT_TRUE(WriteArchive(updateDir + "/update.upk", items, mWorld.File("staging")));
  }

  // Runs the updater from install/ with `args` (already quoted), as nobody
  // when asked (and the tests run as root), under a soft descriptor limit
  // when one is given.
  RunResult RunUpdater(const std::string& args, bool unprivileged = false, int fileLimit = 0) {
    testsupport::RunOptions options;
    options.cwd = mWorld.File("install");
    if (unprivileged) {
      EXPECT_TRUE(testsupport::GiveToNobody(mWorld.path()));
      options.as_nobody = true;
    }
    const std::string limit = fileLimit > 0 ? "ulimit -Sn " + std::to_string(fileLimit) + " && " : "";
    return RunShell(limit + "exec " + ShellQuote(Bin()) + (args.empty() ? "" : " " + args), options);
  }

  ScratchDir mWorld;
};

// Two updaters on one installation: the second one changes nothing. With
// its own update directory it says so in its status; with the same one it
// leaves that directory to the first.
TEST_F(updater_safety, SecondUpdaterChangesNothing) {
  mWorld.Write("install/a", "old a");
  MakeArchive(mWorld.File("update"), "add \"a\"\n", {{"a", "new a", 0644}});
  MakeArchive(mWorld.File("update2"), "add \"a\"\nadd \"b\"\n",
              {{"a", "other a", 0644}, {"b", "other b", 0644}});
  const std::string release = mWorld.File("release");
  ASSERT_EQ(mkfifo(release.c_str(), 0600), 0);
  std::thread first;
  // Whatever fails below, the holder lets go and the first updater ends.
  struct Release {
    const std::string& fifo;
    std::thread& updater;
    ~Release() {
      RunShell("timeout 2 sh -c 'echo go > \"$0\"' " + ShellQuote(fifo));
      if (updater.joinable()) updater.join();
    }
  } releaseAtEnd{release, first};
  // The first updater waits at its backup of "a" until the release.
  const std::string holdOut = mWorld.File("hold.out");
  ASSERT_EQ(RunShell(ShellQuote(kHold) + " " + ShellQuote(Install("a")) + " " + ShellQuote(release) +
                     " >" + ShellQuote(holdOut) + " 2>&1 & for i in $(seq 100); do grep -q held " +
                     ShellQuote(holdOut) + " && break; sleep 0.05; done")
                .exit_status,
            0);
  ASSERT_EQ(ReadFile(holdOut), "held\n");
  first = std::thread([&] { RunUpdater(ShellQuote(mWorld.File("update"))); });
  for (int i = 0; i < 200 && ReadFile(mWorld.File("update/update.status")) != "interrupted\n"; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(ReadFile(mWorld.File("update/update.status")), "interrupted\n") << "the first one runs";

  RunResult same = RunUpdater(ShellQuote(mWorld.File("update")));
  EXPECT_EQ(same.exit_status, 0);
  EXPECT_EQ(ReadFile(mWorld.File("update/update.status")), "interrupted\n") << "left to the first";
  RunResult other = RunUpdater(ShellQuote(mWorld.File("update2")));
  EXPECT_EQ(other.exit_status, 0);
  EXPECT_EQ(ReadFile(mWorld.File("update2/update.status")), "failed: 7\n");
  EXPECT_EQ(Lines(ReadFile(mWorld.File("update2/update.log"))),
            (Log{"another updater is changing this installation", "failed: 7",
                 "calling QuitProgressUI"}));
  EXPECT_FALSE(Exists(Install("b")));

  RunShell("echo go > " + ShellQuote(release));
  first.join();
  EXPECT_EQ(ReadFile(mWorld.File("update/update.status")), "succeeded\n");
  EXPECT_EQ(ReadFile(Install("a")), "new a");
  EXPECT_EQ(ListDir(mWorld.File("install")), std::vector<std::string>{"a"});
}

// Links that lead out of the installation: the action fails with 5 and
// nothing outside is written, made, removed or changed. Links inside are
// followed; a link under a backup's name is replaced, not written through;
// a removal takes the link, not its target. Run as nobody.
TEST_F(updater_safety, LinksNeverLeadAnActionOutOfTheInstallation) {
  const std::string outside = mWorld.File("outside");
  mWorld.Write("outside/victim", "outside", 0444);
  struct {
    const char* name;
    std::string manifest;
    std::vector<TestItem> items;
    void (*plant)(const ScratchDir& world);
    const char* status;
  } cases[] = {
      {"add below a directory link out", "add \"lib/x\"\n", {{"lib/x", "x", 0644}},
       [](const ScratchDir& w) { (void)!symlink(w.File("outside").c_str(), w.File("install/lib").c_str()); },
       "failed: 5\n"},
      {"add below a relative link out", "add \"lib/sub/x\"\n", {{"lib/sub/x", "x", 0644}},
       [](const ScratchDir& w) { (void)!symlink("../outside", w.File("install/lib").c_str()); },
       "failed: 5\n"},
      {"remove through a directory link out", "remove \"lib/victim\"\n", {},
       [](const ScratchDir& w) { (void)!symlink("../outside", w.File("install/lib").c_str()); },
       "failed: 5\n"},
      {"remove of a link to a file outside", "remove \"link\"\n", {},
       [](const ScratchDir& w) { (void)!symlink("../outside/victim", w.File("install/link").c_str()); },
       "failed: 5\n"},
      {"add over a planted backup link", "add \"x\"\n", {{"x", "new x", 0644}},
       [](const ScratchDir& w) {
         w.Write("install/x", "old x");
         (void)!symlink("../outside/victim", w.File("install/x.vnt-backup").c_str());
       },
       "succeeded\n"},
      {"remove of a link inside", "remove \"link\"\n", {},
       [](const ScratchDir& w) {
         w.Write("install/target", "target", 0444);
         (void)!symlink("target", w.File("install/link").c_str());
       },
       "succeeded\n"},
  };
  for (const auto& c : cases) {
    RunShell("rm -rf " + ShellQuote(mWorld.File("install")) + " && mkdir -m 755 " +
             ShellQuote(mWorld.File("install")));
    c.plant(mWorld);
    MakeArchive(mWorld.File("update"), c.manifest, c.items);
    RunUpdater(ShellQuote(mWorld.File("update")), true);
    EXPECT_EQ(ReadFile(mWorld.File("update/update.status")), c.status) << c.name;
    EXPECT_EQ(ListDir(outside), std::vector<std::string>{"victim"}) << c.name;
    EXPECT_EQ(ReadFile(outside + "/victim"), "outside") << c.name;
    EXPECT_EQ(ModeOf(outside + "/victim"), 0444) << c.name << ": bits of the target kept";
  }
  EXPECT_EQ(ModeOf(Install("target")), 0444) << "the link went, its target kept its bits";
  EXPECT_FALSE(Exists(Install("link")));
}

// An update directory that is empty (its names would be those of "/") or
// so long that the names in it would be cut: the usage line, exit status
// 1, nothing written.
TEST_F(updater_safety, RefusedUpdateDirectories) {
  const std::string usage = "Usage: updater <dir-path> [parent-pid [working-dir callback args...]]\n";
  std::string longDir = mWorld.File("update");
  while (longDir.size() < 1010) longDir += "/x";
  for (const std::string& dir : {std::string(""), longDir}) {
    RunResult result = RunUpdater(ShellQuote(dir));
    EXPECT_EQ(result.exit_status, 1) << "'" << dir << "'";
    EXPECT_EQ(result.err, usage) << "'" << dir << "'";
    EXPECT_TRUE(ListDir(mWorld.File("install")).empty()) << "'" << dir << "'";
  }
}

// A relative update directory is used as given, from the installation
// root: one inside it, one beside it, one with a "./".
TEST_F(updater_safety, RelativeUpdateDirectoriesAreUsedAsGiven) {
  for (const char* dir : {"upd", "./upd", "../update"}) {
    RunShell("rm -rf " + ShellQuote(mWorld.File("install")) + " && mkdir -m 755 " +
             ShellQuote(mWorld.File("install")));
    mWorld.Write("install/a", "old a");
    const std::string updateDir = std::string(dir) == "../update" ? mWorld.File("update") : Install("upd");
    mkdir(updateDir.c_str(), 0755);
    MakeArchive(updateDir, "add \"a\"\n", {{"a", "new a", 0644}});
    RunResult result = RunUpdater(ShellQuote(dir));
    EXPECT_EQ(result.exit_status, 0) << dir << ": " << result;
    EXPECT_EQ(ReadFile(updateDir + "/update.status"), "succeeded\n") << dir;
    EXPECT_EQ(Lines(ReadFile(updateDir + "/update.log")),
              (Log{"PREPARE ADD a", "EXECUTE ADD a", "FINISH ADD a", "succeeded", "calling QuitProgressUI"}))
        << dir;
    EXPECT_EQ(ReadFile(Install("a")), "new a") << dir;
  }
}

// More patches than the usual soft limit of descriptors: all apply.
TEST_F(updater_safety, ManyPatchesUnderASmallDescriptorLimit) {
  std::string manifest;
  std::vector<TestItem> items;
  for (int i = 0; i < 80; ++i) {
    const std::string name = "f" + std::to_string(i);
    mWorld.Write("install/" + name, "old " + name);
    items.push_back({name + ".patch", MakeSimplePatch("old " + name, "new " + name), 0644});
    manifest += "patch \"" + name + ".patch\" \"" + name + "\"\n";
  }
  MakeArchive(mWorld.File("update"), manifest, items);
  RunUpdater(ShellQuote(mWorld.File("update")), false, 40);
  EXPECT_EQ(ReadFile(mWorld.File("update/update.status")), "succeeded\n");
  EXPECT_EQ(ReadFile(Install("f79")), "new f79");
}

// A real file system that is full: on a small tmpfs, a file that would
// leave less than the margin free is refused, and a backup that does not
// fit fails whole; each time every installed file is the old one again,
// and nothing is left behind but what the update added where no file was
// (which a failed run leaves in place). A large file of one link is
// backed up by renaming it, which needs no room.
TEST_F(updater_safety, FullFileSystemLeavesTheOldTree) {
  const std::string disk = mWorld.File("disk");
  mkdir(disk.c_str(), 0755);
  if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=4m") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  const std::string install = disk + "/install";
  const std::string update = mWorld.File("update");
  mkdir(install.c_str(), 0755);
  const Bytes big = NoisyBytes(5 << 19, 9);  // 2.5 MiB of the 4
  mWorld.Write("disk/install/big", big);
  mWorld.Write("disk/install/small", "old small");
  // A second link to big (outside the installation): its backup must be a
  // copy, not a rename.
  ASSERT_EQ(link(mWorld.File("disk/install/big").c_str(), mWorld.File("disk/big-link").c_str()), 0);
  struct {
    const char* name;
    std::string manifest;
    std::vector<TestItem> items;
  } cases[] = {
      // 1.5 MiB free, less the margin of 1 MiB: a new 1 MiB file does not fit.
      {"new file beyond the free space", "add \"small\"\nadd \"huge\"\n",
       {{"small", "new small", 0644}, {"huge", Bytes(1 << 20, 'h'), 0644}}},
      // The copy of big needs 2.5 MiB more: the disk fills while it is made.
      {"backup beyond the free space", "add \"small\"\nadd \"big\"\n",
       {{"small", "new small", 0644}, {"big", Bytes(100, 'b'), 0644}}},
  };
  for (const auto& c : cases) {
    MakeArchive(update, c.manifest, c.items);
    RunShell("cd " + ShellQuote(install) + " && " + ShellQuote(Bin()) + " " + ShellQuote(update));
    EXPECT_EQ(ReadFile(update + "/update.status"), "failed: 7\n") << c.name;
    EXPECT_EQ(ListDir(install), (std::vector<std::string>{"big", "huge", "small"})) << c.name;
    EXPECT_TRUE(ReadFile(install + "/big") == big) << c.name;
    EXPECT_EQ(ReadFile(install + "/small"), "old small") << c.name;
  }
  // With one link, the backup of big is big itself under its backup name:
  // it needs no room, and the update goes through.
  unlink(mWorld.File("disk/big-link").c_str());
  MakeArchive(update, "add \"small\"\nadd \"big\"\n", {{"small", "new small", 0644}, {"big", Bytes(100, 'b'), 0644}});
  RunShell("cd " + ShellQuote(install) + " && " + ShellQuote(Bin()) + " " + ShellQuote(update));
  EXPECT_EQ(ReadFile(update + "/update.status"), "succeeded\n");
  EXPECT_EQ(ReadFile(install + "/big"), Bytes(100, 'b'));
  EXPECT_EQ(ListDir(install), (std::vector<std::string>{"big", "huge", "small"}));
  umount(disk.c_str());
}

}  // namespace
