#include "x86_decode.h"

#include <array>

namespace {

// What follows an opcode byte.
enum OperandForm : unsigned char {
  kInvalid,      // not decoded: invalid in 64-bit mode, a prefix out of place, or rare
  kNone,         // nothing
  kModRM,        // ModRM (with SIB and displacement)
  kModRMImm8,    // ModRM, then an 8-bit immediate
  kModRMImmZ,    // ModRM, then a 16- or 32-bit immediate (operand size)
  kImm8,         // an 8-bit immediate or rel8
  kImm16,        // a 16-bit immediate
  kImmZ,         // a 16- or 32-bit immediate
  kImmV,         // a 16-, 32- or (REX.W) 64-bit immediate: mov r, imm
  kEnter,        // imm16 and imm8
  kMoffs,        // a 64-bit (32 with 0x67) absolute address: mov al/eax, moffs
  kRel32,        // a rel32 branch target
  kGroup3Byte,   // F6: ModRM, an imm8 only for /0 and /1 (test)
  kGroup3Word,   // F7: ModRM, an immZ only for /0 and /1 (test)
  kTwoByte,      // 0F escape
  kThreeByte38,  // 0F 38 escape: ModRM, no immediate
  kThreeByte3A,  // 0F 3A escape: ModRM and imm8
  kVex2,         // C5
  kVex3,         // C4
  kEvex,         // 62
};

using FormTable = std::array<OperandForm, 256>;

constexpr FormTable MakeOneByteTable() {
  FormTable t{};
  for (int op = 0; op < 256; op++) t[op] = kInvalid;
  for (int op = 0x00; op < 0x40; op++) {
    switch (op & 7) {
      case 0: case 1: case 2: case 3: t[op] = kModRM; break;
      case 4: t[op] = kImm8; break;
      case 5: t[op] = kImmZ; break;
      default: t[op] = kInvalid; break;  // segment pushes, prefixes, BCD: none valid here
    }
  }
  t[0x0F] = kTwoByte;
  for (int op = 0x50; op < 0x60; op++) t[op] = kNone;
  t[0x62] = kEvex;
  t[0x63] = kModRM;
  t[0x68] = kImmZ;
  t[0x69] = kModRMImmZ;
  t[0x6A] = kImm8;
  t[0x6B] = kModRMImm8;
  for (int op = 0x6C; op < 0x70; op++) t[op] = kNone;
  for (int op = 0x70; op < 0x80; op++) t[op] = kImm8;
  t[0x80] = kModRMImm8;
  t[0x81] = kModRMImmZ;
  t[0x83] = kModRMImm8;
  for (int op = 0x84; op < 0x90; op++) t[op] = kModRM;
  for (int op = 0x90; op < 0xA0; op++) t[op] = kNone;
  t[0x9A] = kInvalid;
  for (int op = 0xA0; op < 0xA4; op++) t[op] = kMoffs;
  for (int op = 0xA4; op < 0xB0; op++) t[op] = kNone;
  t[0xA8] = kImm8;
  t[0xA9] = kImmZ;
  for (int op = 0xB0; op < 0xB8; op++) t[op] = kImm8;
  for (int op = 0xB8; op < 0xC0; op++) t[op] = kImmV;
  t[0xC0] = kModRMImm8;
  t[0xC1] = kModRMImm8;
  t[0xC2] = kImm16;
  t[0xC3] = kNone;
  t[0xC4] = kVex3;
  t[0xC5] = kVex2;
  t[0xC6] = kModRMImm8;
  t[0xC7] = kModRMImmZ;
  t[0xC8] = kEnter;
  t[0xC9] = kNone;
  t[0xCA] = kImm16;
  t[0xCB] = kNone;
  t[0xCC] = kNone;
  t[0xCD] = kImm8;
  t[0xCF] = kNone;
  for (int op = 0xD0; op < 0xD4; op++) t[op] = kModRM;
  t[0xD7] = kNone;
  for (int op = 0xD8; op < 0xE0; op++) t[op] = kModRM;
  for (int op = 0xE0; op < 0xE8; op++) t[op] = kImm8;
  t[0xE8] = kRel32;
  t[0xE9] = kRel32;
  t[0xEB] = kImm8;
  for (int op = 0xEC; op < 0xF0; op++) t[op] = kNone;
  t[0xF1] = kNone;
  t[0xF4] = kNone;
  t[0xF5] = kNone;
  t[0xF6] = kGroup3Byte;
  t[0xF7] = kGroup3Word;
  for (int op = 0xF8; op < 0xFE; op++) t[op] = kNone;
  t[0xFE] = kModRM;
  t[0xFF] = kModRM;
  return t;
}

constexpr FormTable MakeTwoByteTable() {
  FormTable t{};
  for (int op = 0; op < 256; op++) t[op] = kModRM;
  t[0x04] = kInvalid;
  for (int op = 0x05; op < 0x0A; op++) t[op] = kNone;
  t[0x0A] = kInvalid;
  t[0x0B] = kNone;
  t[0x0C] = kInvalid;
  t[0x0E] = kNone;
  t[0x0F] = kModRMImm8;  // 3DNow!: the suffix byte sits where an imm8 would
  for (int op = 0x24; op < 0x28; op++) t[op] = kInvalid;
  for (int op = 0x30; op < 0x38; op++) t[op] = kNone;
  t[0x38] = kThreeByte38;
  t[0x39] = kInvalid;
  t[0x3A] = kThreeByte3A;
  for (int op = 0x3B; op < 0x40; op++) t[op] = kInvalid;
  for (int op = 0x70; op < 0x74; op++) t[op] = kModRMImm8;
  t[0x77] = kNone;
  t[0x7A] = kInvalid;
  t[0x7B] = kInvalid;
  for (int op = 0x80; op < 0x90; op++) t[op] = kRel32;
  for (int op = 0xA0; op < 0xA3; op++) t[op] = kNone;
  t[0xA4] = kModRMImm8;
  t[0xA6] = kInvalid;
  t[0xA7] = kInvalid;
  for (int op = 0xA8; op < 0xAB; op++) t[op] = kNone;
  t[0xAC] = kModRMImm8;
  t[0xBA] = kModRMImm8;
  t[0xC2] = kModRMImm8;
  for (int op = 0xC4; op < 0xC7; op++) t[op] = kModRMImm8;
  for (int op = 0xC8; op < 0xD0; op++) t[op] = kNone;
  return t;
}

constexpr FormTable kOneByte = MakeOneByteTable();
constexpr FormTable kTwoByte0F = MakeTwoByteTable();

bool IsLegacyPrefix(unsigned char b) {
  switch (b) {
    case 0x66: case 0x67: case 0xF0: case 0xF2: case 0xF3:
    case 0x2E: case 0x36: case 0x3E: case 0x26: case 0x64: case 0x65:
      return true;
    default:
      return false;
  }
}

// The form of an opcode reached through VEX or EVEX: `map` 1 is the 0F
// map, 2 the 0F 38 map, 3 the 0F 3A map, 5 and 6 the half-precision maps.
OperandForm VexForm(unsigned map, unsigned char opcode) {
  switch (map) {
    case 1: {
      if (opcode == 0x77) return kNone;  // vzeroupper, vzeroall
      const OperandForm form = kTwoByte0F[opcode];
      if (form == kModRMImm8) return kModRMImm8;
      if (form == kModRM) return kModRM;
      return kInvalid;
    }
    case 2: case 5: case 6:
      return kModRM;
    case 3:
      return kModRMImm8;
    default:
      return kInvalid;
  }
}

}  // namespace

