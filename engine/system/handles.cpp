#include "engine/system/handles.h"

namespace engine {

uint32_t AcquireHandle(THandleCounter& counter) {
    // After a wrap of the counter, skip 0 and every id that is still alive.
    for (;;) {
        uint32_t id = counter.next_id++;
        if (counter.next_id == 0) counter.next_id = 1;
        if (id != 0 && counter.in_use.insert(id).second) return id;
    }
}

void ReleaseHandle(THandleCounter& counter, uint32_t id) { counter.in_use.erase(id); }

}  // namespace engine
