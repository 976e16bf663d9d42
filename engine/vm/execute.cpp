// One turn of a thread: fetch, bound-check and dispatch until VmState says
// the turn is over.
#include <array>

#include "engine/debug/error.h"
#include "engine/vm/exec.h"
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
    while (VmState == kVmRunOn) {
        if (!(x.ip >= x.lo && x.hi - x.ip >= 2)) {
            x.insn = x.ip;
            if (!ResolveBlock(x) || x.hi - x.ip < 2) {
                AbortBadCode(x, "instruction pointer outside the code");
                break;
            }
        }
        if (g_instructions_left == 0) {
            Sync(x);
            VmState = kVmStop;
            break;
        }
        --g_instructions_left;
        x.insn = x.ip;
        const uint16_t op = static_cast<uint16_t>(x.ip[0] | (x.ip[1] << 8));
        x.ip += 2;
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
    }
    if (x.thread && CurrentThread() == x.thread && CurrentFrame() == x.frame) Sync(x);
}

}  // namespace engine
