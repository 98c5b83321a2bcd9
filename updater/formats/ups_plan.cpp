#include "ups_plan.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "status.h"

namespace {

uint32_t ReadBE32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// out = diff + source, byte by byte modulo 256, 64 bytes a step.
void AddBytes(unsigned char* __restrict out, const unsigned char* __restrict diff,
              const unsigned char* __restrict source, size_t count) {
  size_t i = 0;
  for (; i + 64 <= count; i += 64) {
    for (size_t k = 0; k < 64; k += 16) {
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(diff + i + k));
      const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i + k));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + k), _mm_add_epi8(d, s));
    }
  }
  for (; i + 16 <= count; i += 16) {
    const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(diff + i));
    const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(d, s));
  }
  for (; i < count; ++i) out[i] = static_cast<unsigned char>(diff[i] + source[i]);
}

// Notes a cursor for every multiple of `piece` among the `count` output
// bytes that `at` begins; `at` stands before the first of them and moves
// through diff bytes (`in_diff`) or extra bytes.
bool NoteStarts(UPSCursor at, size_t count, bool in_diff, uint64_t piece, std::vector<UPSCursor>* starts) {
  const uint64_t end = at.out_pos + count;
  for (uint64_t next = uint64_t{starts->size()} * piece; next < end; next += piece) {
    const size_t ahead = static_cast<size_t>(next - at.out_pos);
    UPSCursor cursor = at;
    cursor.in_triple += ahead;
    cursor.out_pos = next;
    if (in_diff) {
      cursor.diff_pos += ahead;
      cursor.source_pos += ahead;
    } else {
      cursor.extra_pos += ahead;
    }
    try {
      starts->push_back(cursor);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  return true;
}

}  // namespace

int UPS_PlanPatch(const UPSBlocks& b, uint64_t piece, UPSPlan* plan) {
  piece = std::max<uint64_t>(piece, 1);
  plan->starts.clear();
  plan->status = kStatusOk;
  UPSCursor at;
  size_t control_pos = 0;
  uint64_t next_start = 0;  // the output byte of the next cursor to note
  int fault = kStatusOk;
  while (control_pos < b.control_size) {
    // Never read a triple across the end of the control block, whatever
    // header the applier was given.
    if (b.control_size - control_pos < kUPSControlTripleSize) {
      fault = kStatusBadData;
      break;
    }
    const unsigned char* triple = b.control + control_pos;
    const size_t diff_count = ReadBE32(triple);
    const size_t extra_count = ReadBE32(triple + 4);
    const int32_t source_seek = static_cast<int32_t>(ReadBE32(triple + 8));
    at.in_triple = 0;

    if (diff_count > b.source_size - at.source_pos || diff_count > b.diff_size - at.diff_pos) {
      fault = kStatusBadData;
      break;
    }
    if (at.out_pos + diff_count > next_start) {
      if (!NoteStarts(at, diff_count, true, piece, &plan->starts)) return kStatusNoMemory;
      next_start = uint64_t{plan->starts.size()} * piece;
    }
    at.in_triple += diff_count;
    at.diff_pos += diff_count;
    at.source_pos += diff_count;
    at.out_pos += diff_count;

    if (extra_count > b.extra_size - at.extra_pos) {
      fault = kStatusBadData;
      break;
    }
    if (at.out_pos + extra_count > next_start) {
      if (!NoteStarts(at, extra_count, false, piece, &plan->starts)) return kStatusNoMemory;
      next_start = uint64_t{plan->starts.size()} * piece;
    }
    at.in_triple += extra_count;
    at.extra_pos += extra_count;
    at.out_pos += extra_count;

    const int64_t moved = static_cast<int64_t>(at.source_pos) + source_seek;
    if (moved < 0 || static_cast<uint64_t>(moved) > b.source_size) {
      fault = kStatusBadData;
      break;
    }
    at.source_pos = static_cast<size_t>(moved);
    at.triple++;
    control_pos += kUPSControlTripleSize;
  }
  plan->status = fault;
  plan->made = at.out_pos;
  return kStatusOk;
}

void UPS_MakeOutput(const UPSBlocks& b, UPSCursor at, uint64_t end, unsigned char* out) {
  while (at.out_pos < end) {
    const unsigned char* triple = b.control + at.triple * kUPSControlTripleSize;
    const size_t diff_count = ReadBE32(triple);
    const size_t extra_count = ReadBE32(triple + 4);
    const uint64_t left = end - at.out_pos;
    if (at.in_triple < diff_count) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(diff_count - at.in_triple, left));
      AddBytes(out, b.diff + at.diff_pos, b.source + at.source_pos, n);
      at.diff_pos += n;
      at.source_pos += n;
      at.in_triple += n;
      at.out_pos += n;
      out += n;
    } else if (at.in_triple < diff_count + extra_count) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(diff_count + extra_count - at.in_triple, left));
      memcpy(out, b.extra + at.extra_pos, n);
      at.extra_pos += n;
      at.in_triple += n;
      at.out_pos += n;
      out += n;
    } else {
      // The walk checked this seek: more output follows it.
      at.source_pos = static_cast<size_t>(static_cast<int64_t>(at.source_pos) +
                                          static_cast<int32_t>(ReadBE32(triple + 8)));
      at.triple++;
      at.in_triple = 0;
    }
  }
}
