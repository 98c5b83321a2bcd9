#include "suffix_array.h"

#include <divsufsort.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <memory>
#include <new>
#include <type_traits>
#include <vector>

#include "common_prefix.h"
#include "parallel_tasks.h"

static_assert(std::is_same_v<saidx_t, int32_t>, "the suffix array holds 32-bit positions");

namespace {

// Suffix types: a suffix is S (smaller) when it is smaller than the suffix
// after it, else L; the last suffix is L (the end of the text counts as a
// byte smaller than all). An LMS position is an S suffix after an L one.
// Among suffixes starting with the same byte, L ones sort first.

// A bit array whose words threads may share: bits are set atomically.
class Bits {
 public:
  bool Allocate(int64_t bits) {
    mWords = (bits + 63) / 64;
    mBits.reset(new (std::nothrow) std::atomic<uint64_t>[mWords + 1]);
    if (!mBits) return false;
    for (int64_t w = 0; w <= mWords; ++w) mBits[w].store(0, std::memory_order_relaxed);
    return true;
  }
  // Gives the memory back once the bits are no longer read.
  void Release() {
    mBits.reset();
    mWords = 0;
  }
  int64_t Words() const { return mWords; }
  uint64_t Word(int64_t w) const { return mBits[w].load(std::memory_order_relaxed); }
  void SetWord(int64_t w, uint64_t value) { mBits[w].store(value, std::memory_order_relaxed); }
  // Sets every bit from `i` to the end of the last word and of the spare
  // word after it, so that scans past the end see set bits.
  void SetFrom(int64_t i) {
    for (int64_t w = i >> 6; w <= mWords; ++w) {
      const uint64_t from = w == (i >> 6) ? ~uint64_t{0} << (i & 63) : ~uint64_t{0};
      mBits[w].fetch_or(from, std::memory_order_relaxed);
    }
  }
  void Prefetch(int64_t i) const { __builtin_prefetch(&mBits[i >> 6]); }
  bool Get(int64_t i) const { return (Word(i >> 6) >> (i & 63)) & 1; }
  void Set(int64_t i) { mBits[i >> 6].fetch_or(uint64_t{1} << (i & 63), std::memory_order_relaxed); }

  // The first set bit at or after `i`, or `limit` when there is none before it.
  int64_t Next(int64_t i, int64_t limit) const {
    if (i >= limit) return limit;
    int64_t w = i >> 6;
    uint64_t word = Word(w) & (~uint64_t{0} << (i & 63));
    while (word == 0) {
      if (++w * 64 >= limit) return limit;
      word = Word(w);
    }
    return std::min(limit, w * 64 + std::countr_zero(word));
  }

 private:
  std::unique_ptr<std::atomic<uint64_t>[]> mBits;
  int64_t mWords = 0;
};

// Splits [0, total) into pieces of whole 64-bit words and runs body(begin,
// end) on each, in parallel.
template <typename Body>
void ForPieces(TaskPool& pool, int64_t total, const Body& body) {
  constexpr int64_t kMinPiece = 1 << 16;
  const int64_t pieces =
      std::clamp<int64_t>(total / kMinPiece, 1, static_cast<int64_t>(pool.Threads()) * 4);
  pool.Run(pieces, [&](int64_t p) {
    const int64_t begin = (total * p / pieces) & ~int64_t{63};
    const int64_t end = p + 1 == pieces ? total : (total * (p + 1) / pieces) & ~int64_t{63};
    if (begin < end) body(begin, end);
  });
}

class ParallelSuffixSort {
 public:
  ParallelSuffixSort(const unsigned char* text, int64_t size, int32_t* sa, int threads)
      : mText(text), mSize(size), mSa(sa), mThreads(threads), mPool(threads) {}

  bool Run() {
    if (mSize == 0) return true;
    if (!mS.Allocate(mSize) || !mLms.Allocate(mSize)) return false;
    FindTypes();
    CountBytes();
    if (!CountLms()) return false;
    if (mLmsCount > 0) {
      if (!mStarts.Allocate(mLmsCount) || !SortLmsStretches()) return false;
      // Only the stretches need the types; what follows runs in less memory.
      mS.Release();
      if (!SortReducedSuffixes()) return false;
      mStarts.Release();
      PlaceSortedLms();
    }
    mLms.Release();
    mRank.reset();
    return Induce();
  }

