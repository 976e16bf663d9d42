// Allocation for the script machine's own records, on top of the engine's
// allocation routines (zeroed blocks here). A failure shows the
// out-of-memory box and ends the process with -1, so no caller goes on with a
// null.
#pragma once

#include <cstddef>

namespace engine {

void* VmAlloc(size_t bytes);                  // zeroed
void* VmAllocUncleared(size_t bytes);         // for a block the caller fills whole
void* VmRealloc(void* block, size_t bytes);   // new tail not zeroed
void VmFree(void* block);

}  // namespace engine
