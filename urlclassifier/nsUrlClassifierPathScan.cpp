// The path scan with SSE2 (byte by byte where the build has none), and the
// choice of the fastest form for this processor.
#include "nsUrlClassifierPathScan.h"

#include <bit>

#include "nsUrlClassifierPathScanLoop.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// The work bytes of 32 (see ScanPathWith) sixteen at a time.
class BasicForm {
 public:
  uint32_t Mask(const char* aChunk) const {
    uint32_t work = 0;
#if defined(__SSE2__)
#pragma GCC unroll 2
    for (int k = 0; k < 32; k += 16) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aChunk + k));
      // The bytes before those of v, for the slashes to fold.
      __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aChunk + k - 1));
      // Plus one, signed, the escapes (0x00-0x20, 0x7F-0xFF) are the bytes
      // below 0x22.
      __m128i w = _mm_or_si128(_mm_cmplt_epi8(_mm_add_epi8(v, mOne), mFirstPlainPlusOne),
                               _mm_cmpeq_epi8(v, mPercent));
      __m128i slashOrFBefore = _mm_or_si128(
          _mm_cmpeq_epi8(before, mSlash), _mm_cmpeq_epi8(_mm_or_si128(before, mCaseBit), mLowerF));
      w = _mm_or_si128(w, _mm_and_si128(_mm_cmpeq_epi8(v, mSlash), slashOrFBefore));
      work |= static_cast<uint32_t>(_mm_movemask_epi8(w)) << k;
    }
#else
    for (int j = 0; j < 32; ++j) {
      unsigned char c = static_cast<unsigned char>(aChunk[j]);
      char before = aChunk[j - 1];
      bool fold = c == '/' && (before == '/' || before == 'F' || before == 'f');
      work |= uint32_t(kEscapeTable.escape[c] || fold) << j;
    }
#endif
    return work;
  }

  static void Copy32(const char* aFrom, char* aTo) { memcpy(aTo, aFrom, 32); }

#if defined(__SSE2__)
 private:
  const __m128i mOne = _mm_set1_epi8(1), mFirstPlainPlusOne = _mm_set1_epi8(0x22);
  const __m128i mPercent = _mm_set1_epi8('%'), mSlash = _mm_set1_epi8('/');
  const __m128i mCaseBit = _mm_set1_epi8(0x20), mLowerF = _mm_set1_epi8('f');
#endif
};

}  // namespace

namespace urlclassifier {

constexpr TwoDigitTable::TwoDigitTable() : byte() {
  // The first byte in memory is the low half of the number on a
  // little-endian machine, the high half on a big-endian one.
  constexpr bool kLittleEndian = std::endian::native == std::endian::little;
  for (unsigned first = 0; first < 256; ++first) {
    for (unsigned second = 0; second < 256; ++second) {
      const unsigned index = kLittleEndian ? first | second << 8 : first << 8 | second;
      byte[index] = static_cast<uint16_t>(kHexPair.high[first] + kHexPair.low[second]);
    }
  }
}

constexpr TwoDigitTable kTwoDigitTable;

size_t ScanPathBasic(const char* text, size_t length, char* room, char* dest) {
  return ScanPathWith<BasicForm>(text, length, room, dest);
}

PathScan PathScanWithAvx2() {
  PathScan avx2 = ScanPathAvx2IfBuilt();
  if (!avx2) return nullptr;
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? avx2 : nullptr;
}

PathScan FastestPathScan() {
  PathScan avx2 = PathScanWithAvx2();
  return avx2 ? avx2 : ScanPathBasic;
}

}  // namespace urlclassifier
