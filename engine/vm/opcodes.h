// The bytecode of compiled script objects: every opcode number and the layout
// of its operands. Shared by the interpreter, the assembler/disassembler in
// tools/kvoasm and the debug aids, so that there is one table to agree on.
//
// An instruction is a u16 opcode followed by its operands, all little-endian.
// Jump offsets are signed 32-bit and count from the end of the operand that
// holds them (for a switch: from the end of the table entry that was taken).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

enum Opcode : uint16_t {
  // Binary operators (no operands). Left = cell below the top, right = top.
  kOpMulInt = 0x100, kOpMulFloat = 0x101,
  kOpDivInt = 0x108, kOpDivFloat = 0x109,
  kOpModInt = 0x110,
  kOpAddInt = 0x118, kOpAddFloat = 0x119, kOpAddString = 0x11a,
  kOpSubInt = 0x120, kOpSubFloat = 0x121,
  kOpShiftRight = 0x128, kOpShiftLeft = 0x130,
  kOpLessEqualInt = 0x138, kOpLessEqualFloat = 0x139, kOpLessEqualString = 0x13a,
  kOpLessInt = 0x140, kOpLessFloat = 0x141, kOpLessString = 0x142,
  kOpGreaterEqualInt = 0x148, kOpGreaterEqualFloat = 0x149, kOpGreaterEqualString = 0x14a,
  kOpGreaterInt = 0x150, kOpGreaterFloat = 0x151, kOpGreaterString = 0x152,
  kOpEqualInt = 0x158, kOpEqualFloat = 0x159, kOpEqualString = 0x15a,
  kOpEqualIntArray = 0x15b, kOpEqualFloatArray = 0x15c, kOpEqualStringArray = 0x15d,
  kOpNotEqualInt = 0x160, kOpNotEqualFloat = 0x161, kOpNotEqualString = 0x162,
  kOpNotEqualIntArray = 0x163, kOpNotEqualFloatArray = 0x164, kOpNotEqualStringArray = 0x165,
  kOpBitXor = 0x168, kOpLogicalAnd = 0x170, kOpLogicalOr = 0x178,
  kOpBitAnd = 0x180, kOpBitOr = 0x188,
  // Unary operators on the top cell (no operands).
  kOpLogicalNot = 0x190, kOpNop191 = 0x191, kOpBitNot = 0x198,
  kOpNegateInt = 0x1a0, kOpNegateFloat = 0x1a1, kOpNop1a8 = 0x1a8, kOpNop1a9 = 0x1a9,

  // Assignment to a variable, value kept on the stack (variable operand).
  kOpSetInt = 0x1b0, kOpSetFloat = 0x1b1, kOpSetString = 0x1b2,
  kOpSetIntArray = 0x1b3, kOpSetFloatArray = 0x1b4, kOpSetStringArray = 0x1b5,
  kOpMulSetInt = 0x1b8, kOpMulSetFloat = 0x1b9,
  kOpDivSetInt = 0x1c0, kOpDivSetFloat = 0x1c1,
  kOpModSetInt = 0x1c8,
  kOpAddSetInt = 0x1d0, kOpAddSetFloat = 0x1d1, kOpAddSetString = 0x1d2,
  kOpSubSetInt = 0x1d8, kOpSubSetFloat = 0x1d9,
  kOpShlSetInt = 0x1e0, kOpShrSetInt = 0x1e8,
  kOpAndSetInt = 0x1f0, kOpXorSetInt = 0x1f8, kOpOrSetInt = 0x200,
  // Assignment to an array element, value kept (variable operand).
  kOpElemSetInt = 0x270, kOpElemSetFloat = 0x271, kOpElemSetString = 0x272,
  kOpElemMulSetInt = 0x278, kOpElemMulSetFloat = 0x279,
  kOpElemDivSetInt = 0x280, kOpElemDivSetFloat = 0x281,
  kOpElemModSetInt = 0x288,
  kOpElemAddSetInt = 0x290, kOpElemAddSetFloat = 0x291, kOpElemAddSetString = 0x292,
  kOpElemSubSetInt = 0x298, kOpElemSubSetFloat = 0x299,
  kOpElemShlSetInt = 0x2a0, kOpElemShrSetInt = 0x2a8,
  kOpElemAndSetInt = 0x2b0, kOpElemXorSetInt = 0x2b8, kOpElemOrSetInt = 0x2c0,

