#ifndef UPDATER_FORMATS_STATUS_H
#define UPDATER_FORMATS_STATUS_H

// Status codes of the update applier and of the tools that make updates.
// The number is what "update.status" shows after "failed: ". Codes 2 and 3
// are never produced.
enum {
  kStatusOk = 0,        // success
  kStatusNoMemory = 1,  // memory cannot be obtained
  kStatusChecksum = 4,  // the file to patch lacks the checksum the patch expects
  kStatusSyntax = 5,    // manifest syntax error, or a label missing from the strings file
  kStatusRead = 6,      // a file or item cannot be opened, examined or read; a named one is missing
  kStatusWrite = 7,     // a file or directory cannot be created, written or removed
  kStatusBadData = 8,   // malformed, truncated or inconsistent data; or a manifest without actions
};

// Words for a status code, for the tools' messages ("read error", ...).
const char* UpdaterStatusText(int status);

#endif  // UPDATER_FORMATS_STATUS_H
