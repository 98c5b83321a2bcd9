#ifndef updater_formats_x86_decode_h__
#define updater_formats_x86_decode_h__

// Length decoding of x86-64 instructions, enough to find the 32-bit
// displacements that hold a target relative to the next instruction: the
// rel32 of call, jmp and jcc, and the disp32 of RIP-relative memory operands.
//
// The decoder reads prefixes, REX, the one-, two- and three-byte opcode maps,
// VEX and EVEX, ModRM, SIB, displacement and immediate sizes. It never looks
// at the bytes of a displacement or an immediate, so an instruction whose
// reference field is overwritten decodes to the same length and field: the
// executable patch relies on that to find the same fields again after the
// fields hold label numbers instead of displacements.

#include <cstddef>
#include <cstdint>

struct X86Instruction {
  uint32_t length;  // bytes of the whole instruction
  int32_t field;    // offset of the rel32 or RIP-relative disp32 in it, -1 when none
};

// Decodes the instruction at `code` (`available` bytes readable). False when
// the bytes are not an instruction that this decoder is sure of (an opcode
// invalid in 64-bit mode, a rare form, or one that does not fit).
bool X86DecodeInstruction(const unsigned char* code, size_t available, X86Instruction* out);

#endif  // updater_formats_x86_decode_h__
