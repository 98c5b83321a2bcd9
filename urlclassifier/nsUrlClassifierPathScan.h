#ifndef nsUrlClassifierPathScan_h__
#define nsUrlClassifierPathScan_h__

// The one-pass scan of a canonical path, in a form for each processor.
//
// A scan reads the byte before the text and up to kPadAfter bytes after
// it. It reads the text in place when room is null: then those bytes must
// lie in the caller's own buffer that holds the text (bytes of another
// object are not to be read, even in the same page) and the one before
// must be no '/' (what they hold changes nothing then). Otherwise it reads
// from a copy that it makes in room, with padding around it: kPadBefore
// bytes of room before it, the last of them kPad, and kPadAfter bytes of
// kPad after it. It writes into dest, room for three bytes a byte of the
// text and kDestExtra more, and returns the length written, or kNotOnePass
// when a '%' does not start a triple.

#include <cstddef>
#include <cstdint>

namespace urlclassifier {

constexpr size_t kPadBefore = 16;
constexpr size_t kPadAfter = 64;
constexpr char kPad = 'z';
constexpr size_t kDestExtra = 64;
constexpr size_t kNotOnePass = SIZE_MAX;

// The byte that two hex digits spell, by the two bytes read as one
// 16-bit number of this machine's byte order, or 256 and more when either
// is no hex digit (made by the compiler: no work when the program starts).
struct TwoDigitTable {
  constexpr TwoDigitTable();
  uint16_t byte[65536];
};
extern const TwoDigitTable kTwoDigitTable;

// room, when not null, holds kPadBefore + length + kPadAfter bytes.
using PathScan = size_t (*)(const char* text, size_t length, char* room, char* dest);

// With SSE2, or byte by byte where the build has no SSE2.
size_t ScanPathBasic(const char* text, size_t length, char* room, char* dest);

// The AVX2 form, or null when the build or the processor has no AVX2.
PathScan PathScanWithAvx2();

// The fastest form this processor runs.
PathScan FastestPathScan();

// The AVX2 form where the build has it (its file is built for AVX2), else
// null, whatever the processor.
PathScan ScanPathAvx2IfBuilt();

}  // namespace urlclassifier

#endif  // nsUrlClassifierPathScan_h__
