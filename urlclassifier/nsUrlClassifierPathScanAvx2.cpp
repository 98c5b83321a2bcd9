// The path scan with AVX2: built with AVX2 code generation, and run only
// where the processor has it (see FastestPathScan).
#include "nsUrlClassifierPathScan.h"

#if defined(__AVX2__)

#include <immintrin.h>

#include "nsUrlClassifierPathScanLoop.h"

namespace {

// The work bytes of 64 (see ScanPathWith) 32 at a time.
class Avx2Form {
 public:
  uint64_t Mask(const char* aChunk) const {
    uint64_t work = 0;
#pragma GCC unroll 2
    for (int k = 0; k < 64; k += 32) {
      __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(aChunk + k));
      // The bytes before those of v, for the slashes to fold.
      __m256i before = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(aChunk + k - 1));
      // Plus one, signed, the escapes (0x00-0x20, 0x7F-0xFF) are the bytes
      // below 0x22.
      __m256i w = _mm256_or_si256(_mm256_cmpgt_epi8(mFirstPlainPlusOne, _mm256_add_epi8(v, mOne)),
                                  _mm256_cmpeq_epi8(v, mPercent));
      __m256i slashOrFBefore =
          _mm256_or_si256(_mm256_cmpeq_epi8(before, mSlash),
                          _mm256_cmpeq_epi8(_mm256_or_si256(before, mCaseBit), mLowerF));
      w = _mm256_or_si256(w, _mm256_and_si256(_mm256_cmpeq_epi8(v, mSlash), slashOrFBefore));
      work |= uint64_t(static_cast<uint32_t>(_mm256_movemask_epi8(w))) << k;
    }
    return work;
  }

  // One load and one store (a copy by memcpy is split in two by some
  // tunings).
  static void Copy32(const char* aFrom, char* aTo) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(aTo),
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(aFrom)));
  }

 private:
  const __m256i mOne = _mm256_set1_epi8(1), mFirstPlainPlusOne = _mm256_set1_epi8(0x22);
  const __m256i mPercent = _mm256_set1_epi8('%'), mSlash = _mm256_set1_epi8('/');
  const __m256i mCaseBit = _mm256_set1_epi8(0x20), mLowerF = _mm256_set1_epi8('f');
};

size_t ScanPathAvx2(const char* in, size_t length, char* dest) {
  return ScanPathWith<Avx2Form>(in, length, dest);
}

}  // namespace

namespace urlclassifier {
PathScan ScanPathAvx2IfBuilt() { return ScanPathAvx2; }
}  // namespace urlclassifier

#else

namespace urlclassifier {
PathScan ScanPathAvx2IfBuilt() { return nullptr; }
}  // namespace urlclassifier

#endif