 private:
  // How many entries ahead a loop asks for the memory that it will read
  // at random places, so that the waits overlap.
  static constexpr int64_t kAhead = 32;

  bool IsS(int64_t i) const { return mS.Get(i); }

  // Types right to left; each piece first finds the type of its last
  // suffix from the run of equal bytes that it starts.
  void FindTypes() {
    ForPieces(mPool, mSize, [&](int64_t begin, int64_t end) {
      int64_t next = end - 1;
      while (next + 1 < mSize && mText[next + 1] == mText[end - 1]) ++next;
      bool s = next + 1 < mSize && mText[end - 1] < mText[next + 1];
      uint64_t word = 0;
      for (int64_t i = end - 1; i >= begin; --i) {
        if (i + 1 < end) {
          s = mText[i] < mText[i + 1] || (mText[i] == mText[i + 1] && s);
        }
        if (s) word |= uint64_t{1} << (i & 63);
        if ((i & 63) == 0 || i == begin) {
          mS.SetWord(i >> 6, word);
          word = 0;
        }
      }
    });
    ForPieces(mPool, mSize, [&](int64_t begin, int64_t end) {
      for (int64_t w = begin >> 6; w * 64 < end; ++w) {
        const uint64_t s = mS.Word(w);
        const uint64_t before = w == 0 ? 1 : mS.Word(w - 1) >> 63;
        mLms.SetWord(w, s & ~((s << 1) | before));
      }
    });
  }

  // LMS positions per word before each word, so that an LMS position's
  // index in text order is one look-up and a popcount.
  bool CountLms() {
    mRank.reset(new (std::nothrow) int32_t[mLms.Words() + 1]);
    if (!mRank) return false;
    int64_t count = 0;
    for (int64_t w = 0; w < mLms.Words(); ++w) {
      mRank[w] = static_cast<int32_t>(count);
      count += std::popcount(mLms.Word(w));
    }
    mRank[mLms.Words()] = static_cast<int32_t>(count);
    mLmsCount = count;
    return true;
  }

  int64_t LmsIndex(int64_t pos) const {
    const uint64_t below = mLms.Word(pos >> 6) & ((uint64_t{1} << (pos & 63)) - 1);
    return mRank[pos >> 6] + std::popcount(below);
  }

  // End of the stretch starting at LMS position `pos`: the next LMS
  // position, or mSize for the end of the text.
  int64_t StretchEnd(int64_t pos) const { return mLms.Next(pos + 1, mSize); }

  // The first six (byte, type) pairs of the stretch at `pos` in 10 bits
  // each, 0 for places past its end; the lowest 10 bits are 0 when the
  // stretch ends inside the key.
  uint64_t StretchKey(int64_t pos) const {
    const int64_t end = StretchEnd(pos);
    uint64_t key = 0;
    for (int64_t x = 0; x < 6; ++x) {
      const int64_t at = pos + x;
      const uint64_t code = at > end || at >= mSize ? 0 : 1 + mText[at] * 2u + (IsS(at) ? 1 : 0);
      key = key << 10 | code;
    }
    return key;
  }

  // Compares the stretches (from an LMS position to the next one, both
  // included) at a and b by their (byte, type) pairs, L before S.
  int CompareStretches(int64_t a, int64_t b) const {
    const int64_t bytes_a = std::min(StretchEnd(a), mSize - 1) - a + 1;
    const int64_t bytes_b = std::min(StretchEnd(b), mSize - 1) - b + 1;
    const int64_t limit = std::min(bytes_a, bytes_b);
    const int64_t same = CommonPrefix(mText + a, mText + b, limit);
    if (same > 0) {
      // Equal bytes have equal types except in the run of equal bytes that
      // ends the agreeing part, where a differing next byte decides; all of
      // a run has one type, so its last byte tells.
      const bool s_a = IsS(a + same - 1);
      if (s_a != IsS(b + same - 1)) return s_a ? 1 : -1;
    }
    if (same < limit) return mText[a + same] < mText[b + same] ? -1 : 1;
    // Only the stretch that reaches the end of the text can stop early.
    if (bytes_a == bytes_b) return 0;
    return bytes_a < bytes_b ? -1 : 1;
  }

