#ifndef crashclient_tests_report_client_stand_in_h__
#define crashclient_tests_report_client_stand_in_h__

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

#endif  // crashclient_tests_report_client_stand_in_h__
