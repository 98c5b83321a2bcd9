#ifndef UPDATER_FORMATS_EXE_IMAGE_H
#define UPDATER_FORMATS_EXE_IMAGE_H

// The references of an x86-64 ELF file and the label transform of the
// executable patch ("UPDIFX10", exe_patch.h).
//
// A reference is a 32-bit field that names an address: the rel32 of a
// branch and the disp32 of a RIP-relative operand in the code sections (the
// address is the field plus the address of the next instruction), and the
// low halves of the offset and of a relative addend of the dynamic
// relocation entries (the address is the field itself). All address
// arithmetic is modulo 2^32, so a field is rebuilt exactly from its address
// whatever it held.
//
// The transform replaces each field by a label, the index of its address in
// a table; the reverse puts the address back. Finding the fields reads only
// bytes that the transform leaves alone (opcodes, ModRM, relocation types),
// so the fields of a transformed file are found the same way as those of
// the file itself.

#include <cstddef>
#include <cstdint>
#include <vector>

// A part of the file whose references are found.
struct ExeRegion {
  uint32_t kind;    // kExeRegionCode or kExeRegionRela
  uint32_t offset;  // in the file
  uint32_t size;
  uint32_t vaddr;   // low 32 bits of the address of its first byte
};

inline constexpr uint32_t kExeRegionCode = 0;
inline constexpr uint32_t kExeRegionRela = 1;

// A reference field at `field` (file offset) naming base + (its value).
struct ExeReference {
  uint32_t field;
  uint32_t base;
};

// A loaded part of the file: file bytes [offset, offset + size) sit at the
// addresses [vaddr, vaddr + size).
struct ExeSegment {
  uint64_t offset;
  uint64_t size;
  uint64_t vaddr;
};

// The regions (code sections, then relocation tables, sorted by offset and
// not overlapping) of a little-endian 64-bit x86-64 ELF file of `size`
// bytes, and its loaded segments when `segments` is not null. False when the
// file is no such ELF file or its headers reach outside it. A file below
// 2 GiB is assumed (offsets are 32-bit).
bool ExeReadElf(const unsigned char* data, size_t size, std::vector<ExeRegion>* regions,
                std::vector<ExeSegment>* segments);

// True when `regions` are sorted by offset, do not overlap, lie inside a
// file of `file_size` bytes and have known kinds.
bool ExeRegionsValid(const std::vector<ExeRegion>& regions, size_t file_size);

// The references of the file `data` (`size` bytes, regions valid for it), in
// file order. False when memory runs out.
bool ExeFindReferences(const unsigned char* data, size_t size,
                       const std::vector<ExeRegion>& regions, std::vector<ExeReference>* refs);

// The address that reference `ref` of `data` names.
uint32_t ExeReferenceTarget(const unsigned char* data, const ExeReference& ref);

// The sorted distinct targets of `refs` in `data`. False when memory runs out.
bool ExeDistinctTargets(const unsigned char* data, const std::vector<ExeReference>& refs,
                        std::vector<uint32_t>* targets);

// Replaces each reference field of `data` by the index of its target in the
// sorted table `targets` (which holds every target).
void ExeLabelSorted(unsigned char* data, const std::vector<ExeReference>& refs,
                    const std::vector<uint32_t>& targets);

// The reverse: each field holds a label, an index into `addresses`, and
// gets back the field that names that address. False when a label is not
// below addresses.size() (the fields before it are rebuilt, the rest not).
bool ExeUnlabel(unsigned char* data, const std::vector<ExeReference>& refs,
                const std::vector<uint32_t>& addresses);

uint32_t ExeReadLE32(const unsigned char* p);
void ExeWriteLE32(uint32_t value, unsigned char* p);

#endif  // UPDATER_FORMATS_EXE_IMAGE_H
