#include "bzip2_decoder.h"

#include <stdio_ext.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "bz2/stream_decoder.h"
#include "status.h"
#include "thread_annotations/mutex.h"
#include "usable_cores.h"

namespace {

constexpr int kMaxThreads = 8;
constexpr int kReadChunk = 1 << 20;
// Bytes of the read window that are dropped at once, once decoded blocks no
// longer need them.
constexpr long long kDropChunk = 4 << 20;
// A magic found by chance can cut a block in a few pieces; past this many
// joins the stream is left to the serial decoder.
constexpr int kMaxJoins = 8;

constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
constexpr uint64_t kMask48 = (uint64_t{1} << 48) - 1;
constexpr int kMagicBits = 48;
constexpr int kHeaderBits = 32;
constexpr int kBlockHeadBits = kMagicBits + 32;  // magic and block CRC

// ---- bit access ----

// `count` (1 to 32) bits of `bytes` from bit `pos` on, most significant
// first; bits past `size` read as zero.
uint32_t GetBits(const uint8_t* bytes, size_t size, long long pos, int count) {
  const size_t first = static_cast<size_t>(pos >> 3);
  uint64_t gathered = 0;
  for (size_t i = 0; i < 8; ++i) {
    gathered = (gathered << 8) | (first + i < size ? bytes[first + i] : 0);
  }
  gathered <<= (pos & 7);
  return static_cast<uint32_t>(gathered >> (64 - count));
}

class BitWriter {
 public:
  void Put(uint32_t value, int count) {
    mAcc = (mAcc << count) | value;
    mBits += count;
    while (mBits >= 8) {
      mBits -= 8;
      mBytes.push_back(static_cast<uint8_t>(mAcc >> mBits));
    }
  }
  void Put48(uint64_t value) {
    Put(static_cast<uint32_t>(value >> 24), 24);
    Put(static_cast<uint32_t>(value & 0xFFFFFF), 24);
  }
  void CopyBits(const uint8_t* bytes, size_t size, long long from, long long count) {
    if (mBits == 0) CopyAlignedBytes(bytes, size, &from, &count);
    for (; count >= 32; from += 32, count -= 32) Put(GetBits(bytes, size, from, 32), 32);
    if (count > 0) Put(GetBits(bytes, size, from, static_cast<int>(count)), static_cast<int>(count));
  }
  // Pads the last byte with zero bits and hands the bytes over.
  std::vector<uint8_t> Finish() {
    if (mBits > 0) Put(0, 8 - mBits);
    return std::move(mBytes);
  }
  void Reserve(size_t bytes) { mBytes.reserve(bytes); }

 private:
  // With the output at a byte boundary, whole bytes at once (each made of
  // two input bytes when the bits start inside one), as far as the input
  // lasts; `from` and `count` move past them.
  void CopyAlignedBytes(const uint8_t* bytes, size_t size, long long* from, long long* count) {
    const size_t first = static_cast<size_t>(*from >> 3);
    const int shift = static_cast<int>(*from & 7);
    size_t whole = static_cast<size_t>(*count >> 3);
    // Each byte made reads the input byte after its first.
    if (first >= size) return;
    whole = std::min(whole, size - first - (shift ? 1 : 0));
    const size_t at = mBytes.size();
    mBytes.resize(at + whole);
    uint8_t* const out = mBytes.data() + at;
    const uint8_t* const in = bytes + first;
    if (shift == 0) {
      memcpy(out, in, whole);
    } else {
      for (size_t i = 0; i < whole; ++i)
        out[i] = static_cast<uint8_t>((in[i] << shift) | (in[i + 1] >> (8 - shift)));
    }
    *from += static_cast<long long>(whole) * 8;
    *count -= static_cast<long long>(whole) * 8;
  }

