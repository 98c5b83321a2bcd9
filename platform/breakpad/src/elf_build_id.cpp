/*
 * Finds a build ID by walking an ELF object as it lies in memory: the ELF header, the program
 * headers, then the notes of each PT_NOTE segment until one yields an ID. A failed read of the
 * headers ends the search; a failed read of notes only skips that segment.
 */
#include "elf_build_id.h"

#include <elf.h>

#include "safe_io.h"

namespace google_breakpad {

namespace {

constexpr size_t kMaxPhdrs = 64;
constexpr size_t kMaxNoteBytes = 4096;

// Note names and descriptors are padded to 4 bytes: 5 becomes 8, 20 stays 20.
size_t AlignUp4(size_t n) { return (n + 3) & ~static_cast<size_t>(3); }

// Searches one note segment's bytes for NT_GNU_BUILD_ID.
size_t FindBuildIdNote(const uint8_t* notes, size_t size, uint8_t* out, size_t max) {
  size_t pos = 0;
  while (pos + sizeof(Elf64_Nhdr) <= size) {
    Elf64_Nhdr h;
    __builtin_memcpy(&h, notes + pos, sizeof(h));
    pos += sizeof(h);
    const size_t nameAt = pos;
    const size_t descAt = nameAt + AlignUp4(h.n_namesz);
    const size_t next = descAt + AlignUp4(h.n_descsz);
    // The sums of 32-bit sizes cannot overflow a 64-bit size_t, and testing descAt first keeps the
    // subtraction from wrapping.
    if (descAt > size || h.n_descsz > size - descAt) return 0;
    if (h.n_type == NT_GNU_BUILD_ID && h.n_namesz == 4 && __builtin_memcmp(notes + nameAt, "GNU", 4) == 0) {
      const size_t n = h.n_descsz < max ? h.n_descsz : max;
      __builtin_memcpy(out, notes + descAt, n);
      return n;
    }
    pos = next;
  }
  return 0;
}

}  // namespace

size_t ReadLoadedBuildId(uint64_t base, uint8_t* out, size_t max) {
  Elf64_Ehdr eh;
  if (!ReadOwnMemory(&eh, base, sizeof(eh))) return 0;
  if (__builtin_memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_phentsize != sizeof(Elf64_Phdr) || eh.e_phnum == 0 || eh.e_phnum > kMaxPhdrs) {
    return 0;
  }
  Elf64_Phdr ph[kMaxPhdrs];
  if (!ReadOwnMemory(ph, base + eh.e_phoff, eh.e_phnum * sizeof(Elf64_Phdr))) return 0;
  // Load bias: where the segment at file offset 0 was placed.
  uint64_t bias = base;
  for (size_t i = 0; i < eh.e_phnum; ++i) {
    if (ph[i].p_type == PT_LOAD && ph[i].p_offset == 0) {
      // A position-independent object usually has p_vaddr 0, so the bias is base; one linked at
      // 0x400000 and loaded there gets 0.
      bias = base - ph[i].p_vaddr;
      break;
    }
  }
  uint8_t notes[kMaxNoteBytes];
  for (size_t i = 0; i < eh.e_phnum; ++i) {
    if (ph[i].p_type != PT_NOTE) continue;
    const size_t size = ph[i].p_memsz < kMaxNoteBytes ? ph[i].p_memsz : kMaxNoteBytes;
    if (!ReadOwnMemory(notes, bias + ph[i].p_vaddr, size)) continue;
    const size_t n = FindBuildIdNote(notes, size, out, max);
    if (n > 0) return n;
  }
  return 0;
}

}  // namespace google_breakpad