  kOpPushInt = 0x800,     // i32
  kOpPushString = 0x801,  // string operand (length includes the NUL)
  kOpLoad = 0x802,        // variable operand
  kOpPushFloat = 0x803,   // 32-bit float bits
  kOpCall = 0x80f,        // call operand, result kept
  kOpCallDiscard = 0x810, // call operand, result dropped
  kOpLocals = 0x829,      // type list
  kOpReturn = 0x82b,
  kOpJump = 0x82c,        // offset
  kOpJumpIfTrue = 0x82d,  // offset
  kOpJumpIfFalse = 0x82e, // offset
  kOpPop = 0x82f,
  kOpCase = 0x830,        // offset: store the selector, jump to the first label
  kOpCaseEqual = 0x831, kOpCaseLess = 0x832, kOpCaseGreater = 0x833,  // offset
  kOpBuiltin = 0x834,         // builtin operand, result kept
  kOpBuiltinDiscard = 0x835,  // builtin operand, result dropped
  kOpArgs = 0x836,            // type list: declared parameter types
  kOpLoadElem = 0x837,        // variable operand
  kOpCaseGreaterEqual = 0x838, kOpCaseLessEqual = 0x839,  // offset
  kOpLine = 0x83a,            // i16 line
  kOpOnDecide = 0x83b, kOpOnSkip = 0x83c, kOpOnCancel = 0x83d,  // offset
  kOpFloatToInt = 0x83e, kOpIntToFloat = 0x83f,
  kOpText = 0x840,         // string operand: message text chunk
  kOpMessage = 0x841,      // show the pending text; re-runs itself while showing
  kOpTextControl = 0x842,  // string operand: control code, values from the stack
  kOpOnAll = 0x843,        // offset: all three event handlers
  kOpOnClear = 0x844,
  kOpSetResume = 0x845,    // offset
  kOpResume = 0x846,
  kOpSetExit = 0x847,      // offset
  kOpSwitch = 0x850,       // i16 n, then n offsets
};

// The variable-operand opcodes whose value is popped instead of kept are the
// kept form + 0x60 (0x210..0x260 and 0x2d0..0x320).
inline constexpr uint16_t kPopFormDelta = 0x60;

// Thread-local variable that holds a case statement's selector.
inline constexpr uint32_t kCaseSelectorKey = 0x11f91fd3;

enum class OperandKind : uint8_t {
  kNone,
  kInt32,     // i32
  kFloat32,   // 4 bytes of IEEE float bits
  kString,    // i16 length L (NUL included), then L bytes
  kVariable,  // i16 flags, u32 key, i16 slot: 8 bytes
  kCall,      // u32 function key, u32 address cache, i16 argument count: 10 bytes
  kTypeList,  // i16 n, then n type bytes
  kOffset,    // i32 jump offset
  kBuiltin,   // u32 command id, i16 argument count: 6 bytes
  kLine,      // i16 line number
  kSwitch,    // i16 n, then n i32 offsets
};

inline constexpr size_t kVariableOperandSize = 8;
inline constexpr size_t kCallOperandSize = 10;
inline constexpr size_t kBuiltinOperandSize = 6;
// Opcode + builtin operand: how far a waiting built-in call rewinds.
inline constexpr size_t kBuiltinInstructionSize = 2 + kBuiltinOperandSize;
// Within a call operand, the byte offset of the address cache.
inline constexpr size_t kCallCacheOffset = 4;

// Flags word of the variable operand.
namespace varflags {
inline constexpr uint16_t kStepMask = 0x0007;  // loads: bits 0-2
inline constexpr uint16_t kStepNone = 0, kPreIncrement = 1, kPreDecrement = 2,
                          kPostIncrement = 3, kPostDecrement = 4;
inline constexpr uint16_t kUnaryMask = 0x0018;  // loads: bits 3-4
inline constexpr uint16_t kUnaryNone = 0x00, kNegate = 0x08, kLogicalNot = 0x10,
                          kBitNot = 0x18;
inline constexpr int kScopeShift = 5;   // bits 5-7: 0 persistent, 1 game-global,
inline constexpr uint16_t kScopeMask = 0x00e0;  // 2 thread-local, 3 frame-local
inline constexpr int kTypeShift = 8;    // bits 8-10: variable type 0-5, or the
inline constexpr uint16_t kTypeMask = 0x0700;   // element type 0-2 of an element
inline constexpr int kIndexCountShift = 11;  // bits 11+: element index cells 1-3

constexpr uint16_t Make(int type, int scope, int index_count = 0, int step = 0,
                        int unary = 0) {
  return static_cast<uint16_t>((step & kStepMask) | (unary & kUnaryMask) |
                               ((scope & 7) << kScopeShift) |
                               ((type & 7) << kTypeShift) |
                               (index_count << kIndexCountShift));
}
constexpr int Step(uint16_t f) { return f & kStepMask; }
constexpr int Unary(uint16_t f) { return f & kUnaryMask; }
constexpr int Scope(uint16_t f) { return (f & kScopeMask) >> kScopeShift; }
constexpr int Type(uint16_t f) { return (f & kTypeMask) >> kTypeShift; }
constexpr int IndexCount(uint16_t f) { return f >> kIndexCountShift; }
}  // namespace varflags

