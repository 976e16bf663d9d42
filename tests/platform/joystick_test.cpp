// joyGetPos on both backends: the headless fakes, and SDL's own virtual
// joysticks under the dummy video driver.
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/system/mainwindow.h"
#include "platform/headless.h"
#include "platform/joystick.h"
#include "platform/platform.h"
#include "platform/sdl_test.h"
#include "tests/support/missing_tool.h"

namespace {

using namespace platform;

// Exercises joyGetPos on two backends, each test starting its own with Init and ending it with
// Shutdown. The headless one answers from values set by the test, tells an empty slot (0) from an
// id out of range (2), and counts reads until a reset unplugs the fakes. The SDL one attaches a
// virtual joystick and checks that its signed axes arrive in the unsigned Windows range.
TEST(Joystick, HeadlessFakesAnswerAsTheServiceDoes) {
    ASSERT_TRUE(Init(BackendKind::Headless));
    JOYINFO info;
    EXPECT_EQ(joyGetPos(0, &info), JOYERR_UNPLUGGED);
    EXPECT_EQ(joyGetPos(2, &info), JOYERR_PARMS);
    EXPECT_EQ(joyGetPos(0, nullptr), JOYERR_PARMS);
    JOYINFO set;
    set.wXpos = 1;
    set.wYpos = 65535;
    set.wButtons = JOY_BUTTON4;
    headless::SetJoystick(1, set);
    ASSERT_EQ(joyGetPos(1, &info), JOYERR_NOERROR);
    EXPECT_EQ(info.wXpos, 1u);
    EXPECT_EQ(info.wYpos, 65535u);
    EXPECT_EQ(info.wButtons, JOY_BUTTON4);
    EXPECT_EQ(headless::JoystickReads(1), 1);
    headless::Reset();
    EXPECT_EQ(joyGetPos(1, &info), JOYERR_UNPLUGGED);
    Shutdown();
}

TEST(Joystick, SdlVirtualJoystickReadsInWindowsRanges) {
    // SDL picks its video driver when video starts, so this has to be set before Init.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    engine::ResetMainWindowForTests();
    if (!Init(BackendKind::Sdl)) SORVEK_SKIP_MISSING() << "SDL2 video does not start here";
    JOYINFO info;
    EXPECT_EQ(joyGetPos(0, &info), JOYERR_UNPLUGGED);
    const int device = sdltest::AttachVirtualJoystick();
    ASSERT_EQ(device, 0);
    struct Row {
        int x, y;
        unsigned buttons;
        UINT wx, wy;
    };
    // Each axis is shifted by 32768: -32768 gives 0, -1 gives 32767, 0 gives 32768 and 32767 gives
    // 65535. The button mask passes through unchanged.
    const Row rows[] = {
        {-32768, 0, 0x1, 0, 32768}, {32767, -1, 0x6, 65535, 32767}, {0, 32767, 0x8, 32768, 65535}, {0, 0, 0, 32768, 32768}};
    for (const Row& r : rows) {
        ASSERT_TRUE(sdltest::SetVirtualJoystick(device, r.x, r.y, r.buttons));
        ASSERT_EQ(joyGetPos(0, &info), JOYERR_NOERROR);
        EXPECT_EQ(info.wXpos, r.wx) << r.x;
        EXPECT_EQ(info.wYpos, r.wy) << r.y;
        EXPECT_EQ(info.wButtons, r.buttons) << r.x;
    }
    EXPECT_EQ(joyGetPos(1, &info), JOYERR_UNPLUGGED);
    // After detaching, the same id must answer as unplugged again and not repeat the last
    // position.
    ASSERT_TRUE(sdltest::DetachVirtualJoystick(device));
    EXPECT_EQ(joyGetPos(0, &info), JOYERR_UNPLUGGED);
    engine::ResetMainWindowForTests();
    Shutdown();
}

}  // namespace
