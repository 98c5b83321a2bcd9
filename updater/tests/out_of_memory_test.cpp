// Whole updates in which one allocation fails, each in its turn: the
// update ends with "failed: 1" (or, where the work that failed was only
// done ahead, succeeds), never with std::terminate, and what it changed is
// put back as the rollback puts it back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "failing_allocator.h"
#include "update_fixture.h"

namespace {

using Log = std::vector<std::string>;

class updater_out_of_memory : public UpdateFixture {
 protected:
  void ResetTree() {
    for (const auto& entry : std::filesystem::directory_iterator(mInstall.path())) {
      std::filesystem::remove_all(entry.path());
    }
    Install("replaced", "old replaced");
    Install("gone", "gone");
    Install("patched", kOld);
  }

  const Bytes kOld = NoisyBytes(20000, 4);
  const Bytes kNew = kOld.substr(0, 10000) + "changed";
};

// Which allocation of the run fails, and whether it did.
long sFailAt = 0;
bool sFailed = false;
void Arm() { FailAllocationAfter(sFailAt); }
void Disarm() { sFailed = StopFailingAllocations(); }

TEST_F(updater_out_of_memory, EachFailedAllocationEndsTheUpdateWithStatus1) {
  ResetTree();
  AddItem("new/file", "new file");
  AddItem("replaced", "new replaced");
  AddItem("patched.patch", MakeSimplePatch(kOld, kNew));
  const std::string manifest =
      "add \"new/file\"\nadd \"replaced\"\nremove \"gone\"\npatch \"patched.patch\" \"patched\"\n";
  Run(manifest);
  ASSERT_EQ(StatusText(), "succeeded\n");
  int failures = 0;
  for (sFailAt = 0; sFailAt < 20000; ++sFailAt) {
    ResetTree();
    const Log log = RunAgain(Arm, Disarm);
    std::string text;
    for (const std::string& line : log) text += line + "\n";
    const std::string status = StatusText();
    if (!sFailed) {
      EXPECT_EQ(status, "succeeded\n") << "without a failure";
      break;
    }
    ++failures;
    ASSERT_TRUE(status == "failed: 1\n" || status == "succeeded\n")
        << "allocation " << sFailAt << ": " << status;
    if (status == "failed: 1\n") {
      EXPECT_EQ(ReadFile(InstallPath("replaced")), "old replaced") << "allocation " << sFailAt << "\n"
                                                                   << text;
      EXPECT_EQ(ReadFile(InstallPath("gone")), "gone") << "allocation " << sFailAt;
      EXPECT_TRUE(ReadFile(InstallPath("patched")) == kOld) << "allocation " << sFailAt;
    } else {
      EXPECT_TRUE(ReadFile(InstallPath("patched")) == kNew) << "allocation " << sFailAt;
      EXPECT_FALSE(Exists(InstallPath("gone"))) << "allocation " << sFailAt;
    }
  }
  EXPECT_GT(failures, 100) << "the update allocates";
  printf("%d allocations failed in turn\n", failures);
}

}  // namespace