struct OpcodeInfo {
  uint16_t code;
  OperandKind operand;
  const char* mnemonic;  // the assembler's name for it
};

// Every defined opcode, in numeric order.
inline constexpr OpcodeInfo kOpcodeTable[] = {
    {0x100, OperandKind::kNone, "mul.i"},
    {0x101, OperandKind::kNone, "mul.f"},
    {0x108, OperandKind::kNone, "div.i"},
    {0x109, OperandKind::kNone, "div.f"},
    {0x110, OperandKind::kNone, "mod.i"},
    {0x118, OperandKind::kNone, "add.i"},
    {0x119, OperandKind::kNone, "add.f"},
    {0x11a, OperandKind::kNone, "add.s"},
    {0x120, OperandKind::kNone, "sub.i"},
    {0x121, OperandKind::kNone, "sub.f"},
    {0x128, OperandKind::kNone, "shr"},
    {0x130, OperandKind::kNone, "shl"},
    {0x138, OperandKind::kNone, "le.i"},
    {0x139, OperandKind::kNone, "le.f"},
    {0x13a, OperandKind::kNone, "le.s"},
    {0x140, OperandKind::kNone, "lt.i"},
    {0x141, OperandKind::kNone, "lt.f"},
    {0x142, OperandKind::kNone, "lt.s"},
    {0x148, OperandKind::kNone, "ge.i"},
    {0x149, OperandKind::kNone, "ge.f"},
    {0x14a, OperandKind::kNone, "ge.s"},
    {0x150, OperandKind::kNone, "gt.i"},
    {0x151, OperandKind::kNone, "gt.f"},
    {0x152, OperandKind::kNone, "gt.s"},
    {0x158, OperandKind::kNone, "eq.i"},
    {0x159, OperandKind::kNone, "eq.f"},
    {0x15a, OperandKind::kNone, "eq.s"},
    {0x15b, OperandKind::kNone, "eq.ai"},
    {0x15c, OperandKind::kNone, "eq.af"},
    {0x15d, OperandKind::kNone, "eq.as"},
    {0x160, OperandKind::kNone, "ne.i"},
    {0x161, OperandKind::kNone, "ne.f"},
    {0x162, OperandKind::kNone, "ne.s"},
    {0x163, OperandKind::kNone, "ne.ai"},
    {0x164, OperandKind::kNone, "ne.af"},
    {0x165, OperandKind::kNone, "ne.as"},
    {0x168, OperandKind::kNone, "xor"},
    {0x170, OperandKind::kNone, "land"},
    {0x178, OperandKind::kNone, "lor"},
    {0x180, OperandKind::kNone, "and"},
    {0x188, OperandKind::kNone, "or"},
    {0x190, OperandKind::kNone, "lnot"},
    {0x191, OperandKind::kNone, "nop"},
    {0x198, OperandKind::kNone, "not"},
    {0x1a0, OperandKind::kNone, "neg.i"},
    {0x1a1, OperandKind::kNone, "neg.f"},
    {0x1a8, OperandKind::kNone, "nop.1a8"},
    {0x1a9, OperandKind::kNone, "nop.1a9"},
    {0x1b0, OperandKind::kVariable, "set.i"},
    {0x1b1, OperandKind::kVariable, "set.f"},
    {0x1b2, OperandKind::kVariable, "set.s"},
    {0x1b3, OperandKind::kVariable, "set.ai"},
    {0x1b4, OperandKind::kVariable, "set.af"},
    {0x1b5, OperandKind::kVariable, "set.as"},
    {0x1b8, OperandKind::kVariable, "mulset.i"},
    {0x1b9, OperandKind::kVariable, "mulset.f"},
    {0x1c0, OperandKind::kVariable, "divset.i"},
    {0x1c1, OperandKind::kVariable, "divset.f"},
    {0x1c8, OperandKind::kVariable, "modset.i"},
    {0x1d0, OperandKind::kVariable, "addset.i"},
    {0x1d1, OperandKind::kVariable, "addset.f"},
    {0x1d2, OperandKind::kVariable, "addset.s"},
    {0x1d8, OperandKind::kVariable, "subset.i"},
    {0x1d9, OperandKind::kVariable, "subset.f"},
    {0x1e0, OperandKind::kVariable, "shlset.i"},
    {0x1e8, OperandKind::kVariable, "shrset.i"},
    {0x1f0, OperandKind::kVariable, "andset.i"},
    {0x1f8, OperandKind::kVariable, "xorset.i"},
    {0x200, OperandKind::kVariable, "orset.i"},
    {0x210, OperandKind::kVariable, "set.i.pop"},
    {0x211, OperandKind::kVariable, "set.f.pop"},
    {0x212, OperandKind::kVariable, "set.s.pop"},
    {0x213, OperandKind::kVariable, "set.ai.pop"},
    {0x214, OperandKind::kVariable, "set.af.pop"},
    {0x215, OperandKind::kVariable, "set.as.pop"},
    {0x218, OperandKind::kVariable, "mulset.i.pop"},
    {0x219, OperandKind::kVariable, "mulset.f.pop"},
    {0x220, OperandKind::kVariable, "divset.i.pop"},
    {0x221, OperandKind::kVariable, "divset.f.pop"},
    {0x228, OperandKind::kVariable, "modset.i.pop"},
    {0x230, OperandKind::kVariable, "addset.i.pop"},
    {0x231, OperandKind::kVariable, "addset.f.pop"},
    {0x232, OperandKind::kVariable, "addset.s.pop"},
    {0x238, OperandKind::kVariable, "subset.i.pop"},
    {0x239, OperandKind::kVariable, "subset.f.pop"},
    {0x240, OperandKind::kVariable, "shlset.i.pop"},
    {0x248, OperandKind::kVariable, "shrset.i.pop"},
    {0x250, OperandKind::kVariable, "andset.i.pop"},
    {0x258, OperandKind::kVariable, "xorset.i.pop"},
    {0x260, OperandKind::kVariable, "orset.i.pop"},
    {0x270, OperandKind::kVariable, "eset.i"},
    {0x271, OperandKind::kVariable, "eset.f"},
    {0x272, OperandKind::kVariable, "eset.s"},
    {0x278, OperandKind::kVariable, "emulset.i"},
    {0x279, OperandKind::kVariable, "emulset.f"},
    {0x280, OperandKind::kVariable, "edivset.i"},
    {0x281, OperandKind::kVariable, "edivset.f"},
    {0x288, OperandKind::kVariable, "emodset.i"},
    {0x290, OperandKind::kVariable, "eaddset.i"},
    {0x291, OperandKind::kVariable, "eaddset.f"},
    {0x292, OperandKind::kVariable, "eaddset.s"},
    {0x298, OperandKind::kVariable, "esubset.i"},
    {0x299, OperandKind::kVariable, "esubset.f"},
    {0x2a0, OperandKind::kVariable, "eshlset.i"},
    {0x2a8, OperandKind::kVariable, "eshrset.i"},
    {0x2b0, OperandKind::kVariable, "eandset.i"},
    {0x2b8, OperandKind::kVariable, "exorset.i"},
    {0x2c0, OperandKind::kVariable, "eorset.i"},
    {0x2d0, OperandKind::kVariable, "eset.i.pop"},
    {0x2d1, OperandKind::kVariable, "eset.f.pop"},
    {0x2d2, OperandKind::kVariable, "eset.s.pop"},
    {0x2d8, OperandKind::kVariable, "emulset.i.pop"},
    {0x2d9, OperandKind::kVariable, "emulset.f.pop"},
    {0x2e0, OperandKind::kVariable, "edivset.i.pop"},
    {0x2e1, OperandKind::kVariable, "edivset.f.pop"},
    {0x2e8, OperandKind::kVariable, "emodset.i.pop"},
    {0x2f0, OperandKind::kVariable, "eaddset.i.pop"},
    {0x2f1, OperandKind::kVariable, "eaddset.f.pop"},
    {0x2f2, OperandKind::kVariable, "eaddset.s.pop"},
    {0x2f8, OperandKind::kVariable, "esubset.i.pop"},
    {0x2f9, OperandKind::kVariable, "esubset.f.pop"},
    {0x300, OperandKind::kVariable, "eshlset.i.pop"},
    {0x308, OperandKind::kVariable, "eshrset.i.pop"},
    {0x310, OperandKind::kVariable, "eandset.i.pop"},
    {0x318, OperandKind::kVariable, "exorset.i.pop"},
    {0x320, OperandKind::kVariable, "eorset.i.pop"},
    {0x800, OperandKind::kInt32, "push.i"},
    {0x801, OperandKind::kString, "push.s"},
    {0x802, OperandKind::kVariable, "load"},
    {0x803, OperandKind::kFloat32, "push.f"},
    {0x80f, OperandKind::kCall, "call"},
    {0x810, OperandKind::kCall, "call.pop"},
    {0x829, OperandKind::kTypeList, "locals"},
    {0x82b, OperandKind::kNone, "ret"},
    {0x82c, OperandKind::kOffset, "jmp"},
    {0x82d, OperandKind::kOffset, "jt"},
    {0x82e, OperandKind::kOffset, "jf"},
    {0x82f, OperandKind::kNone, "pop"},
    {0x830, OperandKind::kOffset, "case"},
    {0x831, OperandKind::kOffset, "case.eq"},
    {0x832, OperandKind::kOffset, "case.lt"},
    {0x833, OperandKind::kOffset, "case.gt"},
    {0x834, OperandKind::kBuiltin, "builtin"},
    {0x835, OperandKind::kBuiltin, "builtin.pop"},
    {0x836, OperandKind::kTypeList, "args"},
    {0x837, OperandKind::kVariable, "eload"},
    {0x838, OperandKind::kOffset, "case.ge"},
    {0x839, OperandKind::kOffset, "case.le"},
    {0x83a, OperandKind::kLine, "line"},
    {0x83b, OperandKind::kOffset, "on.decide"},
    {0x83c, OperandKind::kOffset, "on.skip"},
    {0x83d, OperandKind::kOffset, "on.cancel"},
    {0x83e, OperandKind::kNone, "ftoi"},
    {0x83f, OperandKind::kNone, "itof"},
    {0x840, OperandKind::kString, "text"},
    {0x841, OperandKind::kNone, "message"},
    {0x842, OperandKind::kString, "textctl"},
    {0x843, OperandKind::kOffset, "on.all"},
    {0x844, OperandKind::kNone, "on.clear"},
    {0x845, OperandKind::kOffset, "resume.at"},
    {0x846, OperandKind::kNone, "resume"},
    {0x847, OperandKind::kOffset, "exit.at"},
    {0x850, OperandKind::kSwitch, "switch"},
};

