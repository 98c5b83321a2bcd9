/*
 * Test support that decodes one stream both with libbz2 and with the decoder under test, under the
 * same simulated read and write limits, so that bytes and status can be compared. Streams come
 * from libbz2's compressor or from BuildStream, which assembles blocks bit by bit from a BlockSpec
 * and can therefore make ones an ordinary encoder would not write. BuildStream sends each spec
 * through WriteBlock, which sorts, codes and writes it to a shared BitWriter.
 */
#include "reference.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <stdexcept>

namespace bz2test {

namespace {

constexpr int kStep = 1024;

// A read of up to `size` bytes at `offset` of `stream`, failing from
// `readable` on.
int ReadFrom(const std::string& stream, long long readable, long long offset, char* buffer, int size) {
  long long end = static_cast<long long>(stream.size());
  // A negative `readable` sets no limit. A read across the limit comes back short and the one
  // after it fails: with 1500 readable, the read at 1024 gives 476 bytes and the read at 1500
  // gives -1.
  if (readable >= 0) end = std::min(end, readable);
  if (offset >= end) return -1;
  const int n = static_cast<int>(std::min<long long>(size, end - offset));
  memcpy(buffer, stream.data() + offset, static_cast<size_t>(n));
  return n;
}

// Refuses a piece whole when it would pass the limit, so `bytes` then holds just the earlier
// pieces. A negative `writable` sets no limit.
bool Accept(Decoded* out, const Conditions& conditions, const char* data, size_t size) {
  if (conditions.writable >= 0 &&
      static_cast<long long>(out->bytes.size() + size) > conditions.writable)
    return false;
  out->bytes.append(data, size);
  return true;
}

}  // namespace

Decoded DecodeWithLibbz2(const std::string& stream, const Conditions& conditions) {
  Decoded result;
  bz_stream strm = {};
  if (BZ2_bzDecompressInit(&strm, 0, 0) != BZ_OK) throw std::runtime_error("BZ2_bzDecompressInit");
  const long long length = static_cast<long long>(stream.size());
  char in[kStep];
  char out[kStep];
  long long read_pos = 0;
  for (;;) {
    // Refilled only when libbz2 has used everything, since next_in points into `in` and a read
    // would overwrite bytes still waiting there.
    if (read_pos < length && strm.avail_in == 0) {
      const int got = ReadFrom(stream, conditions.readable, read_pos, in, kStep);
      if (got <= 0) {
        result.status = bz2::Status::kReadFailed;
        break;
      }
      read_pos += got;
      strm.next_in = in;
      strm.avail_in = static_cast<unsigned>(got);
    }
    strm.next_out = out;
    strm.avail_out = kStep;
    const int rv = BZ2_bzDecompress(&strm);
    // Checked before Accept, so what the failing step wrote to `out` is dropped; StepModel drops
    // it in the same way.
    if (rv != BZ_OK && rv != BZ_STREAM_END) {
      result.status = bz2::Status::kBadData;
      break;
    }
    const size_t produced = kStep - strm.avail_out;
    if (produced > 0 && !Accept(&result, conditions, out, produced)) {
      result.status = bz2::Status::kWriteFailed;
      break;
    }
    // Comes after Accept, so the last bytes are stored, and before the truncation test, which a
    // stream ending in a step without output would otherwise meet.
    if (rv == BZ_STREAM_END) break;
    if (read_pos >= length && strm.avail_in == 0 && produced == 0) {
      result.status = bz2::Status::kBadData;
      break;
    }
  }
  BZ2_bzDecompressEnd(&strm);
  return result;
}

Decoded DecodeWithOurs(const std::string& stream, const Conditions& conditions, bz2::StreamDecoder* decoder) {
  Decoded result;
  bz2::Input input;
  input.length = static_cast<long long>(stream.size());
  input.read = [&](long long offset, char* buffer, int size) {
    return ReadFrom(stream, conditions.readable, offset, buffer, size);
  };
  const bz2::Output output = [&](const char* data, size_t size) { return Accept(&result, conditions, data, size); };
  // Passing a decoder lets its workspace be reused from one stream to the next; null decodes with
  // a fresh one.
  result.status = decoder ? decoder->Decode(input, output) : bz2::DecodeStream(input, output);
  return result;
}

std::string Compress(const std::string& data, int level) {
  std::string out(data.size() + data.size() / 50 + 1000, '\0');
  unsigned size = static_cast<unsigned>(out.size());
  if (BZ2_bzBuffToBuffCompress(out.data(), &size, const_cast<char*>(data.data()),
                               static_cast<unsigned>(data.size()), level, 0, 0) != BZ_OK)
    throw std::runtime_error("BZ2_bzBuffToBuffCompress");
  // The call has replaced the capacity in `size` with the compressed length.
  out.resize(size);
  return out;
}

// Writes the low `count` bits of `value`, highest first. Bits short of a byte wait in mAcc, so
// blocks follow each other without alignment.
void BitWriter::Put(uint64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    mAcc = (mAcc << 1) | ((value >> i) & 1);
    if (++mCount == 8) {
      mBytes.push_back(static_cast<char>(mAcc));
      mAcc = 0;
      mCount = 0;
    }
  }
}

