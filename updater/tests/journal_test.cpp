// The journal: read line by line in both directions whatever it holds, and
// recovered file by file, each file first checked to be the one recorded.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_utils.h"
#include "journal_lines.h"
#include "run_record.h"
#include "status.h"
#include "test_support.h"

namespace {

std::vector<std::string> Read(const std::string& path, bool backward) {
  std::vector<std::string> lines;
  const int fd = open(path.c_str(), O_RDONLY);
  const JournalLines reader(fd);
  const auto visit = [&](std::string_view line) { lines.emplace_back(line); };
  EXPECT_TRUE(backward ? reader.Backward(visit) : reader.Forward(visit));
  close(fd);
  return lines;
}

TEST(updater_journal, LinesForwardAndBackward) {
  const std::string longLine(kMaxJournalLine + 1, 'x');
  const std::string longest(kMaxJournalLine, 'y');
  // Lines across the edges of the buffer the reader reads through.
  const std::string straddling = std::string(65530, '\n') + std::string(20, 'b') + "\n";
  std::vector<std::string> straddlingLines(65530, "");
  straddlingLines.push_back(std::string(20, 'b'));
  const struct {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"empty", "", {}},
      {"no line feed", "cut short", {}},
      {"last line cut short", "a\nb\ncut", {"a", "b"}},
      {"empty lines", "\n\nz\n\n", {"", "", "z", ""}},
      {"too long a line is skipped", "a\n" + longLine + "\nb\n", {"a", "b"}},
      {"the longest line is kept", longest + "\n", {longest}},
      {"lines across chunks", straddling, straddlingLines},
      {"lines too long across chunks",
       std::string(65000, 'c') + "\n" + longest + "\nd\n" + longLine + "\n",
       {longest, "d"}},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    const std::string path = dir.Write("journal", c.text);
    const std::vector<std::string>& expected = c.lines;
    EXPECT_EQ(Read(path, false), expected) << c.name;
    std::vector<std::string> reversed(expected.rbegin(), expected.rend());
    EXPECT_EQ(Read(path, true), reversed) << c.name;
  }
}

// A journal left as a killed run leaves it: a file created ("made") and a
// file replaced (its backup), each then taken over by something else or
// left as the run left it.
class updater_journal_recovery : public ::testing::Test {
 protected:
  // Runs the notes of a killed run in `dir`: "made" created, "kept"
  // backed up and replaced. The journal stays as the kill left it.
  void KilledRun(const ScratchDir& dir) {
    ScopedCwd cwd(dir.path());
    dir.Write("kept", "original");
    ASSERT_EQ(gRun.Begin(kJournalName), kStatusOk);
    ASSERT_EQ(gRun.NoteCreate("made"), kStatusOk);
    const std::string made = dir.Write("made", "made by the run");
    struct stat st;
    ASSERT_EQ(stat(made.c_str(), &st), 0);
    gRun.NoteOpened("made", st);
    gRun.NoteMade("made", st);
    ASSERT_EQ(backup_create("kept"), kStatusOk);
    ASSERT_EQ(ensure_remove("kept"), 0);
    dir.Write("kept", "replaced by the run");
    const std::string journal = ReadFile(dir.File(kJournalName));
    gRun.End(kStatusOk);
    dir.Write(kJournalName, journal);
  }
};

TEST_F(updater_journal_recovery, EachFileIsCheckedBeforeItIsRemovedOrPutBack) {
  const struct {
    const char* name;
    void (*after)(const ScratchDir& dir);
    const char* made;  // "made" afterwards ("" when removed)
    const char* kept;
    const char* log;
  } cases[] = {
      {"as the kill left it", [](const ScratchDir&) {}, "", "original",
       "RECOVER restored kept\nRECOVER removed made\n"},
      {"another file under the created name",
       [](const ScratchDir& dir) {
         unlink(dir.File("made").c_str());
         dir.Write("made", "someone else's");
       },
       "someone else's", "original", "RECOVER restored kept\nRECOVER left made: not the file made\n"},
      {"the created file changed",
       [](const ScratchDir& dir) { dir.Write("made", "changed since, and longer"); },
       "changed since, and longer", "original",
       "RECOVER restored kept\nRECOVER left made: not the file made\n"},
      {"another file under the backup name",
       [](const ScratchDir& dir) {
         unlink(dir.File("kept.vnt-backup").c_str());
         dir.Write("kept.vnt-backup", "not the backup");
       },
       "", "replaced by the run",
       "RECOVER left kept.vnt-backup: not the backup made\nRECOVER removed made\n"},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    CapturedLog log;
    KilledRun(dir);
    c.after(dir);
    {
      ScopedCwd cwd(dir.path());
      EXPECT_EQ(RunRecord::Recover(kJournalName), kStatusOk) << c.name;
    }
    EXPECT_EQ(log.Text(), c.log) << c.name;
    EXPECT_EQ(ReadFile(dir.File("made")), c.made) << c.name;
    EXPECT_EQ(ReadFile(dir.File("kept")), c.kept) << c.name;
    EXPECT_FALSE(Exists(dir.File(kJournalName))) << c.name;
  }
}

// A journal that is no journal of this installation's is left alone and
// fails the run; one that is not a regular file too, without waiting on it.
TEST_F(updater_journal_recovery, JournalsThatAreNotThisInstallationsAreLeftAlone) {
  ScratchDir dir;
  dir.Write("f", "f");
  dir.Write(kJournalName, "root /some/other/installation\ncreate f\n");
  CapturedLog log;
  {
    ScopedCwd cwd(dir.path());
    EXPECT_EQ(RunRecord::Recover(kJournalName), kStatusWrite);
  }
  EXPECT_EQ(log.Text(),
            "RECOVER the journal belongs to another installation: root /some/other/installation\n");
  EXPECT_EQ(ReadFile(dir.File("f")), "f");
  EXPECT_TRUE(Exists(dir.File(kJournalName)));
}

}  // namespace
