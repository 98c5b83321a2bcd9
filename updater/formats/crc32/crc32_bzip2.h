#ifndef updater_formats_crc32_crc32_bzip2_h__
#define updater_formats_crc32_crc32_bzip2_h__

// CRC-32/BZIP2 (polynomial 0x04C11DB7, most significant bit first): the
// checksum of patches (UPS_Crc32, ups.h) and of bzip2 blocks. Its two ways
// are apart so that tests and the benchmark can hold one against the other. Both take and give the
// running register (start 0xFFFFFFFF, complement at the end), so that a
// computation may stop and go on with either.

#include <cstddef>
#include <cstdint>

// The fastest way this processor has.
uint32_t Crc32Bzip2(uint32_t crc, const unsigned char* data, size_t size);

// Eight bytes a step with eight tables: any machine.
uint32_t Crc32Bzip2Tables(uint32_t crc, const unsigned char* data, size_t size);

// Whether this processor has the carry-less multiply that
// Crc32Bzip2Folded needs (PCLMULQDQ and SSSE3).
bool Crc32Bzip2CanFold();

// 64 bytes a step by carry-less multiplication; only where
// Crc32Bzip2CanFold() holds. The same result as Crc32Bzip2Tables.
uint32_t Crc32Bzip2Folded(uint32_t crc, const unsigned char* data, size_t size);

// The register after `crc` has taken a run of `size` bytes whose own
// register, started at 0, is `tail`: so a run may be cut in pieces whose
// registers are worked out apart (on other threads) and put together.
uint32_t Crc32Bzip2Combine(uint32_t crc, uint32_t tail, uint64_t size);

#endif  // updater_formats_crc32_crc32_bzip2_h__
