/*
 * Answers help and version requests on standard output with kExitOk and command-line mistakes on
 * standard error with kExitUsage; callers return that status from main.
 */
#include "tool_cli.h"

#include <cstdio>
#include <cstring>

#include "project_version.h"

namespace toolcli {

namespace {

// Usage texts end with a line feed; one without gets it here.
void PutUsage(const char* usage, FILE* stream) {
  fputs(usage, stream);
  const size_t length = strlen(usage);
  // Length is tested first: for an empty text, length - 1 would wrap round.
  if (length == 0 || usage[length - 1] != '\n') fputc('\n', stream);
}

}  // namespace

bool IsHelp(const char* arg) { return strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0; }

bool IsVersion(const char* arg) { return strcmp(arg, "--version") == 0; }

int PrintHelp(const char* usage) {
  PutUsage(usage, stdout);
  return kExitOk;
}

int PrintVersion(const char* tool) {
  printf("%s %s\n", tool, PROJECT_VERSION_STRING);
  return kExitOk;
}

int UnknownOption(const char* tool, const char* option, const char* usage) {
  fprintf(stderr, "%s: unknown option %s\n", tool, option);
  PutUsage(usage, stderr);
  return kExitUsage;
}

int UsageError(const char* usage) {
  PutUsage(usage, stderr);
  return kExitUsage;
}

// Looks at argv[1] alone: "make-update full --version 2" gives -1, which tells the caller to parse
// on.
int HandleHelpOrVersion(int argc, char** argv, const char* tool, const char* usage) {
  if (argc < 2) return -1;
  if (IsHelp(argv[1])) return PrintHelp(usage);
  if (IsVersion(argv[1])) return PrintVersion(tool);
  return -1;
}

// The number is a parameter, so callers can pass one without errno, as crash-demo does with
// ENOTDIR.
std::string FileError(const std::string& path, int error_number) {
  return path + ": " + strerror(error_number);
}

}  // namespace toolcli
