#include "patch_maker.h"

#include <divsufsort.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <new>

#include "status.h"
#include "ups.h"

namespace {

// Buffers sized once up front; the allocation failure is reported, not thrown.
template <typename T>
std::unique_ptr<T[]> AllocateArray(size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count == 0 ? 1 : count]);
}

// Length of the common prefix of a[0..limit) and b[0..limit), eight bytes at
// a time.
int64_t CommonPrefix(const unsigned char* a, const unsigned char* b, int64_t limit) {
  int64_t i = 0;
  while (i + 8 <= limit) {
    uint64_t x;
    uint64_t y;
    memcpy(&x, a + i, 8);
    memcpy(&y, b + i, 8);
    if (x != y) {
      // The first differing byte is the lowest one on little-endian machines.
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
      return i + __builtin_ctzll(x ^ y) / 8;
#else
      return i + __builtin_clzll(x ^ y) / 8;
#endif
    }
    i += 8;
  }
  while (i < limit && a[i] == b[i]) i++;
  return i;
}

// Finds the longest prefix of target[0..target_len) that occurs in the old
// file, by binary search over its suffix array. Returns the length and sets
// *pos to where it occurs.
//
// A table of where each two-byte prefix starts in the suffix array narrows
// the search before it begins, and the search never compares again the
// prefix that both ends of its range are known to share with the target.
class MatchFinder {
 public:
  MatchFinder(const unsigned char* old_data, int64_t old_size, const saidx_t* suffixes)
      : mOld(old_data), mOldSize(old_size), mSuffixes(suffixes) {}
  MatchFinder(const MatchFinder&) = delete;
  MatchFinder& operator=(const MatchFinder&) = delete;

  // Fills the prefix table; false when it cannot be allocated.
  bool Index() {
    mBucketStart = AllocateArray<int32_t>(kBuckets + 1);
    if (!mBucketStart) return false;
    // Suffixes are sorted, so their two-byte keys never decrease and each
    // key's suffixes start where the counts of the smaller keys end. Counting
    // over the file in order avoids reading it in suffix order.
    std::fill(mBucketStart.get(), mBucketStart.get() + kBuckets + 1, 0);
    for (int64_t i = 0; i < mOldSize; i++) mBucketStart[KeyOf(i) + 1]++;
    for (int64_t key = 0; key < kBuckets; key++) mBucketStart[key + 1] += mBucketStart[key];
    return true;
  }

  int64_t Longest(const unsigned char* target, int64_t target_len, int64_t* pos) const {
    *pos = 0;
    if (mOldSize == 0 || target_len == 0) return 0;
    // Suffixes that share the first two bytes, else the first byte, else none.
    int64_t lo;
    int64_t hi;
    if (target_len >= 2) {
      const int64_t key = target[0] * 256 + target[1];
      lo = mBucketStart[key];
      hi = mBucketStart[key + 1] - 1;
      if (lo > hi) {
        const int64_t first = FirstByteRange(target[0], &lo);
        if (first == 0) return 0;
        *pos = mSuffixes[lo];
        return 1;
      }
    } else {
      if (FirstByteRange(target[0], &lo) == 0) return 0;
      *pos = mSuffixes[lo];
      return 1;
    }

    int64_t lo_len = Match(mSuffixes[lo], target, target_len, 0);
    int64_t hi_len = lo == hi ? lo_len : Match(mSuffixes[hi], target, target_len, 0);
    while (hi - lo > 1) {
      const int64_t mid = lo + (hi - lo) / 2;
      const int64_t start = mSuffixes[mid];
      // Every suffix between lo and hi shares this much with the target.
      const int64_t known = std::min(lo_len, hi_len);
      const int64_t len = Match(start, target, target_len, known);
      if (len == target_len) {
        *pos = start;
        return len;
      }
      const bool suffix_ended = start + len == mOldSize;
      if (suffix_ended || mOld[start + len] < target[len]) {
        lo = mid;
        lo_len = len;
      } else {
        hi = mid;
        hi_len = len;
      }
    }
    if (lo_len >= hi_len) {
      *pos = mSuffixes[lo];
      return lo_len;
    }
    *pos = mSuffixes[hi];
    return hi_len;
  }

