// Message order, timers on the fake clock, paint coalescing and the
// cross-thread calls of the queue.
#include <gtest/gtest.h>

#include <thread>

#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/window.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace platform;
namespace hl = platform::headless;

class QueueTest : public testsupport::HeadlessTest {};

std::vector<UINT> Numbers(const std::vector<MSG>& msgs) {
    std::vector<UINT> out;
    for (auto& m : msgs) out.push_back(m.message);
    return out;
}

// All five kinds are made ready before the first one is taken, so the order comes from the queue's
// priorities and not from the order of the calls. The timer is already due, 60 ms after being set
// for 50.
TEST_F(QueueTest, PostedThenInputThenQuitThenPaintThenTimer) {
    HWND w = MakeMainWindow();
    Drain();
    SetTimer(w, 1, 50);
    hl::AdvanceTime(60);
    InvalidateRect(w, nullptr, false);
    hl::KeyDown('A');
    PostMessage(w, WM_APP, 0, 0);  // posted after the key, taken before it
    PostQuitMessage(4);
    std::vector<MSG> taken;
    MSG m;
    // The limit of ten keeps the loop finite, since a paint message comes back for as long as the
    // window has an invalid region.
    while (taken.size() < 10 && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        taken.push_back(m);
        // Taking WM_PAINT does not clear the region. Without validating it here, paint would be
        // returned again and the timer behind it never reached.
        if (m.message == WM_PAINT) ValidateRect(w, nullptr);
    }
    EXPECT_EQ(Numbers(taken), (std::vector<UINT>{WM_APP, WM_KEYDOWN, WM_QUIT, WM_PAINT, WM_TIMER}));
    // Index 2 is the quit message, which carries the exit code in wParam.
    EXPECT_EQ(taken[2].wParam, 4u);
}

// The second look filters by window and by exact number and still finds the message, which proves
// that the first left it there. The last one finds nothing, so it was not duplicated either.
TEST_F(QueueTest, PeekWithoutRemoveLeavesTheMessage) {
    HWND w = MakeMainWindow();
    Drain();
    PostMessage(w, WM_APP + 3, 7, 8);
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
    ASSERT_TRUE(PeekMessage(&m, w, WM_APP + 3, WM_APP + 3, PM_REMOVE));
    EXPECT_EQ(m.wParam, 7u);
    EXPECT_EQ(m.lParam, 8);
    EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(QueueTest, InvalidationsCoalesceIntoOnePaint) {
    HWND w = MakeMainWindow(200, 100);
    Drain();
    // The two visible rectangles join to their bounding box: left 10, top 5, right 60, bottom 30.
    // The third lies wholly beyond the 200 x 100 client area and must not enlarge it.
    RECT a{10, 10, 20, 20}, b{50, 5, 60, 30}, outside{300, 300, 400, 400};
    InvalidateRect(w, &a, false);
    InvalidateRect(w, &b, false);
    InvalidateRect(w, &outside, false);  // clipped away
    int presentsBefore = hl::PresentCount(w);
    int paints = 0;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
        ASSERT_EQ(m.message, WM_PAINT);
        ++paints;
        PAINTSTRUCT ps;
        BeginPaint(w, &ps);
        EXPECT_EQ(ps.rcPaint, (RECT{10, 5, 60, 30}));
        // EndPaint ends the loop by validating the region, and presents the frame once.
        EndPaint(w, &ps);
    }
    EXPECT_EQ(paints, 1);
    EXPECT_EQ(hl::PresentCount(w), presentsBefore + 1);
}

TEST_F(QueueTest, UnhandledPaintIsValidatedByTheDefaultProcedure) {
    HWND w = MakeMainWindow();
    auto taken = Drain();  // showing the window invalidated it
    EXPECT_EQ(Numbers(taken), std::vector<UINT>{WM_PAINT});
    EXPECT_FALSE(GetUpdateRect(w, nullptr));
}

