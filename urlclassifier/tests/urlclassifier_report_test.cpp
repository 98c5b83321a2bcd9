// test_urlkey's report, driven with the program's own vectors and with a
// wrong expectation fed through the same checks.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "nsOrvex.h"
#include "testsupport/files.h"
#include "urlkey_checks/test_urlkey_checks.h"

namespace {

struct ProgramRun {
  int status;
  std::vector<std::string> lines;
};

ProgramRun RunWith(const UrlKeyVectors& vectors) {
  FILE* out = tmpfile();
  EXPECT_NE(out, nullptr);
  ProgramRun run;
  run.status = RunUrlKeyTests(vectors, out);
  const std::string text = testsupport::ReadStream(out);
  fclose(out);
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) run.lines.push_back(line);
  return run;
}

size_t CountPrefix(const ProgramRun& run, const std::string& prefix) {
  size_t n = 0;
  for (const std::string& l : run.lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

TEST(urlclassifier_report, FullPassPrintsFiveLines) {
  ProgramRun run = RunWith(DefaultUrlKeyVectors());
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.lines.size(), 5u);
  EXPECT_EQ(run.lines[0], "Running URLClassiferUtils tests...");
  EXPECT_TRUE(std::regex_match(run.lines[1],
                               std::regex("CanonicalizeHostname on long string \\([0-9]+ms\\)")))
      << run.lines[1];
  EXPECT_EQ(run.lines[2], "TEST-PASS | test_urlkey");
  EXPECT_EQ(run.lines[3], "83 of 83 tests passed");
  EXPECT_EQ(run.lines[4], "Finished running URLClassiferUtils tests.");
}

// One wrong expectation in each table gives one failure line naming both
// texts, 82 of 83, no pass line and status 1.
TEST(urlclassifier_report, OneFailingVectorInAnyTable) {
  struct Mutation {
    const char* name;
    void (*apply)(UrlKeyVectors&);
    const char* failLine;
  };
  const Mutation kMutations[] = {
      {"unescape", [](UrlKeyVectors& v) { v.unescapeOnce[0].expected = "%%"; },
       "TEST-UNEXPECTED-FAIL | expected |%%| but got |%|"},
      {"path", [](UrlKeyVectors& v) { v.canonicalizePath[2].expected = "asdf%asd"; },
       "TEST-UNEXPECTED-FAIL | expected |asdf%asd| but got |asdf%25asd|"},
      {"number", [](UrlKeyVectors& v) { v.canonicalNum[4].expected = "1.112"; },
       "TEST-UNEXPECTED-FAIL | expected |1.112| but got |1.111|"},
      {"address", [](UrlKeyVectors& v) { v.parseIPAddress[3].expected = "276.2.0.3"; },
       "TEST-UNEXPECTED-FAIL | expected |276.2.0.3| but got |20.2.0.3|"},
      {"host", [](UrlKeyVectors& v) { v.hostname[3].expected = "trailing."; },
       "TEST-UNEXPECTED-FAIL | expected |trailing.| but got |trailing|"},
  };
  for (const Mutation& m : kMutations) {
    SCOPED_TRACE(m.name);
    UrlKeyVectors vectors = DefaultUrlKeyVectors();
    m.apply(vectors);
    ProgramRun run = RunWith(vectors);
    EXPECT_EQ(run.status, 1);
    ASSERT_EQ(run.lines.size(), 5u);
    EXPECT_EQ(run.lines[0], "Running URLClassiferUtils tests...");
    EXPECT_EQ(CountPrefix(run, "TEST-UNEXPECTED-FAIL | "), 1u);
    EXPECT_EQ(CountPrefix(run, "TEST-PASS | "), 0u);
    EXPECT_EQ(run.lines[1], m.failLine);
    EXPECT_EQ(run.lines[3], "82 of 83 tests passed");
    EXPECT_EQ(run.lines[4], "Finished running URLClassiferUtils tests.");
  }
}

// A runtime that cannot start is reported right after the first line; the
// checks all run and no stop is attempted.
TEST(urlclassifier_report, RuntimeThatCannotStart) {
  ASSERT_EQ(NS_InitORVEX2(nullptr, nullptr, nullptr), NS_OK);  // a second start fails
  ProgramRun run = RunWith(DefaultUrlKeyVectors());
  EXPECT_EQ(NS_ShutdownORVEX(nullptr), NS_OK);  // still running: the run did not stop it

  ASSERT_EQ(run.lines.size(), 6u);
  EXPECT_EQ(run.lines[1], "TEST-UNEXPECTED-FAIL | NS_InitORVEX2 returned failure code 0xc1f30002");
  EXPECT_EQ(run.lines[4], "83 of 83 tests passed");
  EXPECT_EQ(run.status, 0);
}

}  // namespace