  // Sorts the LMS positions by their stretches, bucketed by their first two
  // bytes, each bucket sorted on some thread, and names them: the reduced
  // text is the LMS stretches in text order, each replaced by the rank of
  // its run of equal stretches. Marks in mStarts where each run begins.
  // mSa[0..m) and the inverse mSa[m..2m) fit, as m <= size / 2.
  bool SortLmsStretches() {
    // Buckets by the first two bytes, or for few positions by the first one
    // (a table of 65536 would cost more than their sorting).
    const int key_shift = mLmsCount >= 4096 ? 8 : 0;
    const int64_t kBuckets = int64_t{256} << key_shift;
    const int64_t words = mLms.Words();
    // Each piece counts into a table of its own; small texts take one.
    const int pieces = static_cast<int>(std::clamp<int64_t>(words / 4096, 1, mThreads));
    std::unique_ptr<int32_t[]> counts(new (std::nothrow) int32_t[(pieces + 1) * kBuckets]());
    if (!counts) return false;
    auto piece_words = [&](int64_t p, int64_t* wb, int64_t* we) {
      *wb = words * p / pieces;
      *we = words * (p + 1) / pieces;
    };
    auto each_lms = [&](int64_t p, auto&& visit) {
      int64_t wb, we;
      piece_words(p, &wb, &we);
      for (int64_t w = wb; w < we; ++w) {
        for (uint64_t word = mLms.Word(w); word != 0; word &= word - 1) {
          const int64_t pos = w * 64 + std::countr_zero(word);
          visit(pos, key_shift ? mText[pos] * 256 + mText[pos + 1] : mText[pos]);
        }
      }
    };
    mPool.Run(pieces, [&](int64_t p) {
      int32_t* mine = &counts[p * kBuckets];
      each_lms(p, [&](int64_t, int64_t key) { ++mine[key]; });
    });
    // Bucket starts in the last row; each piece's first slot in its row.
    int32_t* bucket_start = &counts[pieces * kBuckets];
    int64_t at = 0;
    for (int64_t key = 0; key < kBuckets; ++key) {
      bucket_start[key] = static_cast<int32_t>(at);
      for (int p = 0; p < pieces; ++p) {
        const int64_t n = counts[p * kBuckets + key];
        counts[p * kBuckets + key] = static_cast<int32_t>(at);
        at += n;
        mLmsPerByte[key >> key_shift] += n;
      }
    }
    mPool.Run(pieces, [&](int64_t p) {
      int32_t* slot = &counts[p * kBuckets];
      each_lms(p, [&](int64_t pos, int64_t key) { mSa[slot[key]++] = static_cast<int32_t>(pos); });
    });
    std::vector<std::pair<int64_t, int64_t>> buckets;  // (size, start), largest first
    try {
      for (int64_t key = 0; key < kBuckets; ++key) {
        const int64_t end = key + 1 < kBuckets ? bucket_start[key + 1] : mLmsCount;
        if (end > bucket_start[key]) buckets.emplace_back(end - bucket_start[key], bucket_start[key]);
      }
    } catch (const std::bad_alloc&) {
      return false;
    }
    std::sort(buckets.rbegin(), buckets.rend());
    std::atomic<bool> ok{true};
    Scratch scratch(mSa + 2 * mLmsCount, mSa + mSize);
    mPool.Run(static_cast<int64_t>(buckets.size()), [&](int64_t b) {
      if (!SortBucket(buckets[b].second, buckets[b].first, &scratch)) ok = false;
    });
    // Bits past the end count as starts, so the last run ends at m.
    mStarts.SetFrom(mLmsCount);
    return ok;
  }

  // Sorts one bucket and names its stretches: mSa gets their LMS indexes
  // in stretch order, the inverse (mSa[m..2m), unused until now) the rank
  // of each index, which is the last place of its run of equal stretches.
  // Runs never cross buckets, so every bucket is named on its own.
  struct Keyed {
    uint64_t key;
    int32_t pos;
    int32_t index;
  };

  // Room for the keys of the largest buckets: the array past 2m, which
  // nothing uses before the placing passes (a third of the array or more
  // in a program image, where one bucket may hold a tenth of the LMS
  // positions). Buckets that do not fit take memory of their own.
  class Scratch {
   public:
    Scratch(int32_t* begin, int32_t* end)
        : mEnd(reinterpret_cast<uintptr_t>(end)),
          mNext((reinterpret_cast<uintptr_t>(begin) + alignof(Keyed) - 1) / alignof(Keyed) *
                alignof(Keyed)) {}
    // Room for `count` keys, or null.
    Keyed* Take(int64_t count) {
      const uintptr_t bytes = static_cast<uintptr_t>(count) * sizeof(Keyed);
      uintptr_t at = mNext.load();
      do {
        if (at > mEnd || mEnd - at < bytes) return nullptr;
      } while (!mNext.compare_exchange_weak(at, at + bytes));
      return reinterpret_cast<Keyed*>(at);
    }

