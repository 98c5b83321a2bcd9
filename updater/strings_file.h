#ifndef updater_strings_file_h__
#define updater_strings_file_h__

// Reader of the strings file "updater.ini": the labels "Title" and "Info" of
// its section "Strings". Results are updater status codes (status.h).

#include "progress/string_table.h"

// First byte of `text` that is not in the NUL-terminated set `delimiters`
// (the terminating NUL when all are); `text` itself for an empty set.
char* NS_strspnp(const char* delimiters, char* text);

// Next token of the writable text at *position, cut in place: leading
// delimiters are skipped, the delimiter that ends the token becomes a NUL and
// *position moves past it (to null when the text ends first). Returns null,
// with *position at the end, when only delimiters remain; null when
// *position is null.
char* NS_strtok(const char* delimiters, char** position);

// Reads the labels of the file at `path` into `table`.
// kStatusOk when both "Title" and "Info" were found in the section
// "Strings"; kStatusSyntax when either is missing (the table may hold the
// other); kStatusRead when the file cannot be opened, sought or read whole,
// or is empty; kStatusNoMemory.
int ReadStrings(const char* path, StringTable* table);

#endif  // updater_strings_file_h__
