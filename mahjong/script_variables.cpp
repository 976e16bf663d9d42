// The bridge's access to the engine's variable tables: a name's key is the
// CRC-32 of the full name; "@" names are game-global, the others persistent.
#include <algorithm>

#include "engine/files/crc.h"
#include "engine/vm/variables.h"
#include "mahjong/bridge.h"

namespace mahjong {

namespace {

engine::TScriptValue* Lookup(const char* name) {
    engine::TScriptValue descriptor = engine::MakeInt(0, engine::CalcCrc32(name));
    descriptor.scope = name[0] == '@' ? engine::kScopeGlobal : engine::kScopePersistent;
    return engine::FindVariable(descriptor, nullptr);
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
