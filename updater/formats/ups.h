#ifndef updater_formats_ups_h__
#define updater_formats_ups_h__

// The "UPDIFF10" binary patch format.
//
// Layout (integers 32-bit big-endian): magic "UPDIFF10", source_size,
// source_crc32, dest_size, control_size, diff_size, extra_size (the 32-byte
// header), then the control block (12-byte triples: diff_count, extra_count,
// signed source_seek), the diff block and the extra block. Nothing follows
// the extra block.
//
// Applying: for each triple, diff_count output bytes are diff bytes plus
// source bytes (modulo 256), then extra_count bytes are copied from the
// extra block, then the source position moves by source_seek.
//
// Every result is an updater status code (status.h). Nothing is logged.

#include <cstddef>
#include <cstdint>

inline constexpr char kUPSMagic[8] = {'U', 'P', 'D', 'I', 'F', 'F', '1', '0'};
inline constexpr size_t kUPSHeaderSize = 32;
inline constexpr size_t kUPSControlTripleSize = 12;

// The header, numeric fields in host order.
struct UPSPatchHeader {
  char magic[8];
  uint32_t source_size;   // size of the file the patch applies to
  uint32_t source_crc32;  // UPS_Crc32 of that file
  uint32_t dest_size;     // size of the patched file (not verified)
  uint32_t control_size;  // bytes in the control block, a multiple of 12
  uint32_t diff_size;     // bytes in the diff block
  uint32_t extra_size;    // bytes in the extra block
};

// CRC-32/BZIP2 (polynomial 0x04C11DB7, most significant bit first, initial
// value 0xFFFFFFFF, result complemented) of `size` bytes. 0 for no bytes.
uint32_t UPS_Crc32(const unsigned char* data, size_t size);

// UPS_Crc32 worked out on up to `threads` threads (each taking a share of
// at least a few MiB); the same result.
uint32_t UPS_Crc32Parallel(const unsigned char* data, size_t size, int threads);

// Header <-> its 32 bytes in the file.
void UPS_EncodeHeader(const UPSPatchHeader* header, unsigned char out[kUPSHeaderSize]);
void UPS_DecodeHeader(const unsigned char in[kUPSHeaderSize], UPSPatchHeader* header);

// One control triple <-> its 12 bytes.
void UPS_EncodeControl(uint32_t diff_count, uint32_t extra_count, int32_t source_seek,
                       unsigned char out[kUPSControlTripleSize]);

// Reads the header from the current position (the start) of the open patch
// file `fd` and checks it, leaving the file at offset 32.
// kStatusRead: fewer than 32 bytes, or no file status. kStatusBadData: the
// header fails UPS_CheckHeader, or the file size is not 32 plus the three
// block sizes (summed without wrapping).
int UPS_ReadHeader(int fd, UPSPatchHeader* header);

// The checks of a header on its own: kStatusBadData for a wrong magic, a
// control block that is not a whole number of triples, or a diff or extra
// block larger than the patched file (dest_size): the triples could never
// use those bytes, so no patch that is made has them. kStatusOk otherwise.
int UPS_CheckHeader(const UPSPatchHeader* header);

// The size of the whole patch that `header` describes: 32 plus the blocks.
uint64_t UPS_PatchSize(const UPSPatchHeader* header);

// Where UPS_ApplyPatchTo sends the patched bytes: true when all `size`
// bytes were taken.
typedef bool (*UPSWriter)(void* context, const unsigned char* data, size_t size);

// Reads the three blocks from the current position of `patch_fd` and writes
// the patched file to `dest_fd`. `source` holds header->source_size bytes
// (it may be null when that size is 0). kStatusNoMemory; kStatusRead: a read
// fails; kStatusBadData: the patch body ends early, a triple reaches beyond
// the source, diff or extra data, or the source position leaves the source;
// kStatusWrite: a short or failed write.
int UPS_ApplyPatch(const UPSPatchHeader* header, int patch_fd, const unsigned char* source,
                   int dest_fd);