 private:
  static constexpr int64_t kBuckets = 65536;

  // Key of the suffix at `start`: its first two bytes (a missing second byte
  // counts as 0, which keeps the keys in sorted order).
  int64_t KeyOf(int64_t start) const {
    const int64_t second = start + 1 < mOldSize ? mOld[start + 1] : 0;
    return mOld[start] * 256 + second;
  }

  // Number of suffixes starting with `byte`; *first gets the first of them.
  int64_t FirstByteRange(unsigned char byte, int64_t* first) const {
    *first = mBucketStart[byte * 256];
    return mBucketStart[byte * 256 + 256] - *first;
  }

  // Common prefix of the suffix at `start` and the target, of which the
  // first `known` bytes are already known to agree.
  int64_t Match(int64_t start, const unsigned char* target, int64_t target_len, int64_t known) const {
    const int64_t limit = std::min(mOldSize - start, target_len);
    return known + CommonPrefix(mOld + start + known, target + known, limit - known);
  }

  const unsigned char* mOld;
  int64_t mOldSize;
  const saidx_t* mSuffixes;
  std::unique_ptr<int32_t[]> mBucketStart;
};

// Collects the three blocks of the patch while the matcher walks the new file.
class PatchBlocks {
 public:
  PatchBlocks() = default;
  PatchBlocks(const PatchBlocks&) = delete;
  PatchBlocks& operator=(const PatchBlocks&) = delete;

  // Diff and extra bytes together never exceed the new file's size.
  bool Reserve(int64_t new_size) {
    mDiff = AllocateArray<unsigned char>(static_cast<size_t>(new_size));
    mExtra = AllocateArray<unsigned char>(static_cast<size_t>(new_size));
    return mDiff && mExtra;
  }

