#include "engine/vm/variables.h"

#include <cstring>

#include "engine/vm/thread.h"
#include "engine/vm/vm_memory.h"

namespace engine {

TVariableTable PersistentVariables;
TVariableTable GlobalVariables;

void InitVariableTable(TVariableTable& table, int32_t capacity) {
    FreeVariableTable(table);
    table.capacity = capacity > 0 ? capacity : 0;
    table.count = 0;
    table.entries = table.capacity
        ? static_cast<TScriptValue*>(VmAlloc(sizeof(TScriptValue) * table.capacity))
        : nullptr;
}

void ClearVariableTable(TVariableTable& table) {
    for (int32_t k = 0; k < table.count; ++k) ReleaseValue(table.entries[k]);
    table.count = 0;
}

void FreeVariableTable(TVariableTable& table) {
    ClearVariableTable(table);
    VmFree(table.entries);
    table = TVariableTable{};
}

namespace {
void GrowTable(TVariableTable& table) {
    table.capacity += kTableGrowth;
    table.entries = static_cast<TScriptValue*>(
        VmRealloc(table.entries, sizeof(TScriptValue) * table.capacity));
}
}  // namespace

int32_t AppendVariable(TVariableTable& table, uint32_t key, uint16_t scope) {
    // A table made with no room (persistent variables when no system file was
    // read) makes room before its first write instead of writing past its end.
    if (table.count >= table.capacity) GrowTable(table);
    const int32_t index = table.count++;
    TScriptValue& e = table.entries[index];
    e = MakeInt(0, key);
    e.scope = scope;
    if (table.count >= table.capacity - kTableHeadroom) GrowTable(table);
    return index;
}

int32_t FindInTable(const TVariableTable& table, uint32_t key) {
    const TScriptValue* e = table.entries;
    for (int32_t k = 0, n = table.count; k < n; ++k) {
        if (e[k].key == key) return k;
    }
    return -1;
}

int16_t ReadSlot(const uint8_t* slot) {
    return static_cast<int16_t>(slot[0] | (slot[1] << 8));
}

void WriteSlot(uint8_t* slot, int32_t index) {
    // Truncated like the 16-bit operand it is; a wrong hint is only a hint.
    slot[0] = static_cast<uint8_t>(index);
    slot[1] = static_cast<uint8_t>(index >> 8);
}

namespace {
TVariableTable* TableOfScope(uint16_t scope) {
    switch (scope) {
    case kScopePersistent: return &PersistentVariables;
    case kScopeGlobal: return &GlobalVariables;
    case kScopeThread: {
        TScriptThread* t = CurrentThread();
        return t ? &t->variables : nullptr;
    }
    default: return nullptr;
    }
}

// Slot cache first, then the scan; a hit rewrites the cache.
int32_t FindCached(const TVariableTable& table, uint32_t key, SlotOperand slot) {
    if (slot) {
        const int32_t hint = ReadSlot(slot);
        if (hint >= 0 && hint < table.count && table.entries[hint].key == key) return hint;
    }
    const int32_t index = FindInTable(table, key);
    if (index >= 0 && slot) WriteSlot(slot, index);
    return index;
}

TScriptValue* LocalSlot(SlotOperand slot) {
    TCallFrame* f = CurrentFrame();
    if (!f || !slot) return nullptr;
    // Slot n is the cell at base + n: locals from 0 up, the argument count at
    // -1 and argument k at -1 - k. Only cells that are on the stack (never
    // the dummy cell) can be reached, so a damaged slot number cannot reach
    // outside the stack.
    const int64_t index = int64_t{f->base} + ReadSlot(slot);
    if (index < 1 || index >= f->sp) return nullptr;
    return &CurrentThread()->stack[index];
}
}  // namespace

TScriptValue* FindVariable(const TScriptValue& descriptor, SlotOperand slot) {
    switch (descriptor.scope) {
    case kScopePersistent:
    case kScopeGlobal: {
        TVariableTable& table = *TableOfScope(descriptor.scope);
        const int32_t index = FindCached(table, descriptor.key, slot);
        return index >= 0 ? &table.entries[index] : nullptr;
    }
    case kScopeThread: {
        TVariableTable* table = TableOfScope(kScopeThread);
        if (!table) return nullptr;
        const int32_t index = FindInTable(*table, descriptor.key);
        return index >= 0 ? &table->entries[index] : nullptr;
    }
    case kScopeLocal:
        return LocalSlot(slot);
    default:
        return nullptr;
    }
}

TScriptValue* FindGlobalVariable(uint32_t key) {
    int32_t index = FindInTable(PersistentVariables, key);
    if (index >= 0) return &PersistentVariables.entries[index];
    index = FindInTable(GlobalVariables, key);
    if (index >= 0) return &GlobalVariables.entries[index];
    return nullptr;
}

TScriptValue* FindVariableByHash(uint32_t key) {
    if (TScriptValue* e = FindGlobalVariable(key)) return e;
    TScriptThread* t = CurrentThread();
    if (!t) return nullptr;
    const int32_t index = FindInTable(t->variables, key);
    return index >= 0 ? &t->variables.entries[index] : nullptr;
}

TScriptValue* StoreVariable(const TScriptValue& cell, SlotOperand slot) {
    TScriptValue* entry = nullptr;
    if (cell.scope == kScopeLocal) {
        entry = LocalSlot(slot);
    } else if (TVariableTable* table = TableOfScope(cell.scope)) {
        int32_t index = cell.scope == kScopeThread ? FindInTable(*table, cell.key)
                                                   : FindCached(*table, cell.key, slot);
        if (index < 0) {
            index = AppendVariable(*table, cell.key, cell.scope);
            if (slot && cell.scope != kScopeThread) WriteSlot(slot, index);
        }
        entry = &table->entries[index];
    }
    if (!entry) {
        TScriptValue dropped = cell;
        ReleaseValue(dropped);
        return nullptr;
    }
    // The cell may alias the entry (a variable stored onto itself): keep the
    // reference before dropping the old one.
    if (entry != &cell) {
        ReleaseValue(*entry);
        *entry = cell;
    }
    return entry;
}

}  // namespace engine
