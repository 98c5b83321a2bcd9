// Every state a crash of the machine may leave during an update, checked
// after the next run's recovery: the installation is the old tree or the
// tree the run ends with, nothing of the updater's is left in it, and
// "update.status" tells no lie.
//
// The run's operations are recorded through the file-system seam. A state
// is the tree before the run with the operations done until the crash,
// less those not yet made durable that the disk may have lost, in the
// model of a journaling file system with ordered data (the Debian
// default), taken conservatively: a write, a truncation or a change of
// bits is durable once its file is synced; a creation, rename or removal
// once its directory is synced (syncing the file is not enough); a sync of
// the file system covers everything before it. Of the operations not yet
// durable, those that change names in one directory reach the disk in
// their order (a prefix of them), and each data change whole or not at
// all, in any combination. At each crash point every combination is
// built when there are at most kStatesPerPoint of them; otherwise that
// many, drawn with a fixed seed, always with the two extremes.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "file_utils.h"
#include "recording_file_system.h"
#include "run_record.h"
#include "status.h"
#include "test_support.h"
#include "update_globals.h"
#include "update_thread.h"

namespace {

constexpr size_t kStatesPerPoint = 32;

// The states are written and removed by the thousand: in memory where the
// machine has a folder for that (this program's scratch folders only).
[[maybe_unused]] const bool kInMemory = [] {
  if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
  return true;
}();

// A tree as the checks compare it: each path with its kind, content and bits.
using Tree = std::map<std::string, std::string>;

Tree Snapshot(const std::string& root) {
  Tree tree;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    struct stat st;
    lstat(entry.path().c_str(), &st);
    const std::string relative = entry.path().string().substr(root.size() + 1);
    const bool directory = S_ISDIR(st.st_mode);
    tree[relative] = (directory ? "dir " : "file ") + std::to_string(st.st_mode & 07777) + " " +
                     (directory ? "" : ReadFile(entry.path().string()));
  }
  return tree;
}

std::string Describe(const Tree& tree) {
  std::string text;
  for (const auto& [path, entry] : tree) {
    text += "  " + path + " " + std::to_string(entry.size()) + " bytes #" +
            std::to_string(std::hash<std::string>()(entry) % 100000) + "\n";
  }
  return text;
}

// Recovery without waiting for the disk: the states are checked, not kept.
class NoSyncFileSystem : public FileSystem {
 public:
  NoSyncFileSystem() : mPrevious(gFileSystem) { gFileSystem = this; }
  ~NoSyncFileSystem() override { gFileSystem = mPrevious; }
  int Fsync(int) override { return 0; }
  int SyncFs(int) override { return 0; }

 private:
  FileSystem* mPrevious;
};

// The crash states of a recorded run, each a choice of the operations
// applied.
std::vector<std::vector<bool>> CrashStates(const std::vector<RecordedOp>& ops) {
  std::vector<std::vector<bool>> states;
  std::mt19937 random(20270104);
  for (size_t crash = 0; crash <= ops.size(); ++crash) {
    // What a sync done before the crash made durable.
    std::vector<bool> durable(crash, false);
    for (size_t i = 0; i < crash; ++i) {
      const RecordedOp& op = ops[i];
      for (size_t j = i + 1; j < crash && !durable[i]; ++j) {
        const RecordedOp& sync = ops[j];
        if (sync.kind == RecordedOp::kSyncFs) durable[i] = true;
        if (op.IsData() && sync.kind == RecordedOp::kSyncFile && sync.inode == op.inode) durable[i] = true;
        if (op.IsName() && sync.kind == RecordedOp::kSyncDir &&
            sync.path == ParentOf(op.kind == RecordedOp::kRename ? op.target : op.path)) {
          durable[i] = true;
        }
      }
    }
    std::map<std::string, std::vector<size_t>> pendingNames;  // by directory, in order
    std::vector<size_t> pendingData;
    for (size_t i = 0; i < crash; ++i) {
      if (durable[i] || ops[i].IsSync()) continue;
      if (ops[i].IsName()) {
        pendingNames[ParentOf(ops[i].kind == RecordedOp::kRename ? ops[i].target : ops[i].path)].push_back(i);
      } else {
        pendingData.push_back(i);
      }
    }
    double combinations = std::pow(2.0, static_cast<double>(pendingData.size()));
    for (const auto& [dir, list] : pendingNames) combinations *= static_cast<double>(list.size() + 1);
    const bool all = combinations <= kStatesPerPoint;
    const size_t count = all ? static_cast<size_t>(combinations) : kStatesPerPoint;
    std::set<std::vector<bool>> seen;
    for (size_t n = 0; n < count; ++n) {
      std::vector<bool> applied(ops.size(), false);
      for (size_t i = 0; i < crash; ++i) applied[i] = durable[i] || ops[i].IsSync();
      size_t code = n;  // for `all`: the combination's number, digit by digit
      const bool none = !all && n == 0, every = !all && n == 1;
      for (const size_t i : pendingData) {
        bool take = every || (!none && (all ? code % 2 == 1 : random() % 2 == 1));
        if (all) code /= 2;
        applied[i] = take;
      }
      for (const auto& [dir, list] : pendingNames) {
        size_t prefix = every ? list.size() : none ? 0 : all ? code % (list.size() + 1) : random() % (list.size() + 1);
        if (all) code /= list.size() + 1;
        for (size_t p = 0; p < prefix; ++p) applied[list[p]] = true;
      }
      if (seen.insert(applied).second) states.push_back(std::move(applied));
    }
  }
  return states;
}

