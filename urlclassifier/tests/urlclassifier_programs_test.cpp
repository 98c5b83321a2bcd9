// End to end: the built urlkey program, its output and exit status (the
// whole output of test_urlkey is an output test, see CMakeLists.txt).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/run_program.h"

namespace {

using testsupport::RunOptions;
using testsupport::RunResult;

// Runs urlkey with args and the given options (standard input /dev/null
// unless they say otherwise).
RunResult RunUrlkey(const std::vector<std::string>& args, RunOptions options = {}) {
  // The program path comes first as argv[0], so args holds only what the program sees as its own
  // arguments.
  std::vector<std::string> argv = {URLKEY_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  return testsupport::RunProgram(argv, options);
}

TEST(urlclassifier_programs, UrlkeyArguments) {
  RunResult r = RunUrlkey({"http://WWW.Example.com//a/./b/%2561?q=1#frag", "https://0x7f.1:8443/",
                          "view-source:http://Inner.example/x"});
  EXPECT_EQ(r.exit_status, 0) << r;
  // Keys come out one per line in argument order. "%2561" needs two decoding passes to become "a".
  EXPECT_EQ(r.out, "www.example.com/a/b/a?q=1\n127.0.0.1/\ninner.example/x\n");
  EXPECT_EQ(r.err, "");
}

// A bad line is reported and reading goes on, so the last URL still gives its key, but the exit
// status becomes 1. The empty line yields neither key nor message, the blanks and the carriage
// return around the last URL are dropped, and the control byte is shown as "\x01".
TEST(urlclassifier_programs, UrlkeyStandardInputWithFailures) {
  const std::string input =
      "http://good.example/\n"
      "\n"
      "file:///etc/passwd\n"
      "about:blank\n"
      "http://exa mple.com/\n"
      "garbage\x01text\n"
      "  http://last.example/p  \r\n";
  RunOptions options;
  options.stdin_text = input;
  RunResult r = RunUrlkey({}, options);
  EXPECT_EQ(r.exit_status, 1) << r;
  EXPECT_EQ(r.out, "good.example/\nlast.example/p\n");
  EXPECT_EQ(r.err,
            "urlkey: file:///etc/passwd: URL has no host (0x804B000A)\n"
            "urlkey: about:blank: URL has no host (0x804B000A)\n"
            "urlkey: http://exa mple.com/: invalid host (0x804B00C3)\n"
            "urlkey: garbage\\x01text: not an absolute URL (0x804B00C1)\n");
}

// Port 99999 is above the 16-bit limit of 65535, and "[::1" lacks its closing bracket. The host of
// 65536 bytes comes last and must come out whole, in spite of the failures before it.
TEST(urlclassifier_programs, UrlkeyGarbageArguments) {
  std::string longHost = "http://" + std::string(64 * 1024, 'h') + "/";
  RunResult r = RunUrlkey({"%", "http://h:99999/", "http://[::1", longHost});
  EXPECT_EQ(r.exit_status, 1) << r;
  EXPECT_EQ(r.out, std::string(64 * 1024, 'h') + "/\n");
  EXPECT_EQ(r.err,
            "urlkey: %: not an absolute URL (0x804B00C1)\n"
            "urlkey: http://h:99999/: invalid port (0x804B00C4)\n"
            "urlkey: http://[::1: invalid host (0x804B00C3)\n");
}

TEST(urlclassifier_programs, UrlkeyReportsAnUnreadableInput) {
  RunOptions options;
  // On Linux a directory can be opened for reading, but the read itself fails, so this reaches the
  // read error path.
  options.stdin_path = "/";
  RunResult r = RunUrlkey({}, options);
  EXPECT_EQ(r.exit_status, 1) << r;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "urlkey: cannot read standard input: Is a directory\n");
}

TEST(urlclassifier_programs, UrlkeyReportsKeysThatCannotBeWritten) {
  RunOptions options;
  // Writes to this Linux device fail for lack of space, so the run must end in 1 although the URL
  // itself is good.
  options.stdout_path = "/dev/full";
  RunResult r = RunUrlkey({"http://a.example/"}, options);
  EXPECT_EQ(r.exit_status, 1) << r;
  EXPECT_EQ(r.err, "urlkey: cannot write to standard output: No space left on device\n");
}

TEST(urlclassifier_programs, UrlkeyWithoutTheIOServiceReportsItsStatus) {
  RunOptions options;
  options.env = {"ORVEX_TEST_WITHOUT=@orvex/network/io-service;1"};
  RunResult r = RunUrlkey({"http://a.example/"}, options);
  EXPECT_EQ(r.exit_status, 1) << r;
  EXPECT_EQ(r.out, "");
  // This status is printed with the plain word "failed" and its number, unlike the worded URL
  // errors above.
  EXPECT_EQ(r.err, "urlkey: http://a.example/: failed (0x80040154)\n");
}

TEST(urlclassifier_programs, UrlkeyHelp) {
  RunResult r = RunUrlkey({"--help"});
  EXPECT_EQ(r.exit_status, 0) << r;
  // With position 0, rfind matches only at the very start, so the rest of the help text can change
  // freely.
  EXPECT_EQ(r.out.rfind("usage: urlkey", 0), 0u);
}

}  // namespace
