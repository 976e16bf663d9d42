// Calls and returns, arguments and locals, jumps, switch and case labels.
#include "engine/debug/error.h"
#include "engine/vm/exec.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/opcodes.h"
#include "engine/vm/variables.h"
#include "engine/vm/vm_messages.h"
#include "platform/sjis.h"

namespace engine::vmexec {

void ExecHandlerOp(Exec& x, uint16_t op);  // op_handlers.cpp

namespace {

// Offsets count from the byte after the operand. With the operand at block offset 10, an offset of
// -14 leads to 0, the first byte of the block, and -15 is refused. The end of the block is refused
// as well. The range is tested on the distance, before a pointer is formed. On failure the target
// is left unset, so callers must test the result.
bool ReadOffsetTarget(Exec& x, uint8_t*& target) {
    if (!Have(x, 4)) return AbortBadCode(x, "jump operand");
    const int32_t off = static_cast<int32_t>(PeekU32(x.ip));
    x.ip += 4;
    if (off < x.lo - x.ip || off >= x.hi - x.ip) return AbortBadCode(x, "jump target");
    target = x.ip + off;
    return true;
}

void Call(Exec& x, uint16_t op) {
    if (!Have(x, kCallOperandSize)) return void(AbortBadCode(x, "call operand"));
    const uint32_t key = PeekU32(x.ip);
    uint8_t* cache = x.ip + kCallCacheOffset;
    const int16_t n = PeekI16(x.ip + 8);
    x.ip += kCallOperandSize;
    if (n < 0 || !HaveCells(x, n)) return void(AbortBadCode(x, "call arguments"));
    // Kept on the caller's frame, because DoReturn looks there to decide whether the callee's
    // result is kept.
    x.frame->discard_result = op == kOpCallDiscard;
    Sync(x);
    PushInt(n);
    PushFrame(x.thread);
    TCallFrame& caller = x.thread->frames[x.thread->depth - 1];
    // Hands the arguments and their count cell to the callee. With 2 arguments on top of a stack
    // of 10 cells, the count makes it 11 and the caller drops to 8; DoReturn clears from cell 8
    // and puts the result there.
    caller.sp -= n + 1;
    // The operand has room for a remembered target, so the search by key runs only while that
    // gives no address.
    const uint8_t* target = CallTargetAt(PeekU32(cache));
    if (!target) {
        target = FindFunctionAddressFrom(key, CurrentFrame()->ip);
        PokeU32(cache, RememberCallTarget(target));
        ForgetForms(x, cache, 4);
    }
    CurrentFrame()->ip = target;
    // Until this call x still describes the caller's frame.
    Reload(x);
}

void Locals(Exec& x) {
    if (!Have(x, 2)) return void(AbortBadCode(x, "locals operand"));
    const int16_t n = PeekI16(x.ip);
    if (n < 0 || !Have(x, 2 + static_cast<size_t>(n))) return void(AbortBadCode(x, "locals operand"));
    const uint8_t* types = x.ip + 2;
    x.ip += 2 + n;
    for (int k = 0; k < n; ++k) {
        if (types[k] > kTypeStringArray) return void(AbortBadCode(x, "local type"));
        TScriptValue c = MakeInt(0);
        c.type = types[k];
        InitValue(c);
        PushValue(c);
    }
}

// The argument count sits just below the frame base and the arguments below that, so the type
// bytes run from the last pushed argument down. With base 8 and two parameters, cell 7 is the
// count, cell 6 is checked against types[0] and cell 5 against types[1].
void CheckArguments(Exec& x) {
    if (!Have(x, 2)) return void(AbortBadCode(x, "parameter operand"));
    const int16_t n = PeekI16(x.ip);
    if (n < 0 || !Have(x, 2 + static_cast<size_t>(n))) return void(AbortBadCode(x, "parameter operand"));
    const uint8_t* types = x.ip + 2;
    x.ip += 2 + n;
    for (int k = 0; k < n; ++k) {
        if (types[k] > kTypeStringArray) return void(AbortBadCode(x, "parameter type"));
    }
    const int32_t base = x.frame->base;
    const int32_t count = base >= 1 ? AsInt(Cells(x)[base - 1]) : 0;
    if (n > count) {
        ReportScriptError(kMsgTooFewParameters);
        // Builds a whole new set of defaults above the arguments that were passed, pushing the
        // last type first to keep the same layout. From sp 5 with n 2, cells 5 and 6 hold types[1]
        // and types[0], cell 7 the count, and base becomes 8. The old arguments stay below until
        // the return releases them.
        for (int k = n - 1; k >= 0; --k) {
            TScriptValue c = MakeInt(0);
            c.type = types[k];
            InitValue(c);
            PushValue(c);
        }
        PushInt(n);
        x.frame->base = Sp(x);
        return;
    }
    for (int k = 1; k <= n; ++k) {
        const int32_t at = base - 1 - k;
        if (at < 1) break;  // a native caller that claimed more than it pushed
        // A wrong type is only reported; the cell keeps its value and type.
        if (Cells(x)[at].type != types[k - 1]) ReportScriptError(kMsgParameterType, n, k);
    }
}

void Switch(Exec& x) {
    if (!Have(x, 2)) return void(AbortBadCode(x, "switch operand"));
    const int16_t n = PeekI16(x.ip);
    if (n <= 0) return void(AbortBadCode(x, "switch without entries"));
    if (!Have(x, 2 + 4 * static_cast<size_t>(n))) return void(AbortBadCode(x, "switch table"));
    if (!HaveCells(x, 1)) return void(AbortBadCode(x, "switch without index"));
    int32_t index = AsInt(Cells(x)[Sp(x) - 1]);
    // The last entry doubles as the default: with 4 entries, index 7 and index -1 both become 3.
    if (index < 0 || index >= n) index = n - 1;
    PopValue();
    uint8_t* entry = x.ip + 2 + 4 * index;
    // Moving ip to the chosen entry makes its offset count from the end of that entry, not from
    // the table start. Entry 2 lies 10 bytes past the count word's address, so its offset counts
    // from 14.
    x.ip = entry;
    uint8_t* target;
    if (ReadOffsetTarget(x, target)) x.ip = target;
}

void CaseStatement(Exec& x) {
    uint8_t* target;
    if (!ReadOffsetTarget(x, target)) return;
    if (!HaveCells(x, 1)) return void(AbortBadCode(x, "case without selector"));
    TScriptValue& c = Cells(x)[Sp(x) - 1];
    c.key = kCaseSelectorKey;
    c.scope = kScopeThread;
    StoreVariable(c, nullptr);  // the variable takes over the reference
    // Only the index moves; PopValue here would release the reference the variable now owns.
    --Sp(x);
    x.ip = target;
}

// A match falls through to the code after the operand, and a mismatch jumps to the target. The
// label value stays on the stack either way.
void CaseLabel(Exec& x, uint16_t op) {
    uint8_t* target;
    if (!ReadOffsetTarget(x, target)) return;
    if (!HaveCells(x, 1)) return void(AbortBadCode(x, "case label without value"));
    const TScriptValue& v = Cells(x)[Sp(x) - 1];
    TScriptValue d = MakeInt(0, kCaseSelectorKey);
    d.scope = kScopeThread;
    const TScriptValue* found = FindVariable(d, nullptr);
    // A missing selector compares as the integer 0.
    const TScriptValue s = found ? *found : MakeInt(0);
    // The type of the label value, not of the selector, picks the comparison. The sign is selector
    // against label: selector 3 with label 5 gives -1, which matches the less-than form.
    int cmp;
    if (v.type == kTypeFloat) {
        const float a = AsFloat(s), b = AsFloat(v);
        cmp = a < b ? -1 : a > b ? 1 : a == b ? 0 : 2;  // 2: unordered, nothing matches
    } else if (v.type == kTypeString) {
        cmp = platform::CompareNoCase(AsText(s), AsText(v));
        // Brought down to -1, 0 or 1 because the tests below look for exactly those values.
        cmp = cmp < 0 ? -1 : cmp > 0;
    } else {
        const int32_t a = AsInt(s), b = AsInt(v);
        cmp = a < b ? -1 : a > b;
    }
    bool match = false;
    switch (op) {
    case kOpCaseEqual: match = cmp == 0; break;
    case kOpCaseLess: match = cmp == -1; break;
    case kOpCaseGreater: match = cmp == 1; break;
    case kOpCaseGreaterEqual: match = cmp == 0 || cmp == 1; break;
    case kOpCaseLessEqual: match = cmp == 0 || cmp == -1; break;
    default: break;
    }
    if (!match) x.ip = target;
}

}  // namespace

void DoReturn(Exec& x) {
    for (;;) {
        TScriptThread* t = x.thread;
        TCallFrame* f = x.frame;
        // An exit point turns the return into a jump within the same frame. It is cleared first,
        // so the next return really leaves.
        if (f->exit_point) {
            x.ip = const_cast<uint8_t*>(f->exit_point);
            f->exit_point = nullptr;
            Sync(x);
            ResolveBlock(x);
            return;
        }
        // The bottom frame is not popped; the return moves the thread state on and ends the turn.
        if (t->depth == 0) {
            switch (t->state) {
            case kThreadRunning: t->state = kThreadEndRequested; break;
            case kThreadRunningExit: t->state = kThreadEnded; break;
            case kThreadRunningEndFunction: t->state = kThreadDestroy; break;
            case kThreadEndRequested:
            case kThreadEnded:
                // Wait on this return for the end processing.
                if (x.ip) x.ip -= 2;
                break;
            default: break;
            }
            Sync(x);
            VmState = kVmEndTurn;
            return;
        }
        TCallFrame& caller = t->frames[t->depth - 1];
        TScriptValue* s = t->stack;
        const int32_t from = caller.sp;
        const int32_t to = f->sp;
        // Cells from..to-1 are all the callee's: arguments, count, locals and result. With from 8
        // and to 14, cells 12 down to 8 are released, the result moves from 13 to 8 and the caller
        // ends at 9.
        if (caller.discard_result || to <= from) {
            for (int32_t k = to - 1; k >= from; --k) ReleaseValue(s[k]);
            caller.sp = from;
            if (!caller.discard_result) {
                s[from] = MakeInt(0);  // a callee that left nothing gives 0
                caller.sp = from + 1;
            }
        } else {
            for (int32_t k = to - 2; k >= from; --k) ReleaseValue(s[k]);
            // When the result is already in place, the move would overwrite it with 0. Otherwise
            // the old cell is reset so that only one cell holds the reference.
            if (to - 1 != from) {
                s[from] = s[to - 1];
                s[to - 1] = MakeInt(0);
            }
            caller.sp = from + 1;
        }
        SetThreadDepth(t, t->depth - 1);
        x.frame = CurrentFrame();
        x.ip = const_cast<uint8_t*>(x.frame->ip);
        if (x.ip) {
            if (!InBlock(x, x.ip)) ResolveBlock(x);
            return;
        }
        // A frame left without code by the end processing returns too.
    }
}

void ExecFlow(Exec& x, uint16_t op) {
    switch (op) {
    case kOpCall:
    case kOpCallDiscard: return Call(x, op);
    case kOpLocals: return Locals(x);
    case kOpArgs: return CheckArguments(x);
    case kOpReturn: return DoReturn(x);
    case kOpJump: {
        uint8_t* target;
        if (ReadOffsetTarget(x, target)) x.ip = target;
        return;
    }
    case kOpJumpIfTrue:
    case kOpJumpIfFalse: {
        uint8_t* target;
        if (!ReadOffsetTarget(x, target)) return;
        if (!HaveCells(x, 1)) return void(AbortBadCode(x, "branch without value"));
        // Read before the pop, which may release the object the cell refers to.
        const bool truth = Truth(Cells(x)[Sp(x) - 1]);
        PopValue();
        if (truth == (op == kOpJumpIfTrue)) x.ip = target;
        return;
    }
    case kOpPop:
        if (!HaveCells(x, 1)) return void(AbortBadCode(x, "pop of nothing"));
        PopValue();
        return;
    case kOpSwitch: return Switch(x);
    case kOpCase: return CaseStatement(x);
    case kOpCaseEqual:
    case kOpCaseLess:
    case kOpCaseGreater:
    case kOpCaseGreaterEqual:
    case kOpCaseLessEqual: return CaseLabel(x, op);
    default: return ExecHandlerOp(x, op);
    }
}

}  // namespace engine::vmexec
