// The fake clock moves only with the main thread: a worker's sleep ends
// when the main thread's time passes its deadline, never earlier, and the
// worker never moves the clock itself.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/platform.h"

namespace {

// Lets the workers reach their sleeps (no time passes meanwhile).
void WaitUntilSleeping(int threads) {
    while (platform::headless::SleepingThreads() < threads) std::this_thread::yield();
}

class FakeClock : public ::testing::Test {
protected:
    void SetUp() override { platform::Init(platform::BackendKind::Headless); }
};

TEST_F(FakeClock, AWorkerSleepWaitsForTheMainThreadsTime) {
    struct Row {
        uint32_t worker_sleep;
        uint32_t steps[4];  // the main thread's sleeps, in order
        int woken_after;    // index of the step after which the worker is awake
    };
    const Row rows[] = {
        {50, {20, 20, 20, 20}, 2},
        {10, {10, 5, 5, 5}, 0},
        {100, {99, 1, 0, 0}, 1},
        {0, {1, 1, 1, 1}, -1},  // a sleep of 0 ends at once
    };
    for (const Row& row : rows) {
        platform::headless::SetTime(platform::headless::kClockStart);
        const uint32_t start = platform::timeGetTime();
        std::atomic<bool> awake{false};
        std::atomic<uint32_t> woke_at{0};
        std::thread worker([&] {
            platform::Sleep(row.worker_sleep);
            woke_at = platform::timeGetTime();
            awake = true;
        });
        if (row.woken_after < 0) {
            worker.join();
        } else {
            WaitUntilSleeping(1);
            for (int i = 0; i <= row.woken_after; ++i) {
                // Before its deadline the worker cannot be awake, however long
                // it is given: it has no clock of its own.
                EXPECT_EQ(platform::headless::SleepingThreads(), 1) << row.worker_sleep << " step " << i;
                EXPECT_FALSE(awake) << row.worker_sleep << " step " << i;
                platform::Sleep(row.steps[i]);
            }
            worker.join();
        }
        EXPECT_TRUE(awake);
        EXPECT_GE(platform::TimeDiff(start + row.worker_sleep, woke_at), 0) << row.worker_sleep;
        // The worker moved nothing: the time is the main thread's sum.
        uint32_t sum = 0;
        for (int i = 0; i <= row.woken_after; ++i) sum += row.steps[i];
        EXPECT_EQ(platform::timeGetTime(), start + sum) << row.worker_sleep;
    }
}

TEST_F(FakeClock, AResetOfTheClockEndsAWorkersSleep) {
    platform::headless::SetTime(platform::headless::kClockStart);
    std::thread worker([] { platform::Sleep(1000000); });
    WaitUntilSleeping(1);
    platform::headless::SetTime(platform::headless::kClockStart);
    worker.join();
    EXPECT_EQ(platform::headless::SleepingThreads(), 0);
    EXPECT_EQ(platform::timeGetTime(), platform::headless::kClockStart);
}

TEST_F(FakeClock, TwoWorkersWakeInDeadlineOrder) {
    platform::headless::SetTime(platform::headless::kClockStart);
    std::atomic<int> order{0};
    std::atomic<int> first{0}, second{0};
    std::thread late([&] {
        platform::Sleep(30);
        second = ++order;
    });
    std::thread early([&] {
        platform::Sleep(10);
        first = ++order;
    });
    WaitUntilSleeping(2);
    platform::Sleep(15);
    early.join();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0) << "its deadline has not come";
    platform::Sleep(15);
    late.join();
    EXPECT_EQ(second, 2);
}

}  // namespace