  std::vector<uint8_t> mBytes;
  uint64_t mAcc = 0;
  int mBits = 0;
};

// ---- one block, wrapped as a stream of its own ----

struct Block {
  std::vector<uint8_t> wrapped;  // "BZh" level, the block's bits, end marker
  long long bits = 0;            // the block's own bits in `wrapped`, after the header
  uint32_t crc = 0;              // the block's CRC, from its header
  std::vector<char> output;
  bool ok = false;
  // Its output is more than a block may hold: `output` is empty, and the
  // block is decoded again at its turn, straight into the stream.
  bool large = false;
  bool done = false;  // guarded by the pool's mutex
};

void StartWrapped(BitWriter* writer, char level, size_t bytes) {
  writer->Reserve(bytes + 16);
  writer->Put('B', 8);
  writer->Put('Z', 8);
  writer->Put('h', 8);
  writer->Put(static_cast<uint8_t>(level), 8);
}

void EndWrapped(BitWriter* writer, Block* block) {
  writer->Put48(kEndMagic);
  writer->Put(block->crc, 32);
  block->wrapped = writer->Finish();
}

// Decodes a wrapped block with `decoder`, giving its output to `output` as
// it comes.
bz2::Status DecodeWrapped(const Block& block, bz2::StreamDecoder* decoder, const bz2::Output& output) {
  bz2::Input input;
  input.length = static_cast<long long>(block.wrapped.size());
  input.read = [&block](long long offset, char* buffer, int size) {
    const size_t n = std::min(static_cast<size_t>(size), block.wrapped.size() - static_cast<size_t>(offset));
    memcpy(buffer, block.wrapped.data() + offset, n);
    return static_cast<int>(n);
  };
  return decoder->Decode(input, output);
}

// Decodes a wrapped block into `block->output` (which keeps the capacity it
// comes with); `ok` when it decodes whole and its CRCs match. At most `cap`
// bytes of output are kept: a block that makes more is only checked (its
// output thrown away as it comes) and marked large. Memory that cannot be
// had leaves the block not ok.
void DecodeBlock(Block* block, size_t cap, bz2::StreamDecoder* decoder) {
  block->ok = false;
  block->large = false;
  std::vector<char>& out = block->output;
  out.clear();
  try {
    const bz2::Status status = DecodeWrapped(*block, decoder, [block, cap, &out](const char* data, size_t size) {
      if (block->large) return true;
      if (size > cap - out.size()) {  // too large to hold: check the rest, keep nothing
        block->large = true;
        std::vector<char>().swap(out);
        return true;
      }
      out.insert(out.end(), data, data + size);
      return true;
    });
    block->ok = status == bz2::Status::kOk;
  } catch (const std::bad_alloc&) {
    block->ok = false;
  }
  if (!block->ok) std::vector<char>().swap(out);
}

// Decodes a large block (checked whole already) again, writing its output
// to `out` as it comes. False when a write fails (or the block does not
// decode again as it did).
bool StreamBlock(const Block& block, FILE* out, long long* written) {
  bz2::StreamDecoder decoder;
  const bz2::Status status = DecodeWrapped(block, &decoder, [out, written](const char* data, size_t size) {
    if (!WriteDecoded(out, data, size)) return false;
    *written += static_cast<long long>(size);
    return true;
  });
  return status == bz2::Status::kOk;
}

// ---- worker threads ----

class BlockPool {
 public:
  // `spares`: output buffers of blocks written out kept for the next blocks.
  BlockPool(int threads, size_t cap, size_t spares) : mCap(cap), mMaxSpares(spares) {
    try {
      for (int i = 0; i < threads; ++i) mThreads.emplace_back([this] { Work(); });
    } catch (const std::exception&) {
      // Fewer threads, or none (Threads()).
    }
  }
  ~BlockPool() {
    {
      orvex::MutexLock lock(mMutex);
      mStop = true;
    }
    mWorkReady.notify_all();
    for (std::thread& thread : mThreads) thread.join();
  }
  BlockPool(const BlockPool&) = delete;
  BlockPool& operator=(const BlockPool&) = delete;

  void Submit(std::shared_ptr<Block> block) EXCLUDES(mMutex) {
    {
      orvex::MutexLock lock(mMutex);
      mPending.push_back(std::move(block));
    }
    mWorkReady.notify_one();
  }

  void Wait(const std::shared_ptr<Block>& block) EXCLUDES(mMutex) {
    orvex::MutexLock lock(mMutex);
    while (!block->done) lock.Wait(mBlockDone);
  }

  // Keeps the output buffer of a block written out for a block to come:
  // its pages are then written again instead of faulted in anew.
  void Recycle(std::vector<char>* output) EXCLUDES(mMutex) {
    if (output->capacity() == 0) return;
    output->clear();
    orvex::MutexLock lock(mMutex);
    if (mSpares.size() < mMaxSpares) mSpares.push_back(std::move(*output));
  }

  size_t Threads() const { return mThreads.size(); }
  size_t Cap() const { return mCap; }

