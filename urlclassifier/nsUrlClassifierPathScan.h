#ifndef nsUrlClassifierPathScan_h__
#define nsUrlClassifierPathScan_h__

// The one-pass scan of a canonical path, in a form for each processor.
//
// A scan reads the text from a copy that it makes in aRoom, with padding
// around it: kPadBefore bytes of room before it, the last of them kPad,
// and kPadAfter bytes of kPad after it (a byte that is no '/', no 'F' and
// no hex digit), so that no load of a chunk, a run or a triple reaches
// past the copy. It writes into dest, room for three bytes a byte of the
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

// room holds kPadBefore + length + kPadAfter bytes.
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
