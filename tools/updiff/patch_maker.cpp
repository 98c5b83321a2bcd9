#include "patch_maker.h"


#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <new>

#include "common_prefix.h"
#include "patch_assembly.h"
#include "parallel_tasks.h"
#include "status.h"
#include "suffix_array.h"
#include "usable_cores.h"

namespace {

// Buffers sized once up front; the allocation failure is reported, not thrown.
template <typename T>
std::unique_ptr<T[]> AllocateArray(size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count == 0 ? 1 : count]);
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
  MatchFinder(const unsigned char* old_data, int64_t old_size, const int32_t* suffixes)
      : mOld(old_data), mOldSize(old_size), mSuffixes(suffixes) {}
  MatchFinder(const MatchFinder&) = delete;
  MatchFinder& operator=(const MatchFinder&) = delete;

  // Fills the prefix table on up to `threads` threads; false when it cannot
  // be allocated.
  bool Index(int threads) {
    mBucketStart = AllocateArray<int32_t>(kBuckets + 1);
    if (!mBucketStart) return false;
    // Suffixes are sorted, so their two-byte keys never decrease and each
    // key's suffixes start where the counts of the smaller keys end. Counting
    // over the file in order avoids reading it in suffix order; each piece
    // of the file is counted into a table of its own.
    const int64_t pieces = std::clamp<int64_t>(mOldSize >> 22, 1, std::max(threads, 1));
    std::unique_ptr<int32_t[]> counts = AllocateArray<int32_t>(static_cast<size_t>(pieces * kBuckets));
    if (!counts) return false;
    std::fill(counts.get(), counts.get() + pieces * kBuckets, 0);
    ParallelTasks(static_cast<int>(pieces), pieces, [&](int64_t p) {
      int32_t* mine = counts.get() + p * kBuckets;
      const int64_t end = mOldSize * (p + 1) / pieces;
      for (int64_t i = mOldSize * p / pieces; i < end; i++) mine[KeyOf(i)]++;
    });
    mBucketStart[0] = 0;
    for (int64_t key = 0; key < kBuckets; key++) {
      int64_t count = 0;
      for (int64_t p = 0; p < pieces; p++) count += counts[p * kBuckets + key];
      mBucketStart[key + 1] = static_cast<int32_t>(mBucketStart[key] + count);
    }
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
  const int32_t* mSuffixes;
  std::unique_ptr<int32_t[]> mBucketStart;
};

// A new exact match must beat continuing the current alignment by more than
// this many agreeing bytes, plus the jump margin below, before the patch
// switches to it.
constexpr int64_t kSwitchMargin = 5;

// A switch costs a control triple, and what that triple costs after
// compression grows with the distance of the jump: nearby moves (code that
// shifted by an insertion) have small, repetitive seeks, while a jump across
// the old file to a short chance match carries a seek of many random bits and
// usually a second such seek to come back. So the margin grows by one byte
// per two bits of the jump: short true matches nearby still win (code whose
// addresses moved changes every few bytes), short chance matches far away
// stay literal. (On three pairs of released binaries, 5 and one per two bits
// gave patches 3-4% smaller than 8 and one per four.)
int64_t SwitchMargin(int64_t from_offset, int64_t to_offset) {
  const int64_t distance = to_offset > from_offset ? to_offset - from_offset : from_offset - to_offset;
  return kSwitchMargin + std::bit_width(static_cast<uint64_t>(distance)) / 2;
}

// Extensions of a match keep growing while at least 40% of the bytes agree
// (an agreeing byte weighs 3, a differing one 2): an agreeing byte becomes a
// zero in the diff block, which costs almost nothing once compressed, and a
// differing one inside a match is usually a small change (an address) that
// compresses better in the diff block than as a literal byte.
constexpr int64_t kAgreeWeight = 3;
constexpr int64_t kDisagreeWeight = 2;

// Score of an extension over `length` bytes of which `agree` agree.
int64_t ExtensionScore(int64_t agree, int64_t length) {
  return agree * kAgreeWeight - (length - agree) * kDisagreeWeight;
}

// Where the matcher stands between two runs: everything the rest of the walk
// depends on. Two walks that reach the same state go on identically.
struct ScanState {
  int32_t scan = 0;         // where the last match (or skipped stretch) starts
  int32_t len = 0;          // its length: the next search starts after it
  int32_t pos = 0;          // where it is in the old file
  int32_t last_offset = 0;  // old position minus new position of the current alignment
  int32_t last_scan = 0;    // start of the current run in the new file
  int32_t last_pos = 0;     // and in the old file
  bool operator==(const ScanState&) const = default;
};

