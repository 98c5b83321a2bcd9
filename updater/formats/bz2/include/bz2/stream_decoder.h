#ifndef bz2_stream_decoder_h__
#define bz2_stream_decoder_h__

// Decoder of the bzip2 stream format, on one thread, reading its input and
// writing its output through the caller's functions.
//
// The results are those of the archive reader's item extraction loop (input
// and output handed over 1024 bytes at a time to a stepwise decoder, the
// output of the step that fails dropped, a step that makes no progress at
// the end of the input a truncation), so that what a damaged, truncated or
// unreadable stream leaves written is the same bytes whichever decoder wrote
// it:
//   - damage found while a block's compressed bits are read (a bad header,
//     table, code or count, an out-of-range origin pointer) or a block or
//     stream checksum that does not match gives kBadData, after the output
//     up to the last whole 1024-byte step before the failing one;
//   - a stream that ends early gives kBadData after all the output of the
//     blocks read whole;
//   - a read that fails (or ends early) gives kReadFailed after the output
//     written before the step that needed the unread bytes.
// Bytes after the end of the first stream are never read past what the
// stream needs plus one step.
//
// Not thread-safe per call; separate calls may run on separate threads. A
// call holds memory only while it runs: about 7 bytes per byte of the
// stream's block size (6.3 MB at level 9) and 400 kB of buffers, whatever
// the stream holds; memory that cannot be had ends the decoding with
// kNoMemory. A StreamDecoder keeps that memory from one stream to the next
// instead, so that a thread decoding many streams gets it (and the page
// faults of its first use) once.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace bz2 {

enum class Status {
  kOk,
  kBadData,      // corrupt, inconsistent or truncated stream
  kReadFailed,   // the input's read function failed
  kWriteFailed,  // the output function refused bytes
  kNoMemory,     // the decoder could not get its memory
};

// The compressed bytes: `length` bytes, read by `read` (up to `size` bytes
// at `offset` into `buffer`; returns the count read, 0 or less at an early
// end or on error). A read that delivers less than asked ends the readable
// bytes where it stops unless the next read goes on.
struct Input {
  long long length = 0;
  std::function<int(long long offset, char* buffer, int size)> read;
};

// Takes the next `size` decoded bytes (size > 0); false refuses them, which
// ends the decoding with kWriteFailed.
using Output = std::function<bool(const char* data, size_t size)>;

// Decodes the first bzip2 stream of `input` into `output` (see above).
Status DecodeStream(const Input& input, const Output& output);

struct Workspace;

// Decodes streams one after another (on one thread at a time) with the same
// buffers: the results are those of DecodeStream.
class StreamDecoder {
 public:
  StreamDecoder();
  ~StreamDecoder();
  StreamDecoder(const StreamDecoder&) = delete;
  StreamDecoder& operator=(const StreamDecoder&) = delete;

  Status Decode(const Input& input, const Output& output);
  // Lets go of the buffers (the next Decode gets them again).
  void Release();

 private:
  std::unique_ptr<Workspace> mWork;
};

// Decodes the first stream of `data`; true when it decodes to its end with
// every checksum matching and at most `max_output` bytes of output, which
// are then in `out` (replaced; emptied on failure).
bool DecodeBuffer(const uint8_t* data, size_t size, std::vector<char>* out, size_t max_output = SIZE_MAX);

}  // namespace bz2

#endif  // bz2_stream_decoder_h__
