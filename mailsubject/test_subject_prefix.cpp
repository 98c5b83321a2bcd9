// Stores a localized reply-prefix list in the preferences and checks that
// four MIME encoded subjects lose their prefixes.

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nsCOMPtr.h"
#include "nsComponentManagerUtils.h"
#include "nsIPrefBranch.h"
#include "nsIServiceManager.h"
#include "nsISupportsPrimitives.h"
#include "mailsubject/nsMsgStripRE.h"
#include "nsOrvex.h"
#include "nsServiceManagerUtils.h"
#include "nsString.h"
#include "setup_exit_status.h"

namespace {

const char kLabel[] = "test_subject_prefix";
// "SV,ÆØÅ" in UTF-8.
const char utf8Prefixes[] = "SV,\xC3\x86\xC3\x98\xC3\x85";

struct TestEntry {
  char subject[255];
  char expected[255];
  PRBool expectedResult;
};

// The first entry has its prefix in plain text before the encoded word, the others inside it,
// where =3A is the colon. The last two use the non-ASCII token and differ only in the "_", an
// encoded space that must go with the prefix. Their remainder is pure ASCII, so it is expected
// back without encoded-word syntax.
const TestEntry kTests[] = {
    {"SV: =?ISO-8859-1?Q?=C6blegr=F8d?=", "=?ISO-8859-1?Q?=C6blegr=F8d?=", PR_TRUE},
    {"=?ISO-8859-1?Q?SV=3A=C6blegr=F8d?=", "=?ISO-8859-1?Q?=C6blegr=F8d?=", PR_TRUE},
    {"=?ISO-8859-1?Q?=C6=D8=C5=3A_Foo_bar?=", "Foo bar", PR_TRUE},
    {"=?ISO-8859-1?Q?=C6=D8=C5=3AFoo_bar?=", "Foo bar", PR_TRUE},
};

__attribute__((format(printf, 1, 2))) void fail(const char* aFormat, ...) {
  va_list ap;
  va_start(ap, aFormat);
  printf("TEST-UNEXPECTED-FAIL | ");
  vprintf(aFormat, ap);
  printf("\n");
  va_end(ap);
}

void passed(const char* aText) { printf("TEST-PASS | %s\n", aText); }

// Returns 0 for a pass, 2 for a wrong return value, 3 for a missing or different re-encoded
// subject, and 4 when nothing was to be removed but the text at the caller's pointer differs.
int testStripRe(const char* aSubject, const char* aExpected, PRBool aExpectedResult) {
  const char* p = aSubject;
  PRUint32 len = PRUint32(strlen(aSubject));
  char* out = nullptr;
  PRBool r = NS_MsgStripRE(&p, &len, &out);
  int code = 0;
  if (r != aExpectedResult) {
    code = 2;
  } else if (r) {
    if (!out || strcmp(out, aExpected) != 0) code = 3;
  } else if (strcmp(p, aExpected) != 0) {
    code = 4;
  }
  NS_Free(out);
  return code;
}

// Sets the localized prefixes; returns NS_OK or the failing status.
nsresult StorePrefixes(nsIPrefBranch** aBranch, nsISupportsString** aString) {
  nsresult rv;
  nsCOMPtr<nsIPrefBranch> branch = do_GetService(NS_PREFSERVICE_CONTRACTID, &rv);
  if (NS_FAILED(rv)) return rv;
  nsCOMPtr<nsISupportsString> string = do_CreateInstance(NS_SUPPORTS_STRING_CONTRACTID, &rv);
  if (NS_FAILED(rv)) return rv;
  nsAutoString prefixes;
  if (!AppendUTF8toUTF16(utf8Prefixes, prefixes)) return NS_ERROR_OUT_OF_MEMORY;
  rv = string->SetData(prefixes);
  if (NS_FAILED(rv)) return rv;
  rv = branch->SetComplexValue(NS_LOCALIZED_RE_PREF, NS_GET_IID(nsISupportsString), string);
  // Both references go to the caller whether or not SetComplexValue succeeded, so main has to
  // release them on failure too. The earlier returns leave main's pointers null.
  branch.forget(aBranch);
  string.forget(aString);
  return rv;
}

// Goes on after a failing entry, so one run reports every mismatch. The result becomes the exit
// status of the process.
int RunTable() {
  bool allPassed = true;
  for (int i = 0; i < int(sizeof(kTests) / sizeof(kTests[0])); ++i) {
    int code = testStripRe(kTests[i].subject, kTests[i].expected, kTests[i].expectedResult);
    if (code != 0) {
      fail("%s, i=%d | result=%d\n", kLabel, i, code);
      allPassed = false;
    }
  }
  if (!allPassed) return 2;
  passed("all tests passed\n");
  return 0;
}

}  // namespace

int main() {
  printf("Running %s tests...\n", kLabel);
  nsIServiceManager* servMan = nullptr;
  nsresult rv = NS_InitORVEX2(&servMan, nullptr, nullptr);
  if (NS_FAILED(rv)) {
    fail("NS_InitORVEX2 returned failure code 0x%x", rv);
    // The macro also nulls servMan, so the block below is skipped after a failed start and
    // exitStatus keeps its initial 1.
    NS_IF_RELEASE(servMan);
  }
  int exitStatus = 1;
  if (servMan) {
    nsIPrefBranch* branch = nullptr;
    nsISupportsString* string = nullptr;
    rv = StorePrefixes(&branch, &string);
    exitStatus = NS_FAILED(rv) ? SetupFailureExitStatus(rv) : RunTable();
    // The preference objects and the service manager are released before shutdown, so main holds
    // no reference into a runtime that has been torn down.
    NS_IF_RELEASE(string);
    NS_IF_RELEASE(branch);
    NS_RELEASE(servMan);
    rv = NS_ShutdownORVEX(nullptr);
    if (NS_FAILED(rv)) {
      fail("ORVEX shutdown failed with code 0x%x", rv);
      fflush(stdout);
      // A failed shutdown overrides the table's result, even a 0, and the closing line is not
      // printed.
      exit(1);
    }
  }
  printf("Finished running %s tests.\n", kLabel);
  return exitStatus;
}
