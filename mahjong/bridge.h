// The bridge between TMahjongState and the script variables that hold the
// game. Variables are reached through an access record so that the bridge
// does not depend on how the variable tables are kept; the engine installs
// the real one at start-up.
#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "mahjong/state.h"

namespace mahjong {

enum class VarStatus { kOk, kMissing, kWrongType };

struct TMahjongVariableAccess {
    // An int variable's value.
    std::function<VarStatus(const char* name, int& value)> read_int;
    // An array variable's elements (dim1 x dim2), at most out.size();
    // copied receives how many were copied.
    std::function<VarStatus(const char* name, std::span<int> out, size_t& copied)> read_array;
    std::function<VarStatus(const char* name, int value)> write_int;
    // At most as many elements as the variable holds.
    std::function<VarStatus(const char* name, std::span<const int> values)> write_array;
};

// The access over the engine's variable tables (the one in use unless a
// test installs another).
TMahjongVariableAccess ScriptVariableAccess();
// Installs another access; an empty one makes every variable missing.
void SetMahjongVariableAccess(TMahjongVariableAccess access);
void ResetMahjongVariableAccess();  // back to ScriptVariableAccess()

// Copies every bridged variable except the results into the state. A
// variable that is missing, or of another type than the bridge expects,
// shows the error box once per command and leaves its field as it was.
void LoadMahjongState(TMahjongState& state);
void LoadMahjongState();  // the engine-wide state
// Copies the same fields back except the rule switches, then the results.
void StoreMahjongState(const TMahjongState& state);
void StoreMahjongState();

// The variables found missing since the last LoadMahjongState.
const std::vector<std::string>& MissingMahjongVariables();

// One variable each; the error box when it is missing or of another type
// (between LoadMahjongState and StoreMahjongState only once per variable).
void ReadMjInt(const char* name, int& field);
void ReadMjArray(const char* name, std::span<int> field);
void WriteMjInt(const char* name, int field);
void WriteMjArray(const char* name, std::span<const int> field);

}  // namespace mahjong