  // One control triple: `diff_count` bytes of new minus old starting at
  // new_data/old_data, then `extra_count` bytes of new copied as they are,
  // then a move of the source position by `seek`.
  bool Add(const unsigned char* new_data, const unsigned char* old_data, int64_t diff_count,
           const unsigned char* extra, int64_t extra_count, int64_t seek) {
    for (int64_t i = 0; i < diff_count; i++) {
      mDiff[mDiffSize + i] = static_cast<unsigned char>(new_data[i] - old_data[i]);
    }
    mDiffSize += diff_count;
    if (extra_count > 0) memcpy(&mExtra[mExtraSize], extra, static_cast<size_t>(extra_count));
    mExtraSize += extra_count;
    unsigned char triple[kUPSControlTripleSize];
    UPS_EncodeControl(static_cast<uint32_t>(diff_count), static_cast<uint32_t>(extra_count),
                      static_cast<int32_t>(seek), triple);
    try {
      mControl.insert(mControl.end(), triple, triple + sizeof triple);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  // Header plus the three blocks. kStatusBadData when the control block
  // outgrows its 32-bit size field.
  int Assemble(const unsigned char* old_data, int64_t old_size, int64_t new_size,
               std::vector<unsigned char>* patch) const {
    if (mControl.size() > UINT32_MAX) return kStatusBadData;
    UPSPatchHeader header;
    memcpy(header.magic, kUPSMagic, sizeof header.magic);
    header.source_size = static_cast<uint32_t>(old_size);
    header.source_crc32 = UPS_Crc32(old_data, static_cast<size_t>(old_size));
    header.dest_size = static_cast<uint32_t>(new_size);
    header.control_size = static_cast<uint32_t>(mControl.size());
    header.diff_size = static_cast<uint32_t>(mDiffSize);
    header.extra_size = static_cast<uint32_t>(mExtraSize);
    try {
      patch->resize(kUPSHeaderSize + mControl.size() + static_cast<size_t>(mDiffSize + mExtraSize));
    } catch (const std::bad_alloc&) {
      return kStatusNoMemory;
    }
    unsigned char* out = patch->data();
    UPS_EncodeHeader(&header, out);
    out += kUPSHeaderSize;
    if (!mControl.empty()) memcpy(out, mControl.data(), mControl.size());
    out += mControl.size();
    if (mDiffSize > 0) memcpy(out, mDiff.get(), static_cast<size_t>(mDiffSize));
    out += mDiffSize;
    if (mExtraSize > 0) memcpy(out, mExtra.get(), static_cast<size_t>(mExtraSize));
    return kStatusOk;
  }

 private:
  std::vector<unsigned char> mControl;
  std::unique_ptr<unsigned char[]> mDiff;
  std::unique_ptr<unsigned char[]> mExtra;
  int64_t mDiffSize = 0;
  int64_t mExtraSize = 0;
};

// A new exact match must beat continuing the current alignment by more than
// this many agreeing bytes, plus the jump margin below, before the patch
// switches to it.
constexpr int64_t kSwitchMargin = 8;

// A switch costs a control triple, and what that triple costs after
// compression grows with the distance of the jump: nearby moves (code that
// shifted by an insertion) have small, repetitive seeks, while a jump across
// the old file to a short chance match carries a seek of many random bits and
// usually a second such seek to come back. So the margin grows by one byte
// per four bits of the jump: long true matches still win, short chance matches
// inside inserted bytes stay literal.
int64_t SwitchMargin(int64_t from_offset, int64_t to_offset) {
  const int64_t distance = to_offset > from_offset ? to_offset - from_offset : from_offset - to_offset;
  return kSwitchMargin + std::bit_width(static_cast<uint64_t>(distance)) / 4;
}

// Extensions of a match keep growing while at least half of the bytes agree:
// an agreeing byte becomes a zero in the diff block, which costs almost
// nothing once compressed, against a literal byte otherwise. (Weighting the
// agreeing bytes more, extending down to 40%, made generated images about
// 0.4% smaller but departs from the matching rule this tool promises.)
constexpr int64_t kAgreeWeight = 1;
constexpr int64_t kDisagreeWeight = 1;

// Score of an extension over `length` bytes of which `agree` agree.
int64_t ExtensionScore(int64_t agree, int64_t length) {
  return agree * kAgreeWeight - (length - agree) * kDisagreeWeight;
}

// The matcher: walks the new file, looks up the longest exact match of each
// position in the old file, and cuts the new file into runs. Each run is an
// approximate match (extended forwards from the previous match and backwards
// from the next one while enough of the bytes agree, so that nearby small
// edits stay inside the diff block) followed by literal bytes.
int Diff(const unsigned char* old_data, int64_t old_size, const unsigned char* new_data,
         int64_t new_size, const MatchFinder& finder, PatchBlocks* blocks) {
  int64_t scan = 0;
  int64_t len = 0;
  int64_t pos = 0;
  int64_t last_scan = 0;
  int64_t last_pos = 0;
  int64_t last_offset = 0;  // old position minus new position of the current alignment

  // True when the byte of the new file at `i` agrees with the old file under
  // the current alignment.
  auto agrees_with_alignment = [&](int64_t i) {
    const int64_t j = i + last_offset;
    return j >= 0 && j < old_size && old_data[j] == new_data[i];
  };

  while (scan < new_size) {
    // Look for the next match that is clearly better than the alignment
    // already in use; bytes that the current alignment explains anyway do
    // not justify a new run.
    int64_t old_score = 0;
    scan += len;
    int64_t scored_to = scan;
    for (; scan < new_size; scan++) {
      len = finder.Longest(new_data + scan, new_size - scan, &pos);
      for (; scored_to < scan + len; scored_to++) {
        if (agrees_with_alignment(scored_to)) old_score++;
      }
      if ((len == old_score && len != 0) || len > old_score + SwitchMargin(last_offset, pos - scan)) {
        break;
      }
      if (agrees_with_alignment(scan)) old_score--;
    }
    if (len == old_score && scan != new_size) continue;

    // Extend the previous match forwards while at least half agrees.
    int64_t forward = 0;
    {
      int64_t agree = 0;
      int64_t best = 0;
      for (int64_t i = 0; last_scan + i < scan && last_pos + i < old_size;) {
        if (old_data[last_pos + i] == new_data[last_scan + i]) agree++;
        i++;
        if (ExtensionScore(agree, i) > ExtensionScore(best, forward)) {
          best = agree;
          forward = i;
        }
      }
    }
    // Extend the new match backwards the same way.
    int64_t backward = 0;
    if (scan < new_size) {
      int64_t agree = 0;
      int64_t best = 0;
      for (int64_t i = 1; scan >= last_scan + i && pos >= i; i++) {
        if (old_data[pos - i] == new_data[scan - i]) agree++;
        if (ExtensionScore(agree, i) > ExtensionScore(best, backward)) {
          best = agree;
          backward = i;
        }
      }
    }
    // Where the two extensions overlap, split at the point that keeps the
    // most agreeing bytes.
    if (last_scan + forward > scan - backward) {
      const int64_t overlap = (last_scan + forward) - (scan - backward);
      int64_t score = 0;
      int64_t best = 0;
      int64_t keep = 0;
      for (int64_t i = 0; i < overlap; i++) {
        if (new_data[last_scan + forward - overlap + i] == old_data[last_pos + forward - overlap + i]) {
          score++;
        }
        if (new_data[scan - backward + i] == old_data[pos - backward + i]) score--;
        if (score > best) {
          best = score;
          keep = i + 1;
        }
      }
      forward += keep - overlap;
      backward -= keep;
    }

    const int64_t extra_start = last_scan + forward;
    const int64_t extra_count = (scan - backward) - extra_start;
    const int64_t seek = (pos - backward) - (last_pos + forward);
    if (!blocks->Add(new_data + last_scan, old_data + last_pos, forward, new_data + extra_start,
                     extra_count, seek)) {
      return kStatusNoMemory;
    }
    last_scan = scan - backward;
    last_pos = pos - backward;
    last_offset = pos - scan;
  }
  return kStatusOk;
}

}  // namespace

int MakePatch(const unsigned char* old_data, size_t old_size, const unsigned char* new_data,
              size_t new_size, std::vector<unsigned char>* patch) {
  patch->clear();
  if (old_size > kPatchMaxFileSize || new_size > kPatchMaxFileSize) return kStatusBadData;
  static const unsigned char kNothing = 0;
  if (old_size == 0) old_data = &kNothing;
  if (new_size == 0) new_data = &kNothing;

  std::unique_ptr<saidx_t[]> suffixes = AllocateArray<saidx_t>(old_size);
  PatchBlocks blocks;
  if (!suffixes || !blocks.Reserve(static_cast<int64_t>(new_size))) return kStatusNoMemory;
  if (old_size > 0 &&
      divsufsort(old_data, suffixes.get(), static_cast<saidx_t>(old_size)) != 0) {
    return kStatusNoMemory;
  }
  MatchFinder finder(old_data, static_cast<int64_t>(old_size), suffixes.get());
  if (!finder.Index()) return kStatusNoMemory;
  int status = Diff(old_data, static_cast<int64_t>(old_size), new_data,
                    static_cast<int64_t>(new_size), finder, &blocks);
  suffixes.reset();
  if (status == kStatusOk) {
    status = blocks.Assemble(old_data, static_cast<int64_t>(old_size),
                             static_cast<int64_t>(new_size), patch);
  }
  if (status != kStatusOk) patch->clear();
  return status;
}
