// Throughput of CanonicalizeHostname, CanonicalizePath and GetKeyForURI on
// a generated corpus of realistic URLs, side by side with memcpy of the
// same bytes, which is the limit any of them could reach. Prints MB/s and
// the fraction of memcpy's speed; when built with a baseline revision
// (cmake -DURLCLASSIFIER_BASELINE=<revision>), also that revision's figures
// and how many times faster the current code is, the two timed in turn.
//
// usage: urlclassifier_bench [url-count [passes]]   (default 20000)
// With a pass count, each step runs exactly that many passes and the times
// are taken the best of them: for instruction counts under a simulator,
// which must not depend on the clock.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "nsCOMPtr.h"
#include "nsIURI.h"
#include "nsNetUtil.h"
#include "nsString.h"
#include "nsUrlClassifierPathScan.h"
#include "urlclassifier/nsUrlClassifierUtils.h"

#if defined(URLCLASSIFIER_BASELINE)
// The baseline revision's canonicaliser, built under its own class name.
#undef nsUrlClassifierUtils_h__
#define nsUrlClassifierUtils nsUrlClassifierUtilsBaseline
#include "urlclassifier/nsUrlClassifierUtils.h"
#undef nsUrlClassifierUtils
#endif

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

// The MB/s of each pass, measured in seven rounds of at least 0.1 s each (or
// gPasses single passes) that take the passes in turn, so that a change of
// load on the machine meets all of them alike; each figure is that of its
// best round, the least disturbed one.
std::vector<double> MeasureInTurn(size_t bytesPerPass,
                                  const std::vector<std::function<void()>>& aPasses) {
  using Clock = std::chrono::steady_clock;
  for (const auto& pass : aPasses) pass();  // warm up
  const int roundCount = gPasses ? static_cast<int>(gPasses) : 7;
  const double roundSeconds = gPasses ? 0 : 0.1;
  std::vector<double> best(aPasses.size(), 0);
  for (int round = 0; round < roundCount; ++round) {
    for (size_t p = 0; p < aPasses.size(); ++p) {
      size_t passes = 0;
      Clock::time_point start = Clock::now();
      double seconds = 0;
      do {
        aPasses[p]();
        ++passes;
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
      } while (seconds < roundSeconds);
      best[p] = std::max(best[p], static_cast<double>(bytesPerPass) * passes / seconds / 1e6);
    }
  }
  return best;
}

// memcpy of every string of list into one buffer, string by string.
std::function<void()> MemcpyPass(const std::vector<std::string>& aList, std::vector<char>& aSink) {
  size_t bytes = 0;
  for (const std::string& s : aList) bytes += s.size();
  aSink.resize(bytes + 1);
  return [&aList, &aSink] {
    char* out = aSink.data();
    for (const std::string& s : aList) {
      memcpy(out, s.data(), s.size());
      out += s.size();
    }
    asm volatile("" : : "r"(aSink.data()) : "memory");
  };
}

// One pass of each step over its list. Functions of their own (never
// inlined) so that an instruction counter can be told to count each alone
// (callgrind --toggle-collect='*PathsPass<nsUrlClassifierUtils>*' and so on).
template <class Utils>
__attribute__((noinline)) void HostsPass(Utils& aUtils, const std::vector<nsCString>& aHosts,
                                         nsCString& aOut) {
  for (const nsCString& h : aHosts) {
    aOut.Truncate();
    aUtils.CanonicalizeHostname(h, aOut);
  }
}

template <class Utils>
__attribute__((noinline)) void PathsPass(Utils& aUtils, const std::vector<nsCString>& aPaths,
                                         nsCString& aOut) {
  for (const nsCString& p : aPaths) aUtils.CanonicalizePath(p, aOut);
}

template <class Utils>
__attribute__((noinline)) void KeysPass(Utils& aUtils, const std::vector<nsCOMPtr<nsIURI>>& aURIs,
                                        nsCString& aOut) {
  for (const nsCOMPtr<nsIURI>& uri : aURIs) {
    aOut.Truncate();
    aUtils.GetKeyForURI(uri, aOut);
  }
}

