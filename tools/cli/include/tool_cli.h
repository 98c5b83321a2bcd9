#ifndef tools_cli_tool_cli_h__
#define tools_cli_tool_cli_h__

// The command-line conventions every tool follows:
//   --help, -h      the usage on standard output, exit status 0
//   --version       "<tool> <version>" on standard output, exit status 0
//   unknown option  "<tool>: unknown option <option>" and the usage on
//                   standard error, exit status 2
//   a file error    "<tool>: <path>: <strerror text>", exit status 1
// Each tool keeps its own usage text; these helpers only print it.

#include <string>

namespace toolcli {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

bool IsHelp(const char* arg);     // "--help" or "-h"
bool IsVersion(const char* arg);  // "--version"

// Prints `usage` on standard output; returns kExitOk.
int PrintHelp(const char* usage);
// Prints "<tool> <version>\n" on standard output; returns kExitOk.
int PrintVersion(const char* tool);
// Prints "<tool>: unknown option <option>" and `usage` on standard error;
// returns kExitUsage.
int UnknownOption(const char* tool, const char* option, const char* usage);
// Prints `usage` on standard error; returns kExitUsage.
int UsageError(const char* usage);

// For tools whose first argument may be --help, -h or --version: returns
// the exit status after printing, or -1 when argv[1] is none of them.
int HandleHelpOrVersion(int argc, char** argv, const char* tool, const char* usage);

// "<path>: <strerror(error_number)>".
std::string FileError(const std::string& path, int error_number);

}  // namespace toolcli

#endif  // tools_cli_tool_cli_h__
