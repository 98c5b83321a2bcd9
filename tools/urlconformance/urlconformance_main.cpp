// Runs the URL parser over the URL standard's test files in a folder and
// prints the pass count of each file:
//   urltestdata.json     every vector, every field it gives
//   toascii.json         "https://<input>/x": the host, or a refusal
//   IdnaTestV2.json      the same, through a URL's host
//   percent-encoding.json the UTF-8 outputs, through a URL's query
//   setters_tests.json   "href", then the setter, through the URI objects
// usage: urlconformance [-v] [--min FILE=COUNT]... DIR
//   -v     lists every failing vector
//   --min  the file passes when at least COUNT of its vectors pass (for
//          vectors that the platform's IDNA tables cannot pass yet)
//   urlconformance --help | -h | --version
// Exit status 0 when every file passes (all its vectors, or its minimum),
// 1 otherwise, 2 on bad usage or a file that cannot be read.
#include <dirent.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "conformance_fields.h"
#include "json_reader.h"
#include "nsURLRecord.h"
#include "setter_vectors.h"
#include "tool_cli.h"

namespace {

using urlconformance::JsonValue;

constexpr char kTool[] = "urlconformance";
constexpr char kUsage[] = "usage: urlconformance [-v] [--min FILE=COUNT]... DIR\n";
constexpr char kHelp[] =
    "usage: urlconformance [-v] [--min FILE=COUNT]... DIR\n"
    "Runs the URL parser over the URL standard's test files in DIR\n"
    "(urltestdata.json, toascii.json, IdnaTestV2.json, percent-encoding.json,\n"
    "setters_tests.json) and prints how many vectors of each pass.\n"
    "  -v                lists every failing vector\n"
    "  --min FILE=COUNT  FILE passes when at least COUNT of its vectors pass\n"
    "  -h, --help        this text;  --version  the version\n"
    "Exit status 0 when every file passes, 1 otherwise, 2 on a wrong command\n"
    "line or a file that cannot be read.\n";

struct Count {
  size_t passed = 0, failed = 0, skipped = 0;
};

bool gVerbose = false;
std::map<std::string, size_t> gMinimum;  // file name -> vectors that must pass

void Fail(const char* file, const std::string& what) {
  if (gVerbose) printf("  FAIL %s: %s\n", file, what.c_str());
}

// One vector of urltestdata.json.
bool RunParseVector(const JsonValue& t, std::string* why) {
  const std::string& input = t.Find("input")->text;
  nsURLRecord base;
  const JsonValue* baseText = t.Find("base");
  bool haveBase = baseText && baseText->IsString();
  const JsonValue* failure = t.Find("failure");
  bool expectFailure = failure && failure->boolean;
  if (haveBase && NS_ParseURLRecord(baseText->text, nullptr, &base) != nsURLParseError::kOk) {
    // A base that does not parse makes the whole construction fail.
    *why = "base does not parse";
    return expectFailure;
  }
  nsURLRecord url;
  nsURLParseError err = NS_ParseURLRecord(input, haveBase ? &base : nullptr, &url);
  if (expectFailure) {
    if (err == nsURLParseError::kOk) *why = "parsed as " + url.Href();
    return err != nsURLParseError::kOk;
  }
  if (err != nsURLParseError::kOk) {
    *why = "refused (error " + std::to_string(static_cast<int>(err)) + ")";
    return false;
  }
  for (const auto& [name, expected] : t.members) {
    if (name == "input" || name == "base" || name == "comment" || name == "relativeTo") continue;
    std::string actual;
    if (!urlconformance::FieldOf(url, name, &actual)) continue;
    if (actual != expected.text) {
      *why = name + " is \"" + actual + "\", expected \"" + expected.text + "\"";
      return false;
    }
  }
  return true;
}

// A vector of toascii.json or IdnaTestV2.json: the input as a host.
bool RunHostVector(const JsonValue& t, std::string* why) {
  const std::string& input = t.Find("input")->text;
  nsURLRecord url;
  nsURLParseError err = NS_ParseURLRecord("https://" + input + "/x", nullptr, &url);
  const JsonValue* output = t.Find("output");
  if (!output || output->IsNull()) {
    if (err == nsURLParseError::kOk) *why = "parsed as " + url.Href();
    return err != nsURLParseError::kOk;
  }
  const std::string& expected = output->text;
  if (err != nsURLParseError::kOk) {
    *why = "refused, expected " + expected;
    return false;
  }
  if (url.Host() != expected || url.Path() != "/x" || url.Href() != "https://" + expected + "/x") {
    *why = "host is \"" + std::string(url.Host()) + "\", expected \"" + expected + "\"";
    return false;
  }
  return true;
}

// A vector of percent-encoding.json: only the UTF-8 output applies, as the
// parser reads and writes UTF-8 alone.
bool RunPercentVector(const JsonValue& t, std::string* why) {
  const std::string& input = t.Find("input")->text;
  const std::string& expected = t.Find("output")->Find("utf-8")->text;
  nsURLRecord url;
  if (NS_ParseURLRecord("https://doesnotmatter.invalid/?" + input + "#", nullptr, &url) !=
      nsURLParseError::kOk) {
    *why = "refused";
    return false;
  }
  if (url.Query() != expected) {
    *why = "query is \"" + std::string(url.Query()) + "\", expected \"" + expected + "\"";
    return false;
  }
  return true;
}

// False after a message that names the file and the reason.
bool Load(const std::string& path, JsonValue* out) {
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    fprintf(stderr, "urlconformance: cannot read %s: %s\n", path.c_str(), strerror(errno != 0 ? errno : EIO));
    return false;
  }
  std::stringstream text;
  text << in.rdbuf();
  std::string error;
  if (urlconformance::ParseJson(text.str(), out, &error)) return true;
  fprintf(stderr, "urlconformance: %s: %s\n", path.c_str(), error.c_str());
  return false;
}

