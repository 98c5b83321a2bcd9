#ifndef tools_updiff_bzip2_parallel_h__
#define tools_updiff_bzip2_parallel_h__

// bzip2 compression (900k blocks) whose blocks are compressed on several
// threads and joined into one standard stream.
//
// The input is cut where libbz2 itself would end each block (after its run
// length step), each piece is compressed as a stream of its own, and the
// pieces' blocks are copied bit for bit behind one stream header, followed
// by the end marker with the combined CRC. A block's bits depend only on its
// bytes, so the result is byte for byte what BZ2_bzBuffToBuffCompress makes
// at level 9 on one thread.

#include <cstddef>
#include <vector>

// Compresses `size` bytes at `data` (null when size is 0) into `*out` on up
// to `threads` threads. Returns an updater status code (status.h): kStatusOk,
// kStatusNoMemory, or kStatusBadData when libbz2 fails or the input is 4 GiB
// or more. `*out` is cleared on failure.
int Bzip2CompressParallel(const unsigned char* data, size_t size, int threads,
                          std::vector<unsigned char>* out);

#endif  // tools_updiff_bzip2_parallel_h__
