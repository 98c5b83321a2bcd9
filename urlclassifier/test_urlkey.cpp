// test_urlkey: checks the URL classifier utilities, the fragment set and
// the runtime's percent-decoding. Takes no arguments.
#include <cstdio>

#include "urlkey_checks/test_urlkey_checks.h"

int main() { return RunUrlKeyTests(DefaultUrlKeyVectors(), stdout); }
