// Whole updates with the archive's items decoded ahead on several threads
// give the log, the status and the tree of an update decoded on one.

#include <dirent.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "update_fixture.h"
#include "update_globals.h"
#include "upk.h"

namespace {

// Everything compared between runs. The map sorts by path, so the order in which readdir lists
// entries cannot make two equal trees differ.
struct Outcome {
  std::vector<std::string> log;
  std::string status;
  std::map<std::string, std::string> tree;  // path: mode and bytes
};

// Recurses with paths relative to `root`, so trees from different directories compare equal. Modes
// are in decimal: a file with mode 0755 is stored as "493 " and its bytes.
void ListTree(const std::string& root, const std::string& prefix, std::map<std::string, std::string>* tree) {
  DIR* dir = opendir((root + "/" + prefix).c_str());
  if (!dir) return;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string rel = prefix.empty() ? name : prefix + "/" + name;
    struct stat info;
    if (lstat((root + "/" + rel).c_str(), &info) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      (*tree)[rel] = "dir " + std::to_string(info.st_mode & 07777);
      ListTree(root, rel, tree);
    } else {
      (*tree)[rel] = std::to_string(info.st_mode & 07777) + " " + ReadFile(root + "/" + rel);
    }
  }
  closedir(dir);
}

// Each search starts again at the beginning, so `to` must not contain `from` and `from` must not
// be empty, or the loop would not end.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at; (at = text.find(from)) != std::string::npos;) text.replace(at, from.size(), to);
  return text;
}

// One update in fresh directories with `threads` decoding threads. When
// `damage` is set, the item "d/last" is damaged in the archive.
class OneUpdate : public UpdateFixture {
 public:
  // Needed only to make the class concrete: the test creates the fixture itself and calls Run,
  // which does SetUp and TearDown by hand.
  void TestBody() override {}

  Outcome Run(int threads, bool damage) {
    SetUp();
    Bzip2DecodeOptions options;
    options.threads = threads;
    options.ahead_bound = 300000;  // the workers wait for room now and then
    gArchiveReader.SetDecodeOptions(options);
    std::string manifest;
    for (int i = 0; i < 30; ++i) {
      const std::string name = "d" + std::to_string(i % 4) + "/f" + std::to_string(i);
      // Item 0 is 500 noisy bytes and item 29 is 49800 plus 26100 of 'q'. The thirty together make
      // 1146000 bytes, far over the bound of 300000.
      AddItem(name, NoisyBytes(static_cast<size_t>(500 + i * 1700), static_cast<uint32_t>(i)) +
                        Bytes(static_cast<size_t>(i * 900), 'q'),
              i % 3 == 0 ? 0755 : 0644);
      if (i % 5 == 0) Install(name, "older " + std::to_string(i));
      manifest += "add \"" + name + "\"\n";
      if (i == 10) manifest += "add-if \"missing\" \"d1/f1\"\n";
    }
    AddItem("big", NoisyBytes(900000, 77));  // decoded on every core, not ahead
    manifest += "add \"big\"\n";
    AddItem("d/last", NoisyBytes(20000, 3));
    manifest += "add \"d/last\"\n";
    Install("d0/f0", "older 0");
    if (damage) {
      // The archive is written whole, then the item's middle is damaged.
      std::vector<TestItem> items = mItems;
      // RunWithoutArchive gets no manifest, so the archive written here has to carry it.
      items.push_back({"update.manifest", manifest, 0644});
      EXPECT_TRUE(WriteArchive(UpdatePath("update.upk"), items, mStaging.path()));
      UpkArchive* index = upk_open(UpdatePath("update.upk").c_str());
      const UpkItem* item = index ? upk_find_item(index, "d/last") : nullptr;
      EXPECT_NE(item, nullptr);
      // The offset is worked out before upk_close, and `item` is not used after it. The fallback 0
      // only avoids a null dereference, as the test has already failed by then.
      const size_t at = item ? static_cast<size_t>(item->data_offset + item->data_length / 2) : 0;
      upk_close(index);
      Bytes archive = ReadFile(UpdatePath("update.upk"));
      // XOR with a nonzero value changes the byte whatever it held.
      archive[at] = static_cast<char>(archive[at] ^ 0x44);
      mUpdate.Write("update.upk", archive);
    }
    Outcome outcome;
    // The base class's Run must be named in full because this class's Run hides it.
    const std::vector<std::string> lines = damage ? RunWithoutArchive() : UpdateFixture::Run(manifest);
    for (const std::string& line : lines) {
      // Each run has its own directories, so their paths become fixed words before logs are
      // compared.
      outcome.log.push_back(Replaced(Replaced(line, mUpdate.path(), "UPDATE"), mInstall.path(), "INSTALL"));
    }
    outcome.status = StatusText();
    ListTree(mInstall.path(), "", &outcome.tree);
    // The reader is global: without this, later tests would inherit these options.
    gArchiveReader.SetDecodeOptions(DefaultBzip2DecodeOptions());
    TearDown();
    return outcome;
  }
};

TEST(updater_decode_ahead, UpdatesLookTheSameOnAnyNumberOfThreads) {
  for (const bool damage : {false, true}) {
    SCOPED_TRACE(damage ? "a damaged item" : "a whole update");
    const Outcome one = OneUpdate().Run(1, damage);
    // Pins the one-thread result itself, since the comparisons below would also pass if every run
    // went wrong alike.
    EXPECT_EQ(one.status, damage ? "failed: 8\n" : "succeeded\n");
    for (const int threads : {2, 4}) {
      const Outcome many = OneUpdate().Run(threads, damage);
      EXPECT_EQ(many.status, one.status);
      EXPECT_EQ(many.log, one.log);
      EXPECT_EQ(many.tree, one.tree);
    }
  }
}

}  // namespace
