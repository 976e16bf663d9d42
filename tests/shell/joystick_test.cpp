// The joystick as keys: fake joysticks of the headless platform -> the key
// messages the main window gets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/system/mainwindow.h"
#include "platform/headless.h"
#include "platform/joystick.h"
#include "platform/message.h"
#include "tests/shell/input_fixture.h"

namespace {

using namespace platform;
using namespace shell;
using inputtest::InputTest;

// Global, because the message handler is a plain function and has no test object to write to.
std::vector<std::string> g_log;

// Writes a key down as "+37" and a key up as "-37" for VK_LEFT. The 0 lets the message go on: the
// tests that read InputState still see the key after it was logged.
int LogKeys(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_KEYDOWN) g_log.push_back("+" + std::to_string(wParam));
    if (message == WM_KEYUP) g_log.push_back("-" + std::to_string(wParam));
    return 0;
}

JOYINFO Stick(unsigned x, unsigned y, unsigned buttons = 0) {
    JOYINFO j;
    j.wXpos = x;
    j.wYpos = y;
    j.wButtons = buttons;
    return j;
}
// The middle of an axis that runs from 0 to 65535, where no direction counts as pressed.
const JOYINFO kCentre = Stick(32768, 32768);

std::string Key(char sign, int vk) { return std::string(1, sign) + std::to_string(vk); }

// Only joystick 0 is connected at the start, in its centre position. The base class has to be set
// up first, as the handler and the joystick are added to what it prepares.
class JoystickTest : public InputTest {
protected:
    void SetUp() override {
        InputTest::SetUp();
        g_log.clear();
        engine::AddMessageHandler(LogKeys);
        headless::SetJoystick(0, kCentre);
    }
    // One poll 10 ms after the last, and the keys it sent.
    std::vector<std::string> Poll() {
        headless::AdvanceTime(10);
        PollJoystick();
        // The keys wait in the message queue until Drain, so clearing the log here drops older
        // entries and none of this poll's.
        g_log.clear();
        Drain();
        return g_log;
    }
};

TEST_F(JoystickTest, APositionBecomesStateBits) {
    struct Row {
        unsigned x, y, buttons;
        int bits;
    };
    // An axis is neutral from 10922 to 54612, both included, which is the middle two thirds of its
    // range. One step outside gives a direction: 10921 is left and 54613 is right. Buttons 1 and 3
    // share one bit, 2 and 4 the other.
    const Row rows[] = {
        {32768, 32768, 0, 0},        {10921, 32768, 0, kJoyLeft}, {10922, 32768, 0, 0},
        {54612, 32768, 0, 0},        {54613, 32768, 0, kJoyRight}, {0, 0, 0, kJoyLeft | kJoyUp},
        {65535, 65535, 0, kJoyRight | kJoyDown}, {32768, 32768, JOY_BUTTON1, kJoyButtonA},
        {32768, 32768, JOY_BUTTON3, kJoyButtonA}, {32768, 32768, JOY_BUTTON2 | JOY_BUTTON4, kJoyButtonB},
    };
    for (const Row& r : rows) EXPECT_EQ(JoystickBits(r.x, r.y, r.buttons), r.bits) << r.x << "," << r.y;
}

TEST_F(JoystickTest, HoldingLeftSendsOnePressAndOneRelease) {
    SelectJoystick(0);
    EXPECT_EQ(Poll(), std::vector<std::string>{});
    headless::SetJoystick(0, Stick(0, 32768));
    EXPECT_EQ(Poll(), std::vector<std::string>{Key('+', VK_LEFT)});
    EXPECT_EQ(Poll(), std::vector<std::string>{}) << "no repeats";
    headless::SetJoystick(0, kCentre);
    EXPECT_EQ(Poll(), std::vector<std::string>{Key('-', VK_LEFT)});
    EXPECT_EQ(InputState.flags[engine::INPUT_LEFT], 0);
}

TEST_F(JoystickTest, ButtonsOneAndThreeAreOneKey) {
    SelectJoystick(0);
    Poll();
    headless::SetJoystick(0, Stick(32768, 32768, JOY_BUTTON1));
    EXPECT_EQ(Poll(), std::vector<std::string>{Key('+', VK_ESCAPE)});
    // Changes are found in the combined bit and not per button. Going from button 1 to both and
    // then to button 3 alone keeps the bit set, so nothing is sent until both are up.
    headless::SetJoystick(0, Stick(32768, 32768, JOY_BUTTON1 | JOY_BUTTON3));
    EXPECT_EQ(Poll(), std::vector<std::string>{});
    headless::SetJoystick(0, Stick(32768, 32768, JOY_BUTTON3));
    EXPECT_EQ(Poll(), std::vector<std::string>{});
    headless::SetJoystick(0, kCentre);
    EXPECT_EQ(Poll(), std::vector<std::string>{Key('-', VK_ESCAPE)});
}

