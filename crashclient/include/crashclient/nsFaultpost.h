#ifndef nsFaultpost_h__
#define nsFaultpost_h__

// The crash-reporting client. A process calls SetExceptionHandler early:
// from then on a crash leaves a minidump "<uuid>.dmp" and an annotation
// file "<uuid>.extra" in the user's temporary folder (or the folder given
// to SetMinidumpPath), and the report client "<xreDirectory>/faultpost"
// is started with the dump's path. Until then the process keeps
// annotations: key/value pairs that go, one per line, into the ".extra"
// file.
//
// Keys must not hold "=" or a line feed; values must not hold a NUL byte
// (both refused with NS_ERROR_INVALID_ARG). Values are stored escaped:
// "\" becomes "\\", a line feed "\n". Every call but the set-up and
// tear-down reports NS_ERROR_NOT_INITIALIZED before set-up.
//
// Environment read at set-up: VNT_FAULTPOST_DISABLE (nonempty: stay
// off, report success), VNT_FAULTPOST_NO_REPORT (nonempty: never start
// the report client). One thread only; no locks.

#include <string>

#include "nsStringFwd.h"
#include "nscore.h"

class nsILocalFile;

namespace Faultpost {

nsresult SetExceptionHandler(nsILocalFile* xreDirectory, const char* serverURL);
nsresult UnsetExceptionHandler();
nsresult AnnotateCrashReport(const nsACString_internal& key, const nsACString_internal& data);
// Appends to the "Notes" annotation, without a separator.
nsresult AppendAppNotesToCrashReport(const nsACString_internal& data);
// The stored (escaped) value of key; false when unset or not set up.
bool GetAnnotation(const nsACString_internal& key, nsACString_internal& data);
// Where the next dumps go (a directory; need not exist yet).
nsresult SetMinidumpPath(const nsAString_internal& path);
// Where the next crash leaves its files: the dump folder, and the paths of
// the dump ("<folder>/<id>.dmp") and of its annotation file ("<id>.extra").
// False, with nothing set, while no handler is set up.
bool GetNextCrashFiles(std::string* folder, std::string* dump, std::string* extra);

}  // namespace Faultpost

#endif  // nsFaultpost_h__
