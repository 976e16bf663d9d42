#include "engine/system/alloc.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/message.h"
#include "platform/process.h"
#include "platform/message_box.h"

namespace engine {

// "メモリ容量が不足しています。処理を中断します。"
const char kOutOfMemoryText[] =
    "\x83\x81\x83\x82\x83\x8A\x97\x65\x97\xCA\x82\xAA\x95\x73\x91\xAB\x82\xB5\x82\xC4\x82\xA2\x82\xDC"
    "\x82\xB7\x81\x42\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB7\x81\x42";

namespace {

constexpr size_t kSpareBytes = alloc_detail::kSpareBytes;

std::atomic<OutOfMemoryHandler> Handler{nullptr};
std::atomic<int> FailCount{0};
std::atomic<uint64_t> BytesLeft{kNoAllocationBudget};
std::atomic<AllocationBudgetHook> BudgetPassed{nullptr};

constexpr platform::UINT kBoxFlags = platform::MB_OK | platform::MB_ICONERROR;

// The callers never handle a null block, so after the box the process ends
// with code -1 (255 as the shell sees it).
[[noreturn]] void OutOfMemory(const char* caption) {
    OutOfMemoryHandler handler = Handler.load();
    if (handler) handler(caption);
    std::fprintf(stderr, "%s: %s\n", caption, kOutOfMemoryText);
    std::fflush(stderr);
    if (platform::IsMainThread()) {
        platform::MessageBox(nullptr, kOutOfMemoryText, caption, kBoxFlags);
        platform::FlushCoverage();
        _exit(255);
    }
    // Workers never show UI: the main thread shows the box and ends the
    // process, and this thread does not return to its caller meanwhile. A
    // main thread that is not pumping does not keep the process alive.
    platform::RunOnMainThread([c = std::string(caption)] {
        platform::MessageBox(nullptr, kOutOfMemoryText, c, kBoxFlags);
        platform::FlushCoverage();
        _exit(255);
    });
    std::this_thread::sleep_for(std::chrono::seconds(10));
    _exit(255);
}

// Takes `size` from the allocation budget; the first request it cannot hold
// turns the budget off and calls the hook.
void ChargeBudget(size_t size) {
    uint64_t left = BytesLeft.load();
    while (left != kNoAllocationBudget) {
        if (size > left) {
            if (BytesLeft.compare_exchange_weak(left, kNoAllocationBudget)) {
                if (AllocationBudgetHook hook = BudgetPassed.load()) hook();
                return;
            }
        } else if (BytesLeft.compare_exchange_weak(left, left - size)) {
            return;
        }
    }
}

bool ShouldFail(size_t size) {
    ChargeBudget(size);
    int n = FailCount.load();
    while (n > 0) {
        if (FailCount.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

}  // namespace

void SetOutOfMemoryHandler(OutOfMemoryHandler handler) { Handler.store(handler); }
// Whether CountAllocation must look: a budget that turns itself off on being
// passed leaves it on, which only costs that look.
static void UpdateWatched() {
    alloc_detail::Watched.store(FailCount.load() > 0 || BytesLeft.load() != kNoAllocationBudget);
}

void FailNextAllocations(int count) {
    FailCount.store(count);
    UpdateWatched();
}
void SetAllocationBudget(uint64_t bytes, AllocationBudgetHook passed) {
    BudgetPassed.store(passed);
    BytesLeft.store(bytes);
    UpdateWatched();
}

void* AllocMem(size_t size) {
    void* block = nullptr;
    if (size <= std::numeric_limits<size_t>::max() - kSpareBytes && !ShouldFail(size)) block = std::malloc(size + kSpareBytes);
    if (!block) OutOfMemory("malloc");
    return block;
}

void* ReallocMem(void* block, size_t size) {
    void* grown = nullptr;
    if (size <= std::numeric_limits<size_t>::max() - kSpareBytes && !ShouldFail(size)) grown = std::realloc(block, size + kSpareBytes);
    if (!grown) OutOfMemory("realloc");
    return grown;
}

void FreeMem(void* block) { std::free(block); }

namespace alloc_detail {
std::atomic<bool> Watched{false};

void CountWatched(size_t size) {
    if (size > std::numeric_limits<size_t>::max() - kSpareBytes || ShouldFail(size)) OutOfMemory("malloc");
}
}  // namespace alloc_detail

void* AllocCountedMem(size_t size) {
    void* block = size <= std::numeric_limits<size_t>::max() - kSpareBytes ? std::malloc(size + kSpareBytes) : nullptr;
    if (!block) OutOfMemory("malloc");
    return block;
}

}  // namespace engine
