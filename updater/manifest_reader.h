#ifndef updater_manifest_reader_h__
#define updater_manifest_reader_h__

// Reading of the manifest text into actions.

#include "actions.h"

// Reads the writable NUL-terminated manifest `text` line by line into
// `list`, appending one action per line ("remove", "add", "patch", "add-if",
// "patch-if"; lines end at CR or LF, empty lines are skipped, a line whose
// first byte is "#" is a comment). The text is cut in place and must outlive
// the list. Returns kStatusOk, or the first syntax error (kStatusSyntax);
// then the actions read so far stay in the list and nothing is prepared.
int ReadManifest(char* text, ActionList* list);

#endif  // updater_manifest_reader_h__
