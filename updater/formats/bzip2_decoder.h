#ifndef updater_formats_bzip2_decoder_h__
#define updater_formats_bzip2_decoder_h__

// Decoder of one bzip2 stream (an archive item's data) into a caller's
// stream, on one thread or on several.
//
// The parallel form splits the stream at its block boundaries (the 48-bit
// block magic, found at any bit offset), wraps each block as a stream of its
// own, decodes the blocks on worker threads and writes their output in order.
// Each block is checked by its own CRC (the wrapped stream carries it as its
// combined CRC) and the whole stream by the combined CRC of all blocks. A
// magic that occurs by chance inside block data cuts a block in two pieces
// that fail to decode: they are retried as one. Whatever still does not add
// up (corrupt data, a truncated stream, a read error) is decoded again on one
// thread, continuing after the bytes already written, so the output, the
// status and what a failure leaves written are those of the serial decoder.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <vector>

// The compressed bytes of one item: `length` bytes, read by `read` (up to
// `size` bytes at `offset` into `buffer`; returns the count, 0 at or past an
// early end, -1 on error). Used by one thread at a time.
struct CompressedSource {
  int length = 0;
  std::function<int(int offset, char* buffer, int size)> read;
};

struct Bzip2DecodeOptions {
  // Threads that decode blocks; 1 (or less) decodes serially.
  int threads = 1;
  // Items shorter than this hold one or two blocks: decoded serially.
  int min_parallel_length = 256 * 1024;
  // Output a block decoded ahead of its turn may hold. A block that makes
  // more (long runs make up to 45 MiB of a block) is only checked ahead and
  // decoded again at its turn, straight into the stream: the memory of the
  // parallel decoder stays within (threads + 2) times this.
  size_t block_output_cap = 3 << 20;
  // Decoded bytes that items decoded ahead of their turn hold at once
  // (archive_reader.h); an item may hold a quarter of it.
  size_t ahead_bound = 64 << 20;
  // Past ahead_bound, items decoded ahead go to unnamed temporary files in
  // the archive's directory (gone once read, closed, or the process ends),
  // at most spill_bound bytes at once, and only while the file system keeps
  // spill_free_room bytes free besides: they never take the room an update
  // needs. When none can be written the workers wait for room instead (so
  // they are written straight, past the updater's file-system seam: their
  // failures change nothing but the waiting).
  bool spill = true;
  size_t spill_bound = size_t{1} << 30;
  unsigned long long spill_free_room = 1ull << 30;
  // Items shorter than this are decoded ahead, each whole on one worker
  // (archive_reader.h): items of a few blocks keep the cores busy better
  // side by side than block by block one after another. Longer ones are
  // decoded block by block at their turn.
  int max_ahead_length = 4 << 20;
  // Bit offsets into the stream cut like block magics besides those found,
  // in ascending order: tests plant magics that occur by chance with them.
  std::vector<long long> planted_cuts;
};

// The threads the process may run on (its CPU affinity), at most 8, at least 1.
int Bzip2DecodeThreads();

// Options with Bzip2DecodeThreads() threads.
Bzip2DecodeOptions DefaultBzip2DecodeOptions();

// Decodes the stream into `out`, which is flushed at the end. kStatusOk;
// kStatusRead when the source fails; kStatusWrite when `out` fails;
// kStatusBadData when the stream is corrupt or ends early; kStatusNoMemory
// when the decoder cannot get its memory. Bytes after the first stream's
// end are ignored.
int DecodeBzip2(const CompressedSource& source, FILE* out, const Bzip2DecodeOptions& options);

// Writes decoded bytes to `out` in pieces of its buffer's size (at least
// BUFSIZ), the way the serial decoder's small writes reach the file: a
// stream that refuses writes past a bound refuses them at the same byte.
// False when a write fails.
bool WriteDecoded(FILE* out, const char* data, size_t size);

// The same on this thread alone, writing nothing of the first `skip` bytes of
// output (which the caller has already written).
int DecodeBzip2Serial(const CompressedSource& source, FILE* out, long long skip = 0);

#endif  // updater_formats_bzip2_decoder_h__
