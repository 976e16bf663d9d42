#include "engine/vm/vm_memory.h"

#include <cstring>

#include "engine/system/alloc.h"

namespace engine {

void* VmAlloc(size_t bytes) {
    void* p = AllocMem(bytes);
    std::memset(p, 0, bytes);
    return p;
}

void* VmAllocUncleared(size_t bytes) { return AllocMem(bytes); }

void* VmRealloc(void* block, size_t bytes) { return ReallocMem(block, bytes); }

void VmFree(void* block) { FreeMem(block); }

}  // namespace engine
