// Throughput of CanonicalizeHostname, CanonicalizePath and GetKeyForURI on
// a generated corpus of realistic URLs, side by side with memcpy of the
// same bytes, which is the limit any of them could reach. Prints MB/s and
// how many times slower than memcpy each step is.
//
// usage: urlclassifier_bench [url-count [passes]]   (default 20000)
// With a pass count, each step runs exactly that many passes and the times
// are taken the best of them: for instruction counts under a simulator,
// which must not depend on the clock.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "nsCOMPtr.h"
#include "nsIURI.h"
#include "nsNetUtil.h"
#include "nsString.h"
#include "nsUrlClassifierUtils.h"

namespace {

struct Corpus {
  std::vector<std::string> hosts;
  std::vector<std::string> paths;
  std::vector<std::string> urls;
  size_t hostBytes = 0, pathBytes = 0, urlBytes = 0;
};

const char* const kWords[] = {"www", "mail", "news", "shop", "example", "cdn", "static",
                              "login", "secure", "images", "Download", "API", "files", "m"};
const char* const kTlds[] = {"com", "net", "org", "de", "co.uk", "io"};
const char* const kSegments[] = {"index.html", "a", "b", "..", ".", "%2e%2e", "images",
                                 "2024", "%7Euser", "path%20with%20spaces", "%252e",
                                 "very-long-segment-name-for-an-article-about-things",
                                 "", "x%41y", "%C3%A9t%C3%A9"};

template <size_t N>
std::string Pick(std::mt19937& rng, const char* const (&list)[N]) {
  return list[rng() % N];
}

std::string MakeHost(std::mt19937& rng) {
  switch (rng() % 6) {
    case 0: {  // dotted quad
      return std::to_string(rng() % 256) + "." + std::to_string(rng() % 256) + "." +
             std::to_string(rng() % 256) + "." + std::to_string(rng() % 256);
    }
    case 1:  // a single decimal number
      return std::to_string(rng());
    case 2: {  // hexadecimal and octal parts
      char buffer[64];
      snprintf(buffer, sizeof(buffer), "0x%x.0%o.%u", static_cast<unsigned>(rng() % 256),
               static_cast<unsigned>(rng() % 256), static_cast<unsigned>(rng() % 65536));
      return buffer;
    }
    case 3:  // stray dots and upper case
      return ".." + Pick(rng, kWords) + "..EXAMPLE." + Pick(rng, kTlds) + ".";
    case 4:  // escapes
      return Pick(rng, kWords) + "%2e" + Pick(rng, kWords) + "%2E" + Pick(rng, kTlds);
    default: {
      std::string h = Pick(rng, kWords);
      for (unsigned i = rng() % 3; i > 0; --i) {
        h += '.';
        h += Pick(rng, kWords);
      }
      return h + "." + Pick(rng, kTlds);
    }
  }
}

std::string MakePath(std::mt19937& rng) {
  std::string p;
  unsigned segments = 1 + rng() % 12;
  for (unsigned i = 0; i < segments; ++i) {
    p += "/";
    if (rng() % 8 == 0) p += "/";  // doubled slash
    p += Pick(rng, kSegments);
  }
  if (rng() % 2) p += "?q=" + std::to_string(rng()) + "&s=a%2520b&u=%2Fx";
  if (rng() % 4 == 0) p += "#section-" + std::to_string(rng() % 100);
  return p;
}

Corpus MakeCorpus(size_t count) {
  std::mt19937 rng(7031);
  Corpus c;
  for (size_t i = 0; i < count; ++i) {
    std::string host = MakeHost(rng);
    std::string path = MakePath(rng);
    c.hosts.push_back(host);
    c.paths.push_back(path);
    c.urls.push_back((rng() % 3 ? "http://" : "https://") + host + path);
    c.hostBytes += host.size();
    c.pathBytes += path.size();
    c.urlBytes += c.urls.back().size();
  }
  return c;
}

// Fixed number of passes per step (0: timed rounds).
size_t gPasses = 0;

// Seven rounds of at least 0.1 s each (or gPasses single passes); returns
// the MB/s of the best round, which is the least disturbed by other load
// on the machine.
template <class Pass>
double Measure(size_t bytesPerPass, Pass pass) {
  using Clock = std::chrono::steady_clock;
  pass();  // warm up
  const int roundCount = gPasses ? static_cast<int>(gPasses) : 7;
  const double roundSeconds = gPasses ? 0 : 0.1;
  double best = 0;
  for (int round = 0; round < roundCount; ++round) {
    size_t passes = 0;
    Clock::time_point start = Clock::now();
    double seconds = 0;
    do {
      pass();
      ++passes;
      seconds = std::chrono::duration<double>(Clock::now() - start).count();
    } while (seconds < roundSeconds);
    double rate = static_cast<double>(bytesPerPass) * passes / seconds / 1e6;
    if (rate > best) best = rate;
  }
  return best;
}

// memcpy of every string of list into one buffer, string by string.
double MeasureMemcpy(const std::vector<std::string>& list, size_t bytes) {
  std::vector<char> sink(bytes + 1);
  return Measure(bytes, [&] {
    char* out = sink.data();
    for (const std::string& s : list) {
      memcpy(out, s.data(), s.size());
      out += s.size();
    }
    asm volatile("" : : "r"(sink.data()) : "memory");
  });
}

void Report(const char* name, double mbps, double memcpyMbps) {
  printf("%-34s %10.1f MB/s   memcpy %10.1f MB/s   memcpy/op %6.1fx\n", name, mbps, memcpyMbps,
         memcpyMbps / mbps);
}

// One pass of each step over its list. Functions of their own (never
// inlined) so that an instruction counter can be told to count each alone
// (callgrind --toggle-collect=HostsPass and so on).
__attribute__((noinline)) void HostsPass(nsUrlClassifierUtils& aUtils,
                                         const std::vector<nsCString>& aHosts, nsCString& aOut) {
  for (const nsCString& h : aHosts) {
    aOut.Truncate();
    aUtils.CanonicalizeHostname(h, aOut);
  }
}

__attribute__((noinline)) void PathsPass(nsUrlClassifierUtils& aUtils,
                                         const std::vector<nsCString>& aPaths, nsCString& aOut) {
  for (const nsCString& p : aPaths) aUtils.CanonicalizePath(p, aOut);
}

__attribute__((noinline)) void KeysPass(nsUrlClassifierUtils& aUtils,
                                        const std::vector<nsCOMPtr<nsIURI>>& aURIs,
                                        nsCString& aOut) {
  for (const nsCOMPtr<nsIURI>& uri : aURIs) {
    aOut.Truncate();
    aUtils.GetKeyForURI(uri, aOut);
  }
}

__attribute__((noinline)) void ParseAndKeysPass(nsUrlClassifierUtils& aUtils,
                                                const std::vector<std::string>& aURLs,
                                                nsCString& aOut) {
  for (const std::string& u : aURLs) {
    nsCOMPtr<nsIURI> uri;
    nsCString urlText(u.data(), PRUint32(u.size()));
    if (NS_SUCCEEDED(NS_NewURIDirect(getter_AddRefs(uri), urlText))) {
      aOut.Truncate();
      aUtils.GetKeyForURI(uri, aOut);
    }
  }
}

__attribute__((noinline)) void LongHostPass(nsUrlClassifierUtils& aUtils, const nsCString& aHost,
                                            nsCString& aOut) {
  aOut.Truncate();
  aUtils.CanonicalizeHostname(aHost, aOut);
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = argc > 1 ? strtoul(argv[1], nullptr, 10) : 20000;
  if (count == 0) count = 20000;
  if (argc > 2) gPasses = strtoul(argv[2], nullptr, 10);
  Corpus corpus = MakeCorpus(count);
  printf("corpus: %zu URLs, %zu host bytes, %zu path bytes, %zu URL bytes\n", count,
         corpus.hostBytes, corpus.pathBytes, corpus.urlBytes);

  nsUrlClassifierUtils utils;
  utils.Init();

  std::vector<nsCString> hosts, paths;
  for (const std::string& h : corpus.hosts) hosts.emplace_back(h.data(), PRUint32(h.size()));
  for (const std::string& p : corpus.paths) paths.emplace_back(p.data(), PRUint32(p.size()));
  // The keys are measured over the URLs that parse, so only their bytes count.
  std::vector<nsCOMPtr<nsIURI>> uris;
  std::vector<std::string> parsedUrls;
  size_t parsedBytes = 0;
  for (const std::string& u : corpus.urls) {
    nsCOMPtr<nsIURI> uri;
    nsCString urlText(u.data(), PRUint32(u.size()));
    if (NS_SUCCEEDED(NS_NewURIDirect(getter_AddRefs(uri), urlText))) {
      uris.push_back(uri);
      parsedUrls.push_back(u);
      parsedBytes += u.size();
    }
  }
  printf("parsed: %zu of %zu URLs\n", uris.size(), count);

  nsCString out;
  double host = Measure(corpus.hostBytes, [&] { HostsPass(utils, hosts, out); });
  Report("CanonicalizeHostname", host, MeasureMemcpy(corpus.hosts, corpus.hostBytes));

  double path = Measure(corpus.pathBytes, [&] { PathsPass(utils, paths, out); });
  Report("CanonicalizePath", path, MeasureMemcpy(corpus.paths, corpus.pathBytes));

  double key = Measure(parsedBytes, [&] { KeysPass(utils, uris, out); });
  Report("GetKeyForURI (parsed URIs)", key, MeasureMemcpy(parsedUrls, parsedBytes));

  double parseAndKey =
      Measure(corpus.urlBytes, [&] { ParseAndKeysPass(utils, corpus.urls, out); });
  Report("URI parse + GetKeyForURI", parseAndKey, MeasureMemcpy(corpus.urls, corpus.urlBytes));

  std::string longHost(153600, 'x');
  nsCString longText(longHost.data(), PRUint32(longHost.size()));
  double longRate = Measure(longHost.size(), [&] { LongHostPass(utils, longText, out); });
  Report("CanonicalizeHostname 150 KiB host", longRate,
         MeasureMemcpy(std::vector<std::string>{longHost}, longHost.size()));
  return 0;
}