   private:
    uintptr_t mEnd;
    std::atomic<uintptr_t> mNext;
  };

  bool SortBucket(int64_t start, int64_t count, Scratch* scratch) {
    constexpr int64_t kScratchFrom = 1 << 16;
    std::vector<Keyed> own;
    Keyed* items = count >= kScratchFrom ? scratch->Take(count) : nullptr;
    if (!items) {
      try {
        own.resize(static_cast<size_t>(count));
      } catch (const std::bad_alloc&) {
        return false;
      }
      items = own.data();
    }
    for (int64_t i = 0; i < count; ++i) {
      if (i + kAhead < count) {
        const int32_t later = mSa[start + i + kAhead];
        __builtin_prefetch(mText + later);
        mLms.Prefetch(later);
      }
      const int32_t pos = mSa[start + i];
      new (&items[i]) Keyed{StretchKey(pos), pos, static_cast<int32_t>(LmsIndex(pos))};
    }
    auto order = [&](const Keyed& x, const Keyed& y) {
      if (x.key != y.key) return x.key < y.key;
      return (x.key & 1023) != 0 && CompareStretches(x.pos, y.pos) < 0;
    };
    std::sort(items, items + count, order);
    int32_t* inverse = mSa + mLmsCount;
    for (int64_t i = count - 1, run_end = count - 1; i >= 0; --i) {
      if (i >= kAhead) __builtin_prefetch(inverse + items[i - kAhead].index, 1);
      mSa[start + i] = items[i].index;
      inverse[items[i].index] = static_cast<int32_t>(start + run_end);
      if (i == 0 || order(items[i - 1], items[i])) {
        mStarts.Set(start + i);
        run_end = i - 1;
      }
    }
    return true;
  }

  // The first place at or after i where a run of two or more equal ranks
  // starts (a start bit followed by a clear one), or `limit`.
  int64_t NextGroup(int64_t i, int64_t limit) const {
    while (i < limit) {
      const int64_t w = i >> 6;
      const uint64_t s = mStarts.Word(w);
      const uint64_t after = (s >> 1) | (mStarts.Word(w + 1) << 63);
      const uint64_t groups = s & ~after & (~uint64_t{0} << (i & 63));
      if (groups != 0) return std::min(limit, w * 64 + std::countr_zero(groups));
      i = (w + 1) * 64;
    }
    return limit;
  }

  // Prefix doubling over the reduced text: after the round with step h
  // every run of equal ranks shares its first 2h names. Each round sorts
  // every run by the rank h names further on (reading ranks only), then
  // writes the new ranks, so the rounds need no locks.
  bool SortReducedSuffixes() {
    const int64_t m = mLmsCount;
    int32_t* inverse = mSa + m;
    Bits fresh;
    if (!fresh.Allocate(m)) return false;
    std::atomic<bool> ok{true};
    for (int64_t h = 1;; h *= 2) {
      std::atomic<bool> any{false};
      ForPieces(mPool, m, [&](int64_t begin, int64_t end) {
        std::vector<uint64_t> keyed;
        for (int64_t g = NextGroup(begin, end); g < end; g = NextGroup(g + 1, end)) {
          any = true;
          const int64_t group_end = mStarts.Next(g + 1, m);
          try {
            keyed.resize(static_cast<size_t>(group_end - g));
          } catch (const std::bad_alloc&) {
            ok = false;
            return;
          }
          for (int64_t x = g; x < group_end; ++x) {
            if (x + kAhead < group_end) __builtin_prefetch(inverse + mSa[x + kAhead] + h);
            const int64_t later = mSa[x] + h;
            const uint64_t rank = later < m ? static_cast<uint64_t>(inverse[later]) : 0;
            keyed[x - g] = rank << 32 | static_cast<uint32_t>(mSa[x]);
          }
          std::sort(keyed.begin(), keyed.end());
          for (int64_t x = g; x < group_end; ++x) {
            mSa[x] = static_cast<int32_t>(keyed[x - g] & 0xFFFFFFFFu);
            if (x > g && keyed[x - g] >> 32 != keyed[x - g - 1] >> 32) fresh.Set(x);
          }
        }
      });
      if (!ok) return false;
      if (!any) return true;
      ForPieces(mPool, m, [&](int64_t begin, int64_t end) {
        for (int64_t g = NextGroup(begin, end); g < end; g = NextGroup(g + 1, end)) {
          const int64_t group_end = mStarts.Next(g + 1, m);
          for (int64_t x = g; x < group_end;) {
            const int64_t sub_end = fresh.Next(x + 1, group_end);
            for (int64_t y = x; y < sub_end; ++y) inverse[mSa[y]] = static_cast<int32_t>(sub_end - 1);
            x = sub_end;
          }
        }
      });
      ForPieces(mPool, m, [&](int64_t begin, int64_t end) {
        for (int64_t w = begin >> 6; w * 64 < end; ++w) {
          mStarts.SetWord(w, mStarts.Word(w) | fresh.Word(w));
          fresh.SetWord(w, 0);
        }
      });
    }
  }

