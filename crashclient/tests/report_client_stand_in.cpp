/*
 * Plants a shell script where the report client is expected and polls for the files it leaves, so
 * that a test can learn how the client was started.
 */
#include "report_client_stand_in.h"

#include <chrono>
#include <thread>

#include "testsupport/files.h"

namespace crashtest {

// Records are written under a .tmp name and then renamed, so a poller does not read half a file.
void WriteRecordingReportClient(const std::string& folder) {
  testsupport::WriteFile(folder + "/faultpost",
                         "#!/bin/sh\n"
                         "env > \"$0.env.tmp\"\n"
                         "mv \"$0.env.tmp\" \"$0.env\"\n"
                         "printf '%s\\n' \"$#\" \"$@\" > \"$0.args.tmp\"\n"
                         "mv \"$0.args.tmp\" \"$0.args\"\n",
                         0755);
}

std::string WaitForRecord(const std::string& path) {
  for (int i = 0; i < 500; ++i) {
    if (testsupport::Exists(path)) return testsupport::ReadFile(path);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return "";
}

bool NoRecordComes(const std::string& path) {
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  return !testsupport::Exists(path);
}

}  // namespace crashtest