std::string BitWriter::Finish() {
  if (mCount > 0) Put(0, 8 - mCount);
  return mBytes;
}

// Works a bit at a time and shares no code with the decoder's CRC, so a mistake there would show
// up as a mismatch.
uint32_t FormatCrc(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char c : data) {
    crc ^= static_cast<uint32_t>(c) << 24;
    for (int bit = 0; bit < 8; ++bit) crc = (crc << 1) ^ ((crc & 0x80000000u) ? 0x04C11DB7u : 0u);
  }
  return ~crc;
}

std::string ExpandRuns(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const char byte = text[i];
    size_t same = 1;
    while (same < 4 && i + same < text.size() && text[i + same] == byte) ++same;
    if (same == 4) {
      // The byte after four equal ones is a count of further copies: "aaaa" and a byte of 2 give
      // six. Four at the very end count as no extra copies here, while the decoder reports them as
      // damage.
      const size_t extra = i + 4 < text.size() ? static_cast<unsigned char>(text[i + 4]) : 0;
      out.append(4 + extra, byte);
      i += 5;
    } else {
      out.push_back(byte);
      ++i;
    }
  }
  return out;
}

namespace {

// The last column of the sorted rotations of `text` and the original's row.
std::string Transform(const std::string& text, long long* origin) {
  const size_t n = text.size();
  std::vector<size_t> rows(n);
  std::iota(rows.begin(), rows.end(), 0);
  // Each comparison may go through the whole text, so this suits small blocks. Rotations that are
  // equal, as in a periodic text, keep the order of their starting positions.
  std::stable_sort(rows.begin(), rows.end(), [&](size_t a, size_t b) {
    for (size_t k = 0; k < n; ++k) {
      const unsigned char x = static_cast<unsigned char>(text[(a + k) % n]);
      const unsigned char y = static_cast<unsigned char>(text[(b + k) % n]);
      if (x != y) return x < y;
    }
    return false;
  });
  std::string last(n, '\0');
  for (size_t r = 0; r < n; ++r) {
    // The last byte of a rotation is the one before its start; adding n keeps the unsigned index
    // from wrapping at 0. For "ba" the sorted starts are 1 and 0, giving the column "ba" and
    // origin 1.
    last[r] = text[(rows[r] + n - 1) % n];
    if (rows[r] == 0) *origin = static_cast<long long>(r);
  }
  return last;
}

void WriteBlock(BitWriter* w, const BlockSpec& spec) {
  long long origin = 0;
  const std::string last = Transform(spec.text, &origin);
  bool used[256] = {};
  for (unsigned char c : last) used[c] = true;
  std::vector<int> seq;  // byte to symbol index
  std::vector<unsigned char> order;
  for (int b = 0; b < 256; ++b) {
    if (used[b]) order.push_back(static_cast<unsigned char>(b));
  }
  const int in_use = static_cast<int>(order.size());
  // Symbols 0 and 1 are the run digits and ranks from 1 up are written as rank + 1, so in_use + 1
  // is the first free symbol.
  const int eob = in_use + 1;
  // Move-to-front with runs of front bytes as RUNA/RUNB digits.
  std::vector<int> symbols;
  std::vector<unsigned char> mtf = order;
  long long run = 0;
  auto flush_run = [&] {
    // Digits worth 1 or 2 times a power of two, lowest first: a run of 5 gives symbol 0 (1) and
    // then symbol 1 (2 times 2).
    while (run > 0) {
      --run;
      symbols.push_back(static_cast<int>(run & 1));
      run >>= 1;
    }
  };
  for (unsigned char c : last) {
    const int rank = static_cast<int>(std::find(mtf.begin(), mtf.end(), c) - mtf.begin());
    if (rank == 0) {
      ++run;
      continue;
    }
    // The pending run stands before this byte in the column, so its digits must go out first.
    flush_run();
    mtf.erase(mtf.begin() + rank);
    mtf.insert(mtf.begin(), c);
    symbols.push_back(rank + 1);
  }
  flush_run();
  symbols.push_back(eob);

  const int alphabet = in_use + 2;
  int length = spec.table_length;
  if (length == 0) {
    length = 1;
    while ((1 << length) < alphabet) ++length;
  }
  const uint32_t crc = FormatCrc(ExpandRuns(spec.text)) ^ (spec.wrong_crc ? 1u : 0u);
  w->Put(0x314159265359, 48);
  w->Put(crc, 32);
  w->Put(spec.randomised ? 1 : 0, 1);
  // The offset can move the origin off its true row, even outside the block; the mask wraps a
  // negative sum into the 24-bit field.
  w->Put(static_cast<uint64_t>(origin + spec.origin_offset) & 0xFFFFFF, 24);
  int ranges = 0;
  for (int r = 0; r < 16; ++r) {
    for (int i = 0; i < 16; ++i) {
      // Range 0 is the top bit, and likewise byte 0 within a range below: 'a' (0x61) sets 0x0200
      // here and 0x4000 in its range's word.
      if (used[r * 16 + i]) ranges |= 0x8000 >> r;
    }
  }
  w->Put(static_cast<uint64_t>(ranges), 16);
  for (int r = 0; r < 16; ++r) {
    if (!(ranges & (0x8000 >> r))) continue;
    int bits = 0;
    for (int i = 0; i < 16; ++i) {
      if (used[r * 16 + i]) bits |= 0x8000 >> i;
    }
    w->Put(static_cast<uint64_t>(bits), 16);
  }
  // One selector per 50 symbols, rounded up, so 51 symbols take two; extra_selectors adds ones
  // that no symbols use.
  const int selectors = static_cast<int>((symbols.size() + 49) / 50) + spec.extra_selectors;
  w->Put(static_cast<uint64_t>(spec.groups), 3);
  w->Put(static_cast<uint64_t>(selectors), 15);
  for (int i = 0; i < selectors; ++i) w->Put(0, 1);  // always the front table
  for (int g = 0; g < spec.groups; ++g) {
    // A table is its starting length, then a 0 bit per symbol meaning that the length stays as it
    // is. All the groups get the same table.
    w->Put(static_cast<uint64_t>(length), 5);
    for (int s = 0; s < alphabet; ++s) w->Put(0, 1);
  }
  // Equal lengths: symbol s has code s (when it fits).
  for (int s : symbols) w->Put(static_cast<uint64_t>(s), length);
}

}  // namespace

std::string BuildStream(const std::vector<BlockSpec>& blocks, int level) {
  BitWriter w;
  w.PutByte('B');
  w.PutByte('Z');
  w.PutByte('h');
  // One digit, so `level` has to be 1 to 9; the decoder rejects the header byte that 0 or 10 would
  // give.
  w.PutByte(static_cast<uint8_t>('0' + level));
  uint32_t combined = 0;
  for (const BlockSpec& spec : blocks) {
    WriteBlock(&w, spec);
    const uint32_t crc = FormatCrc(ExpandRuns(spec.text)) ^ (spec.wrong_crc ? 1u : 0u);
    // Mixes in the CRC as stored in the block, wrong_crc's flipped bit included, so the stream's
    // total agrees with its blocks and only the block's own check fails.
    combined = ((combined << 1) | (combined >> 31)) ^ crc;
  }
  w.Put(0x177245385090, 48);
  w.Put(combined, 32);
  return w.Finish();
}

}  // namespace bz2test
