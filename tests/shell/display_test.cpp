// The display manager on the headless platform: the mode search, the fit
// table, switching and its refusals, the toggle keys, the snap, the minimum
// sizes, focus loss and the menu reveal.
#include <gtest/gtest.h>

#include "engine/config/settings.h"
#include "engine/system/mainwindow.h"
#include "graphics/screen/present.h"
#include "platform/display.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "platform/window.h"
#include "shell/display_state.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace platform;
using namespace shell;

// Builds an entry for the headless mode list. 32 bits is the default, so a test names the depth
// only when the search should reject it.
DEVMODE Mode(int w, int h, int bits = 32) {
    DEVMODE m;
    m.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
    m.dmPelsWidth = static_cast<DWORD>(w);
    m.dmPelsHeight = static_cast<DWORD>(h);
    m.dmBitsPerPel = static_cast<DWORD>(bits);
    m.dmDisplayFrequency = 60;
    return m;
}

// The display state and the presentation are global, so both are reset before the window is made
// and again after the test.
class DisplayTest : public testsupport::HeadlessTest {
protected:
    HWND window = nullptr;
    void SetUp() override {
        HeadlessTest::SetUp();
        ResetDisplayForTests();
        graphics::ResetPresentation();
        window = MakeMainWindow(640, 480);
    }
    void TearDown() override {
        ResetDisplayForTests();
        graphics::ResetPresentation();
        HeadlessTest::TearDown();
    }
    // Width and height come from two separate calls, so a pair names a real mode only if both
    // settle on the same one.
    std::pair<int, int> Search(int w, int h) { return {FindFullScreenWidth(w, h), FindFullScreenHeight(w, h)}; }
};

// Classes go by width to height: below 1.36 is class 0 (4:3 is 1.33), from 1.36 to 1.74 class 1
// (16:10 is 1.6), from 1.75 class 2 (16:9 is 1.78).
TEST_F(DisplayTest, AspectClassEdges) {
    EXPECT_EQ(engine::AspectClassOf(135, 100), 0);
    EXPECT_EQ(engine::AspectClassOf(136, 100), 1);
    EXPECT_EQ(engine::AspectClassOf(174, 100), 1);
    EXPECT_EQ(engine::AspectClassOf(175, 100), 2);
}

TEST_F(DisplayTest, TheSearchPrefersClassesInTheirRowsOrder) {
    struct Row {
        int pref;
        std::pair<int, int> want;
    };
    // The default list: 640x480 ... 1920x1080, at 16 and 32 bits.
    const Row rows[] = {{2, {1280, 720}}, {1, {1280, 800}}, {0, {640, 480}}, {3, {640, 480}}, {-1, {640, 480}}};
    // Preferences 3 and -1 lie outside the three classes and end at 640 x 480, just as 0 does.
    for (const Row& r : rows) {
        SetAspectPreference(r.pref);
        EXPECT_EQ(Search(640, 480), r.want) << r.pref;
        EXPECT_EQ(DisplayState.found, 1);
    }
}

TEST_F(DisplayTest, ACandidateReplacesTheBestOnlyWhenBothSidesAreAtMost) {
    SetAspectPreference(2);
    // 1920 x 1080 is the first best, 1366 x 768 replaces it, 1600 x 900 is larger and is passed
    // over, and 1300 x 720 replaces 1366 x 768.
    headless::SetDisplayModes({Mode(1920, 1080), Mode(1366, 768), Mode(1600, 900), Mode(1280, 720, 8),
                               Mode(1300, 720)});
    // 1280 x 720 has too few bits; each later mode at most the best on both
    // sides replaces it.
    EXPECT_EQ(Search(640, 480), (std::pair<int, int>{1300, 720}));
    // 1366 is narrower than 1400, but 768 is taller than 720, so the first mode stays.
    headless::SetDisplayModes({Mode(1400, 720), Mode(1366, 768)});
    EXPECT_EQ(Search(640, 480), (std::pair<int, int>{1400, 720})) << "the second is not smaller on both sides";
    headless::SetDisplayModes({Mode(800, 600)});
    // `found` tells this answer apart from a real mode of the same size.
    EXPECT_EQ(Search(1024, 768), (std::pair<int, int>{1024, 768})) << "nothing fits: the size itself";
    EXPECT_EQ(DisplayState.found, 0);
}

