// The clock's wrap arithmetic and the explicit exit handlers.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/process.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace platform;

class ProcessTest : public testsupport::HeadlessTest {};

// The difference is b - a modulo 2^32, read as signed. From 0xFFFFFFF0 to 0x10 is 0x20, a short
// step forward across the wrap; swapping the two gives -0x20.
TEST(ClockTest, TimeDiffAcrossTheWrap) {
    struct Row {
        uint32_t a, b;
        int32_t diff;
    };
    for (Row r : {Row{10, 30, 20}, Row{30, 10, -20}, Row{0xFFFFFFF0u, 0x10u, 0x20}, Row{0x10u, 0xFFFFFFF0u, -0x20}})
        EXPECT_EQ(TimeDiff(r.a, r.b), r.diff) << r.a << " -> " << r.b;
}

TEST_F(ProcessTest, FakeClockStartsNearTheWrapAndSleepAdvancesIt) {
    EXPECT_EQ(timeGetTime(), headless::kClockStart);
    EXPECT_NE(timeGetTime(), 0u);
    Sleep(30000);
    EXPECT_EQ(timeGetTime(), headless::kClockStart + 30000u);
    // The sum is taken in 32 bits, so a later time that is smaller than the start shows that the
    // wrap was crossed.
    EXPECT_LT(timeGetTime(), headless::kClockStart);  // wrapped
}

// EXPECT_EXIT runs its block in a child process and matches what it wrote to stderr, so the
// handlers added there do not exist in the part below. That part runs the list twice: the second
// run must find nothing left to call.
TEST_F(ProcessTest, ExitHandlersRunOnceInReverseOrderBeforeTheEnd) {
    EXPECT_EXIT(
        {
            AddExitHandler([] { std::fprintf(stderr, "registered first, runs last\n"); });
            AddExitHandler([] { std::fprintf(stderr, "registered second, runs first\n"); });
            ExitProcess(9);
        },
        ::testing::ExitedWithCode(9), "registered second, runs first\nregistered first, runs last");
    int runs = 0;
    AddExitHandler([&] { ++runs; });
    RunExitHandlers();
    RunExitHandlers();
    EXPECT_EQ(runs, 1);
}

// The worker's ExitProcess must not end the program itself. The main thread gets a WM_QUIT
// carrying the code 5 and calls ExitProcess with it, which runs the handlers there.
TEST_F(ProcessTest, AWorkerAskingToExitHandsTheExitToTheMainThread) {
    EXPECT_EXIT(
        {
            std::thread::id mainId = std::this_thread::get_id();
            AddExitHandler([mainId] {
                std::fprintf(stderr, std::this_thread::get_id() == mainId ? "handlers on main\n" : "on worker\n");
            });
            std::thread([] { ExitProcess(5); }).detach();
            MSG m;
            while (!PeekMessage(&m, nullptr, 0, 0, PM_REMOVE) || m.message != WM_QUIT) std::this_thread::yield();
            ExitProcess(static_cast<int>(m.wParam));
        },
        ::testing::ExitedWithCode(5), "handlers on main");
}

}  // namespace
