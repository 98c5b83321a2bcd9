#ifndef UPDATER_UPDATE_GLOBALS_H
#define UPDATER_UPDATE_GLOBALS_H

// Process-wide state of the updater, set up by main before the update
// thread starts.

#include "archive_reader.h"

// The update directory: the first argument itself (not copied).
extern const char* gSourcePath;

// The process's one archive reader; an archive still open at exit is closed
// by its destructor.
extern ArchiveReader gArchiveReader;

#endif  // UPDATER_UPDATE_GLOBALS_H