TEST_F(DisplayTest, WideFallbackSearchesAgainForItsSize) {
    SetAspectPreference(2);
    headless::SetDisplayModes({Mode(1280, 720), Mode(1920, 1080)});
    for (auto [level, want] : {std::pair{0, 2000}, std::pair{1, 1280}, std::pair{2, 1280}}) {
        // GetFullScreenWidth keeps its last answer; clearing the cached size makes it search again
        // under the new level.
        DisplayState.cached_w = DisplayState.cached_h = 0;
        SetWideFallback(level);
        // No mode holds 2000 x 1500. Level 0 therefore answers the size asked for, while levels 1
        // and 2 settle for 1280 x 720.
        EXPECT_EQ(GetFullScreenWidth(2000, 1500), want) << level;
    }
}

// A picture of pw x ph on a display of fw x fh under a fit mode, then what is expected: the
// displayed size, both scales and the origin that centres it.
struct FitRow {
    const char* name;
    int pw, ph, fw, fh, mode;
    int dw, dh;
    double sx, sy;
    int ox, oy;
    bool stretched;  // the display shown stretched over the desktop
};

// For 800 x 600 on 1280 x 720, mode 1 takes the smaller of 1.6 and 1.2, giving 960 x 720 with
// (1280 - 960) / 2 = 160 at the left. Mode 0 keeps the size and centres it at 240, 60. Mode 3
// stretches only the height, and mode 4 also widens by 1.05 to 840.
TEST_F(DisplayTest, TheFitTable) {
    const FitRow rows[] = {
        {"mode 1", 800, 600, 1280, 720, 1, 960, 720, 1.2, 1.2, 160, 0, false},
        {"mode 0", 800, 600, 1280, 720, 0, 800, 600, 1.0, 1.0, 240, 60, false},
        {"mode 2, 1024 wide", 1024, 768, 1280, 1024, 2, 1024, 998, 1.0, 1.3, 128, 13, true},
        {"mode 2, 800 wide", 800, 600, 1280, 800, 2, 800, 720, 1.0, 1.2, 240, 40, true},
        {"mode 3", 800, 600, 1280, 720, 3, 800, 720, 1.0, 1.2, 240, 0, true},
        {"mode 4", 800, 600, 1280, 720, 4, 840, 720, 1.05, 1.2, 220, 0, true},
        {"a mode narrower than the picture fits by mode 1", 800, 600, 640, 480, 0, 640, 480, 0.8, 0.8, 0, 0, false},
    };
    for (const FitRow& r : rows) {
        graphics::ResetPresentation();
        // The state is written directly, so the fit is tested without switching the display. The
        // cached and chosen sizes are set alike, as after a finished search.
        DisplayState.picture_w = r.pw;
        DisplayState.picture_h = r.ph;
        DisplayState.cached_w = DisplayState.chosen_w = r.fw;
        DisplayState.cached_h = DisplayState.chosen_h = r.fh;
        DisplayState.full_screen = 1;
        SetFitMode(r.mode);
        FitPictureToClient(r.fw, r.fh, r.pw, r.ph, 1.0, 1.0);
        const graphics::TScreenView& v = graphics::GetScreenView();
        EXPECT_EQ(v.display_width, r.dw) << r.name;
        EXPECT_EQ(v.display_height, r.dh) << r.name;
        EXPECT_DOUBLE_EQ(v.x_scale, r.sx) << r.name;
        EXPECT_DOUBLE_EQ(v.y_scale, r.sy) << r.name;
        EXPECT_EQ(v.origin_x, r.ox) << r.name;
        EXPECT_EQ(v.origin_y, r.oy) << r.name;
        EXPECT_EQ(IsDisplayStretched(), r.stretched) << r.name;
    }
    // The last row left mode 0 in place, so 0 here means that the 7 was ignored.
    SetFitMode(7);
    EXPECT_EQ(DisplayState.fit_mode, 0) << "outside 0..4 nothing changes";
}

