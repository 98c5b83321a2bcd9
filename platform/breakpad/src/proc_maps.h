#ifndef breakpad_proc_maps_h__
#define breakpad_proc_maps_h__

#include "crash_context.h"

namespace google_breakpad {

// Fills table from /proc/self/maps (io: scratch of kIoBufferSize bytes).
// Lines beyond the table's room are dropped. False when the file cannot
// be read at all.
bool ReadProcMaps(MapsTable* table, char* io);

// Parses one maps line (without its line feed) into table; false when it
// is not a mapping line or the table is full.
bool AddMapsLine(MapsTable* table, const char* line, size_t length);

}  // namespace google_breakpad

#endif  // breakpad_proc_maps_h__
