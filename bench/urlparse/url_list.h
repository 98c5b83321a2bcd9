// A generated list of URLs of the shapes real pages hold: canonical links,
// long tracking queries, percent-encoded and raw non-ASCII paths, upper-case
// hosts and default ports, IPv4 and IPv6 hosts, IDNA hosts, other schemes,
// and relative references against a page's address. The same seed gives
// the same list.
#ifndef bench_url_list_h__
#define bench_url_list_h__

#include <string>
#include <vector>

struct URLCase {
  std::string input;
  std::string base;  // empty: input is absolute
};

std::vector<URLCase> MakeURLList(size_t count, unsigned seed);

#endif  // bench_url_list_h__
