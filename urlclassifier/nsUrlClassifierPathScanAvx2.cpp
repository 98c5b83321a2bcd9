// The path scan with AVX2: built with AVX2 code generation, and run only
// where the processor has it (see FastestPathScan).
#include "nsUrlClassifierPathScan.h"

#if defined(__AVX2__)

#include <immintrin.h>

#include "nsUrlClassifierPathScanLoop.h"

namespace {

// 32 bytes for a register, loaded once a scan and then kept there: the
// empty asm hides where they come from, so that the compiler loads them
// rather than building them from general registers, and not at each block.
struct alignas(32) Bytes32 {
  char bytes[32];
  __m256i Load() const {
    const char* at = bytes;
    asm("" : "+r"(at));
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(at));
  }
};

// 32 copies of a byte.
constexpr Bytes32 Splat(char aByte) {
  Bytes32 b{};
  for (char& c : b.bytes) c = aByte;
  return b;
}

// A table of the 16 values of a nibble (aHigh: of the high one), in both
// lanes, for vpshufb: the bits of aClasses[j] whose nibble sets take it.
// A byte's class is then the bits of its high and of its low nibble.
struct NibbleClass {
  unsigned char bits;
  bool (*high)(int);
  bool (*low)(int);
};
template <size_t N>
constexpr Bytes32 NibbleTable(const NibbleClass (&aClasses)[N], bool aHigh) {
  Bytes32 b{};
  for (int nibble = 0; nibble < 16; ++nibble) {
    unsigned char bits = 0;
    for (const NibbleClass& c : aClasses) {
      if ((aHigh ? c.high : c.low)(nibble)) bits |= c.bits;
    }
    b.bytes[nibble] = b.bytes[nibble + 16] = static_cast<char>(bits);
  }
  return b;
}

// A triple that is already what escaping gives ("%20", "%C3"; upper-case
// digits of a byte that escapes, other than '%') is copied as it stands, so
// it needs no work. Its two digits are classed so that the classes of the
// first and the second share a bit just when they make such a triple:
// 0-1, 8-9, A-F (bits 0-3, by the halves 3x and 4x of each digit) with
// any upper-case digit, '2' (bit 4) with '0', '7' (bit 5) with 'F'.
constexpr bool Is3(int h) { return h == 3; }
constexpr bool Is4(int h) { return h == 4; }
constexpr bool ZeroOneEightNine(int l) { return l == 0 || l == 1 || l == 8 || l == 9; }
constexpr bool OneToSix(int l) { return l >= 1 && l <= 6; }
constexpr bool UpToNine(int l) { return l <= 9; }
constexpr bool Two(int l) { return l == 2; }
constexpr bool Seven(int l) { return l == 7; }
constexpr bool Zero(int l) { return l == 0; }
constexpr bool Six(int l) { return l == 6; }
constexpr NibbleClass kFirstDigit[] = {
    {0x03, Is3, ZeroOneEightNine}, {0x0C, Is4, OneToSix}, {0x10, Is3, Two}, {0x20, Is3, Seven}};
constexpr NibbleClass kSecondDigit[] = {
    {0x05, Is3, UpToNine}, {0x0A, Is4, OneToSix}, {0x10, Is3, Zero}, {0x20, Is4, Six}};

constexpr Bytes32 kOne = Splat(1), kFirstPlainPlusOne = Splat(0x22), kPercent = Splat('%'),
                  kSlash = Splat('/'), kCaseBit = Splat(0x20), kLowerF = Splat('f'),
                  kLowNibble = Splat(0x0F);
constexpr Bytes32 kFirstHigh = NibbleTable(kFirstDigit, true),
                  kFirstLow = NibbleTable(kFirstDigit, false),
                  kSecondHigh = NibbleTable(kSecondDigit, true),
                  kSecondLow = NibbleTable(kSecondDigit, false);

// The work bytes of 32 (see ScanPathWith), less the triples
// that stay as they are.
class Avx2Form {
 public:
  uint32_t Mask(const char* aChunk) const {
    const int k = 0;
    {
      __m256i v = Load(aChunk + k);
      // The bytes before those of v, for the slashes to fold.
      __m256i before = Load(aChunk + k - 1);
      // Plus one, signed, the escapes (0x00-0x20, 0x7F-0xFF) are the bytes
      // below 0x22.
      __m256i percent = _mm256_cmpeq_epi8(v, mPercent);
      __m256i w = _mm256_or_si256(_mm256_cmpgt_epi8(mFirstPlainPlusOne, _mm256_add_epi8(v, mOne)),
                                  percent);
      __m256i slashOrFBefore =
          _mm256_or_si256(_mm256_cmpeq_epi8(before, mSlash),
                          _mm256_cmpeq_epi8(_mm256_or_si256(before, mCaseBit), mLowerF));
      w = _mm256_or_si256(w, _mm256_and_si256(_mm256_cmpeq_epi8(v, mSlash), slashOrFBefore));
      __m256i digits = _mm256_and_si256(Class(Load(aChunk + k + 1), mFirstHigh, mFirstLow),
                                        Class(Load(aChunk + k + 2), mSecondHigh, mSecondLow));
      __m256i notKept = _mm256_cmpeq_epi8(digits, _mm256_setzero_si256());
      w = _mm256_andnot_si256(_mm256_andnot_si256(notKept, percent), w);
      return static_cast<uint32_t>(_mm256_movemask_epi8(w));
    }
  }

  // One load and one store (a copy by memcpy is split in two by some
  // tunings).
  static void Copy32(const char* aFrom, char* aTo) {
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(aTo), Load(aFrom));
  }

 private:
  static __m256i Load(const char* aFrom) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(aFrom));
  }
  // The bits of the classes of each byte of v, by its two nibbles.
  __m256i Class(__m256i v, __m256i aHigh, __m256i aLow) const {
    __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), mLowNibble);
    return _mm256_and_si256(_mm256_shuffle_epi8(aHigh, high),
                            _mm256_shuffle_epi8(aLow, _mm256_and_si256(v, mLowNibble)));
  }

  const __m256i mOne = kOne.Load(), mFirstPlainPlusOne = kFirstPlainPlusOne.Load();
  const __m256i mPercent = kPercent.Load(), mSlash = kSlash.Load();
  const __m256i mCaseBit = kCaseBit.Load(), mLowerF = kLowerF.Load();
  const __m256i mLowNibble = kLowNibble.Load();
  const __m256i mFirstHigh = kFirstHigh.Load(), mFirstLow = kFirstLow.Load();
  const __m256i mSecondHigh = kSecondHigh.Load(), mSecondLow = kSecondLow.Load();
};

size_t ScanPathAvx2(const char* text, size_t length, char* room, char* dest) {
  return ScanPathWith<Avx2Form>(text, length, room, dest);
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
