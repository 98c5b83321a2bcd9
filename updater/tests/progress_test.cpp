// Progress values reported by the action list, and the progress window's
// show rules (with presenters that show nothing).

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "actions.h"
#include "progress/progress_presenter.h"
#include "progress/progress_state.h"
#include "progress_ui.h"
#include "status.h"
#include "test_support.h"

namespace {

// Records the progress value seen at each pass; fails Execute on request.
class RecordingAction : public Action {
 public:
  // The vector is only pointed to, so it has to outlive the action. The tests declare it before
  // the list for that reason.
  RecordingAction(std::vector<float>* seen, int executeStatus = kStatusOk)
      : mSeen(seen), mExecuteStatus(executeStatus) {}
  int Parse(char*) override { return kStatusOk; }
  int Prepare() override { return kStatusOk; }
  int Execute() override {
    // Recorded before the status is returned, so an action that fails is counted among those seen.
    mSeen->push_back(sProgressVal.load());
    return mExecuteStatus;
  }
  void Finish(int) override {}

 private:
  std::vector<float>* mSeen;
  int mExecuteStatus;
};

struct ProgressCase {
  int count;
  int index;
  float value;  // before executing action `index` of `count`
};

// The values follow 1 + 98 * index / count: for 7 actions and index 5 that is 1 + 70 = 71, and for
// 49 and 48 it is 1 + 96 = 97. Execution thus stays between the 1 set by Prepare and 99, and the
// 100 is left to Finish. The floats are compared exactly, so a change in the order of the
// arithmetic can fail a row by rounding alone.
const ProgressCase kProgressCases[] = {
    {1, 0, 1.0f},          {3, 1, 33.6666679f},  {3, 2, 66.3333359f}, {7, 5, 71.0f},
    {49, 48, 97.0f},       {98, 97, 98.0f},      {100, 99, 98.0200043f},
    {200, 199, 98.5100021f},
};

TEST(updater_progress, ValuesBeforeEachAction) {
  for (const ProgressCase& c : kProgressCases) {
    sProgressVal.store(0.0f);
    std::vector<float> seen;
    {
      ActionList list;
      // The list owns what is appended and deletes it at the end of this scope, while the vector
      // outside keeps the values.
      for (int i = 0; i < c.count; ++i) list.Append(new RecordingAction(&seen));
      ASSERT_EQ(list.Prepare(), kStatusOk);
      EXPECT_EQ(sProgressVal.load(), 1.0f) << "after Prepare";
      ASSERT_EQ(list.Execute(), kStatusOk);
      list.Finish(kStatusOk);
      EXPECT_EQ(sProgressVal.load(), 100.0f) << "after Finish";
    }
    // An ASSERT, because the next line indexes the vector with no check of its own.
    ASSERT_EQ(seen.size(), static_cast<size_t>(c.count));
    EXPECT_EQ(seen[static_cast<size_t>(c.index)], c.value)
        << c.index << " of " << c.count;
  }
}

TEST(updater_progress, FailedExecuteStillEndsAt100) {
  sProgressVal.store(0.0f);
  std::vector<float> seen;
  ActionList list;
  list.Append(new RecordingAction(&seen));
  // The failing action is in the middle, to show both that the one before it ran and that the one
  // after it did not.
  list.Append(new RecordingAction(&seen, kStatusWrite));
  list.Append(new RecordingAction(&seen));
  ASSERT_EQ(list.Prepare(), kStatusOk);
  EXPECT_EQ(list.Execute(), kStatusWrite);
  EXPECT_EQ(seen.size(), 2u) << "the third is not executed";
  list.Finish(kStatusWrite);
  EXPECT_EQ(sProgressVal.load(), 100.0f);
}

TEST(updater_progress, EmptyListStaysAtZero) {
  sProgressVal.store(0.0f);
  CapturedLog log;
  ActionList list;
  // A manifest of comments alone is read without error, so it is here that an update with nothing
  // to do is refused, before the progress is set to 1.
  EXPECT_EQ(list.Prepare(), kStatusBadData);
  EXPECT_EQ(log.Text(), "empty action list\n");
  EXPECT_EQ(sProgressVal.load(), 0.0f);
}

// Counts its runs and notes the title it was shown with; shows nothing.
class CountingPresenter : public ProgressPresenter {
 public:
  bool Present() override {
    ++mRuns;
    mTitle = sLabels.title;
    return false;
  }
  int mRuns = 0;
  std::string mTitle;
};

// ShowProgressUI with the update directory `dir`.
int Show(const std::string& dir, ProgressPresenter& presenter) {
  std::string program = "updater";
  char* args[] = {program.data(), const_cast<char*>(dir.c_str()), nullptr};
  int argc = 2;
  char** argv = args;
  InitProgressUI(&argc, &argv);
  return ShowProgressUI(presenter);
}

// Title and Info are both needed: without Info the labels count as unreadable.
const char kIni[] = "[Strings]\nTitle=Updating\nInfo=Please wait\n";

TEST(updater_progress_ui, ShowRules) {
  struct {
    const char* name;
    const char* ini;  // null: no file
    bool quitBefore;
    float progress;
    int result;
    bool presented;
  } cases[] = {
      {"update already finished", kIni, true, 100.0f, 0, false},
      {"past half way", kIni, false, 50.5f, 0, false},
      {"no strings file", nullptr, false, 10.0f, -1, false},
      {"strings file without Info", "[Strings]\nTitle=t\n", false, 10.0f, -1, false},
      {"exactly half way", kIni, false, 50.0f, 0, true},
  };
  for (const auto& c : cases) {
    ScratchDir dir;
    if (c.ini) dir.Write("updater.ini", c.ini);
    sQuit.store(c.quitBefore);
    sProgressVal.store(c.progress);
    CountingPresenter presenter;
    EXPECT_EQ(Show(dir.path(), presenter), c.result) << c.name;
    EXPECT_EQ(presenter.mRuns, c.presented ? 1 : 0) << c.name;
    if (c.presented) {
      EXPECT_EQ(presenter.mTitle, "Updating") << c.name << ": labels read first";
    }
  }
  sQuit.store(false);
  sProgressVal.store(0.0f);
}

// With the presenter that shows nothing, the labels are still read and
// ShowProgressUI returns at once: the driver waits for the update thread
// itself.
TEST(updater_progress_ui, WindowCaseReadsLabelsAndReturnsWithoutAWindow) {
  ScratchDir dir;
  dir.Write("updater.ini", kIni);
  sQuit.store(false);
  sProgressVal.store(50.0f);  // exactly half way still shows
  NoProgressPresenter none;
  EXPECT_EQ(Show(dir.path(), none), 0);
  EXPECT_FALSE(sQuit.load());
  EXPECT_STREQ(sLabels.title, "Updating");
  EXPECT_STREQ(sLabels.info, "Please wait");
  EXPECT_FALSE(none.Present()) << "no window was shown";
  sProgressVal.store(0.0f);
}

TEST(updater_progress_ui, InitRemembersTheUpdateDirectory) {
  std::string program = "updater";
  char* one[] = {program.data(), nullptr};
  int argc = 1;
  char** argv = one;
  EXPECT_EQ(InitProgressUI(&argc, &argv), 0);
  // With no directory given the path has to be null, even if an earlier test in the same process
  // had set one.
  EXPECT_EQ(sUpdatePath, nullptr);
  std::string dir = "/some/dir";
  char* two[] = {program.data(), dir.data(), nullptr};
  // Both are set again because the first call was given their addresses and was free to change
  // them.
  argc = 2;
  argv = two;
  InitProgressUI(&argc, &argv);
  // This compares the pointers, not the text: a copy of the directory name would fail.
  EXPECT_EQ(sUpdatePath, dir.c_str()) << "the argument itself";
  UpdateProgressUI(42.5f);
  EXPECT_EQ(sProgressVal.load(), 42.5f);
  sProgressVal.store(0.0f);
}

}  // namespace