TEST_F(JoystickTest, ChangesSendTheirKeysInTheFixedOrder) {
    SelectJoystick(0);
    Poll();
    headless::SetJoystick(0, Stick(0, 0, JOY_BUTTON1 | JOY_BUTTON2));
    EXPECT_EQ(Poll(), (std::vector<std::string>{Key('+', VK_ESCAPE), Key('+', VK_RETURN), Key('+', VK_UP),
                                                Key('+', VK_LEFT)}));
    headless::SetJoystick(0, Stick(65535, 65535));
    // The order runs over the keys, not over releases and presses: Escape, Return, Up, Down, Left,
    // Right. A jump from one corner to the other thus releases Up just before it presses Down.
    EXPECT_EQ(Poll(), (std::vector<std::string>{Key('-', VK_ESCAPE), Key('-', VK_RETURN), Key('-', VK_UP),
                                                Key('+', VK_DOWN), Key('-', VK_LEFT), Key('+', VK_RIGHT)}));
}

TEST_F(JoystickTest, PollsCloserThanTenMillisecondsAreIgnored) {
    SelectJoystick(0);
    Poll();
    headless::SetJoystick(0, Stick(0, 32768));
    headless::AdvanceTime(9);
    PollJoystick();
    g_log.clear();
    Drain();
    EXPECT_EQ(g_log, std::vector<std::string>{});
    // An ignored poll must not restart the 10 ms. The second call comes 1 ms after the ignored
    // one, but 9 + 1 = 10 ms after the last real poll, so it sends the key.
    headless::AdvanceTime(1);
    PollJoystick();
    Drain();
    EXPECT_EQ(g_log, std::vector<std::string>{Key('+', VK_LEFT)});
}

