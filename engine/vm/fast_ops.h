// The plain forms of the hottest opcodes, done inline by the dispatch loop on
// its own copies of the instruction pointer and the frame's stack (Regs).
// Each one first checks everything that would make its family do more than
// the plain case (a short operand, too few cells, a slot off the stack, a
// string where a number is expected, a stack about to grow) and then answers
// false untouched, so the family runs the instruction from its operand as
// before: one behaviour, two speeds. None of them calls anything that can
// read the frame, change VmState or the current thread (the calls are the
// release of a stray string or array, and the allocation of a string).
#pragma once

#include <algorithm>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/vm/exec.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"

namespace engine::vmexec {

// The loop's working copy: ip just past the opcode being run, the stack of
// the current thread and the current frame's sp and base. SaveRegs writes
// them back before anything else looks at the frame.
struct Regs {
    uint8_t* ip;
    TScriptValue* s;
    int32_t sp;
    int32_t base;
    int32_t push_limit;  // a push to this sp would make PushValue grow the stack
};

VM_INLINE void LoadRegs(const Exec& x, Regs& r) {
    r.ip = x.ip;
    r.s = x.thread->stack;
    r.sp = x.frame->sp;
    r.base = x.frame->base;
    r.push_limit = x.thread->stack_capacity - kTableHeadroom;
}
VM_INLINE void SaveRegs(Exec& x, const Regs& r) {
    x.ip = r.ip;
    x.frame->sp = r.sp;
}

// MakeInt and ReleaseValue, kept inline in the loop.
VM_INLINE TScriptValue IntCell(int32_t v, uint32_t key = 0) {
    TScriptValue c;
    c.key = key;
    c.type = kTypeInt;
    c.scope = kScopeLocal;
    c.raw = 0;
    c.i = v;
    return c;
}
VM_INLINE void DropCell(TScriptValue& cell) {
    if (IsRefType(cell.type)) ReleaseObjectOf(cell);
    cell.type = kTypeInt;
    cell.raw = 0;
}

// AsText, kept inline in the loop.
VM_INLINE std::string_view CellText(const TScriptValue& c) {
    if (c.type != kTypeString || !c.str) return {};
    return {c.str->text, static_cast<size_t>(c.str->length - 1)};
}

VM_INLINE uint16_t PeekU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
VM_INLINE bool HaveAt(const Exec& x, const Regs& r, size_t n) { return static_cast<size_t>(x.hi - r.ip) >= n; }
VM_INLINE bool FrameHas(const Regs& r, int32_t n) { return r.sp - n >= r.base; }
VM_INLINE bool RoomForPush(const Regs& r) { return r.sp + 1 < r.push_limit; }

// PopValue on the loop's frame.
VM_INLINE void PopCell(Regs& r) {
    if (r.sp <= 1) return;
    --r.sp;
    DropCell(r.s[r.sp]);
}

// push.i and push.f.
VM_INLINE bool FastPushConstant(const Exec& x, Regs& r, uint16_t type) {
    if (!HaveAt(x, r, 4) || !RoomForPush(r)) return false;
    TScriptValue c = IntCell(0);
    c.type = type;
    c.bits = PeekU32(r.ip);
    r.ip += 4;
    r.s[r.sp++] = c;
    return true;
}

// A load of a frame-local int (any step or unary flag) or float (none).
VM_INLINE bool FastLoadLocal(const Exec& x, Regs& r) {
    if (!HaveAt(x, r, kVariableOperandSize) || !RoomForPush(r)) return false;
    constexpr uint16_t kLoadFlags = varflags::kStepMask | varflags::kUnaryMask;
    const uint16_t flags = PeekU16(r.ip);
    if ((flags & ~(varflags::kTypeMask | kLoadFlags)) != (kScopeLocal << varflags::kScopeShift)) return false;
    const int64_t index = int64_t{r.base} + PeekI16(r.ip + 6);
    if (index < 1 || index >= r.sp) return false;
    TScriptValue& e = r.s[index];
    TScriptValue c = IntCell(0, PeekU32(r.ip + 2));
    const int type = varflags::Type(flags);
    if (type == kTypeInt && e.type == kTypeInt) {
        c.i = (flags & kLoadFlags) == 0 ? e.i : ApplyIntLoadFlags(e.i, flags);
    } else if (type == kTypeFloat && (flags & kLoadFlags) == 0 &&
               (e.type == kTypeInt || e.type == kTypeFloat)) {
        c.type = kTypeFloat;
        c.bits = e.bits;
    } else {
        return false;
    }
    r.ip += kVariableOperandSize;
    r.s[r.sp++] = c;
    return true;
}

// The int operators; stray strings or arrays in the cells are released as
// the family releases them.
template <uint16_t kOp>
VM_INLINE bool FastIntBinary(Regs& r) {
    if (!FrameHas(r, 2)) return false;
    TScriptValue& left = r.s[r.sp - 2];
    TScriptValue& right = r.s[r.sp - 1];
    int32_t v = 0;
    IntBinary(kOp, AsInt(left), AsInt(right), v);
    if (IsRefType(left.type)) DropCell(left);
    left.type = kTypeInt;
    left.raw = 0;
    left.i = v;
    if (IsRefType(right.type)) DropCell(right);  // above sp from here on
    --r.sp;
    return true;
}

VM_INLINE bool FastJumpTarget(const Exec& x, const Regs& r, uint8_t*& target) {
    if (!HaveAt(x, r, 4)) return false;
    const int32_t off = static_cast<int32_t>(PeekU32(r.ip));
    uint8_t* after = r.ip + 4;
    if (off < x.lo - after || off >= x.hi - after) return false;
    target = after + off;
    return true;
}

VM_INLINE bool FastJump(const Exec& x, Regs& r) {
    uint8_t* target;
    if (!FastJumpTarget(x, r, target)) return false;
    r.ip = target;
    return true;
}

VM_INLINE bool FastBranch(const Exec& x, Regs& r, bool when) {
    uint8_t* target;
    if (!FastJumpTarget(x, r, target) || !FrameHas(r, 1)) return false;
    const bool truth = Truth(r.s[r.sp - 1]);
    PopCell(r);
    r.ip = truth == when ? target : r.ip + 4;
    return true;
}

VM_INLINE bool FastPop(Regs& r) {
    if (!FrameHas(r, 1)) return false;
    PopCell(r);
    return true;
}

// set.i and set.f (kept or popped) of a number into a frame-local slot.
template <uint16_t kBaseOp, bool kPop>
VM_INLINE bool FastSetLocal(const Exec& x, Regs& r) {
    if (!HaveAt(x, r, kVariableOperandSize) || !FrameHas(r, 1)) return false;
    const uint16_t flags = PeekU16(r.ip);
    if (varflags::Scope(flags) != kScopeLocal) return false;
    // A slot off the stack, or the value's own cell, is the family's error.
    const int64_t index = int64_t{r.base} + PeekI16(r.ip + 6);
    if (index < 1 || index >= r.sp - 1) return false;
    TScriptValue& value = r.s[r.sp - 1];
    if (value.type != kTypeInt && value.type != kTypeFloat) return false;
    value.key = PeekU32(r.ip + 2);
    value.scope = kScopeLocal;
    if (kBaseOp == kOpSetInt && value.type == kTypeFloat) {
        value.i = FloatToInt(BitsToFloat(value.bits));
        value.type = kTypeInt;
    } else if (kBaseOp == kOpSetFloat && value.type == kTypeInt) {
        value.bits = FloatToBits(static_cast<float>(value.i));
        value.type = kTypeFloat;
    }
    TScriptValue& e = r.s[index];
    DropCell(e);
    e = value;
    r.ip += kVariableOperandSize;
    if (kPop) PopCell(r);
    return true;
}

// The string opcodes allocate, and an allocation may spend the budget (the
// fuzz targets' allocation bound sets it to 0): the loop's copy of the
// budget goes out and comes back around it.
VM_INLINE bool FastPushString(const Exec& x, Regs& r, uint64_t& left) {
    if (!HaveAt(x, r, 2)) return false;
    const int16_t len = PeekI16(r.ip);
    if (len < 1 || !HaveAt(x, r, 2 + static_cast<size_t>(len)) || !RoomForPush(r)) return false;
    // The operand counts the NUL; the text is what lies before it.
    const std::string_view text(reinterpret_cast<const char*>(r.ip + 2), static_cast<size_t>(len - 1));
    SetInstructionBudget(left);
    TScriptValue c = IntCell(0);
    c.type = kTypeString;
    c.str = NewString(text);
    left = GetInstructionBudget();
    r.ip += 2 + len;
    r.s[r.sp++] = c;
    return true;
}

// add.s: whatever is not a string reads as "". Two pops above the dummy
// cell only; a join beyond the longest string is the family's error. A left
// string that only this cell holds, with room in its block, takes the right
// text in place: the same string, one block fewer.
VM_INLINE bool FastAddString(Regs& r, uint64_t& left) {
    if (!FrameHas(r, 2) || r.sp < 3) return false;
    TScriptValue& a = r.s[r.sp - 2];
    TScriptValue& b = r.s[r.sp - 1];
    const std::string_view head = CellText(a);
    const std::string_view tail = CellText(b);
    if (head.size() + tail.size() > kMaxStringBytes) return false;
    SetInstructionBudget(left);
    if (a.type == kTypeString && a.str && AppendInPlace(a.str, tail)) {
        left = GetInstructionBudget();
        DropCell(b);
        a.key = 0;
        a.scope = kScopeLocal;
        --r.sp;
        return true;
    }
    TScriptValue c = IntCell(0);
    c.type = kTypeString;
    c.str = NewJoinedString(head, tail);
    left = GetInstructionBudget();
    DropCell(b);
    DropCell(a);
    a = c;
    --r.sp;
    return true;
}

// TCallFrame{}: in plain wide stores where there are vector registers (the
// compiler's own zeroing starts a string store, slow to get going).
VM_INLINE void ClearFrame(TCallFrame& f) {
#if defined(__SSE2__)
    static_assert(sizeof(TCallFrame) == 7 * 16, "seven stores clear a frame");
    auto* p = reinterpret_cast<__m128i*>(&f);
    const __m128i zero = _mm_setzero_si128();
    _mm_storeu_si128(p + 0, zero);
    _mm_storeu_si128(p + 1, zero);
    _mm_storeu_si128(p + 2, zero);
    _mm_storeu_si128(p + 3, zero);
    _mm_storeu_si128(p + 4, zero);
    _mm_storeu_si128(p + 5, zero);
    _mm_storeu_si128(p + 6, zero);
#else
    f = TCallFrame{};
#endif
}

// call and call.pop to a target already in the operand's cache, with room
// for the argument count and a frame to spare. The new frame becomes the
// loop's (x and r), as after the family's call and Reload.
// kOperandChecked: the decoder found the operand inside the block.
template <bool kOperandChecked = false>
VM_INLINE bool FastCall(Exec& x, Regs& r, bool discard) {
    if (!kOperandChecked && !HaveAt(x, r, kCallOperandSize)) return false;
    TScriptThread* t = x.thread;
    const int16_t n = PeekI16(r.ip + 8);
    if (n < 0 || !FrameHas(r, n) || !RoomForPush(r) || t->depth + 1 >= kMaxCallDepth) return false;
    // CallTargetAt, inline.
    const size_t cached = size_t{PeekU32(r.ip + kCallCacheOffset)} - 1;
    const uint8_t* target = cached < CallTargetTable.count ? CallTargetTable.addresses[cached] : nullptr;
    if (!target) return false;
    TCallFrame& caller = *x.frame;
    caller.discard_result = discard;
    caller.ip = r.ip + kCallOperandSize;
    r.s[r.sp] = IntCell(n);
    const int32_t base = r.sp + 1;
    caller.sp = r.sp - n;
    // The loop's frame is always the one at the thread's depth.
    TCallFrame& f = (&caller)[1];
    ClearFrame(f);
    f.ip = target;
    f.sp = f.base = base;
    f.line = caller.line;
    ++t->depth;
    VmCurrent.frame = &f;
    x.frame = &f;
    r.ip = const_cast<uint8_t*>(target);
    if (!InBlock(x, r.ip)) {
        x.ip = r.ip;
        ResolveBlock(x);
    }
    r.sp = r.base = base;
    return true;
}

// args whose declared types the caller's arguments all have.
VM_INLINE bool FastArgs(const Exec& x, Regs& r) {
    if (!HaveAt(x, r, 2)) return false;
    const int16_t n = PeekI16(r.ip);
    if (n < 0 || !HaveAt(x, r, 2 + static_cast<size_t>(n))) return false;
    const uint8_t* types = r.ip + 2;
    const int32_t count = r.base >= 1 ? AsInt(r.s[r.base - 1]) : 0;
    if (n > count) return false;
    for (int k = 1; k <= n; ++k) {
        if (types[k - 1] > kTypeStringArray) return false;
        const int32_t at = r.base - 1 - k;
        if (at >= 1 && r.s[at].type != types[k - 1]) return false;
    }
    r.ip += 2 + n;
    return true;
}

// args whose operand the decoder has checked: a count n >= 0 and n value
// types, all in the block; ip at the opcode.
VM_INLINE bool FormArgs(Regs& r) {
    const int32_t n = PeekI16(r.ip + 2);
    const uint8_t* types = r.ip + 4;
    const int32_t count = r.base >= 1 ? AsInt(r.s[r.base - 1]) : 0;
    if (n > count) return false;
    // Argument k lies at base - 1 - k; those below cell 1 a native caller
    // only claimed.
    const int32_t checked = std::min(n, r.base - 2);
    for (int32_t k = 1; k <= checked; ++k) {
        if (r.s[r.base - 1 - k].type != types[k - 1]) return false;
    }
    r.ip += 4 + n;
    return true;
}

// The same for one argument, the common case.
VM_INLINE bool FormArgsOne(Regs& r) {
    const int32_t count = r.base >= 1 ? AsInt(r.s[r.base - 1]) : 0;
    if (count < 1) return false;
    if (r.base - 2 >= 1 && r.s[r.base - 2].type != r.ip[4]) return false;
    r.ip += 5;
    return true;
}

// ret from a frame without an exit point into a caller with code left. The
// loop's frame is the one at the thread's depth, its caller the one below.
VM_INLINE bool ReturnIsPlain(const Exec& x) {
    const TCallFrame* f = x.frame;
    return !f->exit_point && f != x.thread->frames && f[-1].ip;
}
// The cells the return takes off lie above the caller's sp from then on:
// they are released, and only those that held a reference are written. The
// loop first looks whether there is any (mostly there is none) and leaves
// the release to a function of its own.
#if defined(__GNUC__)
__attribute__((noinline))
#endif
inline void ReleaseReferencesAbove(TScriptValue* s, int32_t from, int32_t to) {
    for (int32_t k = to - 1; k >= from; --k) {
        if (IsRefType(s[k].type)) DropCell(s[k]);
    }
}
VM_INLINE void ReleaseAbove(TScriptValue* s, int32_t from, int32_t to) {
    bool references = false;
    for (int32_t k = from; k < to; ++k) references |= IsRefType(s[k].type);
    if (references) ReleaseReferencesAbove(s, from, to);
}
VM_INLINE void ReturnNow(Exec& x, Regs& r) {
    TScriptThread* t = x.thread;
    TCallFrame* f = x.frame;
    TCallFrame& caller = f[-1];
    f->sp = r.sp;  // the frame's ip stays as the family leaves it
    TScriptValue* s = r.s;
    const int32_t from = caller.sp;
    const int32_t to = r.sp;
    if (caller.discard_result || to <= from) {
        ReleaseAbove(s, from, to);
        caller.sp = from;
        if (!caller.discard_result) {
            s[from] = IntCell(0);  // a callee that left nothing gives 0
            caller.sp = from + 1;
        }
    } else {
        ReleaseAbove(s, from, to - 1);
        if (to - 1 != from) {
            s[from] = s[to - 1];
            if (IsRefType(s[to - 1].type)) s[to - 1] = IntCell(0);  // the reference moved
        }
        caller.sp = from + 1;
    }
    --t->depth;
    VmCurrent.frame = &caller;
    x.frame = &caller;
    // x.ip is the loop's again at the next SaveRegs: only the block's lookup
    // needs it now.
    r.ip = const_cast<uint8_t*>(caller.ip);
    if (!InBlock(x, r.ip)) {
        x.ip = r.ip;
        ResolveBlock(x);
    }
    // LoadRegs on the same thread: its stack stayed where it was.
    r.sp = caller.sp;
    r.base = caller.base;
}
VM_INLINE bool FastReturn(Exec& x, Regs& r) {
    if (!ReturnIsPlain(x)) return false;
    ReturnNow(x, r);
    return true;
}

// Fused runs: one handler for a run of plain instructions that a block's
// decoded form found in a row (execute.cpp), taking ip at the run's first
// opcode. The decoder has checked the opcodes, the operand bytes, that each
// load is a plain frame-local int and that a branch target lies in the
// block; these check what the stack must allow for every instruction of the
// run to take its inline form, and answer false untouched otherwise, so the
// run goes one instruction at a time. Cells above sp are not written: nothing
// reads them before a push overwrites them whole.

// Byte lengths of the instructions the runs are made of.
inline constexpr size_t kLoadLength = 2 + kVariableOperandSize;
inline constexpr size_t kPushIntLength = 6;
inline constexpr size_t kOperatorLength = 2;
inline constexpr size_t kBranchLength = 6;
// The longest run's bytes (load, load, operator, set).
inline constexpr size_t kLongestFusedRun = 2 * kLoadLength + kOperatorLength + kLoadLength;

// The int slot a plain frame-local load at p reads, when its index lies
// below sp (a load that reaches a cell of the run itself goes the long way).
VM_INLINE TScriptValue* PlainIntSlot(const Regs& r, const uint8_t* p) {
    const int64_t index = int64_t{r.base} + PeekI16(p + 8);
    if (index < 1 || index >= r.sp) return nullptr;
    TScriptValue* e = &r.s[index];
    return e->type == kTypeInt ? e : nullptr;
}
// Two pushes fit below the growth point, and the frame keeps both operands.
VM_INLINE bool RoomForTwoPushes(const Regs& r) { return r.sp + 2 < r.push_limit && r.sp >= r.base; }

template <uint16_t kOp>
VM_INLINE int32_t IntResult(int32_t a, int32_t b) {
    int32_t v = 0;
    IntBinary(kOp, a, b, v);
    return v;
}

// load L; push.i C; op: pushes L op C (the cell keeps the load's key).
template <uint16_t kOp>
VM_INLINE bool FusedLoadConstOp(Regs& r) {
    const uint8_t* p = r.ip;
    if (!RoomForTwoPushes(r)) return false;
    const TScriptValue* e = PlainIntSlot(r, p);
    if (!e) return false;
    const int32_t c = static_cast<int32_t>(PeekU32(p + kLoadLength + 2));
    r.s[r.sp] = IntCell(IntResult<kOp>(e->i, c), PeekU32(p + 4));
    ++r.sp;
    r.ip += kLoadLength + kPushIntLength + kOperatorLength;
    return true;
}

// load L1; load L2; op: pushes L1 op L2.
template <uint16_t kOp>
VM_INLINE bool FusedLoadLoadOp(Regs& r) {
    const uint8_t* p = r.ip;
    if (!RoomForTwoPushes(r)) return false;
    const TScriptValue* a = PlainIntSlot(r, p);
    const TScriptValue* b = PlainIntSlot(r, p + kLoadLength);
    if (!a || !b) return false;
    r.s[r.sp] = IntCell(IntResult<kOp>(a->i, b->i), PeekU32(p + 4));
    ++r.sp;
    r.ip += 2 * kLoadLength + kOperatorLength;
    return true;
}

// load L1; load L2; op; set.i.pop L3: L3 = L1 op L2, the stack as before.
template <uint16_t kOp>
VM_INLINE bool FusedLoadLoadOpSet(Regs& r) {
    const uint8_t* p = r.ip;
    if (!RoomForTwoPushes(r)) return false;
    const TScriptValue* a = PlainIntSlot(r, p);
    const TScriptValue* b = PlainIntSlot(r, p + kLoadLength);
    const uint8_t* set = p + 2 * kLoadLength + kOperatorLength;
    const int64_t index = int64_t{r.base} + PeekI16(set + 8);
    if (!a || !b || index < 1 || index >= r.sp) return false;
    const int32_t v = IntResult<kOp>(a->i, b->i);
    TScriptValue& e = r.s[index];
    DropCell(e);
    e = IntCell(v, PeekU32(set + 4));
    r.ip += kLongestFusedRun;
    return true;
}

// load L; push.i C; op; jf/jt T: branches on L op C, the stack as before.
template <uint16_t kOp, bool kWhen>
VM_INLINE bool FusedLoadConstOpBranch(Regs& r) {
    const uint8_t* p = r.ip;
    if (!RoomForTwoPushes(r)) return false;
    const TScriptValue* e = PlainIntSlot(r, p);
    if (!e) return false;
    const int32_t c = static_cast<int32_t>(PeekU32(p + kLoadLength + 2));
    const uint8_t* operand = p + kLoadLength + kPushIntLength + kOperatorLength + 2;
    uint8_t* after = r.ip + kLoadLength + kPushIntLength + kOperatorLength + kBranchLength;
    const bool truth = IntResult<kOp>(e->i, c) != 0;
    r.ip = truth == kWhen ? after + static_cast<int32_t>(PeekU32(operand)) : after;
    return true;
}

// load L; ret: the slot's value is the result.
VM_INLINE bool FusedLoadReturn(Exec& x, Regs& r) {
    if (!ReturnIsPlain(x) || !RoomForPush(r)) return false;
    const TScriptValue* e = PlainIntSlot(r, r.ip);
    if (!e) return false;
    r.s[r.sp] = IntCell(e->i, PeekU32(r.ip + 4));
    ++r.sp;
    ReturnNow(x, r);
    return true;
}

// op; ret: the operator's result is the result.
template <uint16_t kOp>
VM_INLINE bool FusedOpReturn(Exec& x, Regs& r) {
    if (!ReturnIsPlain(x) || !FrameHas(r, 2)) return false;
    FastIntBinary<kOp>(r);
    ReturnNow(x, r);
    return true;
}

// load L (an int, any step or unary flag); pop: the step alone.
VM_INLINE bool FusedLoadPop(Regs& r) {
    const uint8_t* p = r.ip;
    if (!(r.sp + 1 < r.push_limit && r.sp >= r.base)) return false;
    TScriptValue* e = PlainIntSlot(r, p);
    if (!e) return false;
    constexpr uint16_t kLoadFlags = varflags::kStepMask | varflags::kUnaryMask;
    const uint16_t flags = PeekU16(p + 2);
    if (flags & kLoadFlags) ApplyIntLoadFlags(e->i, flags);
    r.ip += kLoadLength + 2;
    return true;
}

}  // namespace engine::vmexec
