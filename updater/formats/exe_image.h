#ifndef updater_formats_exe_image_h__
#define updater_formats_exe_image_h__

// The references of an x86-64 ELF file and the label transform of the
// executable patch ("UPDIFX10", exe_patch.h).
//
// A reference is a 32-bit field that names an address: the rel32 of a
// branch and the disp32 of a RIP-relative operand in the code sections (the
// address is the field plus the address of the next instruction), and the
// low halves of the offset and of a relative addend of the dynamic
// relocation entries and of the values of defined symbols (the address is
// the field itself), and the
// PC-relative and section-relative pointers of the unwind tables. All address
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
  uint32_t kind;    // kExeRegion...
  uint32_t offset;  // in the file
  uint32_t size;
  uint32_t vaddr;   // low 32 bits of the address of its first byte
};

inline constexpr uint32_t kExeRegionCode = 0;
inline constexpr uint32_t kExeRegionRela = 1;
inline constexpr uint32_t kExeRegionEhFrameHdr = 2;  // .eh_frame_hdr: its sorted table of FDEs
inline constexpr uint32_t kExeRegionEhFrame = 3;     // .eh_frame: FDE starts and LSDA pointers
// A loaded segment: not searched, it maps addresses to file offsets for the
// data slots that relative relocations fill.
inline constexpr uint32_t kExeRegionLoad = 4;
inline constexpr uint32_t kExeRegionJumpTable = 5;  // 4-byte offsets from its start to code
inline constexpr uint32_t kExeRegionSymbols = 6;    // .symtab, .dynsym: values of defined symbols
inline constexpr uint32_t kExeRegionGoFunctions = 7;  // .gopclntab: Go's function table
// A data section of a fixed-address executable (which has no relocations
// to say where its pointers are): each 8-aligned 8-byte word whose high half
// is 0 and whose low half lies in [lowest loaded address, region.vaddr) is a
// pointer. Labelled, it holds the lowest loaded address plus its label, so
// it is found again in the labelled file while there are fewer labels than
// addresses in that range.
inline constexpr uint32_t kExeRegionPointers = 8;

// A reference field at `field` (file offset) naming base + (its value).
struct ExeReference {
  uint32_t field;
  uint32_t base;
  // The field holds label + bias once labelled (so that a labelled pointer
  // still looks like one, see kExeRegionPointers).
  uint32_t bias = 0;
};

// The regions of a little-endian 64-bit x86-64 ELF file of `size` bytes:
// code sections, relocation and unwind tables (sorted by offset, not
// overlapping), then its loaded segments. False when the file is no such
// ELF file or nothing in it is searched. A file below 2 GiB is assumed
// (offsets are 32-bit).
bool ExeReadElf(const unsigned char* data, size_t size, std::vector<ExeRegion>* regions);

// ExeReadElf and ExeFindAllReferences in one, decoding the code once.
bool ExeAnalyzeFile(const unsigned char* data, size_t size, std::vector<ExeRegion>* regions,
                    std::vector<ExeReference>* refs);

// True when `regions` have known kinds, lie inside a file of `file_size`
// bytes, and those that are searched are sorted by offset and do not
// overlap.
bool ExeRegionsValid(const std::vector<ExeRegion>& regions, size_t file_size);

// The references in the searched regions of `data` (`size` bytes, regions
// valid for it), in file order. False when memory runs out.
bool ExeFindReferences(const unsigned char* data, size_t size,
                       const std::vector<ExeRegion>& regions, std::vector<ExeReference>* refs);

// The data slots that the relative and jump-slot relocations of `data` fill (read from
// the relocation entries as they stand, so only from a file whose
// relocation tables are not labelled): 8-byte pointers inside loaded
// segments and outside every searched region, whose low half is a
// reference. In file order, not overlapping. False when memory runs out.
bool ExeFindSlots(const unsigned char* data, size_t size, const std::vector<ExeRegion>& regions,
                  std::vector<ExeReference>* slots);

// Both of the above for an unlabelled file, merged in file order.
bool ExeFindAllReferences(const unsigned char* data, size_t size,
                          const std::vector<ExeRegion>& regions, std::vector<ExeReference>* refs);

// Rebuilds a labelled file in place: the references of the searched
// regions first, then the slots that the rebuilt relocations name. False
// when a label is not below addresses.size(); kept apart from memory
// failure by `*no_memory`.
// The fields are found and rebuilt on up to `threads` threads, with the
// same bytes as on one.
bool ExeUnlabelFile(unsigned char* data, size_t size, const std::vector<ExeRegion>& regions,
                    const std::vector<uint32_t>& addresses, bool* no_memory, int threads = 1);

// The address that reference `ref` of `data` names.
uint32_t ExeReferenceTarget(const unsigned char* data, const ExeReference& ref);

// The sorted distinct targets of `refs` in `data`. False when memory runs out.
bool ExeDistinctTargets(const unsigned char* data, const std::vector<ExeReference>& refs,
                        std::vector<uint32_t>* targets);

// Replaces each reference field of `data` by the index of its target in
// the sorted distinct targets, which go to `*targets` (the references are
// sorted by target, a radix sort, on up to `threads` threads with the
// bytes of one). False when memory runs out (`data` unchanged).
bool ExeLabelInPlace(unsigned char* data, const std::vector<ExeReference>& refs,
                     std::vector<uint32_t>* targets, int threads = 1);

// The reverse: each field holds a label, an index into `addresses`, and
// gets back the field that names that address. False when a label is not
// below addresses.size() (the fields before it are rebuilt, the rest not).
bool ExeUnlabel(unsigned char* data, const std::vector<ExeReference>& refs,
                const std::vector<uint32_t>& addresses);

// ExeUnlabel on up to `threads` threads, each rebuilding a share of the
// references, when they are in file order and do not overlap (else on this
// thread alone): the same bytes as ExeUnlabel when it succeeds. When a
// label is out of range, which fields were rebuilt is not said.
bool ExeUnlabelOnThreads(unsigned char* data, const std::vector<ExeReference>& refs,
                         const std::vector<uint32_t>& addresses, int threads);

uint32_t ExeReadLE32(const unsigned char* p);
void ExeWriteLE32(uint32_t value, unsigned char* p);

#endif  // updater_formats_exe_image_h__
