// Value tokens for the debugger: a cell sent to the debugger carries a token
// in place of a string or array object, and the token remembers where the
// variable lives, so a later text query reads the object only while that
// variable still holds it. The debugger can never make us read an address.
#include <map>
#include <string>

#include "engine/debug/debugger.h"
#include "engine/vm/thread.h"
#include "engine/vm/value.h"
#include "engine/vm/variables.h"

namespace engine {

namespace {

struct TValueToken {
    uint32_t key;
    uint16_t scope;
    int32_t thread_id;  // thread-local and frame-local variables
    int32_t depth;      // frame-local: the frame and the slot
    int32_t index;
    const void* object;
};

// Kept small: a debugger asks about a handful of variables at a time. The
// oldest token goes first; asking about it again gives nothing.
constexpr size_t kMaxTokens = 4096;
std::map<uint32_t, TValueToken> Tokens;
uint32_t NextToken = 0;

bool SameToken(const TValueToken& a, const TValueToken& b) {
    return a.key == b.key && a.scope == b.scope && a.thread_id == b.thread_id && a.depth == b.depth &&
           a.index == b.index && a.object == b.object;
}

// The cell the token's variable occupies now, or null.
const TScriptValue* CurrentCell(const TValueToken& t) {
    switch (t.scope) {
    case kScopePersistent:
    case kScopeGlobal: {
        const TVariableTable& table = t.scope == kScopePersistent ? PersistentVariables : GlobalVariables;
        int32_t i = FindInTable(table, t.key);
        return i < 0 ? nullptr : &table.entries[i];
    }
    case kScopeThread: {
        TScriptThread* thread = FindThreadById(t.thread_id);
        if (!thread) return nullptr;
        int32_t i = FindInTable(thread->variables, t.key);
        return i < 0 ? nullptr : &thread->variables.entries[i];
    }
    case kScopeLocal: {
        TScriptThread* thread = FindThreadById(t.thread_id);
        if (!thread || t.depth < 0 || t.depth > thread->depth) return nullptr;
        const TCallFrame& frame = thread->frames[t.depth];
        int64_t slot = static_cast<int64_t>(frame.base) + t.index;
        if (t.index < 0 || slot >= frame.sp || slot >= thread->stack_capacity) return nullptr;
        return &thread->stack[slot];
    }
    default:
        return nullptr;
    }
}

}  // namespace

uint32_t TokenForCell(const TScriptValue& cell, int32_t threadId, int32_t depth, int32_t index) {
    if (!IsRefType(cell.type)) return cell.bits;
    TValueToken token{cell.key, cell.scope, threadId, depth, index, reinterpret_cast<const void*>(cell.raw)};
    if (token.scope != kScopeThread && token.scope != kScopeLocal) token.thread_id = 0;
    if (token.scope != kScopeLocal) token.depth = token.index = 0;
    for (const auto& [id, known] : Tokens)
        if (SameToken(known, token)) return id;
    if (Tokens.size() >= kMaxTokens) Tokens.erase(Tokens.begin());
    // Ids only move forward; 0 is never one.
    if (++NextToken == 0) ++NextToken;
    Tokens.emplace(NextToken, token);
    return NextToken;
}

bool TokenText(uint32_t token, std::string& text) {
    auto it = Tokens.find(token);
    if (it == Tokens.end()) return false;
    const TScriptValue* cell = CurrentCell(it->second);
    if (!cell || cell->type != kTypeString || reinterpret_cast<const void*>(cell->raw) != it->second.object ||
        !cell->str) {
        return false;
    }
    text.assign(StringView(cell->str));
    return true;
}

void ClearValueTokens() {
    Tokens.clear();
    NextToken = 0;
}

}  // namespace engine