template <class Utils>
__attribute__((noinline)) void ParseAndKeysPass(Utils& aUtils,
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

template <class Utils>
__attribute__((noinline)) void LongHostPass(Utils& aUtils, const nsCString& aHost,
                                            nsCString& aOut) {
  aOut.Truncate();
  aUtils.CanonicalizeHostname(aHost, aOut);
}

// Times one step of the current canonicaliser (and of the baseline's, when
// built in) beside memcpy of the same bytes, and prints the figures.
// aStep(utils) gives the pass of a canonicaliser.
template <class Step>
void CompareStep(const char* aName, const std::vector<std::string>& aInput, Step aStep) {
  size_t bytes = 0;
  for (const std::string& s : aInput) bytes += s.size();
  nsUrlClassifierUtils current;
  current.Init();
  std::vector<char> sink;
  std::vector<std::function<void()>> passes = {MemcpyPass(aInput, sink), aStep(current)};
#if defined(URLCLASSIFIER_BASELINE)
  nsUrlClassifierUtilsBaseline baseline;
  baseline.Init();
  passes.push_back(aStep(baseline));
#endif
  std::vector<double> mbps = MeasureInTurn(bytes, passes);
  printf("%-34s %8.1f MB/s (1/%.1f of memcpy)", aName, mbps[1], mbps[0] / mbps[1]);
  if (mbps.size() > 2) {
    printf("   baseline %8.1f MB/s (1/%.1f)   %5.2fx", mbps[2], mbps[0] / mbps[2],
           mbps[1] / mbps[2]);
  }
  printf("\n");
}

// The path scan alone, in each of its forms, over the paths without their
// fragments: from the padded copy that the canonicaliser makes, beside the
// basic form. Shows whether the processor-specific form still pays.
void ComparePathScanForms(const std::vector<std::string>& aPaths) {
  using namespace urlclassifier;
  PathScan avx2 = PathScanWithAvx2();
  if (!avx2) {
    printf("path scan forms: no AVX2 form on this processor\n");
    return;
  }
  std::vector<std::string> paths;
  size_t bytes = 0, longest = 0;
  for (const std::string& p : aPaths) {
    paths.push_back(p.substr(0, p.find('#')));
    bytes += paths.back().size();
    longest = std::max(longest, paths.back().size());
  }
  std::vector<char> room(kPadBefore + longest + kPadAfter), dest(longest * 3 + kDestExtra);
  auto pass = [&](PathScan aForm) {
    return std::function<void()>([&, aForm] {
      for (const std::string& p : paths) aForm(p.data(), p.size(), room.data(), dest.data());
      asm volatile("" : : "r"(dest.data()) : "memory");
    });
  };
  std::vector<double> mbps = MeasureInTurn(bytes, {pass(ScanPathBasic), pass(avx2)});
  printf("%-34s %8.1f MB/s   basic form %8.1f MB/s   %5.2fx\n", "path scan, AVX2 form", mbps[1],
         mbps[0], mbps[1] / mbps[0]);
}

}  // namespace

int main(int argc, char** argv) {
  size_t count = argc > 1 ? strtoul(argv[1], nullptr, 10) : 20000;
  if (count == 0) count = 20000;
  if (argc > 2) gPasses = strtoul(argv[2], nullptr, 10);
  Corpus corpus = MakeCorpus(count);
  printf("corpus: %zu URLs, %zu host bytes, %zu path bytes, %zu URL bytes\n", count,
         corpus.hostBytes, corpus.pathBytes, corpus.urlBytes);

  std::vector<nsCString> hosts, paths;
  for (const std::string& h : corpus.hosts) hosts.emplace_back(h.data(), PRUint32(h.size()));
  for (const std::string& p : corpus.paths) paths.emplace_back(p.data(), PRUint32(p.size()));
  // The keys are measured over the URLs that parse, so only their bytes count.
  std::vector<nsCOMPtr<nsIURI>> uris;
  std::vector<std::string> parsedUrls;
  for (const std::string& u : corpus.urls) {
    nsCOMPtr<nsIURI> uri;
    nsCString urlText(u.data(), PRUint32(u.size()));
    if (NS_SUCCEEDED(NS_NewURIDirect(getter_AddRefs(uri), urlText))) {
      uris.push_back(uri);
      parsedUrls.push_back(u);
    }
  }
  printf("parsed: %zu of %zu URLs\n", uris.size(), count);

  nsCString out;
  CompareStep("CanonicalizeHostname", corpus.hosts, [&](auto& utils) {
    return std::function<void()>([&] { HostsPass(utils, hosts, out); });
  });
  CompareStep("CanonicalizePath", corpus.paths, [&](auto& utils) {
    return std::function<void()>([&] { PathsPass(utils, paths, out); });
  });
  CompareStep("GetKeyForURI (parsed URIs)", parsedUrls, [&](auto& utils) {
    return std::function<void()>([&] { KeysPass(utils, uris, out); });
  });
  CompareStep("URI parse + GetKeyForURI", corpus.urls, [&](auto& utils) {
    return std::function<void()>([&] { ParseAndKeysPass(utils, corpus.urls, out); });
  });
  ComparePathScanForms(corpus.paths);
  std::string longHost(153600, 'x');
  nsCString longText(longHost.data(), PRUint32(longHost.size()));
  CompareStep("CanonicalizeHostname 150 KiB host", {longHost}, [&](auto& utils) {
    return std::function<void()>([&] { LongHostPass(utils, longText, out); });
  });
  return 0;
}
