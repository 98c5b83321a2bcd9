#include "bz2/stream_decoder.h"

#include <cstring>
#include <memory>
#include <new>

#include "bit_reader.h"
#include "block_decoder.h"
#include "crc32.h"
#include "inverse_transform.h"
#include "randomise.h"
#include "step_model.h"

namespace bz2 {

namespace {

constexpr uint64_t kBlockMagic = 0x314159265359;
constexpr uint64_t kEndMagic = 0x177245385090;
constexpr size_t kOutputChunk = 128 * 1024;

long long BytesUsed(const BitReader& reader) { return (reader.BitPosition() + 7) / 8; }

}  // namespace

// Buffers reused from block to block of a stream, and from stream to stream
// of a StreamDecoder. Nothing is carried over in them: each block writes
// what it reads.
struct Workspace {
  Block block;
  Buffer<uint8_t> pieces;
  Buffer<uint8_t> text;
  Buffer<uint8_t> output;
};

namespace {

class Decoder {
 public:
  Decoder(const Input& input, const Output& output, Workspace* work)
      : mReader(input),
        mOutput(output),
        mModel(input.length, [this](long long wanted) { return mReader.ReadableEnd(wanted); }),
        mWork(*work) {
    mWork.output.Reserve(kOutputChunk);
  }

  Status Run() {
    DecodeAll();
    if (!mModel.Stopped()) mModel.Fail();
    if (!WriteKept()) return Status::kWriteFailed;
    return mModel.Result();
  }

 private:
  // Runs until the model stops.
  void DecodeAll() {
    static const uint8_t kHeader[3] = {'B', 'Z', 'h'};
    for (uint8_t expected : kHeader) {
      if (!CheckByte(expected)) return;
    }
    const uint32_t level_byte = mReader.Get(8);
    mModel.Use(BytesUsed(mReader));
    if (mModel.Stopped()) return;
    if (level_byte < '1' || level_byte > '9') return Fail();
    const int level = static_cast<int>(level_byte - '0');

    uint32_t combined = 0;
    for (;;) {
      // The magic is read a byte at a time: its first byte tells which of
      // the two it is, and the first byte that differs ends the stream.
      const uint32_t first = mReader.Get(8);
      mModel.Use(BytesUsed(mReader));
      if (mModel.Stopped()) return;
      const uint64_t magic = first == (kEndMagic >> 40) ? kEndMagic : kBlockMagic;
      if (first != (magic >> 40)) return Fail();
      for (int shift = 32; shift >= 0; shift -= 8) {
        if (!CheckByte(static_cast<uint8_t>(magic >> shift))) return;
      }
      if (magic == kEndMagic) {
        const uint32_t stored = mReader.Get(32);
        mModel.Use(BytesUsed(mReader));
        mModel.End(stored == combined);
        return;
      }
      uint32_t crc;
      if (!DecodeBlock(level, &crc)) return;
      combined = ((combined << 1) | (combined >> 31)) ^ crc;
    }
  }

  bool CheckByte(uint8_t expected) {
    const uint32_t byte = mReader.Get(8);
    mModel.Use(BytesUsed(mReader));
    if (mModel.Stopped()) return false;
    if (byte != expected) {
      Fail();
      return false;
    }
    return true;
  }

  void Fail() {
    mModel.Use(BytesUsed(mReader));
    mModel.Fail();
  }

  bool DecodeBlock(int level, uint32_t* crc_out) {
    Block& block = mWork.block;
    const bool read = ReadBlock(&mReader, level, &block);
    mModel.Use(BytesUsed(mReader));
    if (mModel.Stopped()) return false;
    if (!read) {
      mModel.Fail();
      return false;
    }
    uint8_t* const text = mWork.text.Reserve(static_cast<size_t>(block.length) + 1);
    // The byte after the text is the walk's next one, flipped as the text is.
    text[block.length] = InvertTransform(&block, &mWork.pieces, text);
    if (block.randomised) Unrandomise(text, block.length + 1);

    uint32_t crc = kCrcStart;
    int at = 0;
    // A block that ends in four equal bytes without their count is damaged,
    // found once their run is written (with the walk's next byte as its
    // count).
    bool countless = false;
    while (at < block.length) {
      uint8_t* const room = mWork.output.data() + mHeld;
      const size_t made = ExpandRuns(text, block.length, text[block.length], &at, room,
                                     mWork.output.size() - mHeld, &countless);
      crc = UpdateCrc(crc, room, made);
      mModel.Produce(static_cast<long long>(made));
      mHeld += made;
      if (!WriteKept() || mModel.Stopped()) return false;
    }
    *crc_out = ~crc;
    if (countless || *crc_out != block.stored_crc) {
      mModel.Fail();
      return false;
    }
    return true;
  }

  // Hands the output bytes the loop would have kept by now to the caller,
  // keeping the rest (less than one step) at the start of the buffer.
  bool WriteKept() {
    const long long ready = mModel.Kept() - mWritten;
    if (ready <= 0) return !mWriteFailed;
    const size_t count = static_cast<size_t>(ready);
    if (!mWriteFailed && !mOutput(reinterpret_cast<const char*>(mWork.output.data()), count)) mWriteFailed = true;
    mWritten += ready;
    memmove(mWork.output.data(), mWork.output.data() + count, mHeld - count);
    mHeld -= count;
    if (mWriteFailed) {
      mModel.Fail();
      return false;
    }
    return true;
  }

  BitReader mReader;
  const Output& mOutput;
  StepModel mModel;
  Workspace& mWork;
  size_t mHeld = 0;  // bytes at the start of mWork.output not yet written
  long long mWritten = 0;
  bool mWriteFailed = false;
};

}  // namespace

Status DecodeStream(const Input& input, const Output& output) {
  StreamDecoder decoder;
  return decoder.Decode(input, output);
}

StreamDecoder::StreamDecoder() = default;
StreamDecoder::~StreamDecoder() = default;

Status StreamDecoder::Decode(const Input& input, const Output& output) {
  try {
    if (!mWork) mWork = std::make_unique<Workspace>();
    Decoder decoder(input, output, mWork.get());
    return decoder.Run();
  } catch (const std::bad_alloc&) {
    return Status::kNoMemory;
  }
}

void StreamDecoder::Release() { mWork.reset(); }

bool DecodeBuffer(const uint8_t* data, size_t size, std::vector<char>* out, size_t max_output) {
  out->clear();
  Input input;
  input.length = static_cast<long long>(size);
  input.read = [data, size](long long offset, char* buffer, int count) {
    const size_t left = size - static_cast<size_t>(offset);
    const size_t n = static_cast<size_t>(count) < left ? static_cast<size_t>(count) : left;
    memcpy(buffer, data + offset, n);
    return static_cast<int>(n);
  };
  const Output append = [out, max_output](const char* bytes, size_t count) {
    if (count > max_output - out->size()) return false;
    out->insert(out->end(), bytes, bytes + count);
    return true;
  };
  bool ok = false;
  try {
    ok = DecodeStream(input, append) == Status::kOk;
  } catch (const std::bad_alloc&) {
    ok = false;
  }
  if (!ok) {
    out->clear();
    out->shrink_to_fit();
  }
  return ok;
}

}  // namespace bz2
