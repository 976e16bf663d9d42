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

#include <string_view>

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

inline void LoadRegs(const Exec& x, Regs& r) {
    r.ip = x.ip;
    r.s = x.thread->stack;
    r.sp = x.frame->sp;
    r.base = x.frame->base;
    r.push_limit = x.thread->stack_capacity - kTableHeadroom;
}
inline void SaveRegs(Exec& x, const Regs& r) {
    x.ip = r.ip;
    x.frame->sp = r.sp;
}

inline uint16_t PeekU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline bool HaveAt(const Exec& x, const Regs& r, size_t n) { return static_cast<size_t>(x.hi - r.ip) >= n; }
inline bool FrameHas(const Regs& r, int32_t n) { return r.sp - n >= r.base; }
inline bool RoomForPush(const Regs& r) { return r.sp + 1 < r.push_limit; }

// PopValue on the loop's frame.
inline void PopCell(Regs& r) {
    if (r.sp <= 1) return;
    --r.sp;
    ReleaseValue(r.s[r.sp]);
}

// push.i and push.f.
inline bool FastPushConstant(const Exec& x, Regs& r, uint16_t type) {
    if (!HaveAt(x, r, 4) || !RoomForPush(r)) return false;
    TScriptValue c = MakeInt(0);
    c.type = type;
    c.bits = PeekU32(r.ip);
    r.ip += 4;
    r.s[r.sp++] = c;
    return true;
}