// What a failing vector is about: its input, or for a setter's vector the
// URL, the setter and its value.
std::string Describe(const JsonValue& t) {
  if (const JsonValue* input = t.Find("input")) return "\"" + input->text + "\"";
  const JsonValue* setter = t.Find("setter");
  const JsonValue* href = t.Find("href");
  const JsonValue* value = t.Find("new_value");
  if (!setter || !href || !value) return "?";
  return "\"" + href->text + "\" " + setter->text + " = \"" + value->text + "\"";
}

// The vectors of a file: its array, or for a file that is an object
// (setters_tests.json) the arrays of its members, each vector given the
// member's name as "setter".
std::vector<JsonValue> VectorsOf(const JsonValue& data) {
  if (!data.IsObject()) return data.items;
  std::vector<JsonValue> vectors;
  for (const auto& [name, group] : data.members) {
    for (const JsonValue& t : group.items) {
      if (!t.IsObject()) continue;
      vectors.push_back(t);
      JsonValue setter;
      setter.kind = JsonValue::Kind::kString;
      setter.text = name;
      vectors.back().members.push_back({"setter", setter});
    }
  }
  return vectors;
}

// Runs every vector of one file; false when the file cannot be read. Adds
// to *total and sets *short_of when fewer vectors pass than required.
template <class Runner>
bool RunFile(const std::string& dir, const char* name, Runner run, Count* total, bool* shortOf) {
  JsonValue data;
  if (!Load(dir + "/" + name, &data)) return false;
  Count count;
  for (const JsonValue& t : VectorsOf(data)) {
    if (!t.IsObject()) continue;  // comment lines
    std::string why;
    int verdict = run(t, &why);  // 1 pass, 0 fail, -1 not applicable
    if (verdict < 0) {
      ++count.skipped;
    } else if (verdict > 0) {
      ++count.passed;
    } else {
      ++count.failed;
      Fail(name, Describe(t) + ": " + why);
    }
  }
  printf("%s: %zu of %zu passed", name, count.passed, count.passed + count.failed);
  if (count.skipped) printf(" (%zu not applicable)", count.skipped);
  printf("\n");
  total->passed += count.passed;
  total->failed += count.failed;
  auto minimum = gMinimum.find(name);
  size_t required = minimum != gMinimum.end() ? minimum->second : count.passed + count.failed;
  if (count.passed < required) {
    printf("%s: %zu required\n", name, required);
    *shortOf = true;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  int arg = 1;
  for (; arg < argc; ++arg) {
    if (toolcli::IsHelp(argv[arg])) {
      return toolcli::PrintHelp(kHelp);
    } else if (toolcli::IsVersion(argv[arg])) {
      return toolcli::PrintVersion(kTool);
    } else if (strcmp(argv[arg], "-v") == 0) {
      gVerbose = true;
    } else if (strcmp(argv[arg], "--min") == 0 && arg + 1 < argc) {
      std::string fileMinimum = argv[++arg];
      size_t eq = fileMinimum.find('=');
      if (eq == std::string::npos) return toolcli::UsageError(kUsage);
      gMinimum[fileMinimum.substr(0, eq)] = strtoul(fileMinimum.c_str() + eq + 1, nullptr, 10);
    } else if (strcmp(argv[arg], "--") == 0) {
      ++arg;  // a folder whose name begins with "-"
      break;
    } else if (strcmp(argv[arg], "--min") == 0) {
      return toolcli::UsageError(kUsage);  // without its value
    } else if (argv[arg][0] == '-' && argv[arg][1] != '\0') {
      return toolcli::UnknownOption(kTool, argv[arg], kUsage);
    } else {
      break;
    }
  }
  if (arg + 1 != argc) return toolcli::UsageError(kUsage);
  const std::string dir = argv[arg];
  // A folder that cannot be read is one message, not one per file.
  if (DIR* folder = opendir(dir.c_str())) {
    closedir(folder);
  } else {
    fprintf(stderr, "urlconformance: %s: %s\n", dir.c_str(), strerror(errno));
    return 2;
  }
  Count total;
  bool shortOf = false;
  bool ok = RunFile(dir, "urltestdata.json",
                    [](const JsonValue& t, std::string* why) { return RunParseVector(t, why) ? 1 : 0; },
                    &total, &shortOf);
  auto host = [](const JsonValue& t, std::string* why) {
    // The empty input cannot be written as a URL's host.
    if (t.Find("input")->text.empty()) return -1;
    return RunHostVector(t, why) ? 1 : 0;
  };
  ok = RunFile(dir, "toascii.json", host, &total, &shortOf) && ok;
  ok = RunFile(dir, "IdnaTestV2.json", host, &total, &shortOf) && ok;
  ok = RunFile(dir, "percent-encoding.json",
               [](const JsonValue& t, std::string* why) {
                 const JsonValue* output = t.Find("output");
                 if (!output || !output->Find("utf-8")) return -1;
                 return RunPercentVector(t, why) ? 1 : 0;
               },
               &total, &shortOf) && ok;
  ok = RunFile(dir, "setters_tests.json",
               [](const JsonValue& t, std::string* why) {
                 const JsonValue* setter = t.Find("setter");
                 if (!setter || !t.Find("href") || !t.Find("new_value") || !t.Find("expected")) {
                   return -1;
                 }
                 return urlconformance::RunSetterVector(setter->text, t, why) ? 1 : 0;
               },
               &total, &shortOf) && ok;
  printf("total: %zu of %zu passed\n", total.passed, total.passed + total.failed);
  if (!ok) return 2;
  return shortOf ? 1 : 0;
}