bool X86DecodeInstruction(const unsigned char* code, size_t available, X86Instruction* out) {
  // 15 bytes is the architectural limit of one instruction.
  const size_t limit = available < 15 ? available : 15;
  size_t i = 0;
  bool operand16 = false;
  bool address32 = false;
  bool legacy_prefix = false;
  while (i < limit && IsLegacyPrefix(code[i])) {
    if (code[i] == 0x66) operand16 = true;
    if (code[i] == 0x67) address32 = true;
    legacy_prefix = true;
    i++;
  }
  bool rex = false;
  bool rex_w = false;
  if (i < limit && (code[i] & 0xF0) == 0x40) {
    rex = true;
    rex_w = (code[i] & 0x08) != 0;
    i++;
  }
  if (i >= limit) return false;
  OperandForm form = kOneByte[code[i++]];
  switch (form) {
    case kTwoByte:
      if (i >= limit) return false;
      form = kTwoByte0F[code[i++]];
      if (form == kThreeByte38 || form == kThreeByte3A) {
        if (i >= limit) return false;
        i++;
        form = form == kThreeByte38 ? kModRM : kModRMImm8;
      }
      break;
    case kVex2:
    case kVex3:
    case kEvex: {
      // These prefixes may follow no REX, and no operand-size or repeat prefix.
      if (rex || legacy_prefix) return false;
      const size_t payload = form == kVex2 ? 1 : form == kVex3 ? 2 : 3;
      if (i + payload >= limit) return false;
      unsigned map = 1;
      if (form == kVex3) map = code[i] & 0x1F;
      if (form == kEvex) map = code[i] & 0x07;
      i += payload;
      form = VexForm(map, code[i++]);
      break;
    }
    default:
      break;
  }

  int32_t field = -1;
  size_t immediate = 0;
  const size_t immediate_z = operand16 && !rex_w ? 2 : 4;
  bool modrm = false;
  switch (form) {
    case kInvalid: case kTwoByte: case kThreeByte38: case kThreeByte3A:
    case kVex2: case kVex3: case kEvex:
      return false;
    case kNone: break;
    case kModRM: modrm = true; break;
    case kModRMImm8: modrm = true; immediate = 1; break;
    case kModRMImmZ: modrm = true; immediate = immediate_z; break;
    case kImm8: immediate = 1; break;
    case kImm16: immediate = 2; break;
    case kImmZ: immediate = immediate_z; break;
    case kImmV: immediate = rex_w ? 8 : immediate_z; break;
    case kEnter: immediate = 3; break;
    case kMoffs: immediate = address32 ? 4 : 8; break;
    case kRel32:
      // A 16-bit branch is decoded differently by different processors.
      if (operand16) return false;
      field = static_cast<int32_t>(i);
      immediate = 4;
      break;
    case kGroup3Byte:
    case kGroup3Word:
      modrm = true;
      if (i >= limit) return false;
      if (((code[i] >> 3) & 7) < 2) immediate = form == kGroup3Byte ? 1 : immediate_z;
      break;
  }
  if (modrm) {
    if (i >= limit) return false;
    const unsigned mod = code[i] >> 6;
    const unsigned rm = code[i] & 7;
    i++;
    if (mod != 3) {
      if (rm == 4) {
        if (i >= limit) return false;
        const unsigned base = code[i] & 7;
        i++;
        if (mod == 0 && base == 5) i += 4;
      } else if (mod == 0 && rm == 5) {
        field = static_cast<int32_t>(i);
        i += 4;
      }
      if (mod == 1) i += 1;
      if (mod == 2) i += 4;
    }
  }
  i += immediate;
  if (i > limit) return false;
  out->length = static_cast<uint32_t>(i);
  out->field = field;
  return true;
}
