// Event handlers, resume and exit points, lines and read marks, the message
// text opcodes and built-in calls.
#include <string>

#include "engine/vm/builtin.h"
#include "engine/vm/exec.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/opcodes.h"
#include "engine/vm/read_all.h"
#include "engine/vm/run_hooks.h"
#include "platform/sjis.h"

namespace engine::vmexec {

namespace {

// An offset of 0 means the instruction right after the operand. A refused target leaves the
// handler, resume or exit point as it was, since callers store it only on success.
bool ReadTarget(Exec& x, uint8_t*& target) {
    if (!Have(x, 4)) return AbortBadCode(x, "handler operand");
    const int32_t off = static_cast<int32_t>(PeekU32(x.ip));
    x.ip += 4;
    if (off < x.lo - x.ip || off >= x.hi - x.ip) return AbortBadCode(x, "handler target");
    target = x.ip + off;
    return true;
}

// Used where a frame is sent to a new place, so that a wait begun at the old one does not carry
// over.
void ClearWait(TCallFrame* f) {
    f->wake_time = 0;
    f->wait_counter = 0;
}

// A trigger that arrived before its handler was set fires at once.
void FireIfFlagged(Exec& x, uint32_t& flag, CodeAddress& handler) {
    // Firing uses up both the flag and the handler, so one trigger runs a handler once.
    if (!flag || !handler) return;
    x.ip = const_cast<uint8_t*>(handler);
    handler = nullptr;
    flag = 0;
    ClearWait(x.frame);
}

void SetHandler(Exec& x, uint16_t op) {
    uint8_t* target;
    if (!ReadTarget(x, target)) return;
    TCallFrame* f = x.frame;
    TScriptThread* t = x.thread;
    switch (op) {
    case kOpOnDecide:
        f->decide_handler = target;
        FireIfFlagged(x, t->decide_flag, f->decide_handler);
        break;
    case kOpOnSkip:
        f->skip_handler = target;
        FireIfFlagged(x, t->skip_flag, f->skip_handler);
        break;
    case kOpOnCancel:
        f->cancel_handler = target;
        FireIfFlagged(x, t->cancel_flag, f->cancel_handler);
        break;
    default:  // all three
        // Several flags may be pending, but all lead to the same target. With decide and cancel
        // flagged, ip goes there once, those two handlers are cleared and the skip handler stays
        // set.
        f->decide_handler = f->skip_handler = f->cancel_handler = target;
        FireIfFlagged(x, t->decide_flag, f->decide_handler);
        FireIfFlagged(x, t->skip_flag, f->skip_handler);
        FireIfFlagged(x, t->cancel_flag, f->cancel_handler);
        break;
    }
}

void Resume(Exec& x) {
    // The search below compares each frame's stored ip, so the current one has to be written back
    // first.
    Sync(x);
    TScriptThread* t = x.thread;
    for (int32_t d = t->depth; d >= 0; --d) {
        TCallFrame& f = t->frames[d];
        // Only a resume point further on in memory counts, so a point already passed is not run
        // again. The integer casts allow comparing addresses from different blocks, and null stays
        // below any code address.
        if (reinterpret_cast<uintptr_t>(f.resume_point) > reinterpret_cast<uintptr_t>(f.ip)) {
            f.ip = f.resume_point;
            f.resume_point = nullptr;
            ClearWait(&f);
            // For an outer frame only its stored ip changes; the inner frames run on, and it takes
            // effect when control returns there. If no frame qualifies, execution simply
            // continues.
            if (&f == x.frame) x.ip = const_cast<uint8_t*>(f.ip);
            return;
        }
    }
}

void Line(Exec& x) {
    if (!Have(x, 2)) return void(AbortBadCode(x, "line operand"));
    const int32_t n = PeekI16(x.ip);
    x.ip += 2;
    TCallFrame* f = x.frame;
    f->line = n;
    if (x.thread->id == 0) {
        // The lookup is done once per frame, and a null result is remembered as well.
        if (!f->read_mark_known) {
            f->read_mark = x.object ? x.object->read_mark : nullptr;
            f->read_mark_known = true;
        }
        if (TReadMark* m = f->read_mark) {
            // Lines outside the bitmap (damaged objects) count as unread.
            if (n >= 0 && static_cast<size_t>(n / 8) < m->bitmap.size()) {
                uint8_t& byte = m->bitmap[n / 8];
                const uint8_t bit = static_cast<uint8_t>(1u << (n % 8));
                // Must be read before the bit is set below, or every line would count as read.
                RunModeFlags.line_read = (byte & bit) != 0;
                byte |= bit;
            } else {
                RunModeFlags.line_read = 0;
            }
        } else if (x.thread->depth == 0) {
            // Without a read mark only the bottom frame clears the flag; a deeper function keeps
            // the value its caller had.
            RunModeFlags.line_read = 0;
        }
    }
    // Runs after the marking, so the bitmap is still updated when a listed name forces the flag to
    // 1. This part applies to every thread.
    const std::string& all = ReadAllNames();
    if (!all.empty() && x.object &&
        platform::FindText(all, x.object->name) != std::string_view::npos) {
        RunModeFlags.line_read = 1;
    }
    if (RunHooks.debugger_connected()) {
        Sync(x);
        RunHooks.check_break_point(n);
    }
}

void TextOpcode(Exec& x, uint16_t op) {
    std::span<const uint8_t> operand;
    if (op != kOpMessage) {
        if (!Have(x, 2)) return void(AbortBadCode(x, "text operand"));
        const int16_t len = PeekI16(x.ip);
        if (len < 0 || !Have(x, 2 + static_cast<size_t>(len))) {
            return void(AbortBadCode(x, "text operand"));
        }
        // The span points straight into the code block; no bytes are copied.
        operand = std::span<const uint8_t>(x.ip + 2, static_cast<size_t>(len));
        x.ip += 2 + len;
    }
    Sync(x);
    // A nonzero answer ends the turn only if the state is still kVmRunOn, so a state set by the
    // hook is kept.
    const int again = RunHooks.text_opcode(op, operand);
    if (!Reload(x)) {
        VmState = kVmEndTurn;  // the thread went away under the command
        return;
    }
    // The hook moved its own frame back before raising any event, so a
    // handler it started on this thread runs first; only the turn ends here.
    if (again && VmState == kVmRunOn) VmState = kVmWait;
}

void Builtin(Exec& x, uint16_t op) {
    if (!Have(x, kBuiltinOperandSize)) return void(AbortBadCode(x, "builtin operand"));
    const uint32_t id = PeekU32(x.ip);
    const int16_t n = PeekI16(x.ip + 4);
    x.ip += kBuiltinOperandSize;
    // The command may change frames or end the thread, so ip is stored before the call and x is
    // refilled after it.
    Sync(x);
    CallBuiltin(id, n, op == kOpBuiltinDiscard);
    if (!Reload(x)) VmState = kVmEndTurn;  // the thread went away under the command
}

}  // namespace

void ExecHandlerOp(Exec& x, uint16_t op) {
    switch (op) {
    case kOpOnDecide:
    case kOpOnSkip:
    case kOpOnCancel:
    case kOpOnAll: return SetHandler(x, op);
    case kOpOnClear:
        // Pending trigger flags on the thread are left alone, so a handler set later can still
        // fire at once.
        x.frame->decide_handler = x.frame->skip_handler = x.frame->cancel_handler = nullptr;
        return;
    case kOpSetResume: {
        uint8_t* target;
        if (ReadTarget(x, target)) x.frame->resume_point = target;
        return;
    }
    case kOpResume: return Resume(x);
    case kOpSetExit: {
        uint8_t* target;
        if (!ReadTarget(x, target)) return;
        // Taken by the next DoReturn on this frame in place of leaving it.
        x.frame->exit_point = target;
        ClearWait(x.frame);
        return;
    }
    case kOpLine: return Line(x);
    case kOpText:
    case kOpMessage:
    case kOpTextControl: return TextOpcode(x, op);
    case kOpBuiltin:
    case kOpBuiltinDiscard: return Builtin(x, op);
    // ExecFlow passes on whatever it does not know, so an unknown opcode ends here.
    default: AbortBadCode(x, "opcode family");
    }
}

}  // namespace engine::vmexec
