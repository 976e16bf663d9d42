// One turn of a thread. Every code block has a table of decoded forms, one
// byte per code byte, filled in the first time an instruction runs: the form
// names the inline handler that takes it (fast_ops.h), or a run of plain
// instructions fused into one handler, with the opcodes, the operand bytes
// and any jump target already known to lie in the block. The handlers jump
// straight to the next one's; whatever a handler does not take as its plain
// case goes to the step, which bound-checks the fetch and dispatches one
// instruction to the inline forms or its family, as the only path did before.
#include <algorithm>
#include <array>
#include <utility>

#include "engine/debug/error.h"
#include "engine/vm/exec.h"
#include "engine/vm/fast_ops.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/opcodes.h"
#include "engine/vm/vm_messages.h"

namespace engine {

namespace vmexec {

namespace {

enum Family : uint8_t {
    kUndefined, kOperatorFamily, kAssignFamily, kElementFamily, kConstFamily,
    kLoadFamily, kLoadElementFamily, kFlowFamily,
};

constexpr size_t kOpcodeSpace = 0x900;

constexpr Family FamilyOf(uint16_t code) {
    if (code < 0x1b0) return kOperatorFamily;
    if (code < 0x270) return kAssignFamily;
    if (code < 0x800) return kElementFamily;
    switch (code) {
    case kOpPushInt:
    case kOpPushString:
    case kOpPushFloat: return kConstFamily;
    case kOpLoad: return kLoadFamily;
    case kOpLoadElem: return kLoadElementFamily;
    case kOpFloatToInt:
    case kOpIntToFloat: return kOperatorFamily;
    default: return kFlowFamily;
    }
}

// One byte per opcode number, built from the shared opcode table so that
// exactly its opcodes are defined.
constexpr std::array<Family, kOpcodeSpace> BuildFamilies() {
    std::array<Family, kOpcodeSpace> t{};
    for (const OpcodeInfo& info : kOpcodeTable) {
        if (info.code < kOpcodeSpace) t[info.code] = FamilyOf(info.code);
    }
    return t;
}
constexpr std::array<Family, kOpcodeSpace> kFamilies = BuildFamilies();

// The opcodes the loop does inline (fast_ops.h); kSlow goes to the family.
enum FastHandler : uint8_t {
    kSlow, kLoadLocal, kPushInt, kPushFloat, kAddInt, kSubInt, kMulInt, kLessInt,
    kLessEqualInt, kGreaterInt, kGreaterEqualInt, kEqualInt, kNotEqualInt, kBitAnd,
    kBitOr, kLogicalAnd, kLogicalOr, kJump, kJumpIfTrue, kJumpIfFalse, kPop, kSetInt,
    kSetFloat, kSetIntPop, kSetFloatPop, kPushString, kAddString, kCall, kCallDiscard,
    kArgs, kReturn,
};

constexpr std::array<uint8_t, kOpcodeSpace> BuildHandlers() {
    std::array<uint8_t, kOpcodeSpace> t{};
    const std::pair<uint16_t, FastHandler> fast[] = {
        {kOpLoad, kLoadLocal}, {kOpPushInt, kPushInt}, {kOpPushFloat, kPushFloat},
        {kOpAddInt, kAddInt}, {kOpSubInt, kSubInt}, {kOpMulInt, kMulInt},
        {kOpLessInt, kLessInt}, {kOpLessEqualInt, kLessEqualInt},
        {kOpGreaterInt, kGreaterInt}, {kOpGreaterEqualInt, kGreaterEqualInt},
        {kOpEqualInt, kEqualInt}, {kOpNotEqualInt, kNotEqualInt}, {kOpBitAnd, kBitAnd},
        {kOpBitOr, kBitOr}, {kOpLogicalAnd, kLogicalAnd}, {kOpLogicalOr, kLogicalOr},
        {kOpJump, kJump}, {kOpJumpIfTrue, kJumpIfTrue}, {kOpJumpIfFalse, kJumpIfFalse},
        {kOpPop, kPop}, {kOpSetInt, kSetInt}, {kOpSetFloat, kSetFloat},
        {kOpSetInt + kPopFormDelta, kSetIntPop}, {kOpSetFloat + kPopFormDelta, kSetFloatPop},
        {kOpPushString, kPushString}, {kOpAddString, kAddString}, {kOpCall, kCall},
        {kOpCallDiscard, kCallDiscard}, {kOpArgs, kArgs}, {kOpReturn, kReturn},
    };
    for (const auto& [code, handler] : fast) t[code] = handler;
    return t;
}
constexpr std::array<uint8_t, kOpcodeSpace> kHandlers = BuildHandlers();

// The int operators the fused runs cover, in the order of their forms.
#define SORVEK_FUSED_INT_OPS(X, F) \
    X(F, AddInt) X(F, SubInt) X(F, MulInt) X(F, LessInt) X(F, LessEqualInt) X(F, GreaterInt) \
    X(F, GreaterEqualInt) X(F, EqualInt) X(F, NotEqualInt) X(F, BitAnd) X(F, BitOr) \
    X(F, LogicalAnd) X(F, LogicalOr)
#define SORVEK_CALL_WITH(F, name) F(name)
// Per operator: the operator alone, then the runs that end in it.
#define SORVEK_INT_OP_FORMS(F, name) \
    F(name) F(LoadConst##name) F(LoadLoad##name) F(LoadLoad##name##Set) \
    F(LoadConst##name##JumpIfFalse) F(LoadConst##name##JumpIfTrue) F(name##Return) \
    F(LoadConst##name##Call)
#define SORVEK_FORMS(F) \
    F(Undecoded) F(Step) F(Load) F(PushInt) F(PushFloat) F(Jump) F(JumpIfTrue) F(JumpIfFalse) \
    F(Pop) F(SetInt) F(SetFloat) F(SetIntPop) F(SetFloatPop) F(PushString) F(AddString) \
    F(Call) F(CallDiscard) F(Args) F(ArgsOne) F(Return) F(LoadPop) F(LoadReturn) \
    SORVEK_FUSED_INT_OPS(SORVEK_INT_OP_FORMS, F)

enum Form : uint8_t {
#define SORVEK_FORM_ENUM(name) kForm##name,
    SORVEK_FORMS(SORVEK_FORM_ENUM)
#undef SORVEK_FORM_ENUM
    kFormCount
};
static_assert(kFormCount <= 256, "a form is one byte");
static_assert(kFormUndecoded == 0, "a new table is all undecoded");

constexpr uint16_t kFusedIntOps[] = {
#define SORVEK_OPCODE_OF(name) kOp##name,
    SORVEK_FUSED_INT_OPS(SORVEK_CALL_WITH, SORVEK_OPCODE_OF)
#undef SORVEK_OPCODE_OF
};
constexpr int kFormsPerIntOp = 8;
static_assert(kFormSubIntReturn == kFormAddInt + kFormsPerIntOp + 6);
static_assert(kFormLoadConstSubIntCall == kFormAddInt + 2 * kFormsPerIntOp - 1);

int FusedIntOpIndex(int op) {
    for (size_t k = 0; k < std::size(kFusedIntOps); ++k) {
        if (kFusedIntOps[k] == op) return static_cast<int>(k);
    }
    return -1;
}

bool TargetInside(const uint8_t* operand, const uint8_t* lo, const uint8_t* hi) {
    const int32_t off = static_cast<int32_t>(PeekU32(operand));
    const uint8_t* after = operand + 4;
    return !(off < lo - after || off >= hi - after);
}

constexpr uint16_t kLoadFlags = varflags::kStepMask | varflags::kUnaryMask;
constexpr uint16_t kPlainIntLoad = (kScopeLocal << varflags::kScopeShift) | (kTypeInt << varflags::kTypeShift);

// A load at p with `room` bytes to the block's end (at least 2).
uint8_t DecodeLoad(const uint8_t* p, size_t room, const uint8_t* lo, const uint8_t* hi) {
    if (room < kLoadLength) return kFormStep;
    const uint16_t flags = PeekU16(p + 2);
    if ((flags & ~(varflags::kTypeMask | kLoadFlags)) != (kScopeLocal << varflags::kScopeShift)) return kFormStep;
    auto op_at = [&](size_t at) { return room >= at + 2 ? int{PeekU16(p + at)} : -1; };
    if (varflags::Type(flags) == kTypeInt && op_at(kLoadLength) == kOpPop) return kFormLoadPop;
    if (flags != kPlainIntLoad) return kFormLoad;
    if (op_at(kLoadLength) == kOpReturn) return kFormLoadReturn;
    if (op_at(kLoadLength) == kOpPushInt) {
        const size_t at_op = kLoadLength + kPushIntLength;
        const int n = FusedIntOpIndex(op_at(at_op));
        if (n >= 0) {
            const int first = kFormAddInt + kFormsPerIntOp * n;
            const size_t at_branch = at_op + kOperatorLength;
            const int branch = op_at(at_branch);
            if ((branch == kOpJumpIfFalse || branch == kOpJumpIfTrue) && room >= at_branch + kBranchLength &&
                TargetInside(p + at_branch + 2, lo, hi)) {
                return static_cast<uint8_t>(first + (branch == kOpJumpIfFalse ? 4 : 5));
            }
            if (branch == kOpCall && room >= at_branch + 2 + kCallOperandSize) {
                return static_cast<uint8_t>(first + 7);
            }
            return static_cast<uint8_t>(first + 1);
        }
    }
    if (op_at(kLoadLength) == kOpLoad && room >= 2 * kLoadLength && PeekU16(p + kLoadLength + 2) == kPlainIntLoad) {
        const size_t at_op = 2 * kLoadLength;
        const int n = FusedIntOpIndex(op_at(at_op));
        if (n >= 0) {
            const int first = kFormAddInt + kFormsPerIntOp * n;
            const size_t at_set = at_op + kOperatorLength;
            if (op_at(at_set) == kOpSetInt + kPopFormDelta && room >= at_set + kLoadLength &&
                varflags::Scope(PeekU16(p + at_set + 2)) == kScopeLocal) {
                return static_cast<uint8_t>(first + 3);
            }
            return static_cast<uint8_t>(first + 2);
        }
    }
    return kFormLoad;
}

// The form of the instruction at p, which has at least its two opcode bytes
// before hi.
uint8_t DecodeForm(const uint8_t* p, const uint8_t* lo, const uint8_t* hi) {
    const size_t room = static_cast<size_t>(hi - p);
    const uint16_t op = PeekU16(p);
    if (const int n = FusedIntOpIndex(op); n >= 0) {
        const bool returns = room >= 2 * kOperatorLength && PeekU16(p + kOperatorLength) == kOpReturn;
        return static_cast<uint8_t>(kFormAddInt + kFormsPerIntOp * n + (returns ? 6 : 0));
    }
    const bool jump_inside = room >= kBranchLength && TargetInside(p + 2, lo, hi);
    switch (op) {
    case kOpLoad: return DecodeLoad(p, room, lo, hi);
    case kOpPushInt: return kFormPushInt;
    case kOpPushFloat: return kFormPushFloat;
    case kOpJump: return jump_inside ? kFormJump : kFormStep;
    case kOpJumpIfTrue: return jump_inside ? kFormJumpIfTrue : kFormStep;
    case kOpJumpIfFalse: return jump_inside ? kFormJumpIfFalse : kFormStep;
    case kOpPop: return kFormPop;
    case kOpSetInt: return kFormSetInt;
    case kOpSetFloat: return kFormSetFloat;
    case kOpSetInt + kPopFormDelta: return kFormSetIntPop;
    case kOpSetFloat + kPopFormDelta: return kFormSetFloatPop;
    case kOpPushString: return kFormPushString;
    case kOpAddString: return kFormAddString;
    case kOpCall: return room >= 2 + kCallOperandSize ? kFormCall : kFormStep;
    case kOpCallDiscard: return room >= 2 + kCallOperandSize ? kFormCallDiscard : kFormStep;
    case kOpArgs: {
        // Checked here once: the count, the types and that they lie in the block.
        if (room < 4) return kFormStep;
        const int16_t n = PeekI16(p + 2);
        if (n < 0 || room < 4 + static_cast<size_t>(n)) return kFormStep;
        for (int k = 0; k < n; ++k) {
            if (p[4 + k] > kTypeStringArray) return kFormStep;
        }
        return n == 1 ? kFormArgsOne : kFormArgs;
    }
    case kOpReturn: return kFormReturn;
    default: return kFormStep;
    }
}

bool g_use_forms = true;

// Counts down per instruction; never reaches 0 in a game.
uint64_t g_instructions_left = kNoInstructionBudget;

}  // namespace

bool ResolveBlock(Exec& x) {
    TScriptObject* obj = x.ip ? FindObjectByAddress(x.ip) : nullptr;
    x.object = obj;
    x.lo = x.hi = x.forms = nullptr;
    if (!obj) return false;
    // The address may lie in the current block or in one a reload retired.
    auto inside = [&](std::vector<uint8_t>& block, std::vector<uint8_t>& forms) {
        uint8_t* b = block.data();
        if (x.ip < b || x.ip >= b + block.size()) return false;
        x.lo = b;
        x.hi = b + block.size();
        if (forms.size() != block.size() + 1) forms.assign(block.size() + 1, kFormUndecoded);
        x.forms = forms.data();
        return true;
    };
    if (inside(obj->code, obj->code_forms)) return true;
    obj->retired_forms.resize(obj->retired_code.size());
    for (size_t k = 0; k < obj->retired_code.size(); ++k) {
        if (inside(obj->retired_code[k], obj->retired_forms[k])) return true;
    }
    return false;
}

bool Reload(Exec& x) {
    x.thread = CurrentThread();
    x.frame = CurrentFrame();
    if (!x.thread || !x.frame) return false;
    x.ip = const_cast<uint8_t*>(x.frame->ip);
    if (x.ip && !(x.ip >= x.lo && x.ip < x.hi)) ResolveBlock(x);
    return true;
}

void ForgetForms(Exec& x, const uint8_t* p, size_t n) {
    if (!x.forms || p < x.lo || p >= x.hi) return;
    const size_t at = static_cast<size_t>(p - x.lo);
    const size_t from = at >= kLongestFusedRun ? at - kLongestFusedRun + 1 : 0;
    const size_t to = std::min(at + n, static_cast<size_t>(x.hi - x.lo));
    for (size_t k = from; k < to; ++k) x.forms[k] = kFormUndecoded;
}

bool AbortBadCode(Exec& x, const char* what) {
    const bool inside = x.insn && x.insn >= x.lo && x.insn < x.hi;
    ReportScriptError("script code : %s at offset %ld of [%s]; the thread is ended", what,
                      inside ? static_cast<long>(x.insn - x.lo) : -1L,
                      x.object ? x.object->name : "?");
    if (x.frame) Sync(x);
    if (x.thread) x.thread->state = kThreadDestroy;
    VmState = kVmEndTurn;
    return false;
}

}  // namespace vmexec

using namespace vmexec;

void SetInstructionBudget(uint64_t instructions) { g_instructions_left = instructions; }
uint64_t GetInstructionBudget() { return g_instructions_left; }

void SetDecodedForms(bool on) { g_use_forms = on; }

void ExecuteTurn() {
    Exec x{};
    if (!Reload(x)) return;
    if (!x.ip) DoReturn(x);
    if (VmState != kVmRunOn) {
        if (CurrentThread() == x.thread && CurrentFrame() == x.frame) Sync(x);
        return;
    }
    // The loop keeps ip, the frame's stack and the budget in locals (Regs);
    // they are written back for every call out of the loop, and read again
    // after it, as the call may have moved to another frame or thread. lo and
    // forms are the current block's, taken again after anything that can
    // change the block.
    Regs r;
    LoadRegs(x, r);
    uint64_t left = g_instructions_left;
    const uint8_t* lo = nullptr;
    uint8_t* forms = nullptr;
    uint8_t* insn = nullptr;
    uint16_t op = 0;

#if defined(__GNUC__)
#define SORVEK_FORM_LABEL(name) &&form_##name,
    static const void* const kFormLabels[kFormCount] = {SORVEK_FORMS(SORVEK_FORM_LABEL)};
#undef SORVEK_FORM_LABEL
#define SORVEK_NEXT() goto* kFormLabels[forms[r.ip - lo]]
#else
#define SORVEK_NEXT() goto form_dispatch
#endif

refresh:
    lo = x.lo;
    forms = g_use_forms ? x.forms : nullptr;
    if (forms && r.ip >= lo && r.ip < x.hi) SORVEK_NEXT();
    goto step;

#if !defined(__GNUC__)
form_dispatch:
    switch (forms[r.ip - lo]) {
#define SORVEK_FORM_CASE(name) case kForm##name: goto form_##name;
    SORVEK_FORMS(SORVEK_FORM_CASE)
#undef SORVEK_FORM_CASE
    default: goto step;
    }
#endif

// ip lies in [lo, hi] here: the entry past the end stays undecoded.
form_Undecoded:
    if (x.hi - r.ip < 2) goto step;
    forms[r.ip - lo] = DecodeForm(r.ip, lo, x.hi);
    SORVEK_NEXT();

form_Step:
    goto step;

// A single instruction's inline form, with the budget's unit; untaken, the
// step runs it.
#define SORVEK_SINGLE(call)          \
    if (left == 0) goto step;        \
    r.ip += 2;                       \
    if (call) {                      \
        --left;                      \
        SORVEK_NEXT();               \
    }                                \
    r.ip -= 2;                       \
    goto step;
form_Load: SORVEK_SINGLE(FastLoadLocal(x, r))
form_PushInt: SORVEK_SINGLE(FastPushConstant(x, r, kTypeInt))
form_PushFloat: SORVEK_SINGLE(FastPushConstant(x, r, kTypeFloat))
form_Pop: SORVEK_SINGLE(FastPop(r))
form_SetInt: SORVEK_SINGLE((FastSetLocal<kOpSetInt, false>(x, r)))
form_SetFloat: SORVEK_SINGLE((FastSetLocal<kOpSetFloat, false>(x, r)))
form_SetIntPop: SORVEK_SINGLE((FastSetLocal<kOpSetInt, true>(x, r)))
form_SetFloatPop: SORVEK_SINGLE((FastSetLocal<kOpSetFloat, true>(x, r)))
#undef SORVEK_SINGLE

// Jumps whose target the decoder found inside the block.
form_Jump:
    if (left == 0) goto step;
    --left;
    r.ip += static_cast<ptrdiff_t>(kBranchLength) + static_cast<int32_t>(PeekU32(r.ip + 2));
    SORVEK_NEXT();
#define SORVEK_BRANCH(when)                                                        \
    if (left == 0 || !FrameHas(r, 1)) goto step;                                   \
    {                                                                              \
        --left;                                                                    \
        const bool truth = Truth(r.s[r.sp - 1]);                                   \
        PopCell(r);                                                                \
        const int32_t off = truth == (when) ? static_cast<int32_t>(PeekU32(r.ip + 2)) : 0; \
        r.ip += static_cast<ptrdiff_t>(kBranchLength) + off;                       \
    }                                                                              \
    SORVEK_NEXT();
form_JumpIfTrue: SORVEK_BRANCH(true)
form_JumpIfFalse: SORVEK_BRANCH(false)
#undef SORVEK_BRANCH

// The string opcodes spend the budget's unit before they allocate, as the
// step does; untaken, it comes back.
#define SORVEK_COUNTED(call)         \
    if (left == 0) goto step;        \
    --left;                          \
    r.ip += 2;                       \
    if (call) SORVEK_NEXT();         \
    ++left;                          \
    r.ip -= 2;                       \
    goto step;
form_PushString: SORVEK_COUNTED(FastPushString(x, r, left))
form_AddString: SORVEK_COUNTED(FastAddString(r, left))
#undef SORVEK_COUNTED

// Calls and returns move to another frame, maybe another block: within
// the same block the forms go on, else they are taken again.
#define SORVEK_SAME_BLOCK_NEXT()     \
    if (x.lo == lo) SORVEK_NEXT();   \
    goto refresh;
#define SORVEK_FRAME_CHANGE(call)    \
    if (left == 0) goto step;        \
    r.ip += 2;                       \
    if (call) {                      \
        --left;                      \
        SORVEK_SAME_BLOCK_NEXT()     \
    }                                \
    r.ip -= 2;                       \
    goto step;
form_Call: SORVEK_FRAME_CHANGE(FastCall<true>(x, r, false))
form_CallDiscard: SORVEK_FRAME_CHANGE(FastCall<true>(x, r, true))
form_Return: SORVEK_FRAME_CHANGE(FastReturn(x, r))
#undef SORVEK_FRAME_CHANGE
form_LoadReturn:
    if (left < 2 || !FusedLoadReturn(x, r)) goto step;
    left -= 2;
    SORVEK_SAME_BLOCK_NEXT()

// A fused run of n instructions takes n units of the budget at once, or runs
// one instruction at a time when fewer are left.
#define SORVEK_FUSED(n, call)        \
    if (left < (n) || !(call)) goto step; \
    left -= (n);                     \
    SORVEK_NEXT();
form_LoadPop: SORVEK_FUSED(2, FusedLoadPop(r))
form_Args: SORVEK_FUSED(1, FormArgs(r))
form_ArgsOne: SORVEK_FUSED(1, FormArgsOne(r))
#define SORVEK_INT_OP_HANDLERS(name)                                                        \
    form_##name:                                                                             \
    if (left == 0 || !FrameHas(r, 2)) goto step;                                             \
    --left;                                                                                  \
    r.ip += 2;                                                                               \
    FastIntBinary<kOp##name>(r);                                                             \
    SORVEK_NEXT();                                                                           \
    form_LoadConst##name: SORVEK_FUSED(3, FusedLoadConstOp<kOp##name>(r))                    \
    form_LoadLoad##name: SORVEK_FUSED(3, FusedLoadLoadOp<kOp##name>(r))                      \
    form_LoadLoad##name##Set: SORVEK_FUSED(4, FusedLoadLoadOpSet<kOp##name>(r))              \
    form_LoadConst##name##JumpIfFalse: SORVEK_FUSED(4, (FusedLoadConstOpBranch<kOp##name, false>(r))) \
    form_LoadConst##name##JumpIfTrue: SORVEK_FUSED(4, (FusedLoadConstOpBranch<kOp##name, true>(r))) \
    form_##name##Return:                                                                     \
    if (left < 2 || !FusedOpReturn<kOp##name>(x, r)) goto step;                              \
    left -= 2;                                                                               \
    SORVEK_SAME_BLOCK_NEXT()                                                                 \
    form_LoadConst##name##Call:                                                              \
    if (left < 4 || !FusedLoadConstOp<kOp##name>(r)) goto step;                              \
    left -= 3;                                                                               \
    r.ip += 2;                                                                               \
    if (FastCall<true>(x, r, false)) {                                                       \
        --left;                                                                              \
        SORVEK_SAME_BLOCK_NEXT()                                                             \
    }                                                                                        \
    r.ip -= 2;                                                                               \
    goto step;
    SORVEK_FUSED_INT_OPS(SORVEK_CALL_WITH, SORVEK_INT_OP_HANDLERS)
#undef SORVEK_INT_OP_HANDLERS
#undef SORVEK_FUSED
#undef SORVEK_SAME_BLOCK_NEXT
#undef SORVEK_NEXT

// One instruction, bound-checked, by its inline form or its family.
step:
    if (!(r.ip >= x.lo && x.hi - r.ip >= 2)) {
        SaveRegs(x, r);
        x.insn = x.ip;
        if (!ResolveBlock(x) || x.hi - x.ip < 2) {
            AbortBadCode(x, "instruction pointer outside the code");
            goto done;
        }
    }
    if (left == 0) {
        SaveRegs(x, r);
        Sync(x);
        VmState = kVmStop;
        goto done;
    }
    --left;
    insn = r.ip;
    op = static_cast<uint16_t>(insn[0] | (insn[1] << 8));
    r.ip += 2;
    switch (op < kOpcodeSpace ? kHandlers[op] : kSlow) {
    case kLoadLocal: if (FastLoadLocal(x, r)) goto refresh; break;
    case kPushInt: if (FastPushConstant(x, r, kTypeInt)) goto refresh; break;
    case kPushFloat: if (FastPushConstant(x, r, kTypeFloat)) goto refresh; break;
    case kAddInt: if (FastIntBinary<kOpAddInt>(r)) goto refresh; break;
    case kSubInt: if (FastIntBinary<kOpSubInt>(r)) goto refresh; break;
    case kMulInt: if (FastIntBinary<kOpMulInt>(r)) goto refresh; break;
    case kLessInt: if (FastIntBinary<kOpLessInt>(r)) goto refresh; break;
    case kLessEqualInt: if (FastIntBinary<kOpLessEqualInt>(r)) goto refresh; break;
    case kGreaterInt: if (FastIntBinary<kOpGreaterInt>(r)) goto refresh; break;
    case kGreaterEqualInt: if (FastIntBinary<kOpGreaterEqualInt>(r)) goto refresh; break;
    case kEqualInt: if (FastIntBinary<kOpEqualInt>(r)) goto refresh; break;
    case kNotEqualInt: if (FastIntBinary<kOpNotEqualInt>(r)) goto refresh; break;
    case kBitAnd: if (FastIntBinary<kOpBitAnd>(r)) goto refresh; break;
    case kBitOr: if (FastIntBinary<kOpBitOr>(r)) goto refresh; break;
    case kLogicalAnd: if (FastIntBinary<kOpLogicalAnd>(r)) goto refresh; break;
    case kLogicalOr: if (FastIntBinary<kOpLogicalOr>(r)) goto refresh; break;
    case kJump: if (FastJump(x, r)) goto refresh; break;
    case kJumpIfTrue: if (FastBranch(x, r, true)) goto refresh; break;
    case kJumpIfFalse: if (FastBranch(x, r, false)) goto refresh; break;
    case kPop: if (FastPop(r)) goto refresh; break;
    case kPushString: if (FastPushString(x, r, left)) goto refresh; break;
    case kAddString: if (FastAddString(r, left)) goto refresh; break;
    case kCall: if (FastCall(x, r, false)) goto refresh; break;
    case kCallDiscard: if (FastCall(x, r, true)) goto refresh; break;
    case kArgs: if (FastArgs(x, r)) goto refresh; break;
    case kReturn: if (FastReturn(x, r)) goto refresh; break;
    case kSetInt: if (FastSetLocal<kOpSetInt, false>(x, r)) goto refresh; break;
    case kSetFloat: if (FastSetLocal<kOpSetFloat, false>(x, r)) goto refresh; break;
    case kSetIntPop: if (FastSetLocal<kOpSetInt, true>(x, r)) goto refresh; break;
    case kSetFloatPop: if (FastSetLocal<kOpSetFloat, true>(x, r)) goto refresh; break;
    default: break;
    }
    SaveRegs(x, r);
    x.insn = insn;
    g_instructions_left = left;
    switch (op < kOpcodeSpace ? kFamilies[op] : kUndefined) {
    case kOperatorFamily: ExecOperator(x, op); break;
    case kAssignFamily: ExecAssign(x, op); break;
    case kElementFamily: ExecAssignElement(x, op); break;
    case kConstFamily: ExecPushConstant(x, op); break;
    case kLoadFamily: ExecLoad(x); break;
    case kLoadElementFamily: ExecLoadElement(x); break;
    case kFlowFamily: ExecFlow(x, op); break;
    default:
        // Execution goes on after the two opcode bytes.
        Sync(x);
        ReportScriptError(kMsgUndefinedOpcode, op);
        break;
    }
    left = g_instructions_left;
    // Only a call out of the loop changes the state; while it says run
    // on, the thread and frame it left are there.
    if (VmState != kVmRunOn) goto done;
    LoadRegs(x, r);
    goto refresh;

done:
    g_instructions_left = left;
    if (x.thread && CurrentThread() == x.thread && CurrentFrame() == x.frame) Sync(x);
}

}  // namespace engine
