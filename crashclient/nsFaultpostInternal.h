#ifndef nsFaultpostInternal_h__
#define nsFaultpostInternal_h__

// The client's process-wide state and crash-time pieces, shared by its
// source files and its tests.

#include "nsBaseHashtable.h"
#include "nsHashKeys.h"
#include "nsString.h"
#include "nsTHashtable.h"

namespace google_breakpad {
class ExceptionHandler;
}

namespace Faultpost {

typedef nsBaseHashtableET<nsCStringHashKey, nsCString> AnnotationEntry;
typedef nsTHashtable<AnnotationEntry> AnnotationTable;

// Made by SetExceptionHandler, released by UnsetExceptionHandler.
extern google_breakpad::ExceptionHandler* gExceptionHandler;
extern AnnotationTable* faultpostAPIData_Hash;
extern nsCString* faultpostAPIData;  // the annotation text
extern nsCString* notesField;
extern char* faultpostPath;  // the report client; NS_Free
// Plain settings.
extern bool doReport;
extern bool showOSFaultpost;

extern const char kCrashTimeParameter[];
extern const char dumpFileExtension[];
extern const char extraFileExtension[];

// Bounded append for fixed buffers: copies as much of source as fits in
// *remaining - 1 bytes, writes a NUL, lowers *remaining and returns where
// the NUL is.
char* Concat(char* destination, const char* source, int* remaining);

// The crash-time callback: writes "<dir>/<name>.extra" (the annotation
// text and a CrashTime line), starts the report client with
// "<dir>/<name>.dmp", and answers whether the crash is dealt with.
bool MinidumpCallback(const char* dumpDirectory, const char* dumpName, void* context,
                      bool succeeded);

// The user default "OSFaultpost" (toolkit exceptions are caught, logged
// and handed to the crash-reporter service).
bool PassToOSFaultpost();

}  // namespace Faultpost

#endif  // nsFaultpostInternal_h__
