// subject-strip: prints mail subjects without their reply prefixes, for
// threading or archiving mail. Subjects come from the arguments, or one per
// line from standard input.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "nsCOMPtr.h"
#include "nsIMimeConverter.h"
#include "nsIPrefBranch.h"
#include "nsMemory.h"
#include "mailsubject/nsMsgStripRE.h"
#include "nsOrvex.h"
#include "nsServiceManagerUtils.h"
#include "tool_cli.h"

namespace {

// Turns mail subjects into the same subjects without their reply prefixes, one output line for
// each. The arguments are parsed into an Options before the runtime starts, so help, version and
// usage errors never need it. Run then stores extra prefixes in the preferences, builds one
// Stripper and feeds it either the arguments or standard input. The runtime must be up before Run
// and stay up until it returns, because service pointers are held inside it.
const char kUsage[] =
    "Usage: subject-strip [--prefixes LIST] [--decode] [SUBJECT...]\n"
    "Prints each subject without its reply prefixes (Re:, Re[2]:, ...), one a line.\n"
    "Without SUBJECT arguments, reads subjects one per line from standard input.\n"
    "  --prefixes LIST  more prefixes, separated by commas (e.g. \"SV,AW\")\n"
    "  --decode         print MIME encoded subjects decoded, as UTF-8\n"
    "  -h, --help       this text\n"
    "  --version        the version\n";

struct Options {
  std::string prefixes;
  bool decode = false;
  std::vector<const char*> subjects;
};

// 0 on success, 2 for a usage error, -1 for --help, -2 for --version.
int ParseArguments(int argc, char** argv, Options& aOptions) {
  bool optionsDone = false;
  // The first help, version or faulty argument ends the scan, so what follows it is not looked at.
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!optionsDone && strcmp(arg, "--") == 0) {
      optionsDone = true;
    } else if (!optionsDone && toolcli::IsHelp(arg)) {
      return -1;
    } else if (!optionsDone && toolcli::IsVersion(arg)) {
      return -2;
    } else if (!optionsDone && strcmp(arg, "--decode") == 0) {
      aOptions.decode = true;
    } else if (!optionsDone && strcmp(arg, "--prefixes") == 0) {
      // The next word is taken as the list even if it begins with "-"; a repeated --prefixes
      // replaces the earlier list.
      if (++i == argc) {
        fprintf(stderr, "subject-strip: --prefixes needs a list\n");
        return 2;
      }
      aOptions.prefixes = argv[i];
    } else if (!optionsDone && arg[0] == '-' && arg[1] != '\0') {
      fprintf(stderr, "subject-strip: unknown option %s\n", arg);
      return 2;
    } else {
      aOptions.subjects.push_back(arg);
    }
  }
  return 0;
}

// Encoded words are folded onto several lines; one line per subject.
std::string Unfolded(const char* aText) {
  std::string text(aText);
  // Only the line break goes; the white space that begins the next line stays, so "a\r\n b"
  // becomes "a b".
  for (size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 2);
  return text;
}

class Stripper {
 public:
  explicit Stripper(bool aDecode) : mDecode(aDecode) {
    if (aDecode) mConverter = do_GetService(NS_MIME_CONVERTER_CONTRACTID);
  }

  std::string Strip(const char* aSubject) {
    const char* p = aSubject;
    PRUint32 length = PRUint32(strlen(aSubject));
    char* reencoded = nullptr;
    // The call may move p and length to a later part of aSubject, or hand back a new string in
    // reencoded, which then takes precedence.
    NS_MsgStripRE(&p, &length, &reencoded);
    std::string result = reencoded ? Unfolded(reencoded) : std::string(p, length);
    NS_Free(reencoded);
    // Without a converter, or when decoding fails, the stripped but still encoded subject is
    // returned.
    if (!mDecode || !mConverter) return result;
    char* decoded = nullptr;
    if (NS_SUCCEEDED(mConverter->DecodeHeader(result.c_str(), nullptr, PR_FALSE, PR_TRUE, &decoded)) &&
        decoded) {
      result = decoded;
    }
    NS_Free(decoded);
    return result;
  }

 private:
  bool mDecode;
  nsCOMPtr<nsIMimeConverter> mConverter;
};

bool PrintLine(const std::string& aLine) {
  return fwrite(aLine.data(), 1, aLine.size(), stdout) == aLine.size() && fputc('\n', stdout) != EOF;
}

// Strips every line of standard input; false after a read or write error
// (reported).
bool StripInput(Stripper& aStripper) {
  std::string line;
  // An int, so that EOF stays distinct from the byte 0xFF.
  int c;
  bool ok = true;
  while (ok && (c = getchar()) != EOF) {
    if (c != '\n') {
      line += static_cast<char>(c);
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    ok = PrintLine(aStripper.Strip(line.c_str()));
    line.clear();
  }
  if (ferror(stdin)) {
    fprintf(stderr, "subject-strip: cannot read standard input: %s\n", strerror(errno));
    return false;
  }
  // A last line without a newline still counts; input that ends in a newline leaves nothing here,
  // so no extra blank line is printed.
  if (ok && !line.empty()) ok = PrintLine(aStripper.Strip(line.c_str()));
  return ok;
}

int Run(const Options& aOptions) {
  if (!aOptions.prefixes.empty()) {
    // NS_MsgStripRE takes no list as a parameter, so the prefixes are set as a preference before
    // any subject is stripped.
    nsCOMPtr<nsIPrefBranch> prefs = do_GetService(NS_PREFSERVICE_CONTRACTID);
    if (!prefs || NS_FAILED(prefs->SetCharPref(NS_LOCALIZED_RE_PREF, aOptions.prefixes.c_str()))) {
      fprintf(stderr, "subject-strip: cannot set the prefixes\n");
      return 1;
    }
  }
  Stripper stripper(aOptions.decode);
  bool ok = true;
  if (aOptions.subjects.empty()) {
    ok = StripInput(stripper);
  } else {
    for (const char* subject : aOptions.subjects) {
      if (!(ok = PrintLine(stripper.Strip(subject)))) break;
    }
  }
  // Output is buffered, so a failed write may show only at the flush; this also reports the
  // failures PrintLine merely returned.
  if (fflush(stdout) != 0 || ferror(stdout)) {
    fprintf(stderr, "subject-strip: cannot write standard output: %s\n", strerror(errno));
    return 1;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  int parsed = ParseArguments(argc, argv, options);
  if (parsed == -1) return toolcli::PrintHelp(kUsage);
  if (parsed == -2) return toolcli::PrintVersion("subject-strip");
  if (parsed != 0) {
    fputs(kUsage, stderr);
    return parsed;
  }
  nsresult rv = NS_InitORVEX2(nullptr, nullptr, nullptr);
  if (NS_FAILED(rv)) {
    fprintf(stderr, "subject-strip: the runtime did not start (0x%08x)\n", static_cast<unsigned>(rv));
    return 1;
  }
  // Run's locals, the Stripper with its converter among them, are destroyed on return, ahead of
  // the shutdown.
  int status = Run(options);
  NS_ShutdownORVEX(nullptr);
  return status;
}
