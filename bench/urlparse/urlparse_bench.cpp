// Parse and serialise time of the URL parser over a generated list of a few
// thousand realistic URLs (a quarter of them relative references against a
// page's address), side by side with the JavaScript runtime's URL parser
// on the same list in the same run. Each side parses the base of a
// relative reference as well, as `new URL(input, base)` does. Prints ns per
// URL, the ratio, and how many results differ between the two.
//
// Seven rounds, each side timed for `seconds` a round; the best round of
// each side counts.
//
// usage: urlparse_bench [url-count] [seconds]   (defaults 4000 and 0.5)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "nsCOMPtr.h"
#include "nsIURI.h"
#include "nsNetUtil.h"
#include "nsString.h"
#include "nsURLRecord.h"
#include "url_list.h"

namespace {

constexpr int kRounds = 7;

// The record's whole text, from either form of the record: one that keeps
// it (Href) or one that writes it on demand (Serialize).
template <class Record>
auto HrefOf(const Record& r, int) -> decltype(r.Href()) {
  return r.Href();
}
template <class Record>
std::string HrefOf(const Record& r, long) {
  return r.Serialize();
}

// Parses one case into *url; false when it is refused.
bool ParseCase(const URLCase& c, nsURLRecord* base, nsURLRecord* url) {
  if (c.base.empty()) return NS_ParseURLRecord(c.input, nullptr, url) == nsURLParseError::kOk;
  if (NS_ParseURLRecord(c.base, nullptr, base) != nsURLParseError::kOk) return false;
  return NS_ParseURLRecord(c.input, base, url) == nsURLParseError::kOk;
}

// Runs pass until at least `seconds` have gone by; returns ns per case.
template <class Pass>
double NsPerCase(size_t cases, double seconds, Pass pass) {
  using Clock = std::chrono::steady_clock;
  for (int i = 0; i < 3; ++i) pass();  // warm up
  size_t rounds = 0;
  Clock::time_point start = Clock::now();
  double elapsed = 0;
  do {
    pass();
    ++rounds;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < seconds);
  return elapsed * 1e9 / static_cast<double>(rounds * cases);
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = argc > 1 ? strtoul(argv[1], nullptr, 10) : 4000;
  double seconds = argc > 2 ? atof(argv[2]) : 0.5;
  if (count == 0) count = 4000;
  if (seconds <= 0) seconds = 0.5;
  std::vector<URLCase> list = MakeURLList(count, 20240);

  // Our results, and the list in the file the other side reads.
  char dir[] = "/tmp/urlparse_bench.XXXXXX";
  if (!mkdtemp(dir)) {
    perror("mkdtemp");
    return 1;
  }
  const std::string listPath = std::string(dir) + "/list.txt";
  const std::string nodeOut = std::string(dir) + "/node.txt";
  std::vector<std::string> ours;
  size_t bytes = 0, relative = 0;
  {
    std::ofstream listFile(listPath, std::ios::binary);
    nsURLRecord base, url;
    for (const URLCase& c : list) {
      listFile << c.input << '\t' << c.base << '\n';
      ours.push_back(ParseCase(c, &base, &url) ? std::string(HrefOf(url, 0)) : "(failure)");
      bytes += c.input.size();
      relative += !c.base.empty();
    }
  }
  size_t refused = 0;
  for (const std::string& h : ours) refused += h == "(failure)";
  printf("list: %zu URLs (%zu relative to a base), %zu bytes of input, %zu refused\n", count,
         relative, bytes, refused);

  nsURLRecord base, url;
  size_t sink = 0;
  auto records = [&] {
    for (const URLCase& c : list) {
      if (ParseCase(c, &base, &url)) sink += HrefOf(url, 0).size();
    }
  };
  auto objects = [&] {
    nsCString urlText;
    for (const URLCase& c : list) {
      nsCOMPtr<nsIURI> baseURI, uri;
      if (!c.base.empty() &&
          NS_FAILED(NS_NewURIDirect(getter_AddRefs(baseURI),
                                    nsDependentCString(c.base.c_str())))) {
        continue;
      }
      if (NS_SUCCEEDED(NS_NewURIDirect(getter_AddRefs(uri), nsDependentCString(c.input.c_str()),
                                       baseURI))) {
        uri->GetSpec(urlText);
        sink += urlText.Length();
      }
    }
  };
  std::string command = "node '" NODE_SCRIPT "' '" + listPath + "' '" + nodeOut + "' " +
                        std::to_string(seconds) + " 2>&1";
  auto node = [&] {
    double ns = -1;
    if (FILE* pipe = popen(command.c_str(), "r")) {
      char line[256] = {0};
      if (fgets(line, sizeof(line), pipe)) ns = atof(line);
      if (pclose(pipe) != 0) ns = -1;
    }
    return ns;
  };

  // The machine is shared: the sides take turns, and each side's best
  // round counts.
  double recordNs = 1e30, objectNs = 1e30, nodeNs = 1e30;
  for (int round = 0; round < kRounds; ++round) {
    recordNs = std::min(recordNs, NsPerCase(list.size(), seconds, records));
    objectNs = std::min(objectNs, NsPerCase(list.size(), seconds, objects));
    double n = node();
    if (n <= 0) {
      nodeNs = -1;
      break;
    }
    nodeNs = std::min(nodeNs, n);
  }

  printf("parse + serialise (URL records)      %8.1f ns/URL\n", recordNs);
  printf("NS_NewURI objects + GetSpec          %8.1f ns/URL\n", objectNs);
  if (nodeNs <= 0) {
    printf("JavaScript runtime's URL parser: not run (node missing or failed)\n");
  } else {
    printf("JavaScript runtime: new URL().href   %8.1f ns/URL\n", nodeNs);
    printf("ratio records/JavaScript %.2f, objects/JavaScript %.2f\n", recordNs / nodeNs,
           objectNs / nodeNs);
    std::string theirs = ReadAll(nodeOut);
    size_t differ = 0, pos = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
      size_t end = theirs.find('\n', pos);
      if (end == std::string::npos) end = theirs.size();
      if (theirs.compare(pos, end - pos, ours[i]) != 0) {
        if (++differ <= 5) {
          printf("  differs: %s -> ours %s, theirs %s\n", list[i].input.c_str(), ours[i].c_str(),
                 theirs.substr(pos, end - pos).c_str());
        }
      }
      pos = end + 1;
    }
    printf("results that differ from the JavaScript runtime's: %zu of %zu\n", differ, ours.size());
  }
  unlink(listPath.c_str());
  unlink(nodeOut.c_str());
  rmdir(dir);
  return sink == 42 ? 1 : 0;
}
