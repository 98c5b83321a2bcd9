// Drives the crash client's interface through its seven checks, in order,
// stopping at the first failure.
#include <cstdio>

#include "nsCOMPtr.h"
#include "nsDirectoryServiceDefs.h"
#include "nsError.h"
#include "crashclient/nsFaultpost.h"
#include "nsILocalFile.h"
#include "nsIProperties.h"
#include "nsOrvex.h"
#include "nsReadableUtils.h"
#include "nsServiceManagerUtils.h"
#include "nsString.h"
#include "prenv.h"

namespace {

// Runs a fixed table of checks against the crash client in one process, each returning nullptr on
// success or a message naming the step that failed. The client's state carries over from check to
// check: the first sets the handler up, the middle ones work on that set-up, and the last takes it
// down. The main function stops at the first message, prints the result and turns it into the exit
// status.
const char kProgram[] = "test_faultpost_api";
int tests_run = 0;

// Failure messages built from the value read live here until printed.
nsCString sMismatch;

// The returned pointer belongs to sMismatch and holds until the next call. Reading "some data"
// where "some other data" was expected gives "some data == some other data". If the string cannot
// grow, a literal is returned instead, which needs no memory.
const char* Mismatch(const nsACString_internal& actual, const char* expected) {
  if (!sMismatch.Assign(actual) || !sMismatch.Append(" == ") || !sMismatch.Append(expected)) return "out of memory";
  return sMismatch.get();
}

const char* CheckAnnotation(const char* key, const char* expected) {
  nsCString value;
  if (!Faultpost::GetAnnotation(nsDependentCString(key), value)) return "Faultpost::GetAnnotation";
  // The local value is gone once this returns, so the message has to be a copy kept in sMismatch.
  if (!value.Equals(nsDependentCString(expected))) return Mismatch(value, expected);
  return nullptr;
}

// Has to run first: until SetExceptionHandler succeeds, the annotation, notes and path calls
// answer NS_ERROR_NOT_INITIALIZED.
const char* test_init_exception_handler() {
  nsCOMPtr<nsILocalFile> lf;
  if (NS_FAILED(NS_NewNativeLocalFile(EmptyCString(), PR_TRUE, getter_AddRefs(lf))))
    return "NS_NewNativeLocalFile";
  if (NS_FAILED(Faultpost::SetExceptionHandler(lf, nullptr))) return "Faultpost::SetExceptionHandler";
  return nullptr;
}

const char* test_set_minidump_path() {
  nsresult rv;
  nsCOMPtr<nsIProperties> directoryService = do_GetService(NS_DIRECTORY_SERVICE_CONTRACTID, &rv);
  // Tested before directoryService is used, since a failed lookup leaves the pointer null.
  if (NS_FAILED(rv)) return "do_GetService";
  nsCOMPtr<nsILocalFile> currentDirectory;
  rv = directoryService->Get(NS_ORVEX_CURRENT_PROCESS_DIR, NS_GET_IID(nsILocalFile),
                             getter_AddRefs(currentDirectory));
  if (NS_FAILED(rv)) return "directoryService->Get";
  nsString currentDirectoryPath;
  if (NS_FAILED(currentDirectory->GetPath(currentDirectoryPath))) return "currentDirectory->GetPath";
  if (NS_FAILED(Faultpost::SetMinidumpPath(currentDirectoryPath))) return "Faultpost::SetMinidumpPath";
  return nullptr;
}

const char* test_annotate_crash_report_basic() {
  if (NS_FAILED(Faultpost::AnnotateCrashReport(NS_LITERAL_CSTRING("test"), NS_LITERAL_CSTRING("some data"))))
    return "Faultpost::AnnotateCrashReport: basic 1";
  if (const char* failure = CheckAnnotation("test", "some data")) return failure;
  // Same key, new value: the second call must replace the first, not add to it.
  if (NS_FAILED(Faultpost::AnnotateCrashReport(NS_LITERAL_CSTRING("test"),
                                               NS_LITERAL_CSTRING("some other data"))))
    return "Faultpost::AnnotateCrashReport: basic 2";
  return CheckAnnotation("test", "some other data");
}

const char* test_annotate_crash_report_invalid_equals() {
  // Success is the failure here. Entries are stored as key=value lines, so "test=something=some
  // data" would read back as key "test".
  if (NS_SUCCEEDED(Faultpost::AnnotateCrashReport(NS_LITERAL_CSTRING("test=something"),
                                                  NS_LITERAL_CSTRING("some data"))))
    return "Faultpost::AnnotateCrashReport: invalid = in key";
  return nullptr;
}

const char* test_annotate_crash_report_invalid_cr() {
  // A line feed in the key would split the entry over two lines, "test" and "something=some data".
  if (NS_SUCCEEDED(Faultpost::AnnotateCrashReport(NS_LITERAL_CSTRING("test\nsomething"),
                                                  NS_LITERAL_CSTRING("some data"))))
    return "Faultpost::AnnotateCrashReport: invalid \n in key";
  return nullptr;
}

const char* test_appendnotes_crash_report() {
  if (NS_FAILED(Faultpost::AppendAppNotesToCrashReport(NS_LITERAL_CSTRING("some data"))))
    return "Faultpost::AppendAppNotesToCrashReport: 1";
  if (NS_FAILED(Faultpost::AppendAppNotesToCrashReport(NS_LITERAL_CSTRING("some other data"))))
    return "Faultpost::AppendAppNotesToCrashReport: 2";
  // The two notes are joined with nothing between them. The exact match also relies on no earlier
  // check having added notes.
  return CheckAnnotation("Notes", "some datasome other data");
}

const char* test_unset_exception_handler() {
  if (NS_FAILED(Faultpost::UnsetExceptionHandler())) return "Faultpost::UnsetExceptionHandler";
  return nullptr;
}

typedef const char* (*TestFunction)();
// The order matters: set-up stays first and unset last, and a new check that needs the client
// belongs between them.
const TestFunction kTests[] = {
    test_init_exception_handler,      test_set_minidump_path,
    test_annotate_crash_report_basic, test_annotate_crash_report_invalid_equals,
    test_annotate_crash_report_invalid_cr, test_appendnotes_crash_report,
    test_unset_exception_handler,
};

}  // namespace

int main() {
  NS_InitORVEX2_P(nullptr, nullptr, nullptr);
  // Set before the loop, so the variable is already there when the first check sets up the client.
  PR_SetEnv("VNT_FAULTPOST=1");
  const char* failure = nullptr;
  for (TestFunction test : kTests) {
    failure = test();
    // Counted before the result is looked at, so a failure in the third check reports three tests
    // run.
    ++tests_run;
    if (failure) break;
  }
  if (failure) printf("TEST-UNEXPECTED-FAIL | %s | %s\n", kProgram, failure);
  else printf("TEST-PASS | %s | all tests passed\n", kProgram);
  printf("Tests run: %d\n", tests_run);
  NS_ShutdownORVEX_P(nullptr);
  return failure ? 1 : 0;
}
