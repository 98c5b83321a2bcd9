#ifndef CRASHCLIENT_TESTS_REPORT_CLIENT_STAND_IN_H_
#define CRASHCLIENT_TESTS_REPORT_CLIENT_STAND_IN_H_

// A recording stand-in for the report client.

#include <string>

namespace crashtest {

// Writes an executable "<folder>/faultpost" that records its arguments in
// "<folder>/faultpost.args" (their count, then one a line) and its
// environment in "<folder>/faultpost.env".
void WriteRecordingReportClient(const std::string& folder);

// The crashed process does not wait for its report client: waits up to
// five seconds for the record; "" when none came.
std::string WaitForRecord(const std::string& path);

// True when no record has come after a short while.
bool NoRecordComes(const std::string& path);

}  // namespace crashtest

#endif  // CRASHCLIENT_TESTS_REPORT_CLIENT_STAND_IN_H_
