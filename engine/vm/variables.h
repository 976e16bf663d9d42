// Variable tables and lookups in the four scopes: persistent and game-global
// (engine-wide), thread-local (one table per script thread) and frame-local
// (slot n of the current frame is the stack cell at base + n).
#pragma once

#include <cstdint>

#include "engine/vm/value.h"

namespace engine {

// Entries are only appended; a key occurs at most once; a table is emptied
// only as a whole.
struct TVariableTable {
    int32_t count = 0;
    int32_t capacity = 0;
    TScriptValue* entries = nullptr;
};

extern TVariableTable PersistentVariables;  // scope 0, kept in the system file
extern TVariableTable GlobalVariables;      // scope 1, kept in save slots

// Growth rule shared by the tables and the value stack: after an append, when
// the count has reached capacity - 8, the capacity grows by 256.
constexpr int32_t kTableGrowth = 256;
constexpr int32_t kTableHeadroom = 8;
constexpr int32_t kInitialTableCapacity = 1024;

// (Re)create a table with the given capacity (its old values are released).
void InitVariableTable(TVariableTable& table, int32_t capacity);
// Release every value and set the count to 0 (capacity kept).
void ClearVariableTable(TVariableTable& table);
// Release every value and free the entries.
void FreeVariableTable(TVariableTable& table);
// Append a new entry {key, type int, scope, 0} and grow by the rule; answers
// its index. A table of capacity 0 makes room first.
int32_t AppendVariable(TVariableTable& table, uint32_t key, uint16_t scope);
// Linear scan from the first entry; -1 when absent.
int32_t FindInTable(const TVariableTable& table, uint32_t key);

// The slot operand: a signed 16-bit little-endian cache of the entry index,
// kept inside the loaded code block next to the key (null = none). For scopes
// 0 and 1 lookups try it first and write back the index they found; scope 2
// ignores it; for scope 3 it is the slot number relative to the frame's base
// (negative for the arguments).
using SlotOperand = uint8_t*;
int16_t ReadSlot(const uint8_t* slot);
void WriteSlot(uint8_t* slot, int32_t index);

// The entry for a descriptor cell (its key and scope), or null. Scope 3 is
// the local slot of the current frame (null when that slot is not on the
// stack); a scope outside 0-3 is refused with null.
TScriptValue* FindVariable(const TScriptValue& descriptor, SlotOperand slot);
// Persistent, then game-global, then the current thread's table.
TScriptValue* FindVariableByHash(uint32_t key);
// Persistent, then game-global.
TScriptValue* FindGlobalVariable(uint32_t key);
// Find or append the entry of the cell's key in the cell's scope, release its
// old value and copy all four fields of the cell into it; the entry takes over
// the cell's reference. A cell that cannot be stored (bad scope, local slot
// not on the stack) is released and null answered.
TScriptValue* StoreVariable(const TScriptValue& cell, SlotOperand slot);

}  // namespace engine
