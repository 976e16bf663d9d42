// Allocation for the script machine's own records, on top of the engine's
// allocation routines (zeroed blocks here). A failure shows the
// out-of-memory box and ends the process with -1, so no caller goes on with a
// null.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/system/alloc.h"

#if defined(__SANITIZE_ADDRESS__)
#define SORVEK_VM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SORVEK_VM_ASAN 1
#endif
#endif
#ifdef SORVEK_VM_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace engine {

void* VmAlloc(size_t bytes);                  // zeroed
void* VmAllocUncleared(size_t bytes);         // for a block the caller fills whole
void* VmRealloc(void* block, size_t bytes);   // new tail not zeroed
void VmFree(void* block);

// String blocks. A request of `bytes` gets a block of StringBlockSize(bytes)
// (plus the engine's spare bytes): sizes are rounded to classes 16 bytes
// apart up to 128 and then a quarter of the power of two below, so a string
// that grows by appends moves to a new block a logarithmic number of times
// (the rounding past the text is address space, never touched). A released
// block of up to 1 KB is kept for the next request of its class, so the
// strings that scripts make and drop by the hundred thousand mostly never
// reach malloc. The allocation budget and the test hook's failures see every
// request, pooled or not, by the size asked for, as for any other block.
constexpr size_t StringBlockSize(size_t bytes) {
    if (bytes <= 128) return (bytes + 15) & ~size_t{15};
    const size_t step = std::bit_floor(bytes - 1) / 4;
    return (bytes + step - 1) & ~(step - 1);
}

namespace string_pool {
// Classes 0-7: 16 to 128 bytes; then four a power of two, 160 to 1024.
constexpr size_t kPooledMax = 1024;
constexpr int kClasses = 20;
constexpr int kKeptPerClass = 32;

constexpr int ClassOf(size_t block) {  // block: a StringBlockSize up to kPooledMax
    if (block <= 128) return static_cast<int>(block / 16) - 1;
    const int e = std::bit_width(block - 1) - 1;  // block in (2^e, 2^(e+1)]
    return 8 + (e - 7) * 4 + static_cast<int>(block >> (e - 2)) - 5;
}
constexpr size_t ClassSize(int c) {
    if (c < 8) return static_cast<size_t>(c + 1) * 16;
    return static_cast<size_t>((c - 8) % 4 + 5) << ((c - 8) / 4 + 5);
}

// Each thread keeps its own (the machine runs on one; a block released on
// another thread simply joins that thread's pool). Plain data, so reaching it
// costs no guard; a drain empties it when its thread ends.
struct Pool {
    void* kept[kClasses][kKeptPerClass];
    uint8_t count[kClasses];
    bool drain_registered;
    bool closed;  // the thread's end has passed: blocks go straight back
};
extern constinit thread_local Pool Kept;

// The pool beyond the common case that the inline parts below take.
void* TakeBlock(size_t bytes);               // counted already
void KeepOrFreeBlock(void* block, size_t bytes);
}  // namespace string_pool

// Uncleared; released with VmFreeStringBlock and the same `bytes` (or any
// other request of the same StringBlockSize). Blocks of up to 128 bytes, most
// strings, are taken and kept here without a call.
inline void* VmAllocStringBlock(size_t bytes) {
    using namespace string_pool;
    CountAllocation(bytes);
    if (bytes <= 128) {
        const int c = static_cast<int>((bytes - 1) / 16);
        if (Kept.count[c] > 0) {
            void* block = Kept.kept[c][--Kept.count[c]];
#ifdef SORVEK_VM_ASAN
            ASAN_UNPOISON_MEMORY_REGION(block, ClassSize(c));
#endif
            return block;
        }
    }
    return TakeBlock(bytes);
}

inline void VmFreeStringBlock(void* block, size_t bytes) {
    using namespace string_pool;
    if (bytes <= 128 && Kept.drain_registered) {
        const int c = static_cast<int>((bytes - 1) / 16);
        if (Kept.count[c] < kKeptPerClass) {
#ifdef SORVEK_VM_ASAN
            ASAN_POISON_MEMORY_REGION(block, ClassSize(c));
#endif
            Kept.kept[c][Kept.count[c]++] = block;
            return;
        }
    }
    KeepOrFreeBlock(block, bytes);
}

}  // namespace engine