 private:
  void Work() EXCLUDES(mMutex) {
    // One decoder per worker: its buffers serve every block it decodes.
    bz2::StreamDecoder decoder;
    for (;;) {
      std::shared_ptr<Block> block;
      {
        orvex::MutexLock lock(mMutex);
        while (!mStop && mPending.empty()) lock.Wait(mWorkReady);
        if (mStop) return;
        block = std::move(mPending.front());
        mPending.pop_front();
        if (!mSpares.empty()) {
          block->output = std::move(mSpares.back());
          mSpares.pop_back();
        }
      }
      DecodeBlock(block.get(), mCap, &decoder);
      {
        orvex::MutexLock lock(mMutex);
        block->done = true;
      }
      mBlockDone.notify_all();
    }
  }

  orvex::Mutex mMutex;
  std::condition_variable mWorkReady;
  std::condition_variable mBlockDone;
  std::deque<std::shared_ptr<Block>> mPending GUARDED_BY(mMutex);
  std::vector<std::vector<char>> mSpares GUARDED_BY(mMutex);
  bool mStop GUARDED_BY(mMutex) = false;
  const size_t mCap;
  const size_t mMaxSpares;
  std::vector<std::thread> mThreads;
};

// ---- finding the blocks ----

struct Magic {
  long long start;  // bit offset in the stream
  bool end;         // end-of-stream magic rather than a block's
};

// For each byte value, bit k is set when a magic whose last bit lies k bits
// before the end of the byte after it could contain this byte.
struct MagicFilter {
  uint8_t table[256] = {};
  MagicFilter() {
    for (int k = 0; k < 8; ++k) {
      table[(kBlockMagic >> (8 - k)) & 0xFF] |= static_cast<uint8_t>(1 << k);
      table[(kEndMagic >> (8 - k)) & 0xFF] |= static_cast<uint8_t>(1 << k);
    }
  }
};

// Cuts the compressed stream into wrapped blocks, reading it in chunks.
class BlockSplitter {
 public:
  BlockSplitter(const CompressedSource& source, const std::vector<long long>& planted)
      : mSource(source), mPlanted(planted.begin(), planted.end()) {}

  // Reads the stream header and finds the first block. False when the
  // stream does not start as a well-formed one.
  bool Start() {
    while (mReadPos < 4 || mMagics.empty()) {
      if (!Pump()) return false;
    }
    const uint8_t* h = mWindow.data();
    if (h[0] != 'B' || h[1] != 'Z' || h[2] != 'h' || h[3] < '1' || h[3] > '9') return false;
    mLevel = static_cast<char>(h[3]);
    const Magic first = mMagics.front();
    mMagics.pop_front();
    mBlockStart = first.start;
    return !first.end && first.start == kHeaderBits;
  }

  // The next block, or null when the stream cannot be split further (it
  // ended, or is malformed, truncated or unreadable: then Failed()).
  std::shared_ptr<Block> Next() {
    if (mEnded) return nullptr;
    while (mMagics.empty()) {
      if (!Pump()) {
        mFailed = true;
        return nullptr;
      }
    }
    const Magic cut = NextCut();
    auto block = std::make_shared<Block>();
    block->bits = cut.start - mBlockStart;
    const long long base_bit = mWindowBase * 8;
    const size_t size = mWindow.size();
    block->crc = block->bits >= kBlockHeadBits
                     ? GetBits(mWindow.data(), size, mBlockStart - base_bit + kMagicBits, 32)
                     : 0;
    BitWriter writer;
    StartWrapped(&writer, mLevel, static_cast<size_t>(block->bits / 8));
    writer.CopyBits(mWindow.data(), size, mBlockStart - base_bit, block->bits);
    EndWrapped(&writer, block.get());
    mBlockStart = cut.start;
    if (cut.end && !ReadEndCrc()) {
      mFailed = true;
      return nullptr;
    }
    mEnded = cut.end;
    DropDecodedBytes();
    return block;
  }

  bool Ended() const { return mEnded; }
  bool Failed() const { return mFailed; }
  uint32_t EndCrc() const { return mEndCrc; }
  char Level() const { return mLevel; }

 private:
  Magic NextCut() {
    while (!mPlanted.empty() && mPlanted.front() <= mBlockStart) mPlanted.pop_front();
    if (!mPlanted.empty() && mPlanted.front() < mMagics.front().start) {
      const Magic planted = {mPlanted.front(), false};
      mPlanted.pop_front();
      return planted;
    }
    const Magic cut = mMagics.front();
    mMagics.pop_front();
    return cut;
  }

