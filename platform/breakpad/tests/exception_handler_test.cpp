// Installing and removing the handler: what was there before comes back.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>

#include <memory>
#include <regex>
#include <vector>

#include "google_breakpad/exception_handler.h"

namespace {

using google_breakpad::ExceptionHandler;

// The arrays and loops below index this list with a fixed 6, so they must change together with it.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP};

void EarlierHandler(int, siginfo_t*, void*) {}

// A null new action makes sigaction only report the current one, so taking a snapshot changes
// nothing.
struct SavedActions {
  struct sigaction actions[6];
  SavedActions() {
    for (int i = 0; i < 6; ++i) sigaction(kSignals[i], nullptr, &actions[i]);
  }
};

// Compares handler and flags only; the signal masks are not checked.
void ExpectSameActions(const SavedActions& a, const SavedActions& b) {
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(a.actions[i].sa_sigaction, b.actions[i].sa_sigaction) << kSignals[i];
    EXPECT_EQ(a.actions[i].sa_flags, b.actions[i].sa_flags) << kSignals[i];
  }
}

// Puts a recognizable handler on every signal before each test, so that a restored action can be
// told from the default one. It lacks SA_ONSTACK, which makes that flag evidence of the installed
// handler.
class HandlerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    struct sigaction sa = {};
    sa.sa_sigaction = EarlierHandler;
    sa.sa_flags = SA_SIGINFO;
    for (int i = 0; i < 6; ++i) sigaction(kSignals[i], &sa, &original_[i]);
  }
  void TearDown() override {
    for (int i = 0; i < 6; ++i) sigaction(kSignals[i], &original_[i], nullptr);
  }
  struct sigaction original_[6];
};

TEST_F(HandlerTest, InstallsWithSigInfoOnTheSignalStackAndRestoresOnDestruction) {
  const SavedActions before;
  stack_t stackBefore;
  sigaltstack(nullptr, &stackBefore);
  {
    ExceptionHandler handler("/tmp", nullptr, nullptr, nullptr, true);
    ASSERT_TRUE(handler.IsInstalled());
    const SavedActions during;
    for (const struct sigaction& a : during.actions) {
      EXPECT_NE(a.sa_sigaction, EarlierHandler);
      EXPECT_EQ(a.sa_flags & (SA_SIGINFO | SA_ONSTACK), SA_SIGINFO | SA_ONSTACK);
    }
    stack_t stack;
    sigaltstack(nullptr, &stack);
    EXPECT_FALSE(stack.ss_flags & SS_DISABLE);
    EXPECT_GE(stack.ss_size, 64u * 1024);
  }
  // The handler has been destroyed at the end of the block, and the temporary takes its snapshot
  // only now.
  ExpectSameActions(before, SavedActions());
  stack_t stackAfter;
  sigaltstack(nullptr, &stackAfter);
  EXPECT_EQ(stackAfter.ss_flags & SS_DISABLE, stackBefore.ss_flags & SS_DISABLE);
  EXPECT_EQ(stackAfter.ss_sp, stackBefore.ss_sp);
}

TEST_F(HandlerTest, KeepsABiggerSignalStackAlreadyThere) {
  stack_t saved;
  sigaltstack(nullptr, &saved);
  // Four times the 64 KiB that the test above requires as a minimum, so the handler has no need to
  // replace it.
  const size_t size = 256 * 1024;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(memory, MAP_FAILED);
  stack_t big = {};
  big.ss_sp = memory;
  big.ss_size = size;
  ASSERT_EQ(sigaltstack(&big, nullptr), 0);
  {
    ExceptionHandler handler("/tmp", nullptr, nullptr, nullptr, true);
    stack_t now;
    sigaltstack(nullptr, &now);
    EXPECT_EQ(now.ss_sp, memory);
  }
  stack_t now;
  sigaltstack(nullptr, &now);
  // Checked again after destruction: removing the handler must not disable or swap a stack it did
  // not set.
  EXPECT_EQ(now.ss_sp, memory);
  // If no stack was active before, a clean stack_t with only SS_DISABLE switches this one off.
  // Either way the thread must leave the memory before munmap takes it away.
  if (saved.ss_flags & SS_DISABLE) {
    saved = stack_t{};
    saved.ss_flags = SS_DISABLE;
  }
  sigaltstack(&saved, nullptr);
  munmap(memory, size);
}

TEST_F(HandlerTest, WithoutInstallNothingChanges) {
  const SavedActions before;
  ExceptionHandler handler("/tmp", nullptr, nullptr, nullptr, false);
  EXPECT_FALSE(handler.IsInstalled());
  ExpectSameActions(before, SavedActions());
}

// Deleting outer first must leave the actions as they were while inner lives; only deleting inner
// brings the earlier ones back.
TEST_F(HandlerTest, NestedHandlersRestoreOnlyWhenTheLastGoes) {
  const SavedActions before;
  auto* outer = new ExceptionHandler("/tmp", nullptr, nullptr, nullptr, true);
  const SavedActions installed;
  auto* inner = new ExceptionHandler("/tmp", nullptr, nullptr, nullptr, true);
  delete outer;  // out of order on purpose
  ExpectSameActions(installed, SavedActions());
  delete inner;
  ExpectSameActions(before, SavedActions());
}

TEST_F(HandlerTest, HandlerThatFindsNoRoomIsNotInstalled) {
  std::vector<std::unique_ptr<ExceptionHandler>> handlers;
  for (;;) {
    handlers.push_back(std::make_unique<ExceptionHandler>("/tmp", nullptr, nullptr, nullptr, true));
    if (!handlers.back()->IsInstalled()) break;
    // Bounds the loop in case installation never fails.
    ASSERT_LT(handlers.size(), 64u);
  }
  // The handler that fails is already in the vector when the loop breaks: 8 installed plus 1
  // refused makes 9.
  EXPECT_EQ(handlers.size(), 9u);  // eight nest
}

TEST_F(HandlerTest, EachDumpDirectoryGetsAFreshRandomName) {
  // The form of a random UUID: the third group starts with version digit 4 and the fourth with 8,
  // 9, a or b.
  const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  ExceptionHandler handler("/tmp", nullptr, nullptr, nullptr, false);
  // Held as a string of its own, so the comparison at the end is against the old text even after
  // set_dump_path has chosen a new name.
  const std::string first = handler.next_minidump_id();
  EXPECT_TRUE(std::regex_match(first, uuid)) << first;
  handler.set_dump_path("/var/tmp");
  EXPECT_EQ(handler.dump_path(), "/var/tmp");
  EXPECT_TRUE(std::regex_match(std::string(handler.next_minidump_id()), uuid));
  EXPECT_NE(handler.next_minidump_id(), first);
}

}  // namespace
