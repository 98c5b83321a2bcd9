#include "patch_maker.h"

#include <divsufsort.h>

#include <algorithm>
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

// Length of the common prefix of a[0..a_len) and b[0..b_len).
int64_t CommonPrefix(const unsigned char* a, int64_t a_len, const unsigned char* b,
                     int64_t b_len) {
  const int64_t limit = std::min(a_len, b_len);
  int64_t i = 0;
  while (i < limit && a[i] == b[i]) i++;
  return i;
}

// Finds the longest prefix of target[0..target_len) that occurs in the old
// file, by binary search over its suffix array. Returns the length and sets
// *pos to where it occurs.
class MatchFinder {
 public:
  MatchFinder(const unsigned char* old_data, int64_t old_size, const saidx_t* suffixes)
      : mOld(old_data), mOldSize(old_size), mSuffixes(suffixes) {}
  MatchFinder(const MatchFinder&) = delete;
  MatchFinder& operator=(const MatchFinder&) = delete;

  int64_t Longest(const unsigned char* target, int64_t target_len, int64_t* pos) const {
    if (mOldSize == 0 || target_len == 0) {
      *pos = 0;
      return 0;
    }
    // Invariant: the suffixes sharing the longest prefix with the target lie
    // at or next to the target's place in sorted order, between lo and hi.
    int64_t lo = 0;
    int64_t hi = mOldSize - 1;
    while (hi - lo > 1) {
      const int64_t mid = lo + (hi - lo) / 2;
      if (SuffixBelowTarget(mSuffixes[mid], target, target_len)) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    const int64_t lo_len = SuffixMatch(mSuffixes[lo], target, target_len);
    const int64_t hi_len = SuffixMatch(mSuffixes[hi], target, target_len);
    if (lo_len >= hi_len) {
      *pos = mSuffixes[lo];
      return lo_len;
    }
    *pos = mSuffixes[hi];
    return hi_len;
  }

 private:
  bool SuffixBelowTarget(int64_t start, const unsigned char* target, int64_t target_len) const {
    const int64_t suffix_len = mOldSize - start;
    const int cmp = memcmp(mOld + start, target, static_cast<size_t>(std::min(suffix_len, target_len)));
    return cmp < 0 || (cmp == 0 && suffix_len < target_len);
  }

  int64_t SuffixMatch(int64_t start, const unsigned char* target, int64_t target_len) const {
    return CommonPrefix(mOld + start, mOldSize - start, target, target_len);
  }

  const unsigned char* mOld;
  int64_t mOldSize;
  const saidx_t* mSuffixes;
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
// this many agreeing bytes before the patch switches to it.
constexpr int64_t kSwitchMargin = 8;

// The matcher: walks the new file, looks up the longest exact match of each
// position in the old file, and cuts the new file into runs. Each run is an
// approximate match (extended forwards from the previous match and backwards
// from the next one while at least half of the bytes agree, so that nearby
// small edits stay inside the diff block) followed by literal bytes.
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
      if ((len == old_score && len != 0) || len > old_score + kSwitchMargin) break;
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
        if (agree * 2 - i > best * 2 - forward) {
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
        if (agree * 2 - i > best * 2 - backward) {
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
  const MatchFinder finder(old_data, static_cast<int64_t>(old_size), suffixes.get());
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