// The table row of an opcode, or null for an undefined one.
constexpr const OpcodeInfo* FindOpcodeInfo(uint16_t code) {
  size_t lo = 0, hi = std::size(kOpcodeTable);
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (kOpcodeTable[mid].code < code)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo < std::size(kOpcodeTable) && kOpcodeTable[lo].code == code
             ? &kOpcodeTable[lo]
             : nullptr;
}

// Bytes of the operand of `kind` that starts at `operand` (the bytes after
// the opcode, up to the end of the code block), or -1 when the operand runs
// past the end or has a negative count.
constexpr ptrdiff_t OperandLength(OperandKind kind,
                                  std::span<const uint8_t> operand) {
  auto count16 = [&]() -> ptrdiff_t {
    if (operand.size() < 2) return -1;
    return static_cast<int16_t>(operand[0] | (operand[1] << 8));
  };
  ptrdiff_t n = 0;
  switch (kind) {
    case OperandKind::kNone: n = 0; break;
    case OperandKind::kInt32:
    case OperandKind::kFloat32:
    case OperandKind::kOffset: n = 4; break;
    case OperandKind::kLine: n = 2; break;
    case OperandKind::kVariable: n = kVariableOperandSize; break;
    case OperandKind::kCall: n = kCallOperandSize; break;
    case OperandKind::kBuiltin: n = kBuiltinOperandSize; break;
    case OperandKind::kString:
    case OperandKind::kTypeList:
      n = count16();
      if (n < 0) return -1;
      n += 2;
      break;
    case OperandKind::kSwitch:
      n = count16();
      if (n < 0) return -1;
      n = 2 + 4 * n;
      break;
  }
  return n <= static_cast<ptrdiff_t>(operand.size()) ? n : -1;
}

}  // namespace engine
