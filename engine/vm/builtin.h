// Built-in commands by 32-bit id: the registration table and the dispatcher.
//
// Arguments lie on the current thread's stack, argument 1 on top, argument k
// k - 1 cells below it (GetStackTop). A handler of every kind gets the
// argument count and the discard flag:
// - ordinary: pushes exactly one result (PushInt(0) when it has none);
//   its return value is ignored.
// - waiting: pushes one result and answers 0 when finished, or pushes nothing
//   and answers nonzero to be executed again next pass with the same
//   arguments; its state lives in CurrentFrame()->wake_time / wait_counter.
// - stack-managing: leaves the stack as it needs, normally by pushing its
//   result and calling FinishBuiltinCall(base, sp, discard).
#pragma once

#include <cstdint>
#include <span>

namespace engine {

enum class TBuiltinKind : uint8_t { kOrdinary, kWaiting, kStackManaging };

using BuiltinHandler = int (*)(int32_t argument_count, int discard);

struct TBuiltinEntry {
    uint32_t id;
    TBuiltinKind kind;
    BuiltinHandler handler;
    const char* name;  // the command's script name, e.g. "time_wait"
};

// Adds or replaces the handler of an id (the later registration wins, so a
// subsystem's real handler replaces a placeholder).
void RegisterBuiltin(uint32_t id, const char* name, TBuiltinKind kind, BuiltinHandler handler);
// The entry of an id, or null.
const TBuiltinEntry* FindBuiltin(uint32_t id);

// One row of a command family's table.
struct TBuiltinRow {
    uint32_t id;
    const char* name;
    TBuiltinKind kind;
    BuiltinHandler handler;
};
// Registers every row of a family's table.
void RegisterBuiltinRows(std::span<const TBuiltinRow> rows);

// Opcodes 0x834 (discard 0) and 0x835 (discard 1): runs the command and puts
// its result where its arguments were (or drops it). A waiting command that
// is not finished sets VmState 1 and moves the instruction pointer back onto
// its instruction, arguments left in place.
void CallBuiltin(uint32_t id, int32_t argument_count, int discard);

}  // namespace engine
