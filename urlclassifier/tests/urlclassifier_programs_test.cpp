// End to end: the built test_urlkey and urlkey programs, their output and
// exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

std::string Quote(const std::string& arg) {
  std::string q = "'";
  for (char c : arg) {
    if (c == '\'') q += "'\\''";
    else q += c;
  }
  return q + "'";
}

// Runs program with args; standard input is stdinText when given, else
// inPath (default /dev/null). Standard output goes to outPath when given
// (and r.out stays empty), else it is captured.
Result RunProgram(const std::string& program, const std::vector<std::string>& args,
                  const std::string* stdinText = nullptr, const char* inPath = nullptr,
                  const char* outPath = nullptr) {
  char dir[] = "/tmp/urlclassifier_programs_XXXXXX";
  EXPECT_NE(mkdtemp(dir), nullptr);
  std::string base = dir;
  std::string in = base + "/in", out = base + "/out", err = base + "/err";
  {
    std::ofstream f(in, std::ios::binary);
    if (stdinText) f << *stdinText;
  }
  std::string command = Quote(program);
  for (const std::string& a : args) {
    command += ' ';
    command += Quote(a);
  }
  command += " <";
  command += stdinText ? Quote(in) : Quote(inPath ? inPath : "/dev/null");
  command += " >";
  command += outPath ? Quote(outPath) : Quote(out);
  command += " 2>" + Quote(err);
  int raw = std::system(command.c_str());
  Result r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  unlink(in.c_str());
  unlink(out.c_str());
  unlink(err.c_str());
  rmdir(dir);
  return r;
}

TEST(urlclassifier_programs, TestUrlkeyFullPass) {
  Result r = RunProgram(TEST_URLKEY_PATH, {});
  EXPECT_EQ(r.status, 0);
  EXPECT_TRUE(std::regex_match(r.out, std::regex("Running URLClassiferUtils tests\\.\\.\\.\n"
                                                 "CanonicalizeHostname on long string \\([0-9]+ms\\)\n"
                                                 "TEST-PASS \\| test_urlkey\n"
                                                 "83 of 83 tests passed\n"
                                                 "Finished running URLClassiferUtils tests\\.\n")))
      << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(urlclassifier_programs, UrlkeyArguments) {
  Result r = RunProgram(URLKEY_PATH, {"http://WWW.Example.com//a/./b/%2561?q=1#frag",
                                      "https://0x7f.1:8443/", "view-source:http://Inner.example/x"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "www.example.com/a/b/a?q=1\n127.0.0.1/\ninner.example/x\n");
  EXPECT_EQ(r.err, "");
}

TEST(urlclassifier_programs, UrlkeyStandardInputWithFailures) {
  const std::string input =
      "http://good.example/\n"
      "\n"
      "file:///etc/passwd\n"
      "about:blank\n"
      "http://exa mple.com/\n"
      "garbage\x01text\n"
      "  http://last.example/p  \r\n";
  Result r = RunProgram(URLKEY_PATH, {}, &input);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "good.example/\nlast.example/p\n");
  EXPECT_EQ(r.err,
            "urlkey: file:///etc/passwd: URL has no host (0x804B000A)\n"
            "urlkey: about:blank: URL has no host (0x804B000A)\n"
            "urlkey: http://exa mple.com/: invalid host (0x804B00C3)\n"
            "urlkey: garbage\\x01text: not an absolute URL (0x804B00C1)\n");
}

TEST(urlclassifier_programs, UrlkeyGarbageArguments) {
  std::string longHost = "http://" + std::string(64 * 1024, 'h') + "/";
  Result r = RunProgram(URLKEY_PATH, {"%", "http://h:99999/", "http://[::1", longHost});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, std::string(64 * 1024, 'h') + "/\n");
  EXPECT_EQ(r.err,
            "urlkey: %: not an absolute URL (0x804B00C1)\n"
            "urlkey: http://h:99999/: invalid port (0x804B00C4)\n"
            "urlkey: http://[::1: invalid host (0x804B00C3)\n");
}

TEST(urlclassifier_programs, UrlkeyReportsAnUnreadableInput) {
  Result r = RunProgram(URLKEY_PATH, {}, nullptr, "/");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "urlkey: cannot read standard input: Is a directory\n");
}

TEST(urlclassifier_programs, UrlkeyReportsKeysThatCannotBeWritten) {
  Result r = RunProgram(URLKEY_PATH, {"http://a.example/"}, nullptr, nullptr, "/dev/full");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "urlkey: cannot write to standard output: No space left on device\n");
}

TEST(urlclassifier_programs, UrlkeyHelp) {
  Result r = RunProgram(URLKEY_PATH, {"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("usage: urlkey", 0), 0u);
}

}  // namespace