TEST_F(JoystickTest, WithoutFocusNothingIsSentAndALostReleaseStaysLost) {
    SelectJoystick(0);
    Poll();
    headless::SetJoystick(0, Stick(0, 32768));
    EXPECT_EQ(Poll().size(), 1u);
    headless::Focus(false);
    Drain();
    headless::SetJoystick(0, kCentre);
    // This poll sends nothing but still takes over the centred state. After the focus returns
    // there is no change left to report, so the release of Left never comes.
    EXPECT_EQ(Poll(), std::vector<std::string>{});
    headless::Focus(true);
    Drain();
    EXPECT_EQ(Poll(), std::vector<std::string>{});
    // An open menu holds the keys back too.
    SendMessage(window, WM_MENUSELECT, MAKEWPARAM(1, 0x10), 1);
    headless::SetJoystick(0, Stick(0, 32768));
    EXPECT_EQ(Poll(), std::vector<std::string>{});
    // This pair of values is how Windows reports that the menu has closed. The poll before it had
    // already noted Left without sending it, so the return to the centre sends a release with no
    // press before it.
    SendMessage(window, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    headless::SetJoystick(0, kCentre);
    EXPECT_EQ(Poll(), std::vector<std::string>{Key('-', VK_LEFT)});
}

TEST_F(JoystickTest, SetJoystickModeReleasesEverySixteenKeys) {
    SelectJoystick(0);
    g_log.clear();
    SetJoystickMode(1);
    Drain();
    // No key was pressed before, so the releases do not depend on what is held. The list goes
    // beyond the six keys of the arrow mapping, so a key held under either mapping cannot stay
    // down after a change of mode.
    const std::vector<std::string> expected = {
        Key('-', VK_ESCAPE), Key('-', VK_RETURN), Key('-', VK_UP), Key('-', VK_DOWN), Key('-', VK_LEFT),
        Key('-', VK_RIGHT),  Key('-', 0x68),      Key('-', 0x62),  Key('-', 0x64),    Key('-', 0x66),
        Key('-', 'Z'),       Key('-', 'X'),       Key('-', 'I'),   Key('-', 'M'),     Key('-', 'J'),
        Key('-', 'L')};
    EXPECT_EQ(g_log, expected);
}

TEST_F(JoystickTest, AFailedReadSwitchesTheJoystickOff) {
    SelectJoystick(0);
    // Adding answers 1 when the handler is already there; removing answers 1 when there was
    // nothing to remove.
    EXPECT_EQ(engine::AddMessageHandler(JoystickFocusHandler), 1) << "installed";
    headless::SetJoystick(0, std::nullopt);
    Poll();
    EXPECT_EQ(JoystickState.current, -1);
    // The selection is dropped along with the current joystick. Otherwise SetJoystickMode at the
    // end would restore the joystick from it.
    EXPECT_EQ(JoystickState.selected, -1);
    EXPECT_EQ(engine::RemoveMessageHandler(JoystickFocusHandler), 1) << "removed";
    // Counted after the failed read, so that one read more by the next poll would show.
    const int reads = headless::JoystickReads(0);
    headless::SetJoystick(0, kCentre);
    Poll();
    EXPECT_EQ(headless::JoystickReads(0), reads) << "off for good";
    SetJoystickMode(1);
    EXPECT_EQ(JoystickState.current, -1);
}

TEST_F(JoystickTest, BothJoysticksInTheArrowMappingAreMerged) {
    // Selection 2 means both joysticks and shows as -2 in current.
    SelectJoystick(2);
    headless::SetJoystick(1, kCentre);
    Poll();
    headless::SetJoystick(1, Stick(32768, 0));
    EXPECT_EQ(Poll(), std::vector<std::string>{Key('+', VK_UP)});
    headless::SetJoystick(1, std::nullopt);  // the second adds nothing now
    EXPECT_EQ(Poll(), std::vector<std::string>{Key('-', VK_UP)});
    // Losing the second joystick leaves the pair selected, and its held Up is released. Only
    // losing the first one as well ends in -1.
    EXPECT_EQ(JoystickState.current, -2);
    headless::SetJoystick(0, std::nullopt);
    Poll();
    EXPECT_EQ(JoystickState.current, -1);
}

TEST_F(JoystickTest, TwoPlayerMappingAndItsFallbackToOneJoystick) {
    SelectJoystick(0);
    headless::SetJoystick(1, kCentre);
    SetJoystickMode(2);
    // Takes the releases sent by the change of mode out of the queue, so they cannot mix with the
    // keys of the next polls.
    Drain();
    Poll();
    headless::SetJoystick(0, Stick(32768, 32768, JOY_BUTTON2));
    headless::SetJoystick(1, Stick(0, 32768, JOY_BUTTON1));
    // 'X' belongs to the first joystick, as its release further down shows; the other two keys
    // come from the second and are sent before it.
    EXPECT_EQ(Poll(), (std::vector<std::string>{Key('+', VK_RIGHT), Key('+', 0x64), Key('+', 'X')}));
    EXPECT_EQ(Poll(), std::vector<std::string>{}) << "the second joystick's keys are held, not repeated";
    headless::SetJoystick(1, std::nullopt);
    Poll();
    // Without the second joystick the mapping goes on with the first, and 'X' stays held until
    // that one is centred.
    EXPECT_EQ(JoystickState.current, 0);
    headless::SetJoystick(0, kCentre);
    EXPECT_EQ(Poll(), std::vector<std::string>{Key('-', 'X')});
    SetJoystickMode(1);
    EXPECT_EQ(JoystickState.current, 0) << "back to the selection";
}

TEST_F(JoystickTest, JoyUseSelects) {
    // 1 selects the first joystick and 2 both; 0 and a number outside the range, such as 7, select
    // none.
    const std::pair<int, int> rows[] = {{1, 0}, {2, -2}, {0, -1}, {7, -1}};
    for (auto [use, current] : rows) {
        ApplyJoyUse(use);
        EXPECT_EQ(JoystickState.current, current) << use;
        EXPECT_EQ(JoystickState.selected, current) << use;
    }
    // A selection made again adds no second handler.
    SelectJoystick(0);
    SelectJoystick(1);
    // 0 means that a handler was removed. The 1 from the next call means that none was left, so
    // two selections had added just one.
    EXPECT_EQ(engine::RemoveMessageHandler(JoystickFocusHandler), 0);
    EXPECT_EQ(engine::RemoveMessageHandler(JoystickFocusHandler), 1);
}

TEST_F(JoystickTest, JoystickKeysReachTheInputTable) {
    SelectJoystick(0);
    Poll();
    headless::SetJoystick(0, Stick(32768, 32768, JOY_BUTTON2));
    Poll();
    // Button 2 becomes Return, and Return sets the decide flag through the same window procedure
    // as a real key.
    EXPECT_EQ(InputState.flags[engine::INPUT_DECIDE], 1);
}

}  // namespace
