// End-to-end: the built updater against what an attacker or a broken
// machine may leave it: the journal of a run killed on the installation,
// links and FIFOs under the names of the update directory's files,
// archives and journals made to exhaust its memory, and too little address
// space for what it needs.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "run_record.h"
#include "test_support.h"

namespace {

const std::string kUpdater = std::string(UPDATER_TEST_BIN_DIR) + "/updater";
const std::string kKillShim = UPDATER_TEST_KILL_SHIM;
// What the updater may hold at its peak, whatever its input.
constexpr long kMemoryBoundKiB = 128 * 1024;

class updater_attack : public ::testing::Test {
 public:
  void SetUp() override {
    if (!Exists(kUpdater)) GTEST_SKIP() << "updater not built";
    for (const char* sub : {"install", "update", "update2", "staging", "outside"}) {
      mkdir(mWorld.File(sub).c_str(), 0755);
    }
  }

  std::string Install(const std::string& name) const { return mWorld.File("install/" + name); }
  std::string Update(const std::string& name) const { return mWorld.File("update/" + name); }

  void MakeArchive(const std::string& updateDir, const std::string& manifest,
                   std::vector<TestItem> items = {}) {
    items.push_back({"update.manifest", manifest, 0644});
    ASSERT_TRUE(WriteArchive(updateDir + "/update.upk", items, mWorld.File("staging")));
  }

  // Runs the updater from install/ on `updateDir`, with `env` ("NAME=VALUE
  // ..." or ""), killed when it has run for 20 seconds.
  RunResult RunUpdater(const std::string& updateDir, const std::string& env = "") {
    testsupport::RunOptions options;
    options.cwd = mWorld.File("install");
    return RunShell(
        "exec timeout -s KILL 20 env " + env + " " + ShellQuote(kUpdater) + " " + ShellQuote(updateDir),
        options);
  }

  ScratchDir mWorld;
};

// A run killed on the installation leaves its journal there: the next run,
// from another update directory, recovers it first, so that running the
// killed update again (here only its recovery: its archive is gone) never
// removes what that other update made. Before, the journal lay in the
// killed run's update directory and its recovery removed every file it
// listed as created, whoever had made it since.
TEST_F(updater_attack, JournalOfAKilledRunIsRecoveredFromAnyUpdateDirectory) {
  if (!Exists(kKillShim)) GTEST_SKIP() << "kill shim not built";
  std::string manifest;
  std::vector<TestItem> itemsA, itemsB;
  for (int i = 0; i < 20; ++i) {
    const std::string name = "f" + std::to_string(i);
    manifest += "add \"" + name + "\"\n";
    itemsA.push_back({name, "A " + name, 0644});
    itemsB.push_back({name, "B " + name, 0644});
  }
  MakeArchive(mWorld.File("update"), manifest, itemsA);
  MakeArchive(mWorld.File("update2"), manifest, itemsB);

  // Update A, killed once its journal lists the files it will make.
  bool killed = false;
  for (int n = 1; n < 10 && !killed; ++n) {
    RunShell("rm -rf " + ShellQuote(mWorld.File("install")) + " && mkdir " +
             ShellQuote(mWorld.File("install")));
    RunUpdater(mWorld.File("update"), "LD_PRELOAD=" + ShellQuote(kKillShim) +
                                          " KILL_AT_FSYNC=" + std::to_string(n) +
                                          " ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=0");
    const std::string journal = ReadFile(Install(kJournalName)) + ReadFile(Update("update.journal"));
    killed = journal.find("create f19") != std::string::npos && journal.find("commit") == std::string::npos;
  }
  ASSERT_TRUE(killed) << "no kill left a journal of files to make";

  RunUpdater(mWorld.File("update2"));
  ASSERT_EQ(ReadFile(mWorld.File("update2/update.status")), "succeeded\n");
  ASSERT_EQ(ReadFile(Install("f7")), "B f7");
  EXPECT_FALSE(Exists(Install(kJournalName)));

  ASSERT_EQ(rename(Update("update.upk").c_str(), Update("away.upk").c_str()), 0);
  RunUpdater(mWorld.File("update"));
  EXPECT_EQ(ReadFile(Update("update.status")), "failed: 6\n");
  for (const TestItem& item : itemsB)
    EXPECT_EQ(ReadFile(Install(item.name)), item.content) << "B's file stays";
}

// A link or a FIFO under the name of a file of the update directory (or of
// the journal in the installation root): the updater never writes through
// the link and never waits on the FIFO. A log that cannot be opened leaves
// the update without one; a manifest that cannot be made fails it with 6;
// the journal of the update directory is none of the updater's.
TEST_F(updater_attack, LinksAndFifosUnderTheUpdatersNamesAreLeftAlone) {
  const std::string victim = mWorld.File("outside/victim");
  const struct {
    const char* dir;  // "update" or "install"
    const char* name;
    bool fifo;
    const char* status;
  } cases[] = {
      {"update", "update.log", false, "succeeded\n"},      {"update", "update.log", true, "succeeded\n"},
      {"update", "update.manifest", false, "failed: 6\n"}, {"update", "update.manifest", true, "failed: 6\n"},
      {"update", "update.journal", false, "succeeded\n"},  {"update", "update.journal", true, "succeeded\n"},
      {"update", "update.upk", true, "failed: 6\n"},       {"install", kJournalName, false, "failed: 7\n"},
      {"install", kJournalName, true, "failed: 7\n"},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.dir) + "/" + c.name + (c.fifo ? " (FIFO)" : " (link)");
    RunShell("rm -rf " + ShellQuote(mWorld.File("install")) + " " + ShellQuote(mWorld.File("update")) +
             " && mkdir " + ShellQuote(mWorld.File("install")) + " " + ShellQuote(mWorld.File("update")));
    mWorld.Write("outside/victim", "outside");
    mWorld.Write("install/a", "old a");
    if (std::string(c.name) != "update.upk")
      MakeArchive(mWorld.File("update"), "add \"a\"\n", {{"a", "new a", 0644}});
    const std::string planted = mWorld.File(std::string(c.dir) + "/" + c.name);
    ASSERT_EQ(c.fifo ? mkfifo(planted.c_str(), 0666) : symlink(victim.c_str(), planted.c_str()), 0) << label;
    const RunResult result = RunUpdater(mWorld.File("update"));
    EXPECT_EQ(result.exit_status, 0) << label << ": " << result;
    EXPECT_EQ(ReadFile(Update("update.status")), c.status) << label;
    EXPECT_EQ(ReadFile(victim), "outside") << label;
    EXPECT_EQ(ReadFile(Install("a")), std::string(c.status) == "succeeded\n" ? "new a" : "old a") << label;
  }
}

