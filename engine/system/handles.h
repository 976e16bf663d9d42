// Script handles: nonzero 32-bit ids handed out in creation order from a
// counter. Kinds that some commands accept interchangeably (pages and
// sprites) share one counter, so an id of one kind is never an id of the
// other. An id is not handed out again while its object lives, and the
// counter only moves forward, so a script that still holds a released id
// finds nothing instead of a newcomer.
#pragma once

#include <cstdint>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

namespace engine {

struct THandleCounter {
    uint32_t next_id = 1;
    std::unordered_set<uint32_t> in_use;
};

// A fresh id, never 0, never one that is still in use under this counter.
uint32_t AcquireHandle(THandleCounter& counter);
// Gives an id back when its object is released (it is not reused soon: the
// counter has to wrap around all 32 bits first).
void ReleaseHandle(THandleCounter& counter, uint32_t id);

// The id -> object table of one kind (O(1) lookups on every command). With a
// Family (a type with a static Counter() returning its THandleCounter&) its
// ids come from that family's counter, else from the table's own.
template <class T, class Family = void>
struct HandleTable {
    std::unordered_map<uint32_t, T*> items;
    THandleCounter own;

    THandleCounter& Counter() {
        if constexpr (std::is_void_v<Family>) return own;
        else return Family::Counter();
    }
    uint32_t Add(T* item) {
        uint32_t id = AcquireHandle(Counter());
        items.emplace(id, item);
        return id;
    }
    T* Find(uint32_t id) const {
        auto it = items.find(id);
        return it == items.end() ? nullptr : it->second;
    }
    void Remove(uint32_t id) {
        if (items.erase(id) != 0) ReleaseHandle(Counter(), id);
    }
};

}  // namespace engine
