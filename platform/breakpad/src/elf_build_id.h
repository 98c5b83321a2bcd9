#ifndef breakpad_elf_build_id_h__
#define breakpad_elf_build_id_h__

#include <cstddef>
#include <cstdint>

namespace google_breakpad {

// Reads the GNU build ID of the ELF object loaded at base in our own
// address space (from its PT_NOTE segments). Returns its length (at most
// max), 0 when there is none or the memory cannot be read.
size_t ReadLoadedBuildId(uint64_t base, uint8_t* out, size_t max);

}  // namespace google_breakpad

#endif  // breakpad_elf_build_id_h__
