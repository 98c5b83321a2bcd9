// The text bar stops where a failure came (the final line is checked by
// outcome_e2e_test.cpp).

#include <sys/stat.h>

#include <string>

#include "actions.h"
#include "outcome.h"
#include "progress/progress_state.h"
#include "status.h"
#include "test_support.h"

namespace {

// Runs a list of three stub actions, the second of which fails in Execute, and compares the shared
// sProgressVal with what DisplayedProgress gives. The value reached has to be read between Execute
// and Finish, because Finish takes sProgressVal to 100.
class StepAction : public Action {
 public:
  explicit StepAction(int executeStatus = kStatusOk) : mExecuteStatus(executeStatus) {}
  int Parse(char*) override { return kStatusOk; }
  int Prepare() override { return kStatusOk; }
  int Execute() override { return mExecuteStatus; }
  void Finish(int) override {}

 private:
  int mExecuteStatus;
};

TEST(updater_outcome, TheTextBarStopsWhereTheFailureCame) {
  // The value is global, so progress left by an earlier test is cleared first.
  sProgressVal.store(0.0f);
  ActionList list;
  list.Append(new StepAction());
  list.Append(new StepAction(kStatusWrite));
  list.Append(new StepAction());
  ASSERT_EQ(list.Prepare(), kStatusOk);
  ASSERT_EQ(list.Execute(), kStatusWrite);
  const float reached = sProgressVal.load();
  // Only one of the three actions has completed, so less than half is expected.
  EXPECT_LT(reached, 50.0f);
  EXPECT_EQ(DisplayedProgress(), reached);
  list.Finish(kStatusWrite);
  EXPECT_EQ(sProgressVal.load(), 100.0f) << "the progress value still ends at 100";
  EXPECT_EQ(DisplayedProgress(), reached) << "the bar does not jump to 100";
}

}  // namespace