// The matcher: walks the new file, looks up the longest exact match of each
// position in the old file, and cuts the new file into runs. Each run is an
// approximate match (extended forwards from the previous match and backwards
// from the next one while enough of the bytes agree, so that nearby small
// edits stay inside the diff block) followed by literal bytes.
class Matcher {
 public:
  Matcher(const unsigned char* old_data, int64_t old_size, const unsigned char* new_data,
          int64_t new_size, const MatchFinder& finder)
      : mOld(old_data), mOldSize(old_size), mNew(new_data), mNewSize(new_size), mFinder(finder) {}

  bool Done(const ScanState& s) const { return s.scan >= mNewSize; }

  // Goes to the next match worth a run; false when the match found is one
  // the current alignment explains anyway (no run, the walk goes on).
  bool Step(ScanState* s, PatchRun* run) const {
    // Look for the next match that is clearly better than the alignment
    // already in use; bytes that the current alignment explains anyway do
    // not justify a new run.
    int64_t scan = int64_t{s->scan} + s->len;
    // At the end of the file no search runs: the last match stays.
    int64_t len = s->len;
    int64_t pos = s->pos;
    int64_t old_score = 0;
    int64_t scored_to = scan;
    for (; scan < mNewSize; scan++) {
      len = mFinder.Longest(mNew + scan, mNewSize - scan, &pos);
      for (; scored_to < scan + len; scored_to++) {
        if (AgreesWithAlignment(s->last_offset, scored_to)) old_score++;
      }
      if ((len == old_score && len != 0) ||
          len > old_score + SwitchMargin(s->last_offset, pos - scan)) {
        break;
      }
      if (AgreesWithAlignment(s->last_offset, scan)) old_score--;
    }
    s->scan = static_cast<int32_t>(scan);
    s->len = static_cast<int32_t>(len);
    s->pos = static_cast<int32_t>(pos);
    if (len == old_score && scan != mNewSize) return false;
    MakeRun(s, run);
    return true;
  }

  // The run that a switch to the match in s->scan, s->pos makes from the
  // current run start (s->last_scan, s->last_pos), and the state after it.
  void MakeRun(ScanState* s, PatchRun* run) const {
    const int64_t scan = s->scan;
    const int64_t pos = s->pos;
    const int64_t last_scan = s->last_scan;
    const int64_t last_pos = s->last_pos;
    // Extend the previous match forwards while enough of it agrees.
    int64_t forward = 0;
    {
      int64_t agree = 0;
      int64_t best = 0;
      for (int64_t i = 0; last_scan + i < scan && last_pos + i < mOldSize;) {
        if (mOld[last_pos + i] == mNew[last_scan + i]) agree++;
        i++;
        if (ExtensionScore(agree, i) > ExtensionScore(best, forward)) {
          best = agree;
          forward = i;
        }
      }
    }
    // Extend the new match backwards the same way.
    int64_t backward = 0;
    if (scan < mNewSize) {
      int64_t agree = 0;
      int64_t best = 0;
      for (int64_t i = 1; scan >= last_scan + i && pos >= i; i++) {
        if (mOld[pos - i] == mNew[scan - i]) agree++;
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
        if (mNew[last_scan + forward - overlap + i] == mOld[last_pos + forward - overlap + i]) {
          score++;
        }
        if (mNew[scan - backward + i] == mOld[pos - backward + i]) score--;
        if (score > best) {
          best = score;
          keep = i + 1;
        }
      }
      forward += keep - overlap;
      backward -= keep;
    }

    run->diff_new = static_cast<int32_t>(last_scan);
    run->diff_old = static_cast<int32_t>(last_pos);
    run->forward = static_cast<int32_t>(forward);
    run->extra_start = static_cast<int32_t>(last_scan + forward);
    run->extra_count = static_cast<int32_t>((scan - backward) - run->extra_start);
    run->seek = static_cast<int32_t>((pos - backward) - (last_pos + forward));
    s->last_scan = static_cast<int32_t>(scan - backward);
    s->last_pos = static_cast<int32_t>(pos - backward);
    s->last_offset = static_cast<int32_t>(pos - scan);
  }

 private:
  // True when the byte of the new file at `i` agrees with the old file under
  // the alignment `offset`.
  bool AgreesWithAlignment(int64_t offset, int64_t i) const {
    const int64_t j = i + offset;
    return j >= 0 && j < mOldSize && mOld[j] == mNew[i];
  }

  const unsigned char* mOld;
  int64_t mOldSize;
  const unsigned char* mNew;
  int64_t mNewSize;
  const MatchFinder& mFinder;
};

// The runs of one stretch of the walk and, when it is joined to others,
// what the join needs to follow it: the state after each run, and where each
// step's search began, which with the alignment in use decides everything up
// to the next run.
struct Trace {
  std::vector<ScanState> states;     // after each run
  std::vector<PatchRun> runs;
  std::vector<int32_t> step_starts;  // rising
  std::vector<int32_t> run_steps;    // the step that made each run
  ScanState last;                    // where the walk stopped
};

