// urlkey: prints the URL classifier's lookup key (canonical host and path)
// of each URL given as an argument or, without arguments, of each line of
// standard input. A URL that cannot be parsed, or has no host, gets a line
// on standard error and the tool goes on; the exit status is 1 when any
// input failed or standard input or output failed, 2 on a usage or
// start-up error, else 0.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nsCOMPtr.h"
#include "nsIURI.h"
#include "nsNetUtil.h"
#include "nsOrvex.h"
#include "nsString.h"
#include "tool_cli.h"
#include "urlclassifier/nsUrlClassifierUtils.h"

namespace {

const char kUsage[] =
    "usage: urlkey [URL...]\n"
    "Prints the lookup key of each URL, one per line. Without URLs, reads one\n"
    "URL per line from standard input (blank lines are skipped). \"--\" ends\n"
    "the options. -h, --help: this text; --version: the version.\n";

constexpr char kTool[] = "urlkey";

const char* DescribeStatus(nsresult rv) {
  switch (rv) {
    case NS_ERROR_MALFORMED_URI:
      return "URL has no host";
    case NS_ERROR_URL_MISSING_SCHEME:
      return "not an absolute URL";
    case NS_ERROR_URL_HOST_MISSING:
      return "host missing";
    case NS_ERROR_URL_INVALID_HOST:
      return "invalid host";
    case NS_ERROR_URL_INVALID_PORT:
      return "invalid port";
    case NS_ERROR_URL_TOO_LONG:
      return "URL too long";
    case NS_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    default:
      return "failed";
  }
}

// The input as it can be shown on one terminal line: control bytes and
// backslashes written as escapes.
std::string Printable(const std::string& in) {
  std::string out;
  for (unsigned char c : in) {
    if (c < 0x20 || c == 0x7F || c == '\\') {
      char buffer[8];
      snprintf(buffer, sizeof(buffer), "\\x%02X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Prints the key of one URL; false when it has none.
bool PrintKey(nsUrlClassifierUtils& utils, const std::string& text) {
  nsCString urlText(text.data(), static_cast<PRUint32>(text.size()));
  nsCOMPtr<nsIURI> uri;
  nsresult rv = NS_NewURI(getter_AddRefs(uri), urlText);
  nsCString key;
  if (NS_SUCCEEDED(rv)) rv = utils.GetKeyForURI(uri, key);
  if (NS_FAILED(rv)) {
    fprintf(stderr, "urlkey: %s: %s (0x%08X)\n", Printable(text).c_str(), DescribeStatus(rv),
            static_cast<unsigned>(rv));
    return false;
  }
  fwrite(key.BeginReading(), 1, key.Length(), stdout);
  fputc('\n', stdout);
  return true;
}

bool IsBlank(const std::string& line) {
  for (unsigned char c : line) {
    if (c > 0x20) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  const int standard = toolcli::HandleHelpOrVersion(argc, argv, kTool, kUsage);
  if (standard >= 0) return standard;
  if (argc > 1 && strcmp(argv[1], "--") == 0) {
    first = 2;
  } else {
    // No URL begins with "-".
    for (int i = 1; i < argc; ++i) {
      if (argv[i][0] == '-') return toolcli::UnknownOption(kTool, argv[i], kUsage);
    }
  }

  nsresult rv = NS_InitORVEX2(nullptr, nullptr, nullptr);
  if (NS_FAILED(rv)) {
    fprintf(stderr, "urlkey: cannot start the component runtime (0x%08X)\n",
            static_cast<unsigned>(rv));
    return 2;
  }

  bool anyFailed = false;
  {
    nsUrlClassifierUtils utils;
    utils.Init();
    if (argc > first) {
      for (int i = first; i < argc; ++i) anyFailed |= !PrintKey(utils, argv[i]);
    } else {
      char* line = nullptr;
      size_t capacity = 0;
      ssize_t length;
      while ((length = getline(&line, &capacity, stdin)) >= 0) {
        std::string text(line, static_cast<size_t>(length));
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (IsBlank(text)) continue;
        anyFailed |= !PrintKey(utils, text);
      }
      // getline ends on a read error as on the end of the input.
      if (ferror(stdin)) {
        fprintf(stderr, "urlkey: cannot read standard input: %s\n", strerror(errno));
        anyFailed = true;
      }
      free(line);
    }
  }

  // Keys that did not reach their file are a failure, not a success.
  errno = 0;
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "urlkey: cannot write to standard output: %s\n",
            strerror(errno != 0 ? errno : EIO));
    anyFailed = true;
  }
  NS_ShutdownORVEX(nullptr);
  return anyFailed ? 1 : 0;
}
