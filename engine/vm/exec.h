// Internal to the interpreter: the decoding state of one turn and the opcode
// families. Every fetch is bounded by the code block of the object the
// instruction pointer lies in; a violation ends the thread (AbortBadCode).
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/vm/opcodes.h"
#include "engine/vm/thread.h"
#include "engine/vm/value.h"

namespace engine {
struct TScriptObject;
}

// The interpreter's hot helpers are inlined into its dispatch loop whatever
// the compiler's size limits say: one function holds every handler.
#if defined(__GNUC__)
#define VM_INLINE inline __attribute__((always_inline))
#else
#define VM_INLINE inline
#endif

namespace engine::vmexec {

struct Exec {
    TScriptThread* thread;
    TCallFrame* frame;
    uint8_t* ip;     // next byte to decode
    uint8_t* lo;     // code block of the current object
    uint8_t* hi;
    uint8_t* forms;  // decoded forms of [lo, hi] (execute.cpp); null without a block
    uint8_t* insn;   // start of the instruction being executed
    TScriptObject* object;  // the object whose block [lo, hi) is
};

// Finds the code block around x.ip; false when it lies in none.
bool ResolveBlock(Exec& x);
// Takes thread, frame and ip from CurrentThread/CurrentFrame again (after a
// call, a return or a built-in); false when nothing can run.
bool Reload(Exec& x);
// The decoded forms that read any of the n code bytes at p are decoded
// again when next run (after the code there was written).
void ForgetForms(Exec& x, const uint8_t* p, size_t n);
// Reports bad code and ends the thread; always answers false.
bool AbortBadCode(Exec& x, const char* what);

inline void Sync(Exec& x) { x.frame->ip = x.ip; }
inline bool Have(const Exec& x, size_t n) { return static_cast<size_t>(x.hi - x.ip) >= n; }
VM_INLINE bool InBlock(const Exec& x, const uint8_t* p) { return p >= x.lo && p < x.hi; }

VM_INLINE int16_t PeekI16(const uint8_t* p) { return static_cast<int16_t>(p[0] | (p[1] << 8)); }
VM_INLINE uint32_t PeekU32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline void PokeU32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline TScriptValue* Cells(const Exec& x) { return x.thread->stack; }
inline int32_t& Sp(const Exec& x) { return x.frame->sp; }
// At least n cells of this frame above its base.
inline bool HaveCells(const Exec& x, int32_t n) { return x.frame->sp - n >= x.frame->base; }
// True when `e` is one of the top n cells, the ones the instruction takes
// off the stack: a frame-local slot that names one of them is damaged code
// (the variable would be released with its own operand).
inline bool IsOperandCell(const Exec& x, const TScriptValue* e, int32_t n) {
    const TScriptValue* top = Cells(x) + Sp(x);
    return e >= top - n && e < top;
}

// Ensures room for one more cell without moving pointers the caller holds:
// call before taking pointers when a push follows.
inline void Reserve(const Exec& x, int32_t extra) {
    if (x.frame->sp + extra >= x.thread->stack_capacity - 8) GrowStackFor(x.thread, x.frame->sp + extra);
}

// Float conversions without undefined behaviour: out of range and NaN give
// INT_MIN, as the x87 conversion did.
VM_INLINE int32_t FloatToInt(float f) {
    if (!(f > -2147483904.0f && f < 2147483648.0f)) return INT32_MIN;
    return static_cast<int32_t>(f);
}
// A cell read as a float operand: ints are converted, anything else's 32 bits
// are float bits.
VM_INLINE float AsFloat(const TScriptValue& c) {
    return c.type == kTypeInt ? static_cast<float>(c.i) : BitsToFloat(c.bits);
}
VM_INLINE int32_t AsInt(const TScriptValue& c) { return static_cast<int32_t>(static_cast<uint32_t>(c.raw)); }
inline std::string_view AsText(const TScriptValue& c) {
    return c.type == kTypeString ? StringView(c.str) : std::string_view();
}

// Wrap-around arithmetic on 32-bit ints.
VM_INLINE int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(uint32_t(a) + uint32_t(b)); }
VM_INLINE int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(uint32_t(a) - uint32_t(b)); }
VM_INLINE int32_t WrapMul(int32_t a, int32_t b) { return static_cast<int32_t>(uint32_t(a) * uint32_t(b)); }
VM_INLINE int32_t WrapDiv(int32_t a, int32_t b) {  // b != 0
    return (a == INT32_MIN && b == -1) ? INT32_MIN : a / b;
}
VM_INLINE int32_t WrapRem(int32_t a, int32_t b) {  // b != 0
    return b == -1 ? 0 : a % b;
}
VM_INLINE int32_t ShiftLeft(int32_t a, int32_t n) { return static_cast<int32_t>(uint32_t(a) << (n & 31)); }
VM_INLINE int32_t ShiftRight(int32_t a, int32_t n) { return a >> (n & 31); }