  // Reads and scans the next chunk. False at the end of the source or on a
  // read error.
  bool Pump() {
    if (mReadPos >= mSource.length) return false;
    const int wanted = std::min(kReadChunk, mSource.length - mReadPos);
    const size_t old_size = mWindow.size();
    mWindow.resize(old_size + static_cast<size_t>(wanted));
    const int got = mSource.read(mReadPos, reinterpret_cast<char*>(mWindow.data() + old_size), wanted);
    if (got <= 0 || got > wanted) {
      mWindow.resize(old_size);
      mSource.length = mReadPos;  // nothing more can be read
      return false;
    }
    mWindow.resize(old_size + static_cast<size_t>(got));
    Scan(old_size);
    mReadPos += got;
    return true;
  }

  void Scan(size_t from) {
    static const MagicFilter filter;
    for (size_t i = from; i < mWindow.size(); ++i) {
      mBits = (mBits << 8) | mWindow[i];
      const long long index = mWindowBase + static_cast<long long>(i);
      if (index < 6) continue;  // fewer than 55 bits seen
      const uint8_t candidates = filter.table[(mBits >> 8) & 0xFF];
      if (!candidates) continue;
      for (int k = 7; k >= 0; --k) {  // earliest start first
        if (!(candidates & (1 << k))) continue;
        const uint64_t value = (mBits >> k) & kMask48;
        if (value != kBlockMagic && value != kEndMagic) continue;
        mMagics.push_back({(index + 1) * 8 - k - kMagicBits, value == kEndMagic});
      }
    }
  }

  bool ReadEndCrc() {
    const long long crc_end = mBlockStart + kMagicBits + 32;
    while (static_cast<long long>(mReadPos) * 8 < crc_end) {
      if (!Pump()) return false;
    }
    mEndCrc = GetBits(mWindow.data(), mWindow.size(), mBlockStart + kMagicBits - mWindowBase * 8, 32);
    return true;
  }

  void DropDecodedBytes() {
    const long long keep_from = mBlockStart / 8;
    if (keep_from - mWindowBase < kDropChunk) return;
    mWindow.erase(mWindow.begin(), mWindow.begin() + (keep_from - mWindowBase));
    mWindowBase = keep_from;
  }

  CompressedSource mSource;
  std::vector<uint8_t> mWindow;  // stream bytes from mWindowBase on
  long long mWindowBase = 0;
  int mReadPos = 0;
  uint64_t mBits = 0;  // the last bytes scanned
  std::deque<Magic> mMagics;
  std::deque<long long> mPlanted;
  long long mBlockStart = 0;
  char mLevel = '9';
  uint32_t mEndCrc = 0;
  bool mEnded = false;
  bool mFailed = false;
};

// One wrapped stream of the bits of `first` followed by those of `second`,
// with the first's CRC: the two pieces of a block cut by a chance magic.
std::shared_ptr<Block> Join(const Block& first, const Block& second, char level) {
  auto joined = std::make_shared<Block>();
  joined->crc = first.crc;
  joined->bits = first.bits + second.bits;
  BitWriter writer;
  StartWrapped(&writer, level, static_cast<size_t>(joined->bits / 8));
  writer.CopyBits(first.wrapped.data(), first.wrapped.size(), kHeaderBits, first.bits);
  writer.CopyBits(second.wrapped.data(), second.wrapped.size(), kHeaderBits, second.bits);
  EndWrapped(&writer, joined.get());
  return joined;
}

enum class Outcome { kDone, kWriteFailed, kSerial };

class ParallelDecode {
 public:
  ParallelDecode(const CompressedSource& source, FILE* out, const Bzip2DecodeOptions& options)
      : mSplitter(source, options.planted_cuts), mOut(out),
        mInFlight(static_cast<size_t>(std::min(options.threads, kMaxThreads)) + 2),
        mPool(std::min(options.threads, kMaxThreads), options.block_output_cap, mInFlight) {}

  Outcome Run() {
    if (mPool.Threads() == 0 || !mSplitter.Start()) return Outcome::kSerial;
    uint32_t combined = 0;
    for (;;) {
      while (mWindow.size() < mInFlight && !mSplitter.Ended()) {
        if (!SubmitNext()) return Outcome::kSerial;
      }
      if (mWindow.empty()) break;
      mPool.Wait(mWindow.front());
      for (int joins = 0; !mWindow.front()->ok; ++joins) {
        if (joins == kMaxJoins || !JoinFrontWithNext()) return Outcome::kSerial;
      }
      const Block& block = *mWindow.front();
      combined = ((combined << 1) | (combined >> 31)) ^ block.crc;
      // The serial decoder holds back the end of the last block when the
      // stream CRC is wrong: so is the whole block here.
      const bool last = mWindow.size() == 1 && mSplitter.Ended();
      if (last && combined != mSplitter.EndCrc()) return Outcome::kSerial;
      if (block.large) {
        if (!StreamBlock(block, mOut, &mWritten)) return Outcome::kWriteFailed;
      } else {
        if (!WriteDecoded(mOut, block.output.data(), block.output.size())) return Outcome::kWriteFailed;
        mWritten += static_cast<long long>(block.output.size());
      }
      mPool.Recycle(&mWindow.front()->output);
      mWindow.pop_front();
    }
    return Outcome::kDone;
  }

