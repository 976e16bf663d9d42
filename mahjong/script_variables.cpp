// The bridge's access to the engine's variable tables: a name's key is the
// CRC-32 of the full name; "@" names are game-global, the others persistent.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/files/crc.h"
#include "engine/vm/variables.h"
#include "mahjong/bridge.h"

namespace mahjong {

namespace {

// Every mahjong command reaches the same eighty names in the same order, in
// tables that may hold thousands of script variables: each name keeps its
// key and an index hint (the slot operand the interpreter uses for the
// same purpose), and the names are looked for from where the last one was
// found. A hint is checked against the entry's key before it is used.
struct TNameCache {
    const char* name;
    std::string text;
    engine::TScriptValue descriptor;
    uint8_t slot[2];
};
std::vector<TNameCache> Names;
size_t NextName = 0;

// The same text at the same address (a caller's buffer may be reused for
// another name).
bool Same(const TNameCache& c, const char* name) { return c.name == name && std::strcmp(c.text.c_str(), name) == 0; }

TNameCache& CachedName(const char* name) {
    if (NextName < Names.size() && Same(Names[NextName], name)) return Names[NextName++];
    for (size_t i = 0; i < Names.size(); ++i) {
        if (Same(Names[i], name)) {
            NextName = i + 1;
            return Names[i];
        }
    }
    TNameCache entry{name, name, engine::MakeInt(0, engine::CalcCrc32(name)), {0xff, 0xff}};
    entry.descriptor.scope = name[0] == '@' ? engine::kScopeGlobal : engine::kScopePersistent;
    Names.push_back(entry);
    NextName = Names.size();
    return Names.back();
}

engine::TScriptValue* Lookup(const char* name) {
    TNameCache& c = CachedName(name);
    return engine::FindVariable(c.descriptor, c.slot);
}

// The int elements an array variable offers: dim1 x dim2 (the third
// dimension is not used), never more than the object holds.
std::span<int32_t> IntElements(engine::TScriptValue* v) {
    engine::TScriptArray* a = v->arr;
    if (!a || a->kind != engine::kTypeIntArray) return {};
    int64_t n = int64_t{std::max(a->dim1, 0)} * std::max(a->dim2, 0);
    n = std::min(n, engine::ArrayElementCount(a));
    return {engine::ArrayInts(a), static_cast<size_t>(std::max<int64_t>(n, 0))};
}

VarStatus FindTyped(const char* name, uint16_t type, engine::TScriptValue*& v) {
    v = Lookup(name);
    if (!v) return VarStatus::kMissing;
    if (v->type != type) return VarStatus::kWrongType;
    if (type == engine::kTypeIntArray && (!v->arr || v->arr->kind != engine::kTypeIntArray)) return VarStatus::kWrongType;
    return VarStatus::kOk;
}

}  // namespace

TMahjongVariableAccess ScriptVariableAccess() {
    TMahjongVariableAccess a;
    a.read_int = [](const char* name, int& value) {
        engine::TScriptValue* v;
        VarStatus s = FindTyped(name, engine::kTypeInt, v);
        if (s == VarStatus::kOk) value = v->i;
        return s;
    };
    a.read_array = [](const char* name, std::span<int> out, size_t& copied) {
        engine::TScriptValue* v;
        VarStatus s = FindTyped(name, engine::kTypeIntArray, v);
        if (s != VarStatus::kOk) return s;
        auto elements = IntElements(v);
        copied = std::min(out.size(), elements.size());
        std::copy_n(elements.begin(), copied, out.begin());
        return s;
    };
    a.write_int = [](const char* name, int value) {
        engine::TScriptValue* v;
        VarStatus s = FindTyped(name, engine::kTypeInt, v);
        if (s == VarStatus::kOk) v->i = value;
        return s;
    };
    a.write_array = [](const char* name, std::span<const int> values) {
        engine::TScriptValue* v;
        VarStatus s = FindTyped(name, engine::kTypeIntArray, v);
        if (s != VarStatus::kOk) return s;
        auto elements = IntElements(v);
        std::copy_n(values.begin(), std::min(values.size(), elements.size()), elements.begin());
        return s;
    };
    return a;
}

}  // namespace mahjong
