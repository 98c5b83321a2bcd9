#ifndef updater_formats_file_read_h__
#define updater_formats_file_read_h__

// Reading whole files and exact runs of bytes from open descriptors, with
// one rule for the outcome. Results are status codes (status.h):
// kStatusRead when a read (or the file's status) fails, kStatusBadData when
// the file ends before the bytes it was expected to hold.

#include <cstddef>

// Reads `size` bytes from the current position of `fd` into `buffer`, each
// read asking for all that remains (at most 2^31 - 1 bytes at a time).
int ReadExactly(int fd, void* buffer, size_t size);

// Reads the whole file open at `fd`, as long as its status says, into a new
// buffer with a NUL after the text (free() it). `*size` (when not null)
// gets the length without the NUL. kStatusNoMemory when the buffer cannot
// be had; kStatusBadData when the file is larger than `limit` bytes.
int ReadWholeFile(int fd, size_t limit, char** text, size_t* size);

#endif  // updater_formats_file_read_h__
