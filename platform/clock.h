// The millisecond clock and sleep. timeGetTime wraps at 2^32 like the
// Windows multimedia timer: compare times by signed difference, never by
// "<". Both can be replaced (the headless backend puts a fake clock in).
#pragma once

#include <cstdint>
#include <functional>

namespace platform {

uint32_t timeGetTime();
uint32_t GetTickCount();
void Sleep(uint32_t ms);
// The timer resolution calls have nothing to do here; kept for their callers.
inline unsigned timeBeginPeriod(unsigned) { return 0; }
inline unsigned timeEndPeriod(unsigned) { return 0; }

// Milliseconds from a to b, negative when b lies before a (wrap-safe).
constexpr int32_t TimeDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(b - a); }

// Replaces the clock and the sleep; null functions put the real ones back.
void SetClockSource(std::function<uint32_t()> now, std::function<void(uint32_t)> sleep);

// The wall clock in seconds since 1970 (dates, times, log stamps); a test
// can put a fixed time in (null: the real one again).
int64_t GetWallClock();
void SetWallClockSource(std::function<int64_t()> now);

}  // namespace platform
