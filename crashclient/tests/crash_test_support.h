#ifndef CRASHCLIENT_TESTS_CRASH_TEST_SUPPORT_H_
#define CRASHCLIENT_TESTS_CRASH_TEST_SUPPORT_H_

// Helpers of the crash client's tests: scratch folders, whole files, a
// program run with a changed environment, and the recording stand-in for
// the report client.

#include <string>
#include <vector>

namespace crashtest {

// A fresh folder, removed with its contents at the end.
class Scratch {
 public:
  Scratch();
  ~Scratch();
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& text, int mode = 0644);
std::vector<std::string> ListFolder(const std::string& path);
std::vector<std::string> SplitLines(const std::string& text);

struct RunResult {
  bool exited = false;
  int exitStatus = -1;
  int termSignal = 0;
  bool timedOut = false;
  std::string out;
  std::string err;
};

// Runs argv[0] with argv; env entries "NAME=VALUE" are set and "NAME" alone
// is removed, over the test's own environment.
RunResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
              int timeoutSeconds = 30);

// Writes an executable "<folder>/faultpost" that records its arguments in
// "<folder>/faultpost.args" (count, then one a line) and its environment
// in "<folder>/faultpost.env".
void WriteRecordingReportClient(const std::string& folder);
// Waits up to a few seconds for the record; empty when none came.
std::string WaitForRecord(const std::string& path);

}  // namespace crashtest

#endif  // CRASHCLIENT_TESTS_CRASH_TEST_SUPPORT_H_
