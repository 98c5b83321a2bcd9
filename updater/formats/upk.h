#ifndef updater_formats_upk_h__
#define updater_formats_upk_h__

// Reader of "UPK1" update archives.
//
// Layout (all integers unsigned 32-bit big-endian, offsets from the start of
// the file): the magic "UPK1", the index offset; at the index offset the index
// size, then that many bytes of entries. Each entry is data offset, data
// length, flags (low 16 bits: permission bits of the extracted file) and a
// NUL-terminated name. Each item's data is one complete bzip2 stream.
//
// Offsets, lengths and the index size are handled as signed 32-bit values:
// larger ones make the archive (index) or the item (data) unreadable.
//
// Not thread-safe: all reads share the archive's stream position.

#include <cstdint>
#include <cstdio>

inline constexpr int kUpkBucketCount = 256;

// One indexed item. The block is allocated with room for the whole name,
// which is stored inline after the fixed fields, NUL included.
struct UpkItem {
  UpkItem* next;         // next item of the same hash chain
  int32_t data_offset;   // absolute offset of the compressed bytes
  int32_t data_length;   // number of compressed bytes
  uint32_t mode_flags;   // low 16 bits: permission bits
  char name[1];          // NUL-terminated name, longer than it looks
};

struct UpkArchive {
  FILE* stream;                          // the archive file, open for reading
  UpkItem* buckets[kUpkBucketCount];     // chain n: names hashing to n, index order
};

// Opens and indexes the archive at `path`. Returns null when the file cannot
// be opened or read, the magic is wrong, or the index is malformed (size 0,
// not read whole, an entry shorter than 14 bytes, a name without its NUL,
// entries not ending exactly at the end of the index). Release with
// upk_close().
UpkArchive* upk_open(const char* path);

// Closes the stream and frees every item and the archive. Null is allowed.
void upk_close(UpkArchive* archive);

// First item whose name equals `name` byte for byte (the earliest entry of
// the index wins over later duplicates), or null. The item belongs to the
// archive.
UpkItem* upk_find_item(UpkArchive* archive, const char* name);

// Reads up to `size` raw (compressed) bytes of `item` starting `offset` bytes
// into its data. Returns the number of bytes read (fewer, or 0, when the file
// ends early), 0 when offset equals the item's length, and -1 when offset is
// beyond the length, the seek fails, or the item's offset plus length does
// not fit in 31 bits.
int upk_read(UpkArchive* archive, UpkItem* item, int offset, char* buffer, int size);

// Hash bucket of a name: h = h * 37 + byte over the unsigned bytes, 32-bit,
// then the low 8 bits. Returns 0 to 255.
int upk_hash_name(const char* name);

#endif  // updater_formats_upk_h__