  long long Written() const { return mWritten; }

 private:
  bool SubmitNext() {
    std::shared_ptr<Block> block = mSplitter.Next();
    if (!block) return false;
    mWindow.push_back(block);
    mPool.Submit(std::move(block));
    return true;
  }

  bool JoinFrontWithNext() {
    if (mWindow.size() < 2 && (mSplitter.Ended() || !SubmitNext())) return false;
    mPool.Wait(mWindow[1]);
    std::shared_ptr<Block> joined = Join(*mWindow[0], *mWindow[1], mSplitter.Level());
    bz2::StreamDecoder decoder;
    DecodeBlock(joined.get(), mPool.Cap(), &decoder);
    joined->done = true;
    mWindow.pop_front();
    mWindow.front() = std::move(joined);
    return true;
  }

  BlockSplitter mSplitter;
  FILE* mOut;
  std::deque<std::shared_ptr<Block>> mWindow;  // submitted, in stream order
  long long mWritten = 0;
  size_t mInFlight;
  BlockPool mPool;  // last: its threads stop before the blocks go
};

}  // namespace

int Bzip2DecodeThreads() { return UsableCores(kMaxThreads); }

bool WriteDecoded(FILE* out, const char* data, size_t size) {
  // A stream with a large buffer takes pieces of that size: stdio hands
  // every other one to its writer straight, without copying it.
  const size_t kPiece = std::max<size_t>(BUFSIZ, __fbufsize(out));
  for (size_t at = 0; at < size; at += kPiece) {
    const size_t piece = std::min(kPiece, size - at);
    if (fwrite(data + at, piece, 1, out) != 1) return false;
  }
  return true;
}

Bzip2DecodeOptions DefaultBzip2DecodeOptions() {
  Bzip2DecodeOptions options;
  options.threads = Bzip2DecodeThreads();
  return options;
}

int DecodeBzip2(const CompressedSource& source, FILE* out, const Bzip2DecodeOptions& options) {
  if (options.threads <= 1 || source.length < options.min_parallel_length)
    return DecodeBzip2Serial(source, out);
  long long written = 0;
  Outcome outcome;
  try {
    ParallelDecode decode(source, out, options);
    outcome = decode.Run();
    written = decode.Written();
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  switch (outcome) {
    case Outcome::kDone:
      return fflush(out) == 0 ? kStatusOk : kStatusWrite;
    case Outcome::kWriteFailed:
      return kStatusWrite;
    case Outcome::kSerial:
      break;
  }
  return DecodeBzip2Serial(source, out, written);
}

int DecodeBzip2Serial(const CompressedSource& source, FILE* out, long long skip) {
  bz2::Input input;
  input.length = source.length;
  input.read = [&source](long long offset, char* buffer, int size) {
    return source.read(static_cast<int>(offset), buffer, size);
  };
  // The decoder gives what the archive reader's 1024-byte loop over the
  // stream would write, in larger pieces; output the caller already has is
  // decoded again but not written.
  const bz2::Status status = bz2::DecodeStream(input, [out, &skip](const char* data, size_t size) {
    const size_t skipped = static_cast<size_t>(std::min<long long>(skip, static_cast<long long>(size)));
    skip -= static_cast<long long>(skipped);
    return WriteDecoded(out, data + skipped, size - skipped);
  });
  switch (status) {
    case bz2::Status::kOk:
      // Bytes still buffered in the stream count as written only once flushed.
      return fflush(out) == 0 ? kStatusOk : kStatusWrite;
    case bz2::Status::kReadFailed:
      return kStatusRead;
    case bz2::Status::kWriteFailed:
      return kStatusWrite;
    case bz2::Status::kNoMemory:
      return kStatusNoMemory;
    case bz2::Status::kBadData:
      break;
  }
  return kStatusBadData;
}
