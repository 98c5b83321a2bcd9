// Annotations and the handler's set-up and tear-down.
#include "crashclient/nsFaultpost.h"

#include <ctime>
#include <new>

#include "folders/user_temporary_folder.h"
#include "google_breakpad/exception_handler.h"
#include "nsCOMPtr.h"
#include "nsError.h"
#include "nsFaultpostInternal.h"
#include "nsILocalFile.h"
#include "nsMemory.h"
#include "nsReadableUtils.h"
#include "prenv.h"
#include "prprf.h"

namespace Faultpost {

// Doubles as the set-up flag: the annotation calls, SetMinidumpPath and GetNextCrashFiles test it
// before using anything else. That holds because set-up creates the table and both strings before
// the handler, and tear-down deletes the handler before them.
google_breakpad::ExceptionHandler* gExceptionHandler = nullptr;
// Escaped values by key. faultpostAPIData is the same content flattened to text after each change,
// so the crash callback has one ready buffer to write and no table to walk.
AnnotationTable* faultpostAPIData_Hash = nullptr;
nsCString* faultpostAPIData = nullptr;
// Notes gathered so far, unescaped. AnnotateCrashReport escapes the whole text each time, so
// keeping the escaped form here would escape earlier notes twice.
nsCString* notesField = nullptr;
char* faultpostPath = nullptr;
bool doReport = true;
bool showOSFaultpost = false;

// The callback writes this after the flattened annotations, followed by the time and a line feed,
// so it forms one more key=value line.
const char kCrashTimeParameter[] = "CrashTime=";
const char dumpFileExtension[] = ".dmp";
const char extraFileExtension[] = ".extra";

namespace {

constexpr PRUint32 kInitialTableSize = 16;
constexpr size_t kPathSize = 1024;

bool IsSet(const char* variable) {
  const char* value = PR_GetEnv(variable);
  return value != nullptr && *value != '\0';
}

// Releases the annotation objects and the report client path, wherever
// an earlier (possibly failed) set-up left them.
void ReleaseState() {
  // Deleting a null pointer does nothing, so a set-up that stopped halfway can be released too.
  // The pointers are nulled because the crash callback and later calls test them.
  delete faultpostAPIData_Hash;
  faultpostAPIData_Hash = nullptr;
  delete faultpostAPIData;
  faultpostAPIData = nullptr;
  delete notesField;
  notesField = nullptr;
  NS_Free(faultpostPath);
  faultpostPath = nullptr;
}

// The report client: "<xreDirectory>/faultpost". Only an absolute path
// is kept, so that a crash never starts a program found relative to the
// current directory; anything else leaves the path empty.
void LocateReportClient(nsILocalFile* clone) {
  // Changes the object itself, which is why the caller hands over a clone and not its own
  // xreDirectory.
  clone->AppendNative(NS_LITERAL_CSTRING("faultpost"));
  nsCString path;
  if (NS_FAILED(clone->GetNativePath(path)) || path.IsEmpty() || path.First() != '/') path.Truncate();
  // A heap copy owned by this global until ReleaseState frees it. The callback starts no client
  // when it is empty.
  faultpostPath = ToNewCString(path);
}

}  // namespace

bool DoFindInReadable(const nsACString_internal& string, const nsACString_internal& pattern) {
  return FindInReadable(pattern, string);
}

// Replaces every occurrence of the first character of character, which must not be empty. False
// means memory ran out, possibly with some occurrences already replaced.
bool ReplaceChar(nsCString& string, const nsACString_internal& character,
                 const nsACString_internal& replacement) {
  const char c = character.First();
  PRInt32 at = string.FindChar(c);
  while (at >= 0) {
    if (!string.Replace(static_cast<PRUint32>(at), 1, replacement)) return false;
    // Resumes after the inserted text, or a doubled backslash would match itself forever. In a\b
    // the match is at 1, the replacement has length 2, and the search goes on at 3, the b.
    at = string.FindChar(c, at + static_cast<PRInt32>(replacement.Length()));
  }
  return true;
}

PLDHashOperator EnumerateEntries(const nsACString_internal& key, nsCString entry, void* built) {
  // A value copy that could not get memory is void (stored values never are).
  if (!entry.IsVoid() && faultpostAPIData->Append(key) && faultpostAPIData->Append('=') &&
      faultpostAPIData->Append(entry) && faultpostAPIData->Append('\n')) {
    return PL_DHASH_NEXT;
  }
  *static_cast<bool*>(built) = false;
  return PL_DHASH_STOP;
}

nsresult SetExceptionHandler(nsILocalFile* xreDirectory, const char* serverURL) {
  if (gExceptionHandler) return NS_ERROR_ALREADY_INITIALIZED;
  // Success without a handler: the annotation calls then still answer NS_ERROR_NOT_INITIALIZED.
  // This comes before the directory check, so a null directory passes when disabled.
  if (IsSet("VNT_FAULTPOST_DISABLE")) return NS_OK;
  if (IsSet("VNT_FAULTPOST_NO_REPORT")) doReport = false;
  if (!xreDirectory) return NS_ERROR_INVALID_ARG;

  // A failed earlier set-up may have left its objects: start afresh.
  ReleaseState();
  faultpostAPIData = new (std::nothrow) nsCString();
  if (!faultpostAPIData) return NS_ERROR_OUT_OF_MEMORY;
  faultpostAPIData_Hash = new (std::nothrow) AnnotationTable();
  if (!faultpostAPIData_Hash) return NS_ERROR_OUT_OF_MEMORY;
  if (!faultpostAPIData_Hash->Init(kInitialTableSize)) return NS_ERROR_OUT_OF_MEMORY;
  notesField = new (std::nothrow) nsCString();
  if (!notesField) return NS_ERROR_OUT_OF_MEMORY;

  nsCOMPtr<nsIFile> clone;
  nsresult rv = xreDirectory->Clone(getter_AddRefs(clone));
  if (NS_FAILED(rv)) return rv;
  nsCOMPtr<nsILocalFile> reporter = do_QueryInterface(clone);
  if (!reporter) return NS_ERROR_FAILURE;
  LocateReportClient(reporter);

  char tempPath[kPathSize];
  if (!folders::FindUserTemporaryFolder(tempPath, sizeof(tempPath))) return NS_ERROR_FAILURE;

  // Created last, since a crash may run MinidumpCallback as soon as the handler is installed, and
  // the callback reads the annotation text and client path.
  gExceptionHandler = new (std::nothrow)
      google_breakpad::ExceptionHandler(tempPath, nullptr, MinidumpCallback, nullptr, true);
  if (!gExceptionHandler) return NS_ERROR_OUT_OF_MEMORY;
  // A handler that is not in place would leave crashes unrecorded.
  if (!gExceptionHandler->IsInstalled()) {
    delete gExceptionHandler;
    gExceptionHandler = nullptr;
    return NS_ERROR_FAILURE;
  }

  // These two annotations need gExceptionHandler set, so they come after it. Their results are
  // ignored: a failure here still leaves crashes recorded.
  if (serverURL) AnnotateCrashReport(NS_LITERAL_CSTRING("ServerURL"), nsDependentCString(serverURL));
  char startupTime[32];
  PR_snprintf(startupTime, sizeof(startupTime), "%ld", static_cast<long>(time(nullptr)));
  AnnotateCrashReport(NS_LITERAL_CSTRING("StartupTime"), nsDependentCString(startupTime));
  // When true, the callback returns false even for a dump that was written.
  showOSFaultpost = PassToOSFaultpost();
  return NS_OK;
}

nsresult UnsetExceptionHandler() {
  // The handler goes first: a crash meanwhile must not find freed state.
  const bool wasSetUp = gExceptionHandler != nullptr;
  delete gExceptionHandler;
  gExceptionHandler = nullptr;
  // Runs even if no handler was set up, to free what a failed set-up left.
  ReleaseState();
  return wasSetUp ? NS_OK : NS_ERROR_NOT_INITIALIZED;
}

nsresult AnnotateCrashReport(const nsACString_internal& key, const nsACString_internal& data) {
  if (!gExceptionHandler) return NS_ERROR_NOT_INITIALIZED;
  // A reader splits each line at its first "=", so a key holding one would be cut short, while a
  // value may hold it freely.
  if (DoFindInReadable(key, NS_LITERAL_CSTRING("=")) || DoFindInReadable(key, NS_LITERAL_CSTRING("\n")))
    return NS_ERROR_INVALID_ARG;
  // The explicit length matters: measured as a C string, this pattern would be empty.
  if (DoFindInReadable(data, nsDependentCString("\0", 1))) return NS_ERROR_INVALID_ARG;

  nsCString escaped;
  if (!escaped.Assign(data)) return NS_ERROR_OUT_OF_MEMORY;
  // Backslashes go first. In the other order the backslash of a freshly written \n would be
  // doubled, and a line feed would read back as a backslash and an n.
  if (!ReplaceChar(escaped, NS_LITERAL_CSTRING("\\"), NS_LITERAL_CSTRING("\\\\"))) return NS_ERROR_OUT_OF_MEMORY;
  if (!ReplaceChar(escaped, NS_LITERAL_CSTRING("\n"), NS_LITERAL_CSTRING("\\n"))) return NS_ERROR_OUT_OF_MEMORY;

  // An existing key gives back its own entry, so a second annotation replaces the first.
  AnnotationEntry* entry = faultpostAPIData_Hash->PutEntry(key);
  if (!entry) return NS_ERROR_OUT_OF_MEMORY;
  if (!entry->mData.Assign(escaped)) return NS_ERROR_OUT_OF_MEMORY;

  // Rebuilt from the whole table, as a replaced value may differ in length. Each call therefore
  // costs time in proportion to all annotations.
  faultpostAPIData->Truncate();
  bool built = true;
  nsBaseHashtable<nsCStringHashKey, nsCString, nsCString>::s_EnumReadArgs args = {EnumerateEntries,
                                                                                &built};
  PL_DHashTableEnumerate(faultpostAPIData_Hash->GetTable(),
                         nsBaseHashtable<nsCStringHashKey, nsCString, nsCString>::s_EnumReadStub, &args);
  return built ? NS_OK : NS_ERROR_OUT_OF_MEMORY;
}

nsresult AppendAppNotesToCrashReport(const nsACString_internal& data) {
  if (!gExceptionHandler) return NS_ERROR_NOT_INITIALIZED;
  // Checked before the append: a NUL byte kept in notesField would make AnnotateCrashReport refuse
  // every later note as well.
  if (DoFindInReadable(data, nsDependentCString("\0", 1))) return NS_ERROR_INVALID_ARG;
  if (!notesField->Append(data)) return NS_ERROR_OUT_OF_MEMORY;
  return AnnotateCrashReport(NS_LITERAL_CSTRING("Notes"), *notesField);
}

bool GetAnnotation(const nsACString_internal& key, nsACString_internal& data) {
  if (!gExceptionHandler) return false;
  AnnotationEntry* entry = faultpostAPIData_Hash->GetEntry(key);
  if (!entry) return false;
  return data.Assign(entry->mData);
}

nsresult SetMinidumpPath(const nsAString_internal& path) {
  if (!gExceptionHandler) return NS_ERROR_NOT_INITIALIZED;
  nsCString utf8;
  if (!AppendUTF16toUTF8(path, utf8)) return NS_ERROR_OUT_OF_MEMORY;
  gExceptionHandler->set_dump_path(std::string(utf8.get(), utf8.Length()));
  return NS_OK;
}

bool GetNextCrashFiles(std::string* folder, std::string* dump, std::string* extra) {
  if (!gExceptionHandler) return false;
  *folder = gExceptionHandler->dump_path();
  // Must match how the callback joins directory, name and extension, or callers would look for
  // files under the wrong names.
  const std::string base = *folder + "/" + gExceptionHandler->next_minidump_id();
  *dump = base + dumpFileExtension;
  *extra = base + extraFileExtension;
  return true;
}

}  // namespace Faultpost