// What a branch takes for true.
VM_INLINE bool Truth(const TScriptValue& c) {
    switch (c.type) {
    case kTypeFloat: return BitsToFloat(c.bits) != 0.0f;
    case kTypeString: return c.str && c.str->length > 1;
    default: return IsArrayType(c.type) ? c.arr != nullptr : AsInt(c) != 0;
    }
}

// The int operators; false for an opcode that is not one.
VM_INLINE bool IntBinary(uint16_t op, int32_t a, int32_t b, int32_t& r) {
    switch (op) {
    case kOpMulInt: r = WrapMul(a, b); return true;
    case kOpDivInt: r = b == 0 ? WrapMul(a, 10000) : WrapDiv(a, b); return true;
    case kOpModInt: r = b == 0 ? 0 : WrapRem(a, b); return true;
    case kOpAddInt: r = WrapAdd(a, b); return true;
    case kOpSubInt: r = WrapSub(a, b); return true;
    case kOpShiftRight: r = ShiftRight(a, b); return true;
    case kOpShiftLeft: r = ShiftLeft(a, b); return true;
    case kOpLessEqualInt: r = a <= b; return true;
    case kOpLessInt: r = a < b; return true;
    case kOpGreaterEqualInt: r = a >= b ? -1 : 0; return true;  // compatibility: true is -1
    case kOpGreaterInt: r = a > b; return true;
    case kOpEqualInt: r = a == b; return true;
    case kOpNotEqualInt: r = a != b; return true;
    case kOpBitXor: r = a ^ b; return true;
    case kOpLogicalAnd: r = a != 0 && b != 0; return true;
    case kOpLogicalOr: r = a != 0 || b != 0; return true;
    case kOpBitAnd: r = a & b; return true;
    case kOpBitOr: r = a | b; return true;
    default: return false;
    }
}

// Steps and unary flags of loads, on an int payload.
VM_INLINE int32_t ApplyIntLoadFlags(int32_t& var, uint16_t flags) {
    int32_t r = var;
    switch (varflags::Step(flags)) {
    case varflags::kPreIncrement: r = var = WrapAdd(var, 1); break;
    case varflags::kPreDecrement: r = var = WrapSub(var, 1); break;
    case varflags::kPostIncrement: var = WrapAdd(var, 1); break;
    case varflags::kPostDecrement: var = WrapSub(var, 1); break;
    default: break;
    }
    switch (varflags::Unary(flags)) {
    case varflags::kNegate: return WrapSub(0, r);
    case varflags::kLogicalNot: return r == 0;
    case varflags::kBitNot: return ~r;
    default: return r;
    }
}
uint32_t ApplyFloatLoadFlags(uint32_t& bits, uint16_t flags);

// "+=" on a string slot: the slot becomes its text followed by tail, the
// value cell on top is dropped, and unless pop the new string (under key)
// is pushed as the result. tail may point into the dropped cell.
void AppendToStringSlot(TScriptString*& slot, std::string_view tail, uint32_t key, bool pop);

// Opcode families; each decodes its own operands from x.ip.
void ExecPushConstant(Exec& x, uint16_t op);
void ExecLoad(Exec& x);
void ExecLoadElement(Exec& x);
void ExecAssign(Exec& x, uint16_t op);
void ExecAssignElement(Exec& x, uint16_t op);
void ExecOperator(Exec& x, uint16_t op);
void ExecFlow(Exec& x, uint16_t op);

// Shared by the return opcode and the scheduler (a frame without code).
void DoReturn(Exec& x);

}  // namespace engine::vmexec