TEST_F(QueueTest, TimersFireOncePerTakingAcrossTheClockWrap) {
    HWND w = MakeMainWindow();
    Drain();
    // The fake clock starts 30 s before the wrap.
    EXPECT_GT(timeGetTime(), 0xFFFF0000u);
    // 256 ms before the wrap, so the first four steps, 210 ms together, stay below it and the step
    // of 1000 crosses it.
    hl::SetTime(0xFFFFFF00u);
    SetTimer(w, 0x10002, 100);
    struct Row {
        uint32_t advance;
        int expected;
    };
    // At 50 ms nothing is due, at 110 the timer fires. The next interval runs from that taking, so
    // 209 gives nothing and 210 fires. The step of 1000 spans ten intervals but yields one
    // message, and the schedule restarts from there, so another 100 is enough.
    const Row rows[] = {{50, 0}, {60, 1}, {99, 0}, {1, 1}, {1000, 1}, {100, 1}};
    for (const Row& row : rows) {
        hl::AdvanceTime(row.advance);
        int timers = 0;
        for (auto& m : Drain())
            if (m.message == WM_TIMER && m.wParam == 0x10002) ++timers;
        EXPECT_EQ(timers, row.expected) << "after +" << row.advance << " at " << timeGetTime();
    }
    EXPECT_LT(timeGetTime(), 0x10000u);  // we did cross the wrap
    EXPECT_TRUE(KillTimer(w, 0x10002));
    EXPECT_FALSE(KillTimer(w, 0x10002));
    hl::AdvanceTime(1000);
    // A killed timer leaves nothing behind, even after ten of its intervals.
    EXPECT_TRUE(Drain().empty());
}

TEST_F(QueueTest, TimerIntervalsBelowTenMillisecondsBecomeTen) {
    HWND w = MakeMainWindow();
    Drain();
    SetTimer(w, 5, 1);
    hl::AdvanceTime(9);
    EXPECT_TRUE(Drain().empty());
    hl::AdvanceTime(1);
    EXPECT_EQ(Numbers(Drain()), std::vector<UINT>{WM_TIMER});
}

// With nothing in the queue, WaitMessage moves the fake clock to the moment the timer is due,
// exactly 250 ms on, and GetMessage then finds the timer message.
TEST_F(QueueTest, WaitMessageSleepsUntilTheNextTimer) {
    HWND w = MakeMainWindow();
    Drain();
    uint32_t start = timeGetTime();
    SetTimer(w, 9, 250);
    WaitMessage();
    EXPECT_EQ(TimeDiff(start, timeGetTime()), 250);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
    EXPECT_EQ(m.message, WM_TIMER);
}

TEST_F(QueueTest, OtherThreadsPostAndRunOnTheMainThread) {
    HWND w = MakeMainWindow();
    Drain();
    // A default thread id stands for no thread, so the comparison at the end fails if the function
    // never ran. In the same way sent starts at -1 to show that SendMessage returned 0.
    std::thread::id ranOn;
    LRESULT sent = -1;
    std::thread worker([&] {
        EXPECT_FALSE(IsMainThread());
        PostMessage(w, WM_APP + 1, 1, 0);
        sent = SendMessage(w, WM_APP + 2, 2, 0);  // posted, not waited for
        RunOnMainThread([&] { ranOn = std::this_thread::get_id(); });
    });
    // The main thread stays here until the worker ends, so none of the worker's three calls may
    // wait for it. What they queued is handled by the Drain that follows, in the order it was
    // sent.
    worker.join();
    EXPECT_EQ(sent, 0);
    auto taken = Drain();
    ASSERT_GE(taken.size(), 3u);
    EXPECT_EQ(taken[0].message, WM_APP + 1);
    EXPECT_EQ(taken[1].message, WM_APP + 2);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(QueueTest, MessagesOfADestroyedWindowAreDropped) {
    HWND w = MakeMainWindow();
    Drain();
    PostMessage(w, WM_APP, 0, 0);
    SetTimer(w, 1, 10);
    engine::SetMainWindow(nullptr);
    DestroyWindow(w);
    // Long enough for the timer to be due had it outlived its window.
    hl::AdvanceTime(100);
    auto taken = Drain();
    // Only the quit that the main window procedure posts on WM_DESTROY.
    EXPECT_EQ(Numbers(taken), std::vector<UINT>{WM_QUIT});
    EXPECT_FALSE(PostMessage(w, WM_APP, 0, 0));
}

}  // namespace
