// The SDL2 backend under SDL's dummy video driver: a window, its painted
// surface read back from the renderer, SDL key and mouse events turned into
// Windows messages, and ImGui message boxes answered through real key events.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/system/mainwindow.h"
#include "engine/system/msgbox.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/sdl_test.h"
#include "tests/platform/sdl_support.h"
#include "tests/support/missing_tool.h"

namespace {

using namespace platform;
using namespace sdlsupport;

// Tests push SDL events or resize the native window, pump the engine's queue and then look at the
// message logs, the sizes and the pixels read back from the renderer. Effects show up during
// pumping, so waiting is done in `PumpUntil` and not with a single check. The backend is started
// and shut down for each test, while the logs are globals filled by the pattern window's handler
// and emptied when MakePatternWindow makes a window. A message box runs its own loop inside the
// call that opens it, so the box tests act from a hook which that loop calls.
class SdlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The last argument replaces a value set from outside, so the tests do not open windows on
        // a real desktop.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        engine::ResetMainWindowForTests();
        if (!Init(BackendKind::Sdl)) SORVEK_SKIP_MISSING() << "SDL2 video does not start here";
    }
    void TearDown() override {
        engine::ResetMainWindowForTests();
        Shutdown();
    }
    // Pumps until pred holds or about two seconds pass.
    template <class Pred>
    bool PumpUntil(Pred pred) {
        // `pred` runs after each pump, so it may do work of its own, such as reading back a new
        // frame.
        for (int i = 0; i < 200; ++i) {
            engine::PumpMessages();
            if (pred()) return true;
            Sleep(10);
        }
        return false;
    }
};

TEST_F(SdlTest, WindowGetsItsTitleInUtf8) {
    // "ＳＯＲＶＥＫ　スクリプトエンジン" in CP932.
    const std::string title =
        "\x82\x72\x82\x6E\x82\x71\x82\x75\x82\x64\x82\x6A\x81\x40\x83\x58\x83\x4E\x83\x8A\x83\x76\x83\x67\x83\x47"
        "\x83\x93\x83\x57\x83\x93";
    HWND w = MakePatternWindow(50, 60, 320, 240, title);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(sdltest::VideoDriver(), "dummy");
    // The 16 characters take 32 bytes in CP932 and 48 in UTF-8, so a title passed on unconverted
    // would not match.
    EXPECT_EQ(sdltest::NativeTitle(w), "\xEF\xBC\xB3\xEF\xBC\xAF\xEF\xBC\xB2\xEF\xBC\xB6\xEF\xBC\xA5\xEF\xBC\xAB"
                                       "\xE3\x80\x80\xE3\x82\xB9\xE3\x82\xAF\xE3\x83\xAA\xE3\x83\x97\xE3\x83\x88"
                                       "\xE3\x82\xA8\xE3\x83\xB3\xE3\x82\xB8\xE3\x83\xB3");
    SetWindowText(w, "KATAZUKE");
    EXPECT_EQ(sdltest::NativeTitle(w), "KATAZUKE");
}

TEST_F(SdlTest, PaintedPatternReadsBackPixelExact) {
    HWND w = MakePatternWindow(0, 0, 160, 120, "pattern");
    std::optional<Surface> frame;
    // Early frames may be missing or not painted yet. Each one is stored in `frame` before it is
    // compared, so the failure text describes the last.
    ASSERT_TRUE(PumpUntil([&] { return (frame = ReadBackClient(w)).has_value() && CompareWithPattern(*frame).empty(); }))
        << (frame ? CompareWithPattern(*frame) : "no frame");
    EXPECT_EQ(frame->width, 160);
    EXPECT_EQ(frame->height, 120);
}

TEST_F(SdlTest, SdlKeysBecomeWindowsKeyMessages) {
    HWND w = MakePatternWindow(0, 0, 64, 64, "keys");
    ASSERT_TRUE(w);
    engine::PumpMessages();
    struct Step {
        UINT vk;
        bool down;
    };
    // The order matters: F10 is a system key by itself, F4 becomes one because Alt is held around
    // it, and numpad 7 and Enter show that the Alt state ends with its release.
    const Step steps[] = {{'A', true},        {'A', false},       {VK_F10, true},    {VK_F10, false},
                          {VK_MENU, true},    {VK_F4, true},      {VK_F4, false},    {VK_MENU, false},
                          {VK_NUMPAD7, true}, {VK_NUMPAD7, false}, {VK_RETURN, true}, {VK_RETURN, false}};
    for (const Step& s : steps) ASSERT_TRUE(sdltest::PushKey(s.vk, s.down)) << s.vk;
    ASSERT_TRUE(PumpUntil([] { return g_keys.size() >= 12; }));
    const std::vector<std::pair<UINT, WPARAM>> expected = {
        {WM_KEYDOWN, 'A'},        {WM_KEYUP, 'A'},          {WM_SYSKEYDOWN, VK_F10}, {WM_SYSKEYUP, VK_F10},
        {WM_SYSKEYDOWN, VK_MENU}, {WM_SYSKEYDOWN, VK_F4},   {WM_SYSKEYUP, VK_F4},    {WM_SYSKEYUP, VK_MENU},
        {WM_KEYDOWN, VK_NUMPAD7}, {WM_KEYUP, VK_NUMPAD7},   {WM_KEYDOWN, VK_RETURN}, {WM_KEYUP, VK_RETURN}};
    std::vector<std::pair<UINT, WPARAM>> got;
    for (auto& k : g_keys) got.push_back({k.message, k.vk});
    EXPECT_EQ(got, expected);
    // Entry 5 is the F4 press, made while Alt was down.
    EXPECT_TRUE(g_keys[5].lParam & KF_ALTDOWN_BIT);
}

