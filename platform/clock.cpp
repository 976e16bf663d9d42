// The millisecond clock: the monotonic clock cut to 32 bits, or a test's.
#include "platform/clock.h"

#include <chrono>
#include <mutex>
#include <thread>

namespace platform {

namespace {
std::mutex g_lock;
std::function<uint32_t()> g_now;
std::function<void(uint32_t)> g_sleep;
std::function<int64_t()> g_wall;

uint32_t RealNow() {
    using namespace std::chrono;
    // The cast keeps the low 32 bits, so the value starts again at 0 after about 49.7 days.
    return static_cast<uint32_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}
}  // namespace

uint32_t timeGetTime() {
    std::function<uint32_t()> now;
    {
        // The function is copied under the lock and called after its release, so a replacement
        // clock may itself call SetClockSource without a deadlock.
        std::lock_guard lock(g_lock);
        now = g_now;
    }
    return now ? now() : RealNow();
}

uint32_t GetTickCount() { return timeGetTime(); }

void Sleep(uint32_t ms) {
    std::function<void(uint32_t)> sleep;
    {
        std::lock_guard lock(g_lock);
        sleep = g_sleep;
    }
    if (sleep) sleep(ms);
    else std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void SetClockSource(std::function<uint32_t()> now, std::function<void(uint32_t)> sleep) {
    // Both functions change under one lock, so no reader meets a half-replaced one.
    std::lock_guard lock(g_lock);
    g_now = std::move(now);
    g_sleep = std::move(sleep);
}

int64_t GetWallClock() {
    std::function<int64_t()> now;
    {
        std::lock_guard lock(g_lock);
        now = g_wall;
    }
    if (now) return now();
    using namespace std::chrono;
    // Uses the system clock because the steady clock's starting point is not a calendar date.
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
}

void SetWallClockSource(std::function<int64_t()> now) {
    std::lock_guard lock(g_lock);
    g_wall = std::move(now);
}

}  // namespace platform
