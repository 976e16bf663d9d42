// Exit handlers, run explicitly before the process ends.
#include "platform/process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "platform/message.h"

#if defined(SORVEK_COVERAGE)
extern "C" void __gcov_dump(void);
#endif

namespace platform {

namespace {
std::vector<std::function<void()>> g_handlers;
bool g_ran = false;
}  // namespace

void AddExitHandler(std::function<void()> handler) { g_handlers.push_back(std::move(handler)); }

void RunExitHandlers() {
    if (g_ran) return;
    g_ran = true;
    // Last registered first, like atexit; a handler that registers another
    // sees it run too.
    while (!g_handlers.empty()) {
        auto handler = std::move(g_handlers.back());
        g_handlers.pop_back();
        if (handler) handler();
    }
}

void ExitProcess(int code) {
    if (!IsMainThread()) {
        // Exit steps belong to the main thread: hand it the quit and wait
        // here for the process to end.
        PostMessage(nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<intptr_t>(code)), 0);
        for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
    }
    RunExitHandlers();
    std::fflush(nullptr);
    FlushCoverage();
    // Static objects are not destroyed: worker threads may still be using
    // them, and every orderly step has run above.
    std::_Exit(code);
}

void FlushCoverage() {
#if defined(SORVEK_COVERAGE)
    __gcov_dump();
#endif
}

void ResetExitHandlersForTests() {
    g_handlers.clear();
    g_ran = false;
}

}  // namespace platform