TEST_F(DisplayTest, FullScreenTwiceChangesTheDisplayOnce) {
    SetClientSize(640, 480, 0);
    SetFullScreen(1);
    EXPECT_EQ(IsFullScreen(), 1);
    EXPECT_EQ(GetFullScreenState(), 1);
    SetFullScreen(1);
    // Asserted rather than expected, because the next line reads the first entry.
    ASSERT_EQ(headless::DisplayChanges().size(), 1u);
    EXPECT_EQ(headless::DisplayChanges()[0].dmPelsWidth, 640u);
    RECT r;
    GetClientRect(window, &r);
    EXPECT_EQ(r.Width(), 640);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    EXPECT_EQ(origin.x, 0);
    EXPECT_EQ(origin.y, 0) << "the caption lies above the display";
    SetFullScreen(0);
    EXPECT_EQ(IsFullScreen(), 0);
    // Going back is a display change as well, so the whole round trip makes two.
    EXPECT_EQ(headless::DisplayChanges().size(), 2u);
    GetClientRect(window, &r);
    EXPECT_EQ(r.Width(), 640);
    EXPECT_EQ(r.Height(), 480);
}

// A failed switch must undo both the state and the window's placement, so the rectangle is
// compared as a whole.
TEST_F(DisplayTest, WhenEveryChangeFailsTheWindowStaysWhereItWas) {
    SetClientSize(640, 480, 0);
    RECT before;
    GetWindowRect(window, &before);
    headless::SetDisplayChangesFail(true);
    SetFullScreen(1);
    EXPECT_EQ(IsFullScreen(), 0);
    EXPECT_EQ(GetFullScreenState(), 0);
    RECT after;
    GetWindowRect(window, &after);
    EXPECT_EQ(after, before);
}

int g_nested = 0;
// Asks for window mode from inside a message handler and returns 0, so that the message goes on to
// the other handlers.
int NestedSwitch(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_APP) {
        ++g_nested;
        SetFullScreen(0);
    }
    return 0;
}

TEST_F(DisplayTest, ASwitchAskedForDuringTheSwitchIsRefused) {
    SetClientSize(640, 480, 0);
    engine::AddMessageHandler(NestedSwitch);
    g_nested = 0;
    // Posted before the switch and never drained by the test. A count of 1 right after
    // SetFullScreen thus shows that the message was handled during the switch.
    PostMessage(window, WM_APP, 0, 0);
    SetFullScreen(1);
    EXPECT_EQ(g_nested, 1);
    EXPECT_EQ(IsFullScreen(), 1);
    // Later tests post messages too and must not meet this handler.
    engine::RemoveMessageHandler(NestedSwitch);
}

TEST_F(DisplayTest, ToggleKeysSwitchOnceASecond) {
    SetClientSize(640, 480, 0);
    struct Step {
        uint32_t after;
        bool alt_enter;
        int full;
    };
    // Both keys share one clock. The press at 999 ms is ignored and does not restart the wait, so
    // 1 ms later the next one works. Alt+Enter 500 ms after that is ignored, and at 1000 ms it
    // switches.
    const Step steps[] = {{0, false, 1}, {999, false, 1}, {1, false, 0}, {500, true, 0}, {500, true, 1}};
    for (const Step& s : steps) {
        headless::AdvanceTime(s.after);
        if (s.alt_enter) headless::Chord({VK_MENU}, VK_RETURN);
        else headless::KeyPress(VK_F4);
        Drain();
        EXPECT_EQ(IsFullScreen(), s.full) << s.after;
    }
}

TEST_F(DisplayTest, FreeSizingSnapsWithinSevenPercent) {
    SetFreeSizing(1);
    SetClientSize(640, 480, 0);
    ComputeWindowRects();
    // A copy, since the sizing below may change the state it comes from.
    const RECT natural = DisplayState.window_rect;
    struct Row {
        double f;
        bool snaps;
    };
    // 1.05 and 0.94 are 5 and 6 percent away from the natural size and snap back to it; 1.10 is 10
    // percent away and keeps the size asked for.
    for (const Row& r : {Row{1.05, true}, Row{0.94, true}, Row{1.10, false}}) {
        const int cx = static_cast<int>(natural.Width() * r.f), cy = static_cast<int>(natural.Height() * r.f);
        SetWindowPos(window, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER);
        RECT now;
        GetWindowRect(window, &now);
        EXPECT_EQ(now.Width(), r.snaps ? natural.Width() : cx) << r.f;
    }
    SetFreeSizing(0);
    // Even a size far outside the snap range is turned back when free sizing is off.
    SetWindowPos(window, nullptr, 0, 0, 900, 900, SWP_NOMOVE | SWP_NOZORDER);
    RECT now;
    GetWindowRect(window, &now);
    EXPECT_EQ(now.Width(), natural.Width()) << "without free sizing the size stays";
}