  // Turns the sorted LMS indexes into positions and puts each at the end of
  // the bucket of its first byte, in order; every other slot is kEmpty.
  void PlaceSortedLms() {
    const int64_t m = mLmsCount;
    int32_t* positions = mSa + m;
    ForPieces(mPool, mLms.Words(), [&](int64_t begin, int64_t end) {
      int64_t index = mRank[begin];
      for (int64_t w = begin; w < end; ++w) {
        for (uint64_t word = mLms.Word(w); word != 0; word &= word - 1) {
          positions[index++] = static_cast<int32_t>(w * 64 + std::countr_zero(word));
        }
      }
    });
    ForPieces(mPool, m, [&](int64_t begin, int64_t end) {
      for (int64_t k = begin; k < end; ++k) mSa[k] = positions[mSa[k]];
    });
    // The sorted LMS suffixes of each first byte are one block; blocks
    // move right to their buckets' ends, the last one first.
    int64_t bucket_end[256];
    BucketEdges(bucket_end, true);
    int64_t from = m;
    int64_t filled = mSize;  // mSa[filled..) is placed
    for (int c = 255; c >= 0; --c) {
      const int64_t count = mLmsPerByte[c];
      from -= count;
      std::fill(mSa + bucket_end[c], mSa + filled, kEmpty);
      std::copy_backward(mSa + from, mSa + from + count, mSa + bucket_end[c]);
      filled = bucket_end[c] - count;
    }
    std::fill(mSa, mSa + filled, kEmpty);
  }

  // Starts (or ends) of the buckets of suffixes by their first byte.
  void BucketEdges(int64_t* edges, bool ends) const {
    int64_t at = 0;
    for (int c = 0; c < 256; ++c) {
      at += mByteCounts[c];
      edges[c] = ends ? at : at - mByteCounts[c];
    }
  }

  void CountBytes() {
    int64_t counts[256] = {};
    for (int64_t i = 0; i < mSize; ++i) ++counts[mText[i]];
    std::copy(counts, counts + 256, mByteCounts);
  }

  // L suffixes from left to right (each from the suffix after it, which
  // sorts before it), then S suffixes from right to left. An entry ~p
  // (negative) stands for suffix p whose predecessor the L pass must not
  // place, or the S pass must; the S pass restores p when it reaches it.
  // This needs only the two bytes before p (one cache line), not the types.
  bool Induce() {
    if (mLmsCount == 0) std::fill(mSa, mSa + mSize, kEmpty);
    // Blocks of a 64th of the text, so that the look-ahead stays small
    // beside the array, within bounds that keep the threads' start-up cost
    // and the entries filled inside their own block low.
    const int64_t block = std::clamp<int64_t>(mSize / 64, 1 << 16, 1 << 20);
    std::unique_ptr<Ahead[]> ahead(new (std::nothrow) Ahead[block]);
    if (!ahead) return false;
    int64_t edge[256];
    BucketEdges(edge, false);
    const int32_t last = static_cast<int32_t>(mSize - 1);
    const uint16_t code = LCode(last + 1);
    mSa[edge[code & 255]++] = code & kPredFlag ? last : ~last;
    for (int64_t begin = 0; begin < mSize; begin += block) {
      const int64_t end = std::min(mSize, begin + block);
      LookAhead(begin, end, ahead.get(), [&](int32_t e) { return LCode(e); });
      for (int64_t i = begin; i < end; ++i) {
        const int32_t e = mSa[i];
        const Ahead& seen = ahead[i - begin];
        const uint16_t c = e == seen.entry ? seen.code : LCode(e);
        if (c & kPlace) mSa[edge[c & 255]++] = c & kPredFlag ? e - 1 : ~(e - 1);
      }
    }
    BucketEdges(edge, true);
    for (int64_t end = mSize; end > 0; end -= block) {
      const int64_t begin = std::max<int64_t>(0, end - block);
      LookAhead(begin, end, ahead.get(), [&](int32_t e) { return SCode(e); });
      for (int64_t i = end - 1; i >= begin; --i) {
        const int32_t e = mSa[i];
        if (e >= 0 || e == kEmpty) continue;
        mSa[i] = ~e;
        const Ahead& seen = ahead[i - begin];
        const uint16_t c = e == seen.entry ? seen.code : SCode(e);
        if (c & kPlace) mSa[--edge[c & 255]] = c & kPredFlag ? ~(~e - 1) : ~e - 1;
      }
    }
    return true;
  }

