#ifndef updater_update_globals_h__
#define updater_update_globals_h__

// Process-wide state of the updater, set up by main before the update
// thread starts.

#include "archive_reader.h"

// The update directory: the first argument itself (not copied).
extern const char* gSourcePath;

// The process's one archive reader; an archive still open at exit is closed
// by its destructor.
extern ArchiveReader gArchiveReader;

#endif  // updater_update_globals_h__