class updater_crash_states : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* sub : {"install", "update", "staging"}) mkdir(mWorld.File(sub).c_str(), 0755);
  }

  // Runs the update of `manifest` on the tree made by `makeOld`, recorded,
  // then checks every crash state of the run (as if the `nth` sync of kind
  // `omitted`, when one is given, had never been made: a planted fault). Returns the
  // states checked; mBad counts those that fail, the first few reported
  // unless a fault was planted.
  size_t CheckEveryCrashState(void (*makeOld)(const ScratchDir& world), const std::vector<TestItem>& items,
                              const std::string& manifest, const char* finalStatus,
                              RecordedOp::Kind omitted = RecordedOp::kCreate, int nth = -1) {
    makeOld(mWorld);
    mWorld.Write("update/update.status", "failed: 8\n");  // an earlier run's
    std::vector<TestItem> all = items;
    all.push_back({"update.manifest", manifest, 0644});
    EXPECT_TRUE(WriteArchive(mWorld.File("update/update.upk"), all, mWorld.File("staging")));
    const std::string install = mWorld.File("install");
    const Tree oldTree = Snapshot(install);
    std::vector<RecordedOp> ops;
    ModelTree before;
    {
      RecordingFileSystem recorder(mWorld.path());
      before = recorder.Before();
      mUpdateDir = mWorld.File("update");
      gSourcePath = mUpdateDir.c_str();
      CapturedLog log;
      ScopedCwd cwd(install);
      UpdateThreadFunc(nullptr);
      ops = recorder.Ops();
      mLog = log.Text();
    }
    gArchiveReader.Close();
    gSourcePath = nullptr;
    EXPECT_EQ(ReadFile(mWorld.File("update/update.status")), finalStatus) << mLog;
    const Tree endTree = Snapshot(install);
    EXPECT_NE(endTree, oldTree);
    mSyncs = static_cast<size_t>(std::count_if(ops.begin(), ops.end(), [](const RecordedOp& op) { return op.IsSync(); }));
    if (nth >= 0) {
      int n = 0;
      const auto planted =
          std::find_if(ops.begin(), ops.end(), [&](const RecordedOp& op) { return op.kind == omitted && n++ == nth; });
      if (planted == ops.end()) return 0;
      ops.erase(planted);
    }

    size_t checked = 0;
    NoSyncFileSystem noSync;
    for (const std::vector<bool>& applied : CrashStates(ops)) {
      const ModelTree state = ApplyOps(before, ops, applied);
      MaterializeInstallation(state, install);
      const auto status = state.names.find("update/update.status");
      const std::string statusText = status == state.names.end() ? "" : state.nodes.at(status->second).content;
      int recovered;
      {
        CapturedLog log;
        ScopedCwd cwd(install);
        recovered = RunRecord::Recover(kJournalName);
      }
      const Tree tree = Snapshot(install);
      ++checked;
      const bool valid = recovered == kStatusOk && (tree == oldTree || tree == endTree) &&
                         (statusText != "succeeded\n" || tree == endTree) &&
                         (statusText != "failed: 8\n" || tree == oldTree);
      if (!valid && ++mBad <= 3 && nth < 0) {
        std::string dropped;
        for (size_t i = 0; i < applied.size(); ++i) {
          if (i < ops.size() && !applied[i] && (i == 0 || applied[i - 1] || applied[std::min(i + 1, applied.size() - 1)])) {
            dropped += " " + std::to_string(i) + ":" + std::to_string(ops[i].kind) + ":" + ops[i].path;
          }
        }
        ADD_FAILURE() << "a crash state recovers to a tree that is neither (status \"" << statusText
                      << "\", recovery " << recovered << "), dropped" << dropped << ":\n" << Describe(tree)
                      << "old:\n" << Describe(oldTree) << "end:\n" << Describe(endTree);
      }
    }
    mOps = ops.size();
    return checked;
  }

  ScratchDir mWorld;
  std::string mUpdateDir;
  std::string mLog;
  size_t mBad = 0;
  size_t mOps = 0;
  size_t mSyncs = 0;
};

