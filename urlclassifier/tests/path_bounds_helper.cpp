// Canonicalises paths that each lie alone in a heap block of their exact
// size, so that a memory checker (the build's AddressSanitizer, or
// valgrind around a plain build) sees any read before or after a path.
// Exits 0 when every path gave its expected key, 1 otherwise.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "nsString.h"
#include "urlclassifier/nsUrlClassifierUtils.h"

namespace {

struct PathCase {
  std::string path;
  std::string expected;
};

}  // namespace

int main() {
  const std::string longPlain(300, 'a');
  const PathCase cases[] = {
      {"x", "x"},
      {"ab", "ab"},
      {"a%41", "aA"},
      {"index.html", "index.html"},
      {"a//b%2F%2Fc", "a/b/c"},
      {"p%20q%252Fr", "p%20q/r"},
      {"seg%2e%2e/x?q=1&s=a%2520b", "seg../x?q=1&s=a%20b"},
      {"very-long-segment-name-for-an-article-about-things/%7Euser/", "very-long-segment-name-for-an-article-about-things/~user/"},
      {longPlain, longPlain},
      {longPlain + "%2F%2F" + longPlain, longPlain + "/" + longPlain},
      {"a%", "a%25"},
      {"%25%25", "%25%25"},
  };
  nsUrlClassifierUtils utils;
  utils.Init();
  int failures = 0;
  for (const PathCase& c : cases) {
    std::unique_ptr<char[]> block(new char[c.path.size()]);
    memcpy(block.get(), c.path.data(), c.path.size());
    nsDependentCSubstring path(block.get(), static_cast<PRUint32>(c.path.size()));
    nsCString key;
    utils.CanonicalizePath(path, key);
    std::string got(key.BeginReading(), key.Length());
    if (got != c.expected) {
      fprintf(stderr, "path '%s': key '%s', expected '%s'\n", c.path.c_str(), got.c_str(),
              c.expected.c_str());
      ++failures;
    }
  }
  return failures ? 1 : 0;
}
