// The path canonicaliser reads nothing outside its text: the helper puts
// each path alone in a heap block of its size and canonicalises it, in
// the sanitized build under its AddressSanitizer, in the plain build under
// valgrind's memcheck (skipped where valgrind is not installed).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/run_program.h"

namespace {

TEST(urlclassifier_path_bounds, ReadsOnlyItsText) {
  std::vector<std::string> argv = {PATH_BOUNDS_HELPER};
#if !defined(PATH_BOUNDS_HELPER_SANITIZED)
  if (!testsupport::RunShell("command -v valgrind").Exited(0)) GTEST_SKIP() << "no valgrind";
  argv.insert(argv.begin(), {"valgrind", "--quiet", "--error-exitcode=99"});
#endif
  testsupport::RunResult r = testsupport::RunProgram(argv);
  EXPECT_TRUE(r.Exited(0)) << r;
  EXPECT_EQ(r.err, "");
}

}  // namespace
