/*
 * Gives the script machine zeroed or uncleared blocks and recycles string blocks through a pool
 * per thread. Requests and releases that the header's inline functions can't settle come to
 * TakeBlock and KeepOrFreeBlock, which round the size to the same class, so a block must come back
 * with a size of that class. The first block kept arms a drain that frees the pool when the thread
 * ends.
 */
#include "engine/vm/vm_memory.h"

#include <cstring>

namespace engine {

void* VmAlloc(size_t bytes) {
    void* p = AllocMem(bytes);
    std::memset(p, 0, bytes);
    return p;
}

void* VmAllocUncleared(size_t bytes) { return AllocMem(bytes); }

void* VmRealloc(void* block, size_t bytes) { return ReallocMem(block, bytes); }

void VmFree(void* block) { FreeMem(block); }

namespace string_pool {

// For 320, e is 8, so the class is 8 + 4 + (320 >> 6) - 5 = 12.
static_assert(ClassOf(16) == 0 && ClassOf(128) == 7 && ClassOf(160) == 8 && ClassOf(256) == 11 &&
              ClassOf(320) == 12 && ClassOf(kPooledMax) == kClasses - 1);
static_assert(ClassSize(0) == 16 && ClassSize(7) == 128 && ClassSize(8) == 160 && ClassSize(12) == 320 &&
              ClassSize(kClasses - 1) == kPooledMax);
static_assert(StringBlockSize(129) == 160 && StringBlockSize(257) == 320 && StringBlockSize(1000) == 1024);

constinit thread_local Pool Kept{};

namespace {

struct Drain {
    bool armed = false;
    ~Drain() {
        for (int c = 0; c < kClasses; ++c) {
            while (Kept.count[c] > 0) {
                void* block = Kept.kept[c][--Kept.count[c]];
#ifdef SORVEK_VM_ASAN
                ASAN_UNPOISON_MEMORY_REGION(block, ClassSize(c));
#endif
                FreeMem(block);
            }
        }
        // Both flags matter: closed stops KeepOrFreeBlock, while VmFreeStringBlock's inline path
        // tests only drain_registered and would otherwise refill a pool that is no longer drained.
        Kept.closed = true;
        Kept.drain_registered = false;
    }
};
thread_local Drain TheDrain;

}  // namespace

// Takes the block kept last; 129 bytes round to 160 and look in class 8.
void* TakeBlock(size_t bytes) {
    const size_t size = StringBlockSize(bytes);
    if (size <= kPooledMax) {
        const int c = ClassOf(size);
        if (Kept.count[c] > 0) {
            void* block = Kept.kept[c][--Kept.count[c]];
#ifdef SORVEK_VM_ASAN
            ASAN_UNPOISON_MEMORY_REGION(block, size);
#endif
            return block;
        }
    }
    // VmAllocStringBlock has already counted the request.
    return AllocCountedMem(size);
}

void KeepOrFreeBlock(void* block, size_t bytes) {
    const size_t size = StringBlockSize(bytes);
    if (size <= kPooledMax && !Kept.closed) {
        // The first block a thread keeps registers the drain for its end.
        if (!Kept.drain_registered) {
            // This first use constructs the thread's TheDrain, without which its destructor would
            // not run.
            TheDrain.armed = true;
            Kept.drain_registered = true;
        }
        const int c = ClassOf(size);
        if (Kept.count[c] < kKeptPerClass) {
#ifdef SORVEK_VM_ASAN
            ASAN_POISON_MEMORY_REGION(block, size);
#endif
            Kept.kept[c][Kept.count[c]++] = block;
            return;
        }
    }
    // Reached for blocks over 1024 bytes, a full class or a closed pool.
    FreeMem(block);
}

}  // namespace string_pool

}  // namespace engine