// Walks from `from` (with no alignment yet) until a run starts at or past
// `to`. Throws std::bad_alloc when memory runs out.
void WalkRange(const Matcher& matcher, int64_t from, int64_t to, bool joined, Trace* trace) {
  ScanState state;
  state.scan = static_cast<int32_t>(from);
  state.last_scan = static_cast<int32_t>(from);
  PatchRun run;
  while (!matcher.Done(state) && state.scan < to) {
    if (joined) trace->step_starts.push_back(state.scan + state.len);
    if (!matcher.Step(&state, &run)) continue;
    if (joined) {
      trace->states.push_back(state);
      trace->run_steps.push_back(static_cast<int32_t>(trace->step_starts.size() - 1));
    }
    trace->runs.push_back(run);
  }
  trace->last = state;
}

// The new file is walked in ranges on several threads, each range from a
// fresh state. The walk from the start then goes on serially past each range
// edge until one of its steps starts where a step of the next range's walk
// started, under the same alignment: from there both find the same matches,
// so it takes them from that range's walk, makes the first run again from
// its own run start and, once the states agree, takes the rest of that
// range's runs as they are. The runs are exactly those of one walk over the
// whole file. They are not copied into one list: the result is the pieces
// of the range walks and of the serial walk between them, in order.
class ParallelWalk {
 public:
  ParallelWalk(const Matcher& matcher, int64_t new_size, int threads)
      : mMatcher(matcher), mNewSize(new_size), mThreads(threads) {}

  // False when memory runs out.
  bool Walk(WalkedRuns* result) {
    const int ranges = mThreads <= 1 || mNewSize < kMinRange ? 1 : mThreads * kRangesPerThread;
    for (int r = 0; r <= ranges; ++r) mEdges.push_back(mNewSize * r / ranges);
    mTraces.resize(static_cast<size_t>(ranges));
    if (!WalkAll(ranges) || !Join()) return false;
    // The states and steps served only the join; moving a vector keeps its
    // elements where they are, so the pieces stay valid in the result.
    for (Trace& trace : mTraces) {
      std::vector<ScanState>().swap(trace.states);
      std::vector<int32_t>().swap(trace.step_starts);
      std::vector<int32_t>().swap(trace.run_steps);
      result->stores.push_back(std::move(trace.runs));
    }
    result->stores.push_back(std::move(mBetween));
    for (const Piece& piece : mPieces) {
      const std::vector<PatchRun>& runs = result->stores[piece.store];
      result->pieces.emplace_back(runs.data() + piece.begin, piece.end - piece.begin);
    }
    return true;
  }

 private:
  static constexpr int kRangesPerThread = 4;
  static constexpr int64_t kMinRange = 1 << 16;

  // Runs [begin, end) of store `store`: range walk `store`, or, for the
  // store after the last range, the serial walk.
  struct Piece {
    size_t store;
    size_t begin;
    size_t end;
  };

  bool WalkAll(int ranges) {
    std::atomic<bool> ok{true};
    ParallelTasks(mThreads, ranges, [&](int64_t r) {
      try {
        WalkRange(mMatcher, mEdges[r], mEdges[r + 1], ranges > 1, &mTraces[r]);
      } catch (const std::bad_alloc&) {
        ok = false;
      }
    });
    return ok;
  }

  bool Join() {
    AddPiece(0, 0, mTraces[0].runs.size());
    ScanState state = mTraces[0].last;
    size_t range = 1;
    PatchRun run;
    while (!mMatcher.Done(state)) {
      while (range + 1 < mTraces.size() && state.scan >= mEdges[range + 1]) ++range;
      size_t next;
      if (range < mTraces.size() && Meets(mTraces[range], state, &next)) {
        const Trace& trace = mTraces[range];
        // No run left in that range: its last match is where this walk goes.
        const ScanState& to = next < trace.runs.size() ? trace.states[next] : trace.last;
        state.scan = to.scan;
        state.len = to.len;
        state.pos = to.pos;
        if (next == trace.runs.size()) {
          ++range;
          continue;
        }
        mMatcher.MakeRun(&state, &run);
        mBetween.push_back(run);
        // From another run start the run may end elsewhere; then the walk
        // goes on from its own state (and meets the range's next step).
        if (state == to) {
          AddPiece(range, next + 1, trace.runs.size());
          state = trace.last;
          ++range;
        }
        continue;
      }
      if (mMatcher.Step(&state, &run)) mBetween.push_back(run);
    }
    AddPiece(mTraces.size(), 0, 0);
    return true;
  }