// A load of a frame-local int (any step or unary flag) or float (none).
inline bool FastLoadLocal(const Exec& x, Regs& r) {
    if (!HaveAt(x, r, kVariableOperandSize) || !RoomForPush(r)) return false;
    constexpr uint16_t kLoadFlags = varflags::kStepMask | varflags::kUnaryMask;
    const uint16_t flags = PeekU16(r.ip);
    if ((flags & ~(varflags::kTypeMask | kLoadFlags)) != (kScopeLocal << varflags::kScopeShift)) return false;
    const int64_t index = int64_t{r.base} + PeekI16(r.ip + 6);
    if (index < 1 || index >= r.sp) return false;
    TScriptValue& e = r.s[index];
    TScriptValue c = MakeInt(0, PeekU32(r.ip + 2));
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
inline bool FastIntBinary(Regs& r) {
    if (!FrameHas(r, 2)) return false;
    TScriptValue& left = r.s[r.sp - 2];
    TScriptValue& right = r.s[r.sp - 1];
    int32_t v = 0;
    IntBinary(kOp, AsInt(left), AsInt(right), v);
    if (IsRefType(left.type)) ReleaseValue(left);
    left.type = kTypeInt;
    left.raw = 0;
    left.i = v;
    ReleaseValue(right);
    --r.sp;
    return true;
}

inline bool FastJumpTarget(const Exec& x, const Regs& r, uint8_t*& target) {
    if (!HaveAt(x, r, 4)) return false;
    const int32_t off = static_cast<int32_t>(PeekU32(r.ip));
    uint8_t* after = r.ip + 4;
    if (off < x.lo - after || off >= x.hi - after) return false;
    target = after + off;
    return true;
}

inline bool FastJump(const Exec& x, Regs& r) {
    uint8_t* target;
    if (!FastJumpTarget(x, r, target)) return false;
    r.ip = target;
    return true;
}

inline bool FastBranch(const Exec& x, Regs& r, bool when) {
    uint8_t* target;
    if (!FastJumpTarget(x, r, target) || !FrameHas(r, 1)) return false;
    const bool truth = Truth(r.s[r.sp - 1]);
    PopCell(r);
    r.ip = truth == when ? target : r.ip + 4;
    return true;
}

inline bool FastPop(Regs& r) {
    if (!FrameHas(r, 1)) return false;
    PopCell(r);
    return true;
}

// set.i and set.f (kept or popped) of a number into a frame-local slot.
template <uint16_t kBaseOp, bool kPop>
inline bool FastSetLocal(const Exec& x, Regs& r) {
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
    ReleaseValue(e);
    e = value;
    r.ip += kVariableOperandSize;
    if (kPop) PopCell(r);
    return true;
}

// The string opcodes allocate, and an allocation may spend the budget (the
// fuzz targets' allocation bound sets it to 0): the loop's copy of the
// budget goes out and comes back around it.
inline TScriptValue CountedJoin(std::string_view head, std::string_view tail, uint64_t& left) {
    SetInstructionBudget(left);
    TScriptValue c = MakeInt(0);
    c.type = kTypeString;
    c.str = NewJoinedString(head, tail);
    left = GetInstructionBudget();
    return c;
}

inline bool FastPushString(const Exec& x, Regs& r, uint64_t& left) {
    if (!HaveAt(x, r, 2)) return false;
    const int16_t len = PeekI16(r.ip);
    if (len < 1 || !HaveAt(x, r, 2 + static_cast<size_t>(len)) || !RoomForPush(r)) return false;
    // The operand counts the NUL; the text is what lies before it.
    const std::string_view text(reinterpret_cast<const char*>(r.ip + 2), static_cast<size_t>(len - 1));
    const TScriptValue c = CountedJoin(text, {}, left);
    r.ip += 2 + len;
    r.s[r.sp++] = c;
    return true;
}

// add.s: whatever is not a string reads as "". Two pops above the dummy
// cell only; a join beyond the longest string is the family's error.
inline bool FastAddString(Regs& r, uint64_t& left) {
    if (!FrameHas(r, 2) || r.sp < 3) return false;
    TScriptValue& a = r.s[r.sp - 2];
    TScriptValue& b = r.s[r.sp - 1];
    if (AsText(a).size() + AsText(b).size() > kMaxStringBytes) return false;
    const TScriptValue c = CountedJoin(AsText(a), AsText(b), left);
    ReleaseValue(b);
    ReleaseValue(a);
    a = c;
    --r.sp;
    return true;
}

// call and call.pop to a target already in the operand's cache, with room
// for the argument count and a frame to spare. The new frame becomes the
// loop's (x and r), as after the family's call and Reload.
inline bool FastCall(Exec& x, Regs& r, bool discard) {
    if (!HaveAt(x, r, kCallOperandSize)) return false;
    TScriptThread* t = x.thread;
    const int16_t n = PeekI16(r.ip + 8);
    if (n < 0 || !FrameHas(r, n) || !RoomForPush(r) || t->depth + 1 >= kMaxCallDepth) return false;
    const uint8_t* target = CallTargetAt(PeekU32(r.ip + kCallCacheOffset));
    if (!target) return false;
    TCallFrame& caller = *x.frame;
    caller.discard_result = discard;
    caller.ip = r.ip + kCallOperandSize;
    r.s[r.sp] = MakeInt(n);
    const int32_t base = r.sp + 1;
    caller.sp = r.sp - n;
    TCallFrame& f = t->frames[t->depth + 1];
    f = TCallFrame{};
    f.ip = target;
    f.sp = f.base = base;
    f.line = caller.line;
    ++t->depth;
    VmCurrent.frame = &f;
    x.frame = &f;
    x.ip = const_cast<uint8_t*>(target);
    if (!InBlock(x, x.ip)) ResolveBlock(x);
    r.ip = x.ip;
    r.sp = r.base = base;
    return true;
}

// args whose declared types the caller's arguments all have.
inline bool FastArgs(const Exec& x, Regs& r) {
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

// ret from a frame without an exit point into a caller with code left.
inline bool FastReturn(Exec& x, Regs& r) {
    TScriptThread* t = x.thread;
    TCallFrame* f = x.frame;
    if (f->exit_point || t->depth == 0) return false;
    TCallFrame& caller = t->frames[t->depth - 1];
    if (!caller.ip) return false;
    f->sp = r.sp;  // the frame's ip stays as the family leaves it
    TScriptValue* s = r.s;
    const int32_t from = caller.sp;
    const int32_t to = r.sp;
    if (caller.discard_result || to <= from) {
        for (int32_t k = to - 1; k >= from; --k) ReleaseValue(s[k]);
        caller.sp = from;
        if (!caller.discard_result) {
            s[from] = MakeInt(0);  // a callee that left nothing gives 0
            caller.sp = from + 1;
        }
    } else {
        for (int32_t k = to - 2; k >= from; --k) ReleaseValue(s[k]);
        if (to - 1 != from) {
            s[from] = s[to - 1];
            s[to - 1] = MakeInt(0);
        }
        caller.sp = from + 1;
    }
    --t->depth;
    VmCurrent.frame = &caller;
    x.frame = &caller;
    x.ip = const_cast<uint8_t*>(caller.ip);
    if (!InBlock(x, x.ip)) ResolveBlock(x);
    LoadRegs(x, r);
    return true;
}

}  // namespace engine::vmexec
