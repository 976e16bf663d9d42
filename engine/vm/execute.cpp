// One turn of a thread: fetch, bound-check and dispatch until VmState says
// the turn is over. The hottest opcodes take their plain form inline
// (fast_ops.h); everything else goes to its family.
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

// Counts down per instruction; never reaches 0 in a game.
uint64_t g_instructions_left = kNoInstructionBudget;

}  // namespace

bool ResolveBlock(Exec& x) {
    TScriptObject* obj = x.ip ? FindObjectByAddress(x.ip) : nullptr;
    x.object = obj;
    if (!obj) {
        x.lo = x.hi = nullptr;
        return false;
    }
    // The address may lie in the current block or in one a reload retired.
    auto inside = [&](std::vector<uint8_t>& block) {
        uint8_t* b = block.data();
        if (x.ip < b || x.ip >= b + block.size()) return false;
        x.lo = b;
        x.hi = b + block.size();
        return true;
    };
    if (inside(obj->code)) return true;
    for (auto& old : obj->retired_code) {
        if (inside(old)) return true;
    }
    x.lo = x.hi = nullptr;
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
    // after it, as the call may have moved to another frame or thread.
    Regs r;
    LoadRegs(x, r);
    uint64_t left = g_instructions_left;
    for (;;) {
        if (!(r.ip >= x.lo && x.hi - r.ip >= 2)) {
            SaveRegs(x, r);
            x.insn = x.ip;
            if (!ResolveBlock(x) || x.hi - x.ip < 2) {
                AbortBadCode(x, "instruction pointer outside the code");
                break;
            }
        }
        if (left == 0) {
            SaveRegs(x, r);
            Sync(x);
            VmState = kVmStop;
            break;
        }
        --left;
        uint8_t* const insn = r.ip;
        const uint16_t op = static_cast<uint16_t>(insn[0] | (insn[1] << 8));
        r.ip += 2;
        switch (op < kOpcodeSpace ? kHandlers[op] : kSlow) {
        case kLoadLocal: if (FastLoadLocal(x, r)) continue; break;
        case kPushInt: if (FastPushConstant(x, r, kTypeInt)) continue; break;
        case kPushFloat: if (FastPushConstant(x, r, kTypeFloat)) continue; break;
        case kAddInt: if (FastIntBinary<kOpAddInt>(r)) continue; break;
        case kSubInt: if (FastIntBinary<kOpSubInt>(r)) continue; break;
        case kMulInt: if (FastIntBinary<kOpMulInt>(r)) continue; break;
        case kLessInt: if (FastIntBinary<kOpLessInt>(r)) continue; break;
        case kLessEqualInt: if (FastIntBinary<kOpLessEqualInt>(r)) continue; break;
        case kGreaterInt: if (FastIntBinary<kOpGreaterInt>(r)) continue; break;
        case kGreaterEqualInt: if (FastIntBinary<kOpGreaterEqualInt>(r)) continue; break;
        case kEqualInt: if (FastIntBinary<kOpEqualInt>(r)) continue; break;
        case kNotEqualInt: if (FastIntBinary<kOpNotEqualInt>(r)) continue; break;
        case kBitAnd: if (FastIntBinary<kOpBitAnd>(r)) continue; break;
        case kBitOr: if (FastIntBinary<kOpBitOr>(r)) continue; break;
        case kLogicalAnd: if (FastIntBinary<kOpLogicalAnd>(r)) continue; break;
        case kLogicalOr: if (FastIntBinary<kOpLogicalOr>(r)) continue; break;
        case kJump: if (FastJump(x, r)) continue; break;
        case kJumpIfTrue: if (FastBranch(x, r, true)) continue; break;
        case kJumpIfFalse: if (FastBranch(x, r, false)) continue; break;
        case kPop: if (FastPop(r)) continue; break;
        case kPushString: if (FastPushString(x, r, left)) continue; break;
        case kAddString: if (FastAddString(r, left)) continue; break;
        case kCall: if (FastCall(x, r, false)) continue; break;
        case kCallDiscard: if (FastCall(x, r, true)) continue; break;
        case kArgs: if (FastArgs(x, r)) continue; break;
        case kReturn: if (FastReturn(x, r)) continue; break;
        case kSetInt: if (FastSetLocal<kOpSetInt, false>(x, r)) continue; break;
        case kSetFloat: if (FastSetLocal<kOpSetFloat, false>(x, r)) continue; break;
        case kSetIntPop: if (FastSetLocal<kOpSetInt, true>(x, r)) continue; break;
        case kSetFloatPop: if (FastSetLocal<kOpSetFloat, true>(x, r)) continue; break;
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
        if (VmState != kVmRunOn) break;
        LoadRegs(x, r);
    }
    g_instructions_left = left;
    if (x.thread && CurrentThread() == x.thread && CurrentFrame() == x.frame) Sync(x);
}

}  // namespace engine
