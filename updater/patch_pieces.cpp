#include "patch_pieces.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "status.h"

namespace {

uint32_t ReadBE32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// Where a piece starts: the triple that makes its first byte, how far into
// that triple's output it is, and the positions at that byte.
struct Cut {
  size_t triple;
  size_t into;  // bytes of the triple's output before the piece
  size_t out;
  size_t diff;
  size_t extra;
  size_t source;
};

// The checked plan of a patch: the cuts at every kPatchPieceSize output
// bytes, and how many bytes the serial applier writes before it stops.
struct Plan {
  std::vector<Cut> cuts;
  size_t length = 0;
  int status = kStatusOk;
};

struct Blocks {
  const unsigned char* control;
  size_t control_size;
  const unsigned char* diff;
  size_t diff_size;
  const unsigned char* extra;
  size_t extra_size;
  const unsigned char* source;
  size_t source_size;
};

// Adds a cut at every piece boundary within the `count` output bytes that
// start at `out` with the given positions. `diff_part` of them come from
// the diff block (then the rest from the extra block).
void CutWithin(Plan* plan, size_t triple, size_t out, size_t count, size_t diff_part, size_t diff,
               size_t extra, size_t source) {
  size_t next = plan->cuts.size() * kPatchPieceSize;
  while (next < out + count) {
    const size_t into = next - out;
    const size_t in_diff = std::min(into, diff_part);
    plan->cuts.push_back({triple, into, next, diff + in_diff, extra + (into - in_diff), source + in_diff});
    next += kPatchPieceSize;
  }
}

// The serial applier's checks, triple by triple, without making a byte.
Plan MakePlan(const Blocks& b) {
  Plan plan;
  size_t diff = 0, extra = 0, source = 0, out = 0;
  size_t triple = 0;
  for (size_t at = 0; at < b.control_size; at += kUPSControlTripleSize, ++triple) {
    if (b.control_size - at < kUPSControlTripleSize) {
      plan.status = kStatusBadData;
      break;
    }
    const unsigned char* t = b.control + at;
    const size_t diff_count = ReadBE32(t);
    const size_t extra_count = ReadBE32(t + 4);
    const int32_t seek = static_cast<int32_t>(ReadBE32(t + 8));
    if (diff_count > b.source_size - source || diff_count > b.diff_size - diff) {
      plan.status = kStatusBadData;
      break;
    }
    const bool extra_fits = extra_count <= b.extra_size - extra;
    const size_t made = diff_count + (extra_fits ? extra_count : 0);
    CutWithin(&plan, triple, out, made, diff_count, diff, extra, source);
    out += made;
    if (!extra_fits) {
      plan.status = kStatusBadData;  // the diff run of this triple is written first
      break;
    }
    diff += diff_count;
    source += diff_count;
    extra += extra_count;
    const int64_t moved = static_cast<int64_t>(source) + seek;
    if (moved < 0 || static_cast<uint64_t>(moved) > b.source_size) {
      plan.status = kStatusBadData;
      break;
    }
    source = static_cast<size_t>(moved);
  }
  plan.length = out;
  return plan;
}

// Makes the output bytes [cut.out, end) into `to`.
void MakePiece(const Blocks& b, const Cut& cut, size_t end, unsigned char* to) {
  size_t out = cut.out, diff = cut.diff, extra = cut.extra, source = cut.source, into = cut.into;
  for (size_t at = cut.triple * kUPSControlTripleSize; out < end; at += kUPSControlTripleSize) {
    const unsigned char* t = b.control + at;
    const size_t diff_count = ReadBE32(t);
    const size_t extra_count = ReadBE32(t + 4);
    const int32_t seek = static_cast<int32_t>(ReadBE32(t + 8));
    if (into < diff_count) {
      const size_t n = std::min(diff_count - into, end - out);
      const unsigned char* d = b.diff + diff;
      const unsigned char* s = b.source + source;
      for (size_t i = 0; i < n; ++i) to[i] = static_cast<unsigned char>(d[i] + s[i]);
      to += n;
      out += n;
      diff += n;
      source += n;
      into += n;
    }
    if (out < end && into < diff_count + extra_count) {
      const size_t n = std::min(diff_count + extra_count - into, end - out);
      memcpy(to, b.extra + extra, n);
      to += n;
      out += n;
      extra += n;
      into += n;
    }
    if (into == diff_count + extra_count) {
      source = static_cast<size_t>(static_cast<int64_t>(source) + seek);
      into = 0;
    } else {
      break;  // the piece ends within this triple
    }
  }
}

}  // namespace