// The least width is the same for both pictures, while the least height follows the picture's
// shape: 440 for 4:3 and 340 for the wider 16:9.
TEST_F(DisplayTest, MinimumTrackingSizes) {
    for (auto [w, h, min_h] : {std::tuple{640, 480, 440}, std::tuple{1280, 720, 340}}) {
        SetClientSize(w, h, 0);
        MINMAXINFO mmi{};
        SendMessage(window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        EXPECT_EQ(mmi.ptMinTrackSize.x, 560);
        EXPECT_EQ(mmi.ptMinTrackSize.y, min_h);
    }
}

TEST_F(DisplayTest, FocusLossLeavesFullScreenUnlessAMovieKeepsIt) {
    SetClientSize(640, 480, 0);
    // `keep` is both the setting and the expected state. The round with 1 stays in full screen, so
    // the round with 0 starts there and must leave it.
    for (int keep : {1, 0}) {
        headless::AdvanceTime(2000);
        SetFullScreen(1);
        SetKeepFullScreenOnFocusLoss(keep);
        headless::Focus(false);
        Drain();
        EXPECT_EQ(IsFullScreen(), keep) << keep;
        headless::Focus(true);
        Drain();
    }
}

TEST_F(DisplayTest, SomeoneElseChangingTheDisplayEndsFullScreen) {
    SetClientSize(640, 480, 0);
    SetFullScreen(1);
    ASSERT_TRUE(ChangedDisplaySize().has_value());
    // The message reports a size of 0 x 0, which is not the 640 x 480 the switch had set.
    SendMessage(window, WM_DISPLAYCHANGE, 32, 0);
    EXPECT_EQ(IsFullScreen(), 0);
    EXPECT_EQ(GetFullScreenState(), 0);
    // Once the display is no longer the program's own change, no changed size may be remembered.
    EXPECT_FALSE(ChangedDisplaySize().has_value());
    RECT r;
    GetClientRect(window, &r);
    EXPECT_EQ(r.Height(), 480);
}

TEST_F(DisplayTest, TheMenuIsRevealedAtTheTopEdgeAndByAlt) {
    SetMenuBand(window, true);
    SetClientSize(640, 480, 0);
    SetFullScreen(1);
    TrackFullScreenMenu(100, 3);
    EXPECT_EQ(IsMenuRevealed(), 1);
    EXPECT_TRUE(IsMenuOverPicture(window));
    // The edge belongs to the menu: at reveal_height it stays, one pixel lower it goes.
    TrackFullScreenMenu(100, DisplayState.reveal_height);
    EXPECT_EQ(IsMenuRevealed(), 1);
    TrackFullScreenMenu(100, DisplayState.reveal_height + 1);
    EXPECT_EQ(IsMenuRevealed(), 0);
    EXPECT_FALSE(IsMenuOverPicture(window));
    // This is the system command that Windows sends when Alt opens the menu.
    SendMessage(window, WM_SYSCOMMAND, SC_KEYMENU, 0);
    EXPECT_EQ(IsMenuRevealed(), 1);
    // Flags of 0xFFFF with no menu handle are how Windows says that the menu was closed.
    SendMessage(window, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    EXPECT_EQ(IsMenuRevealed(), 0);
    SetFullScreen(0);
    TrackFullScreenMenu(100, 0);
    EXPECT_EQ(IsMenuRevealed(), 0) << "only in full screen";
}

TEST_F(DisplayTest, BadSizesAndFactorsChangeNothing) {
    SetClientSize(640, 480, 0);
    SetClientSize(0, 480, 0);
    EXPECT_EQ(DisplayState.picture_w, 640);
    SetFullScreen(1);
    // Has to be a copy: GetScreenView gives a reference, which would show the later state on both
    // sides of the comparison.
    const graphics::TScreenView before = graphics::GetScreenView();
    // A client size of 0 x 0, as a minimised window reports it, must not disturb the fit.
    SendMessage(window, WM_SIZE, 0, MAKELPARAM(0, 0));
    const graphics::TScreenView& after = graphics::GetScreenView();
    EXPECT_EQ(after.display_width, before.display_width);
    EXPECT_EQ(after.origin_x, before.origin_x);
}

}  // namespace
