#include "engine/system/alloc.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace engine {

// "メモリ容量が不足しています。処理を中断します。"
const char kOutOfMemoryText[] =
    "\x83\x81\x83\x82\x83\x8A\x97\x65\x97\xCA\x82\xAA\x95\x73\x91\xAB\x82\xB5\x82\xC4\x82\xA2\x82\xDC"
    "\x82\xB7\x81\x42\x8F\x88\x97\x9D\x82\xF0\x92\x86\x92\x66\x82\xB5\x82\xDC\x82\xB7\x81\x42";

namespace {

constexpr size_t kSpareBytes = 32;

std::atomic<OutOfMemoryHandler> Handler{nullptr};
std::atomic<int> FailCount{0};

[[noreturn]] void OutOfMemory(const char* caption) {
    OutOfMemoryHandler handler = Handler.load();
    if (handler) handler(caption);
    // Without a window (or if the handler returned) the text goes to stderr;
    // the process cannot go on safely either way.
    std::fprintf(stderr, "%s: %s\n", caption, kOutOfMemoryText);
    std::fflush(stderr);
    _exit(255);  // the code -1 as the shell sees it
}

bool ShouldFail() {
    int n = FailCount.load();
    while (n > 0) {
        if (FailCount.compare_exchange_weak(n, n - 1)) return true;
    }
    return false;
}

}  // namespace

void SetOutOfMemoryHandler(OutOfMemoryHandler handler) { Handler.store(handler); }
void FailNextAllocations(int count) { FailCount.store(count); }

void* AllocMem(size_t size) {
    void* block = nullptr;
    if (size <= std::numeric_limits<size_t>::max() - kSpareBytes && !ShouldFail()) block = std::malloc(size + kSpareBytes);
    if (!block) OutOfMemory("malloc");
    return block;
}

void* ReallocMem(void* block, size_t size) {
    void* grown = nullptr;
    if (size <= std::numeric_limits<size_t>::max() - kSpareBytes && !ShouldFail()) grown = std::realloc(block, size + kSpareBytes);
    if (!grown) OutOfMemory("realloc");
    return grown;
}

void FreeMem(void* block) { std::free(block); }

}  // namespace engine
