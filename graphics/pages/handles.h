// Script handles for graphics objects: nonzero 32-bit ids, handed out in
// creation order from one counter that pages and sprites share, so a page id
// is never a sprite id (several commands accept either). An id is not handed
// out again while its object lives, and the counter only moves forward, so a
// script that still holds a released id finds nothing instead of a newcomer.
#pragma once

#include <cstdint>
#include <unordered_map>

namespace graphics {

// A fresh id, never 0, never one that is still in use by any kind.
uint32_t AcquireGraphicsHandle();
// Gives an id back when its object is released (it is not reused soon: the
// counter has to wrap around all 32 bits first).
void ReleaseGraphicsHandle(uint32_t id);

// The id -> object table of one kind (O(1) lookups on every command).
template <class T>
struct HandleTable {
    std::unordered_map<uint32_t, T*> items;

    uint32_t Add(T* item) {
        uint32_t id = AcquireGraphicsHandle();
        items.emplace(id, item);
        return id;
    }
    T* Find(uint32_t id) const {
        auto it = items.find(id);
        return it == items.end() ? nullptr : it->second;
    }
    void Remove(uint32_t id) {
        if (items.erase(id) != 0) ReleaseGraphicsHandle(id);
    }
};

}  // namespace graphics