namespace {

Blocks BlocksOf(const UPSPatchHeader& header, const unsigned char* body, const unsigned char* source) {
  return {body,
          header.control_size,
          body + header.control_size,
          header.diff_size,
          body + header.control_size + header.diff_size,
          header.extra_size,
          source,
          header.source_size};
}

// Makes the pieces of `plan`, a window of them at a time: into `direct`
// (which holds plan.length bytes) when given, else into a buffer of the
// window's size handed to `writer` after each window.
int MakePieces(const Blocks& b, const Plan& plan, int threads, unsigned char* direct, UPSWriter writer,
               void* context, const PatchBytesDone& done) {
  const size_t pieces = plan.cuts.size();
  const size_t workers = std::max<size_t>(1, std::min<size_t>(static_cast<size_t>(threads), pieces));
  const size_t window = workers * 2;  // pieces made before they are written
  unsigned char* buffer = nullptr;
  if (!direct) {
    // No more than the output needs: most patches make far less than a window.
    buffer = static_cast<unsigned char*>(malloc(std::min(plan.length, window * kPatchPieceSize) + 1));
    if (!buffer) return kStatusNoMemory;
  }
  int status = kStatusOk;
  for (size_t first = 0; first < pieces && status == kStatusOk; first += window) {
    const size_t last = std::min(pieces, first + window);
    const size_t end = last < pieces ? plan.cuts[last].out : plan.length;
    unsigned char* const to = direct ? direct + plan.cuts[first].out : buffer;
    std::atomic<size_t> next{first};
    const auto work = [&] {
      for (size_t i; (i = next.fetch_add(1)) < last;) {
        const size_t piece_end = i + 1 < pieces ? plan.cuts[i + 1].out : plan.length;
        MakePiece(b, plan.cuts[i], piece_end, to + (i - first) * kPatchPieceSize);
      }
    };
    std::vector<std::thread> helpers;
    try {
      for (size_t k = 1; k < workers && first + k < last; ++k) helpers.emplace_back(work);
    } catch (const std::exception&) {
      // Fewer helpers: this thread makes the rest.
    }
    work();
    for (std::thread& helper : helpers) helper.join();
    if (!direct && !writer(context, buffer, end - plan.cuts[first].out)) status = kStatusWrite;
    if (done) {
      const Cut& at = last < pieces ? plan.cuts[last] : plan.cuts[pieces - 1];
      done(b.diff, b.diff + at.diff);
      done(b.extra, b.extra + at.extra);
    }
  }
  free(buffer);
  return status == kStatusOk ? plan.status : status;
}

}  // namespace

int ApplyPatchInPieces(const UPSPatchHeader& header, const unsigned char* body, const unsigned char* source,
                       int threads, UPSWriter writer, void* context, const PatchBytesDone& done) {
  const Blocks b = BlocksOf(header, body, source);
  try {
    return MakePieces(b, MakePlan(b), threads, nullptr, writer, context, done);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
}

int ApplyPatchInPiecesInto(const UPSPatchHeader& header, const unsigned char* body, const unsigned char* source,
                           int threads, unsigned char* out, size_t size, const PatchBytesDone& done) {
  const Blocks b = BlocksOf(header, body, source);
  try {
    const Plan plan = MakePlan(b);
    if (plan.status != kStatusOk || plan.length != size) return plan.status != kStatusOk ? plan.status : kStatusBadData;
    return MakePieces(b, plan, threads, out, nullptr, nullptr, done);
  } catch (const std::bad_alloc&) {
    return kStatusNoMemory;
  }
}