TEST_F(SdlTest, SecondQuickClickIsADoubleClick) {
    HWND w = MakePatternWindow(0, 0, 64, 64, "clicks");
    engine::PumpMessages();
    // Both clicks are queued at one point before any pumping, so they are close enough in time and
    // place to make a double click.
    for (int i = 0; i < 2; ++i) {
        sdltest::PushMouseButton(w, 0, true, 10, 10);
        sdltest::PushMouseButton(w, 0, false, 10, 10);
    }
    ASSERT_TRUE(PumpUntil([] { return g_other.size() >= 4; }));
    // The second press arrives as WM_LBUTTONDBLCLK in place of WM_LBUTTONDOWN, which needs the
    // CS_DBLCLKS style that MakePatternWindow sets; the releases stay ordinary.
    EXPECT_EQ(g_other, (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
}

TEST_F(SdlTest, OneClickOfTheCloseButtonIsOneCloseRequest) {
    HWND w = MakePatternWindow(0, 0, 64, 64, "close");
    engine::PumpMessages();
    struct Row {
        const char* name;
        bool button;  // else an SDL_QUIT alone
    };
    // SDL2 itself sends SDL_QUIT after the close of the last window, so one click can reach the
    // backend as two events, and a single WM_SYSCOMMAND may come of them. The repeated row shows
    // that a refused close does not block the next.
    const Row rows[] = {{"close button", true}, {"close button again", true}, {"quit from outside", false}};
    for (const Row& row : rows) {
        g_other.clear();
        ASSERT_TRUE(row.button ? sdltest::PushCloseButton(w) : sdltest::PushQuit()) << row.name;
        // The window stays (its close was refused); later pumps bring no
        // second request.
        ASSERT_TRUE(PumpUntil([] { return !g_other.empty(); })) << row.name;
        for (int i = 0; i < 5; ++i) engine::PumpMessages();
        EXPECT_EQ(g_other, std::vector<UINT>{WM_SYSCOMMAND}) << row.name;
    }
}

TEST_F(SdlTest, MessageBoxIsAnImGuiModalAnsweredByKeys) {
    HWND w = MakePatternWindow(0, 0, 480, 320, "box owner");
    std::optional<Surface> frame;
    ASSERT_TRUE(PumpUntil([&] { return (frame = ReadBackClient(w)).has_value() && CompareWithPattern(*frame).empty(); }));
    struct Row {
        const char* name;
        UINT key;
        int expected;  // AskYesNo's answer
    };
    for (Row row : {Row{"Enter takes Yes", VK_RETURN, 1}, Row{"Esc takes No", VK_ESCAPE, 0}}) {
        bool boxDrawn = false, postedSeen = false;
        // Posted, not sent: the message waits in the queue, and with the log emptied after it, a
        // WM_APP found there was handled while the box's loop ran.
        PostMessage(w, WM_APP, 0, 0);
        g_other.clear();
        // AskYesNo does not return before the box is answered, so the checks and the answering key
        // have to come from inside its loop.
        sdltest::SetBoxLoopHook([&](int turn) {
            if (turn == 3) {
                // The box is on screen (the ImGui layer is in the read-back)
                // and the posted message got through behind it.
                auto f = ReadBackClient(w);
                boxDrawn = f && !CompareWithPattern(*f).empty();
                postedSeen = g_other == std::vector<UINT>{WM_APP};
                sdltest::PushKey(row.key, true);
                sdltest::PushKey(row.key, false);
            }
            ASSERT_LT(turn, 500) << "the box was never answered";
        });
        EXPECT_EQ(engine::AskYesNo("\x8F\x49\x97\xB9\x82\xB5\x82\xC4\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81\x48"), row.expected)
            << row.name;
        EXPECT_TRUE(boxDrawn) << row.name;
        EXPECT_TRUE(postedSeen) << row.name;
        EXPECT_FALSE(sdltest::BoxOpen());
    }
    // The hook refers to locals of the loop above, so it must not stay set once they are gone.
    sdltest::SetBoxLoopHook(nullptr);
    // The keys that answered the box never reached the window.
    for (auto& k : g_keys) EXPECT_NE(k.vk, VK_ESCAPE);
    // After the box the window shows the pattern again.
    ASSERT_TRUE(PumpUntil([&] { return (frame = ReadBackClient(w)).has_value() && CompareWithPattern(*frame).empty(); }));
}

TEST_F(SdlTest, ABoxForAHiddenWindowIsNotDrawnInsideIt) {
    HWND w = MakePatternWindow(0, 0, 320, 200, "hidden owner");
    ShowWindow(w, SW_HIDE);
    int turns = 0;
    // The in-window box's loop would call this, so a count still at 0 after the answer shows that
    // the loop never ran.
    sdltest::SetBoxLoopHook([&](int) { ++turns; });
    // No one could see an in-window box here: the system's own box is used,
    // which the dummy driver cannot show, so the answer that ends retry loops
    // comes at once instead of a wait for ever.
    testing::internal::CaptureStderr();
    EXPECT_EQ(engine::AskYesNo("%s", "hidden"), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(turns, 0);
    EXPECT_FALSE(sdltest::BoxOpen());
    sdltest::SetBoxLoopHook(nullptr);
}

// lParam points at the asker's MINMAXINFO, which is changed in place. The minimum of 300 x 200 is
// for the outer window, frame included.
int LimitsSize(HWND, UINT m, WPARAM, LPARAM lp) {
    if (m != WM_GETMINMAXINFO) return 0;
    reinterpret_cast<MINMAXINFO*>(lp)->ptMinTrackSize = POINT{300, 200};
    return 1;
}

TEST_F(SdlTest, UserResizeKeepsTheSurfaceInStepAndHonoursTheWindowsLimits) {
    HWND w = MakePatternWindow(0, 0, 320, 240, "resize");
    engine::PumpMessages();
    // The native size is that of the client area, so 400 x 300 here has to give a client rectangle
    // of 400 x 300 and a surface as wide, painted anew.
    sdltest::ResizeNative(w, 400, 300);
    RECT c{};
    ASSERT_TRUE(PumpUntil([&] { return GetClientRect(w, &c) && c.Width() == 400; }));
    EXPECT_EQ(c.Height(), 300);
    EXPECT_EQ(GetClientSurface(w)->width, 400);
    std::optional<Surface> frame;
    ASSERT_TRUE(PumpUntil([&] { return (frame = ReadBackClient(w)) && frame->width == 400 && CompareWithPattern(*frame).empty(); }));
    // Too small for the window: its minimum wins and the native window follows.
    engine::AddMessageHandler(LimitsSize);
    sdltest::ResizeNative(w, 100, 100);
    RECT outer{};
    ASSERT_TRUE(PumpUntil([&] { return GetWindowRect(w, &outer) && outer.Width() == 300; }));
    EXPECT_EQ(outer.Height(), 200);
    int nw = 0, nh = 0;
    // The native window follows in its own time, so this waits until it leaves the refused width
    // of 100. It is compared with the client area below, as 300 x 200 includes the frame.
    ASSERT_TRUE(PumpUntil([&] { return sdltest::NativeSize(w, &nw, &nh) && nw != 100; }));
    GetClientRect(w, &c);
    EXPECT_EQ(nw, c.Width());
    EXPECT_EQ(nh, c.Height());
}

TEST_F(SdlTest, StatusStripIsDrawnOverTheBottomOfTheClientArea) {
    HWND w = MakePatternWindow(0, 0, 320, 240, "strip");
    std::optional<Surface> frame;
    ASSERT_TRUE(PumpUntil([&] { return (frame = ReadBackClient(w)) && CompareWithPattern(*frame).empty(); }));
    SetStatusStripHeight(w, 29);
    SetStatusStripText(w, "EIb`");  // "ウオッチ"
    EXPECT_EQ(GetStatusStripText(w), "EIb`");
    // The strip now hides part of the pattern, so this waits for a frame and not for a full match.
    ASSERT_TRUE(PumpUntil([&] { return (frame = ReadBackClient(w)).has_value(); }));
    // The picture above the strip is untouched; the strip covers the bottom rows.
    Surface top = *frame;
    // Lowering the copy's height to 211 makes the comparison stop just above the strip.
    top.height = 240 - 29;
    EXPECT_EQ(CompareWithPattern(top), "");
    // Row 235 lies inside the strip, which covers rows 211 to 239.
    const uint8_t* p = &frame->pixels[static_cast<size_t>(235) * frame->stride + 3 * 3];
    auto e = Pattern(3, 235);
    EXPECT_FALSE(p[0] == e[0] && p[1] == e[1] && p[2] == e[2]);
}

TEST_F(SdlTest, ClipboardConvertsCp932) {
    if (!SetClipboardText("\x83\x5C\x83\x74\x83\x67")) GTEST_SKIP() << "no clipboard with this driver";
    // SDL holds clipboard text in UTF-8, so the same CP932 bytes come back only if both directions
    // convert. The 5C here is a trail byte, not a backslash.
    EXPECT_EQ(GetClipboardText(), "\x83\x5C\x83\x74\x83\x67");
}

}  // namespace