// A bzip2 stream of `blocks` blocks, each of which decodes to 45 MiB: runs
// of 255 bytes, as many as a block holds.
Bytes BombStream(int blocks) {
  Bytes runs;
  uint32_t seed = 12345;
  for (int i = 0; i < 179000; ++i) {
    seed = seed * 1103515245 + 12345;
    runs.append(255, static_cast<char>(seed >> 24));
  }
  return RepeatBlock(Compress(runs), blocks);
}

// Inputs made to take memory: the updater's peak stays under the bound on
// every core it may use (before, each reached gigabytes): a manifest item
// of blocks that each decode to 45 MiB (on several threads, each block
// went to memory whole), 30,000 items of 64 bytes decoded ahead (each held
// a buffer of 64 KiB), and a journal of 63 MiB of empty lines (read into a
// vector of strings). Under a sanitizer, which makes every step many times
// slower and the memory no measure, only the outcome is checked, of inputs
// a tenth of the size.
TEST_F(updater_attack, MemoryStaysBoundedWhateverTheInput) {
  char installRoot[PATH_MAX];
  ASSERT_NE(realpath(mWorld.File("install").c_str(), installRoot), nullptr);
  const struct {
    const char* name;
    void (*make)(updater_attack* test, const std::string& root);
    const char* status;
  } cases[] = {
      {"bomb manifest",
       [](updater_attack* t, const std::string&) {
         const Bytes bomb = BombStream(kSanitizedBuild ? 3 : 8);
         ASSERT_FALSE(bomb.empty());
         t->mWorld.Write("update/update.upk", BuildArchive({{"update.manifest", bomb}}));
       },
       "failed: 8\n"},
      {"30,000 small items",
       [](updater_attack* t, const std::string&) {
         const Bytes item = Compress(NoisyBytes(64, 7), 1);
         std::string manifest;
         std::vector<RawItem> items;
         for (int i = 0; i < (kSanitizedBuild ? 3000 : 30000); ++i) {
           const std::string name = "d" + std::to_string(i % 100) + "/f" + std::to_string(i);
           manifest += "add \"" + name + "\"\n";
           items.push_back({name, item});
         }
         items.push_back({"update.manifest", Compress(manifest)});
         t->mWorld.Write("update/update.upk", BuildArchive(items));
       },
       "succeeded\n"},
      {"huge journal",
       [](updater_attack* t, const std::string& root) {
         const std::string journal =
             "root " + root + "\n" + std::string(kSanitizedBuild ? 6 << 20 : 63 << 20, '\n');
         t->mWorld.Write("install/" + std::string(kJournalName), journal);
         t->mWorld.Write("update/update.journal", journal);
         t->MakeArchive(t->mWorld.File("update"), "add \"a\"\n", {{"a", "new a", 0644}});
       },
       "succeeded\n"},
  };
  for (const auto& c : cases) {
    RunShell("rm -rf " + ShellQuote(mWorld.File("install")) + " " + ShellQuote(mWorld.File("update")) +
             " && mkdir " + ShellQuote(mWorld.File("install")) + " " + ShellQuote(mWorld.File("update")));
    c.make(this, installRoot);
    long peak = 0;
    const int exit = RunMeasured(
        "exec timeout -s KILL 60 " + ShellQuote(kUpdater) + " " + ShellQuote(mWorld.File("update")),
        mWorld.File("install"), &peak);
    printf("%s: peak %ld KiB\n", c.name, peak);
    EXPECT_EQ(exit, 0) << c.name;
    EXPECT_EQ(ReadFile(Update("update.status")), c.status) << c.name;
    if (!kSanitizedBuild) {
      EXPECT_LT(peak, kMemoryBoundKiB) << c.name;
    }
  }
  EXPECT_EQ(ReadFile(Install("a")), "new a");
}