  // True when the next step from `state` starts where a step of `trace`
  // started, under the same alignment; *next is the first run that `trace`
  // made from that step on. A step that starts at the end of the file is
  // left out: it keeps the match before it, which may differ.
  bool Meets(const Trace& trace, const ScanState& state, size_t* next) const {
    const int64_t start = int64_t{state.scan} + state.len;
    if (start >= mNewSize) return false;
    const auto step = std::lower_bound(trace.step_starts.begin(), trace.step_starts.end(), start);
    if (step == trace.step_starts.end() || *step != start) return false;
    const int32_t index = static_cast<int32_t>(step - trace.step_starts.begin());
    *next = static_cast<size_t>(
        std::lower_bound(trace.run_steps.begin(), trace.run_steps.end(), index) -
        trace.run_steps.begin());
    const int32_t offset =
        *next == 0 ? ScanState().last_offset : trace.states[*next - 1].last_offset;
    return offset == state.last_offset;
  }

  // Ends the serial piece so far, then adds runs [begin, end) of `store`.
  void AddPiece(size_t store, size_t begin, size_t end) {
    if (mBetween.size() > mSerialBegin) {
      mPieces.push_back({mTraces.size(), mSerialBegin, mBetween.size()});
    }
    mSerialBegin = mBetween.size();
    if (end > begin) mPieces.push_back({store, begin, end});
  }

  const Matcher& mMatcher;
  int64_t mNewSize;
  int mThreads;
  std::vector<int64_t> mEdges;
  std::vector<Trace> mTraces;
  std::vector<PatchRun> mBetween;  // runs of the serial walk across the edges
  size_t mSerialBegin = 0;         // its first run not yet in a piece
  std::vector<Piece> mPieces;
};

// The runs of the whole walk over the new file. kStatusNoMemory when memory
// runs out.
int WalkNewFile(const unsigned char* old_data, int64_t old_size, const unsigned char* new_data,
                int64_t new_size, const MatchFinder& finder, int threads, WalkedRuns* runs) {
  const Matcher matcher(old_data, old_size, new_data, new_size, finder);
  ParallelWalk walk(matcher, new_size, threads);
  try {
    if (!walk.Walk(runs)) return kStatusNoMemory;
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
  return kStatusOk;
}

// The runs, found with the suffix array of the old file (built here when
// `suffixes` is null). The array (four bytes per old byte) is freed on
// return, before the patch is written, so that the two never take memory at
// once.
int FindRuns(const unsigned char* old_data, int64_t old_size, const unsigned char* new_data,
             int64_t new_size, int threads, std::unique_ptr<int32_t[]> suffixes, WalkedRuns* runs) {
  if (!suffixes) {
    suffixes = AllocateArray<int32_t>(static_cast<size_t>(old_size));
    if (!suffixes) return kStatusNoMemory;
    if (!BuildSuffixArray(old_data, static_cast<int32_t>(old_size), suffixes.get(), threads)) {
      return kStatusNoMemory;
    }
  }
  MatchFinder finder(old_data, old_size, suffixes.get());
  if (!finder.Index(threads)) return kStatusNoMemory;
  return WalkNewFile(old_data, old_size, new_data, new_size, finder, threads, runs);
}

}  // namespace

int PatchThreads() { return UsableCores(kPatchMaxThreads); }

int MakePatch(const unsigned char* old_data, size_t old_size, const unsigned char* new_data,
              size_t new_size, std::vector<unsigned char>* patch) {
  return MakePatch(old_data, old_size, new_data, new_size, PatchThreads(), patch);
}

int MakePatch(const unsigned char* old_data, size_t old_size, const unsigned char* new_data,
              size_t new_size, int threads, std::vector<unsigned char>* patch) {
  return MakePatchWithSuffixes(old_data, old_size, new_data, new_size, nullptr, threads, patch);
}

int MakePatchWithSuffixes(const unsigned char* old_data, size_t old_size,
                          const unsigned char* new_data, size_t new_size,
                          std::unique_ptr<int32_t[]> old_suffixes, int threads,
                          std::vector<unsigned char>* patch) {
  patch->clear();
  if (old_size > kPatchMaxFileSize || new_size > kPatchMaxFileSize) return kStatusBadData;
  static const unsigned char kNothing = 0;
  if (old_size == 0) old_data = &kNothing;
  if (new_size == 0) new_data = &kNothing;

  WalkedRuns runs;
  int status = FindRuns(old_data, static_cast<int64_t>(old_size), new_data,
                        static_cast<int64_t>(new_size), threads, std::move(old_suffixes), &runs);
  if (status == kStatusOk) {
    status = AssemblePatch(old_data, static_cast<int64_t>(old_size), new_data,
                           static_cast<int64_t>(new_size), runs.pieces, threads, patch);
  }
  if (status != kStatusOk) patch->clear();
  return status;
}
