/*
 * Looks up commands in the static index by id or by name and stands in for those that have no
 * handler. CallBuiltin turns to it only after FindBuiltin has found nothing for the id.
 */
#include "engine/vm/command_index.h"

#include <algorithm>
#include <set>

#include "engine/debug/error.h"
#include "engine/files/archive.h"
#include "engine/vm/thread.h"

namespace engine {

const TCommandInfo* FindCommandInfo(uint32_t id) {
    const TCommandInfo* end = kCommandIndex + kCommandIndexSize;
    // The binary search relies on the index being sorted by id.
    const TCommandInfo* at = std::lower_bound(
        kCommandIndex, end, id, [](const TCommandInfo& c, uint32_t v) { return c.id < v; });
    return at != end && at->id == id ? at : nullptr;
}

const TCommandInfo* FindCommandByName(std::string_view name) {
    // The lowest id of a name first, so a two-id command answers one stable id.
    const TCommandInfo* best = nullptr;
    // The index is not ordered by name, so every entry is compared.
    for (size_t k = 0; k < kCommandIndexSize; ++k) {
        const TCommandInfo& c = kCommandIndex[k];
        if (name == c.name && (!best || c.id < best->id)) best = &c;
    }
    return best;
}

std::optional<uint32_t> FindCommandIdByName(std::string_view name) {
    if (const TCommandInfo* c = FindCommandByName(name)) return c->id;
    return std::nullopt;
}

int RunPlaceholderCommand(const TCommandInfo& info, int32_t argument_count, int discard) {
    static std::set<uint32_t> reported;
    // insert reports true only for a new id, which limits the message to one per command.
    if (GetReleaseMode() != 1 && reported.insert(info.id).second) {
        ReportScriptError("%s : not built yet", info.name);
    }
    TCallFrame* f = CurrentFrame();
    // Taken before the push: with sp 10 and two arguments, base is 8 and the result lands in cell
    // 10.
    const int32_t base = f->sp - argument_count;
    PushInt(0);
    // Other kinds are finished by CallBuiltin after this returns; finishing them here as well
    // would do it twice.
    if (info.kind == TBuiltinKind::kStackManaging) FinishBuiltinCall(base, CurrentFrame()->sp, discard);
    return 0;
}

}  // namespace engine
