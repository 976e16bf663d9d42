// Variables named by a string computed at run time: get_variable,
// find_variable, get_variable$, find_variable$, set_variable.
#include <string>

#include "engine/debug/error.h"
#include "engine/files/crc.h"
#include "engine/library/args.h"
#include "engine/library/general.h"
#include "engine/vm/builtin.h"
#include "engine/vm/thread.h"
#include "engine/vm/variables.h"
#include "platform/sjis.h"

namespace engine {

namespace {

using library::Arg;
using library::ArgText;

// "get_variable : 変数[ %s ]は存在しません"
constexpr const char* kIntMissing =
    "get_variable : \x95\xCF\x90\x94[ %s ]\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1";
// "get_variable$ : 変数[ %s ]は存在しません"
constexpr const char* kStringMissing =
    "get_variable$ : \x95\xCF\x90\x94[ %s ]\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1";
// "set_variable : [ %s ]ローカル変数は設定できません"
constexpr const char* kNoLocals =
    "set_variable : [ %s ]\x83\x8D\x81[\x83J\x83\x8B\x95\xCF\x90\x94\x82\xCD\x90\xDD\x92\xE8\x82\xC5\x82\xAB\x82\xDC"
    "\x82\xB9\x82\xF1";
// "set_variable : [ %s ]変数名が間違っています"
constexpr const char* kBadName =
    "set_variable : [ %s ]\x95\xCF\x90\x94\x96\xBC\x82\xAA\x8A\xD4\x88\xE1\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7";

template <bool kString, bool kReport>
int GetVariable(int32_t, int) {
    const std::string name = DecorateVariableName(ArgText(1));
    const TScriptValue* cell = FindVariableByHash(CalcCrc32(name));
    if (!cell && kReport) ReportScriptError(kString ? kStringMissing : kIntMissing, name.c_str());
    // A variable of another type reads as the command's empty value.
    if constexpr (kString) {
        PushString(cell && cell->type == kTypeString ? StringView(cell->str) : std::string_view());
    } else {
        PushInt(cell && cell->type == kTypeInt ? cell->i : 0);
    }
    return 0;
}

TVariableTable* TableOfScope(uint16_t scope) {
    switch (scope) {
    case kScopePersistent: return &PersistentVariables;
    case kScopeGlobal: return &GlobalVariables;
    default: return CurrentThread() ? &CurrentThread()->variables : nullptr;
    }
}

int SetVariable(int32_t, int) {
    const std::string name = DecorateVariableName(ArgText(1));
    const TScriptValue& value = Arg(2);
    uint16_t scope = 0;
    switch (name.empty() ? '\0' : name[0]) {
    case '#': scope = kScopePersistent; break;
    case '@': scope = kScopeGlobal; break;
    case '%': scope = kScopeThread; break;
    case '_':
        ReportScriptError(kNoLocals, name.c_str());
        PushInt(0);
        return 0;
    default:
        ReportScriptError(kBadName, name.c_str());
        PushInt(0);
        return 0;
    }
    const uint32_t key = CalcCrc32(name);
    if (value.type == kTypeInt || value.type == kTypeString) {
        // The variable takes the value and its type, whatever it held.
        TScriptValue cell = MakeInt(0, key);
        CopyValue(cell, value);
        cell.key = key;
        cell.scope = scope;
        StoreVariable(cell, nullptr);
    } else if (TVariableTable* table = TableOfScope(scope); table && FindInTable(*table, key) < 0) {
        // Another kind of value only makes the variable exist.
        AppendVariable(*table, key, scope);
    }
    PushInt(0);
    return 0;
}

const TBuiltinRow kRows[] = {
    {0x6e83677a, "get_variable", TBuiltinKind::kOrdinary, GetVariable<false, true>},
    {0xf9a3b675, "find_variable", TBuiltinKind::kOrdinary, GetVariable<false, false>},
    {0x160176be, "get_variable$", TBuiltinKind::kOrdinary, GetVariable<true, true>},
    {0x86294bfe, "find_variable$", TBuiltinKind::kOrdinary, GetVariable<true, false>},
    {0xcd290aef, "set_variable", TBuiltinKind::kOrdinary, SetVariable},
};

}  // namespace

std::string DecorateVariableName(std::string_view name) {
    // "@" is also a trail byte (ァ is 83 40): only a character of its own
    // after the sigil names the group.
    size_t first = name.empty() ? 0 : platform::CharLength(name, 0);
    for (size_t i = first; i < name.size(); i += platform::CharLength(name, i))
        if (name[i] == '@') return std::string(name);
    return std::string(name) + "@GLOBAL";
}

void RegisterVariableCommands() { RegisterBuiltinRows(kRows); }

}  // namespace engine
