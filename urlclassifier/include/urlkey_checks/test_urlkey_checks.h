#ifndef test_urlkey_checks_h__
#define test_urlkey_checks_h__

// The checks of the test_urlkey program, with their vectors kept as data
// so that a test can run the whole program sequence with changed vectors
// (a wrong expectation shows the failure report) and read its output.

#include <cstdio>
#include <string>
#include <vector>

// An input and the text it must give. Either may hold NUL bytes.
struct UrlKeyPair {
  std::string in;
  std::string expected;
};

struct UrlKeyNumVector {
  std::string in;
  unsigned bytes;
  bool octalOk;
  std::string expected;
};

// Every table of fixed vectors the program checks. Copyable.
struct UrlKeyVectors {
  std::vector<std::string> unescapeUnchanged;  // decode to themselves
  std::vector<UrlKeyPair> unescapeOnce;        // one decoding pass
  std::vector<UrlKeyPair> encode;              // SpecialEncode with folded slashes
  std::vector<UrlKeyPair> canonicalizePath;
  std::vector<UrlKeyNumVector> canonicalNum;
  std::vector<UrlKeyPair> parseIPAddress;
  std::vector<UrlKeyPair> hostname;
  size_t longHostnameLength;
};

// The vectors that test_urlkey checks: 83 checks in all.
UrlKeyVectors DefaultUrlKeyVectors();

// Runs the program from its first line to its last: prints to out, starts
// and stops the component runtime, and returns the exit status (0 when
// every check passed, 1 otherwise or when the runtime cannot stop).
int RunUrlKeyTests(const UrlKeyVectors& vectors, FILE* out);

#endif  // test_urlkey_checks_h__
