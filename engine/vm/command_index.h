// The index of all built-in commands, shared by the dispatcher and the
// script assembler: every id the script compiler emits, its script name, the
// command family that implements it, and its stack mode. A command whose
// family has not registered its handler yet answers through a placeholder
// that keeps its kind's stack contract.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/vm/builtin.h"

namespace engine {

struct TCommandInfo {
    uint32_t id;
    const char* name;
    const char* family;
    TBuiltinKind kind;
};

extern const TCommandInfo kCommandIndex[];  // sorted by id, ids distinct
extern const size_t kCommandIndexSize;

const TCommandInfo* FindCommandInfo(uint32_t id);
const TCommandInfo* FindCommandByName(std::string_view name);
// For the assembler: a command name to its id (the first id of a command
// that has two).
std::optional<uint32_t> FindCommandIdByName(std::string_view name);

// Runs the placeholder of an indexed command that has no handler yet: in
// development mode it reports "not built yet" once per command, then pushes
// int 0 (stack-managing: and finishes the call itself); a waiting one
// answers finished.
int RunPlaceholderCommand(const TCommandInfo& info, int32_t argument_count, int discard);

}  // namespace engine
