// The engine's two allocation routines. Every block gets 32 spare bytes; a
// failure shows the out-of-memory box and ends the process with code -1, so no
// caller ever continues with a null block.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace engine {

void* AllocMem(size_t size);
void* ReallocMem(void* block, size_t size);
// Blocks from AllocMem/ReallocMem are released with FreeMem (plain free).
void FreeMem(void* block);

// For an allocator that keeps blocks of its own and hands them out again
// (the script strings' pool): every request is counted as AllocMem counts it
// (the allocation budget, the test hook's failures and, on a failure, the
// out-of-memory box), whether or not a new block is taken for it. Inline, as
// nothing is watching in a game.
namespace alloc_detail {
inline constexpr size_t kSpareBytes = 32;  // every block's spare bytes
extern std::atomic<bool> Watched;  // a budget or failures are set
void CountWatched(size_t size);
}  // namespace alloc_detail
inline void CountAllocation(size_t size) {
    if (size > SIZE_MAX - alloc_detail::kSpareBytes || alloc_detail::Watched.load(std::memory_order_relaxed))
        alloc_detail::CountWatched(size);
}
// A new block of `size` plus the spare bytes, for a request already counted
// with CountAllocation; released with FreeMem. Null is never returned.
void* AllocCountedMem(size_t size);

// The out-of-memory box: text "メモリ容量が不足しています。処理を中断します。"
// with the given caption ("malloc" or "realloc"), the error icon and no
// owner, then the end of the process with code -1. Replaceable so that the
// window layer can show it on the main thread.
using OutOfMemoryHandler = void (*)(const char* caption);
void SetOutOfMemoryHandler(OutOfMemoryHandler handler);

// Test hook: the next `count` allocations fail as if the heap were full.
void FailNextAllocations(int count);
// For tools that run code nobody wrote (the script fuzz targets): once
// `bytes` more have been asked for, `passed` is called, once, and the
// allocations go on (the tool stops the code at its next safe point).
// kNoAllocationBudget, the default, puts the bound off.
inline constexpr uint64_t kNoAllocationBudget = UINT64_MAX;
using AllocationBudgetHook = void (*)();
void SetAllocationBudget(uint64_t bytes, AllocationBudgetHook passed = nullptr);

extern const char kOutOfMemoryText[];

}  // namespace engine
