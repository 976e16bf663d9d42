#include "engine/vm/builtin.h"

#include <algorithm>
#include <vector>

#include "engine/debug/error.h"
#include "engine/vm/command_index.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/opcodes.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "engine/vm/vm_clock.h"
#include "engine/vm/vm_messages.h"

namespace engine {

namespace {
std::vector<TBuiltinEntry>& Table() {
    static std::vector<TBuiltinEntry> table;  // sorted by id
    static bool seeded = false;
    if (!seeded) {
        // The machine's own commands (with the run modes and the clock) come
        // first; any later registration of the same id replaces them.
        seeded = true;
        RegisterEngineCommands();
        RegisterRunModeCommands();
        RegisterVmClockCommands();
    }
    return table;
}
}  // namespace

void RegisterBuiltin(uint32_t id, const char* name, TBuiltinKind kind, BuiltinHandler handler) {
    auto& t = Table();
    auto at = std::lower_bound(t.begin(), t.end(), id,
                               [](const TBuiltinEntry& e, uint32_t v) { return e.id < v; });
    const TBuiltinEntry entry{id, kind, handler, name};
    if (at != t.end() && at->id == id) {
        *at = entry;
    } else {
        t.insert(at, entry);
    }
}

const TBuiltinEntry* FindBuiltin(uint32_t id) {
    const auto& t = Table();
    auto at = std::lower_bound(t.begin(), t.end(), id,
                               [](const TBuiltinEntry& e, uint32_t v) { return e.id < v; });
    return at != t.end() && at->id == id ? &*at : nullptr;
}

void CallBuiltin(uint32_t id, int32_t argument_count, int discard) {
    TCallFrame* f = CurrentFrame();
    const int32_t base = f->sp - argument_count;
    if (argument_count < 0 || base < f->base) {
        AbortThreadForBadCode("builtin arguments");
        return;
    }
    const int32_t before = f->sp;
    if (const TBuiltinEntry* e = FindBuiltin(id)) {
        if (e->kind == TBuiltinKind::kStackManaging) {
            e->handler(argument_count, discard);
            return;
        }
        const int again = e->handler(argument_count, discard);
        if (again && e->kind == TBuiltinKind::kWaiting) {
            // Run the same instruction, arguments in place, next pass.
            VmState = kVmWait;
            if (TCallFrame* now = CurrentFrame()) now->ip -= kBuiltinInstructionSize;
            return;
        }
    } else if (const TCommandInfo* info = FindCommandInfo(id)) {
        RunPlaceholderCommand(*info, argument_count, discard);
        if (info->kind == TBuiltinKind::kStackManaging) return;
    } else {
        ReportScriptError(kMsgUndefinedBuiltin, id);
        // An int 0 in place of the missing result keeps the caller's stack
        // balanced; never move a caller's cell into the result slot.
        PushInt(0);
    }
    // The handler may have switched threads; the result is on the current
    // frame's stack.
    f = CurrentFrame();
    if (!f) return;
    if (f->sp <= before) PushInt(0);  // a handler that pushed nothing
    FinishBuiltinCall(base, CurrentFrame()->sp, discard);
}

void RegisterBuiltinRows(std::span<const TBuiltinRow> rows) {
    for (const TBuiltinRow& r : rows) RegisterBuiltin(r.id, r.name, r.kind, r.handler);
}

}  // namespace engine