// UPS_ApplyPatch with the output given to `writer` (kStatusWrite when it
// refuses bytes). The output goes out in pieces of 1 MiB (the last one
// shorter), so that a patch of many short runs makes a few large writes.
int UPS_ApplyPatchTo(const UPSPatchHeader* header, int patch_fd, const unsigned char* source,
                     UPSWriter writer, void* context);

// The size of the pieces that the appliers below give to a writer.
inline constexpr size_t kUPSPieceSize = size_t{1} << 20;

// Applies a patch whose blocks are in memory. `body` holds `body_size`
// bytes: the control, diff and extra blocks that `header` describes, one
// after the other, as in the file after its header (null when body_size is
// 0); bytes after the three blocks are not read. `source` holds
// header->source_size bytes (null when that size is 0). The header's own
// fields are not checked here (UPS_CheckHeader does that); every triple is.
//
// The output goes to `writer` from the calling thread, in order, in pieces
// of kUPSPieceSize bytes (the last one shorter). The statuses are those of
// UPS_ApplyPatchTo, and so is the output: for a patch that fails, the bytes
// before its first faulty triple (or the faulty part of it) reach the
// writer, then the call returns kStatusBadData.
//   kStatusBadData: body_size is less than the three blocks (nothing is
//     written), or a triple reaches beyond the source, diff or extra data,
//     or the source position leaves the source;
//   kStatusWrite: the writer refused a piece (nothing more is given to it);
//     kStatusBadData instead when that was the last piece of a faulty patch;
//   kStatusNoMemory: no room for a piece or the bookkeeping.
// Neither `body` nor `source` is changed.
int UPS_ApplyPatchMemory(const UPSPatchHeader* header, const unsigned char* body, size_t body_size,
                         const unsigned char* source, UPSWriter writer, void* context);

// UPS_ApplyPatchMemory with the pieces made on `threads` threads (1 or
// less: on the calling thread alone). The writer is still called from the
// calling thread only, with the pieces in order, so the output and status
// are the same as UPS_ApplyPatchMemory's. At most 2 * threads pieces are
// held at a time. The threads have ended when the call returns.
//
// When `done` is given, it is told after each piece is written which bytes
// of the diff and extra blocks no piece still to come reads: their pages
// may be given back (say, of a mapped patch). It gets `done_context`, a
// start of the diff or extra block, and how far from it: each range starts
// at its block and reaches further than the one before, the last one up to
// the start of the last piece. Called from the calling thread only.
typedef void (*UPSBytesDone)(void* context, const unsigned char* from, const unsigned char* to);
int UPS_ApplyPatchMemoryParallel(const UPSPatchHeader* header, const unsigned char* body,
                                 size_t body_size, const unsigned char* source, int threads,
                                 UPSWriter writer, void* context, UPSBytesDone done = nullptr,
                                 void* done_context = nullptr);

// The same patch applied straight into the caller's buffer `out` of
// `out_size` bytes on `threads` threads (1 or less: the calling thread
// alone), each making whole pieces of it in place. `*made` gets the number
// of bytes made: all of the output on kStatusOk; on kStatusBadData the
// bytes before the fault, the same bytes UPS_ApplyPatchMemory would have
// written. kStatusWrite, with nothing made (`*made` 0), when those bytes
// would not fit in `out_size` (header->dest_size is not verified, so size
// `out` by it and treat more as the caller sees fit). Bytes of `out` beyond
// `*made` are left as they were. kStatusNoMemory as above. With `done`,
// the pieces are made a window of 2 * threads at a time and `done` is told
// after each window, as UPS_ApplyPatchMemoryParallel tells it.
int UPS_ApplyPatchMemoryInto(const UPSPatchHeader* header, const unsigned char* body, size_t body_size,
                             const unsigned char* source, int threads, unsigned char* out,
                             size_t out_size, size_t* made, UPSBytesDone done = nullptr,
                             void* done_context = nullptr);

#endif  // updater_formats_ups_h__
