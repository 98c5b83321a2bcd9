#ifndef testsupport_unprivileged_h__
#define testsupport_unprivileged_h__

// Permission cases prove nothing as root, where no check fails: these helpers
// run the code under test as the user nobody when the tests run as root, and
// as the current (already unprivileged) user otherwise.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "testsupport/run_program.h"

namespace testsupport {

bool IsRoot();

// Runs `body` in a child process as nobody (directly in a child when not
// root) and returns what it returned (0..254). -1 when the child could not be
// made, could not switch user, or did not exit normally; 255 is reserved for
// that. The child ends with _exit: GoogleTest assertions inside `body` do not
// reach the test, so return a code and check it.
int RunAsNobody(const std::function<int()>& body);

// RunProgram with as_nobody set. When nobody cannot reach the program where
// it is (a build folder below root's home), a copy of it in a scratch folder
// runs instead.
RunResult RunProgramAsNobody(const std::vector<std::string>& argv, RunOptions options = {});

// Gives the tree at `path` to nobody, so that a program run as nobody may
// change it. Does nothing (and succeeds) when not root.
bool GiveToNobody(const std::string& path);

}  // namespace testsupport

// For a test that needs root itself (to own files nobody may not touch).
#define TESTSUPPORT_SKIP_UNLESS_ROOT()                                   \
  do {                                                                   \
    if (!::testsupport::IsRoot()) GTEST_SKIP() << "needs to run as root"; \
  } while (0)

#endif  // testsupport_unprivileged_h__