// With too little address space, wherever the updater runs out of it, it
// ends as usual, never with an abort: "failed: 1", or success, or what
// the steps before any action give when they fail (no update thread: no
// status; an archive index that cannot be held: 6). The update
// takes every path that allocates: many actions, an item decoded block by
// block on several threads, items decoded ahead, backups, a patch.
TEST_F(updater_attack, TooLittleAddressSpaceGivesStatus1) {
  if (kSanitizedBuild) GTEST_SKIP() << "a sanitizer needs an address space of its own";
  std::string manifest;
  std::vector<TestItem> items;
  for (int i = 0; i < 500; ++i) {
    const std::string name = "d" + std::to_string(i % 10) + "/f" + std::to_string(i);
    manifest += "add \"" + name + "\"\n";
    items.push_back({name, "content " + name, 0644});
  }
  items.push_back({"big", NoisyBytes(3 << 20, 5), 0644});
  manifest += "add \"big\"\n";
  const Bytes old = NoisyBytes(100000, 6);
  items.push_back({"p.patch", MakeSimplePatch(old, old.substr(0, 50000) + "new"), 0644});
  manifest += "patch \"p.patch\" \"p\"\n";
  MakeArchive(mWorld.File("update"), manifest, items);
  testsupport::RunOptions options;
  options.cwd = mWorld.File("install");
  int outOfMemory = 0;
  for (int megabytes = 16; megabytes <= 512; megabytes += megabytes < 256 ? 16 : 128) {
    RunShell("rm -rf " + ShellQuote(mWorld.File("install")) + " && mkdir " +
             ShellQuote(mWorld.File("install")));
    mWorld.Write("install/p", old);
    unlink(Update("update.status").c_str());
    unlink(Update("update.log").c_str());
    const RunResult result = RunShell("exec prlimit --as=" + std::to_string(megabytes << 20) + " " +
                                          ShellQuote(kUpdater) + " " + ShellQuote(mWorld.File("update")),
                                      options);
    if (result.exit_status == 127 && !Exists(Update("update.log"))) continue;  // could not even start
    const std::string status = ReadFile(Update("update.status"));
    const std::string log = ReadFile(Update("update.log"));
    const std::string label =
        std::to_string(megabytes) + " MiB: " + status + log.substr(log.size() > 300 ? log.size() - 300 : 0);
    EXPECT_EQ(result.signal, 0) << label << result;
    EXPECT_EQ(result.exit_status, 0) << label << result;
    const bool beforeAnyAction = log.find("PREPARE") == std::string::npos;
    EXPECT_TRUE(status == "succeeded\n" || status == "failed: 1\n" ||
                (beforeAnyAction && (status.empty() || status == "failed: 6\n")))
        << label;
    if (status == "failed: 1\n") ++outOfMemory;
  }
  EXPECT_GT(outOfMemory, 0) << "no limit ran the update out of memory";
}

}  // namespace