void MakeOldTree(const ScratchDir& world) {
  world.Write("install/replaced", "old replaced");
  world.Write("install/read-only", "old read-only", 0444);
  world.Write("install/patched", NoisyBytes(3000, 3));
  world.Write("install/sub/patched", NoisyBytes(2000, 4));
  world.Write("install/gone", "gone");
  world.Write("install/sub/gone", "gone too");
  world.Write("install/kept", "kept");
}

// The same with a file large enough to be backed up by a rename.
void MakeOldTreeWithALargeFile(const ScratchDir& world) {
  MakeOldTree(world);
  world.Write("install/large", NoisyBytes(kBackupByRenameSize, 5));
}

const Bytes kPatchedOld = NoisyBytes(3000, 3);
const Bytes kSubPatchedOld = NoisyBytes(2000, 4);

std::vector<TestItem> UpdateItems() {
  return {
      {"new/dir/file", "new file", 0755},
      {"replaced", "new replaced", 0600},
      {"patched.patch", MakeSimplePatch(kPatchedOld, kPatchedOld.substr(0, 1000) + "changed"), 0644},
      {"read-only", "new read-only", 0444},
      {"sub/patched.patch", MakeSimplePatch(kSubPatchedOld, "short"), 0644},
      {"new/other", "other", 0644},
  };
}

const char kPartial[] =
    "add \"new/dir/file\"\n"
    "patch \"patched.patch\" \"patched\"\n"
    "remove \"gone\"\n"
    "add \"read-only\"\n"
    "patch \"sub/patched.patch\" \"sub/patched\"\n"
    "remove \"sub/gone\"\n"
    "add \"new/other\"\n"
    "add-if \"sub\" \"replaced\"\n";

TEST_F(updater_crash_states, PartialUpdate) {
  const size_t states = CheckEveryCrashState(MakeOldTree, UpdateItems(), kPartial, "succeeded\n");
  EXPECT_EQ(mBad, 0u) << "of " << states;
  printf("partial update: %zu operations (%zu syncs), %zu crash states checked\n", mOps, mSyncs, states);
}

TEST_F(updater_crash_states, FullUpdate) {
  std::vector<TestItem> items = {{"replaced", "new replaced", 0600}, {"read-only", "new read-only", 0444},
                                 {"patched", "new patched", 0644},   {"sub/patched", "new sub", 0644},
                                 {"kept", "kept", 0644},             {"new/dir/file", "new file", 0755},
                                 {"large", "no longer large", 0644}};
  std::string manifest;
  for (const TestItem& item : items) manifest += "add \"" + item.name + "\"\n";
  manifest += "remove \"gone\"\nremove \"sub/gone\"\n";
  const size_t states = CheckEveryCrashState(MakeOldTreeWithALargeFile, items, manifest, "succeeded\n");
  EXPECT_EQ(mBad, 0u) << "of " << states;
  printf("full update: %zu operations (%zu syncs), %zu crash states checked\n", mOps, mSyncs, states);
}

// A failing last action: the run puts the backups back and keeps what it
// added where nothing was.
TEST_F(updater_crash_states, FailingUpdate) {
  const size_t states =
      CheckEveryCrashState(MakeOldTree, UpdateItems(), std::string(kPartial) + "add \"missing-item\"\n", "failed: 6\n");
  EXPECT_EQ(mBad, 0u) << "of " << states;
  printf("failing update: %zu operations (%zu syncs), %zu crash states checked\n", mOps, mSyncs, states);
}

// The checker can fail: with one of these syncs left out of the run, some
// crash state of it recovers to neither tree (or under a false status).
TEST_F(updater_crash_states, ALeftOutSyncIsFound) {
  const struct {
    const char* name;
    RecordedOp::Kind kind;
    int nth;
  } planted[] = {
      {"the root, after the journal is made", RecordedOp::kSyncDir, 1},
      {"the directories of the first backups", RecordedOp::kSyncDir, 2},
      {"the file system, before \"commit\"", RecordedOp::kSyncFs, 0},
      {"the file system, before the journal goes", RecordedOp::kSyncFs, 1},
  };
  for (const auto& p : planted) {
    for (const auto& entry : std::filesystem::directory_iterator(mWorld.path())) {
      std::filesystem::remove_all(entry.path());
    }
    SetUp();
    mBad = 0;
    const size_t states = CheckEveryCrashState(MakeOldTree, UpdateItems(), kPartial, "succeeded\n", p.kind, p.nth);
    EXPECT_GT(states, 0u) << p.name;
    EXPECT_GT(mBad, 0u) << p.name << " left out: no crash state of " << states << " found it";
  }
}

}  // namespace
