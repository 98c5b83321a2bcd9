#ifndef UPDATER_MANIFEST_READER_H
#define UPDATER_MANIFEST_READER_H

// Reading of the manifest text into actions.

#include "actions.h"

// Reads the writable NUL-terminated manifest `text` line by line into
// `list`, appending one action per line ("remove", "add", "patch", "add-if",
// "patch-if"; lines end at CR or LF, empty lines are skipped, a line whose
// first byte is "#" is a comment). The text is cut in place and must outlive
// the list. Returns kStatusOk, or the first syntax error (kStatusSyntax);
// then the actions read so far stay in the list and nothing is prepared.
int ReadManifest(char* text, ActionList* list);

#endif  // UPDATER_MANIFEST_READER_H
