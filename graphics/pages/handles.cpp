#include "graphics/pages/handles.h"

#include <unordered_set>

namespace graphics {

namespace {
uint32_t next_id = 1;
std::unordered_set<uint32_t> ids_in_use;
}  // namespace

uint32_t AcquireGraphicsHandle() {
    // After a wrap of the counter, skip 0 and every id that is still alive.
    for (;;) {
        uint32_t id = next_id++;
        if (next_id == 0) next_id = 1;
        if (id != 0 && ids_in_use.insert(id).second) return id;
    }
}

void ReleaseGraphicsHandle(uint32_t id) { ids_in_use.erase(id); }

}  // namespace graphics