  // What an entry will place, worked out before its block is walked: the
  // entry as seen then, and a code of the first byte of the suffix to place
  // (low 8 bits), kPlace, and kPredFlag when that suffix's predecessor is of
  // the type the same pass places too.
  struct Ahead {
    int32_t entry;
    uint16_t code;
  };
  static constexpr uint16_t kPlace = 1 << 8;
  static constexpr uint16_t kPredFlag = 1 << 9;
  static constexpr int32_t kEmpty = INT32_MIN;

  // L pass, entry e > 0: the L suffix e - 1 is placed; its predecessor is
  // L exactly when its byte is not smaller.
  uint16_t LCode(int32_t e) const {
    if (e <= 0) return 0;
    const int64_t p = e - 1;
    const bool pred_l = p > 0 && mText[p - 1] >= mText[p];
    return static_cast<uint16_t>(kPlace | (pred_l ? kPredFlag : 0) | mText[p]);
  }

  // S pass, entry ~p with p > 0: the S suffix p - 1 is placed; its
  // predecessor is S exactly when its byte is not larger.
  uint16_t SCode(int32_t e) const {
    if (e >= -1 || e == kEmpty) return 0;
    const int64_t s = static_cast<int64_t>(~e) - 1;
    const bool pred_s = s > 0 && mText[s - 1] <= mText[s];
    return static_cast<uint16_t>(kPlace | (pred_s ? kPredFlag : 0) | mText[s]);
  }

  // Most entries of a block are filled before the walk reaches it; their
  // bytes, at random places of the text, are read on every thread first, so
  // that the walk itself rarely waits for memory.
  template <typename Code>
  void LookAhead(int64_t begin, int64_t end, Ahead* ahead, const Code& code) const {
    const int64_t pieces = std::min<int64_t>(mThreads, (end - begin + 4095) / 4096);
    mPool.Run(pieces, [&](int64_t p) {
      const int64_t from = begin + (end - begin) * p / pieces;
      const int64_t to = begin + (end - begin) * (p + 1) / pieces;
      for (int64_t i = from; i < to; ++i) {
        const int32_t e = mSa[i];
        ahead[i - begin] = {e, code(e)};
      }
    });
  }

  const unsigned char* mText;
  int64_t mSize;
  int32_t* mSa;
  int mThreads;
  mutable TaskPool mPool;  // started once for the whole sort; Run() is not const
  Bits mS;       // S type per position
  Bits mLms;     // LMS positions
  Bits mStarts;  // per place of mSa[0..m): a run of equal ranks starts here
  std::unique_ptr<int32_t[]> mRank;
  int64_t mLmsCount = 0;
  int64_t mByteCounts[256] = {};
  int64_t mLmsPerByte[256] = {};
};

}  // namespace

bool SortSuffixesInParallel(const unsigned char* text, int32_t size, int32_t* sa, int threads) {
  try {
    return ParallelSuffixSort(text, size, sa, std::max(1, threads)).Run();
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool BuildSuffixArray(const unsigned char* text, int32_t size, int32_t* sa, int threads) {
  // Below a megabyte the library is done before threads would pay off.
  constexpr int32_t kParallelFrom = 1 << 20;
  if (threads > 1 && size >= kParallelFrom) return SortSuffixesInParallel(text, size, sa, threads);
  return size == 0 || divsufsort(text, sa, size) == 0;
}
