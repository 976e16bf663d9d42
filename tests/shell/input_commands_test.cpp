// The nine "input" commands through the dispatcher.
#include <gtest/gtest.h>

#include <vector>

#include "engine/config/registry.h"
#include "engine/vm/builtin.h"
#include "engine/vm/command_index.h"
#include "engine/vm/thread.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "shell/input_commands.h"
#include "tests/shell/input_fixture.h"

namespace {

using namespace platform;
using namespace shell;

// The commands take their arguments from a script thread's stack and leave their result there, so
// each test needs a selected thread besides the input layer.
class InputCommandsTest : public inputtest::InputTest {
protected:
    engine::TScriptThread* thread = nullptr;
    void SetUp() override {
        InputTest::SetUp();
        while (engine::GetThreadListHead()) engine::DestroyThread(engine::GetThreadListHead());
        thread = engine::CreateScriptThread(0);
        engine::SelectThread(thread);
        RegisterInputCommands();
        engine::SettingsHooks hooks;
        // Links the engine's joystick setting to the input layer, so that a changed setting
        // reaches JoystickState.
        hooks.apply_joy_use = ApplyJoyUse;
        engine::SetSettingsHooks(hooks);
    }
    void TearDown() override {
        while (engine::GetThreadListHead()) engine::DestroyThread(engine::GetThreadListHead());
        // The selected thread has just been destroyed and must not stay current for the next test.
        engine::SelectThread(nullptr);
        InputTest::TearDown();
    }
    // Runs the named command with int arguments (argument 1 first).
    int32_t Run(const char* name, std::vector<int32_t> args = {}) {
        // Pushed in reverse, so that argument 1 ends up on top.
        for (auto it = args.rbegin(); it != args.rend(); ++it) engine::PushInt(*it);
        // The level before the arguments. Every command must remove all its arguments and leave
        // exactly one result, whatever their number.
        const int32_t sp = engine::CurrentFrame()->sp - static_cast<int32_t>(args.size());
        engine::CallBuiltin(*engine::FindCommandIdByName(name), static_cast<int32_t>(args.size()), 0);
        EXPECT_EQ(engine::CurrentFrame()->sp, sp + 1) << name;
        const int32_t result = engine::GetStackTop()->i;
        engine::PopValue();
        return result;
    }
};

TEST_F(InputCommandsTest, EveryCommandOfTheFamilyIsBuilt) {
    int n = 0;
    for (size_t i = 0; i < engine::kCommandIndexSize; ++i) {
        const engine::TCommandInfo& info = engine::kCommandIndex[i];
        if (std::string(info.family) != "input") continue;
        ++n;
        const engine::TBuiltinEntry* e = engine::FindBuiltin(info.id);
        ASSERT_NE(e, nullptr) << info.name;
        // The name is compared too, to catch an id that is registered for a different command.
        EXPECT_STREQ(e->name, info.name);
    }
    // The count keeps the test from passing when no entry of the index matches the family.
    EXPECT_EQ(n, 9);
}

// The first call switches the keymap off and answers 1; the second finds it off already and
// answers 0. While it is off, Return raises no decide flag, and input_reset brings the mapping
// back.
TEST_F(InputCommandsTest, KeymapSwitchAndReset) {
    EXPECT_EQ(Run("input_disable_keymap"), 1);
    EXPECT_EQ(Run("input_disable_keymap"), 0);
    headless::KeyDown(VK_RETURN);
    Drain();
    EXPECT_EQ(InputState.flags[engine::INPUT_DECIDE], 0);
    EXPECT_EQ(Run("input_reset"), 0);
    EXPECT_EQ(InputState.keymap_off, 0);
    headless::KeyDown(VK_RETURN);
    Drain();
    EXPECT_EQ(InputState.flags[engine::INPUT_DECIDE], 1);
}

TEST_F(InputCommandsTest, AsyncKeyPressCountAndCapsLock) {
    headless::KeyDown('A');
    // A held key reads as negative, as the top bit of the result is set.
    EXPECT_LT(Run("input_get_async_key", {'A'}), 0) << "held, before the message is taken";
    Drain();
    EXPECT_EQ(Run("input_get_async_key", {'B'}), 0);
    // 'A' is still held, so cutting the code down to its low bits would find it and give a
    // negative answer; 4161 becomes 127 instead.
    EXPECT_EQ(Run("input_get_async_key", {0x1000 + 'A'}), 0) << "clamped to 127";
    EXPECT_EQ(Run("input_get_press_count"), 1);
    EXPECT_EQ(Run("input_get_caps_lock"), 0);
    EXPECT_EQ(Run("input_set_caps_lock", {1}), 0);
    // The new caps lock state is read only after the queue has been emptied.
    Drain();
    EXPECT_EQ(Run("input_get_caps_lock"), 1);
    Run("input_set_caps_lock", {0});
    Drain();
    EXPECT_EQ(Run("input_get_caps_lock"), 0);
}

// Both commands end in JoystickState.current: a value of 1 gives 0 and a value of 2 gives -2,
// through either the use or the mode. A use of 0 gives -1.
TEST_F(InputCommandsTest, JoystickCommands) {
    EXPECT_EQ(Run("joystick_get_use"), 0);
    EXPECT_EQ(Run("joystick_set_use", {2}), 2);
    EXPECT_EQ(Run("joystick_get_use"), 2);
    EXPECT_EQ(JoystickState.current, -2);
    EXPECT_EQ(Run("joystick_set_use", {1}), 1);
    EXPECT_EQ(JoystickState.current, 0);
    EXPECT_EQ(Run("joystick_set_mode", {2}), 2);
    EXPECT_EQ(JoystickState.current, -2);
    EXPECT_EQ(Run("joystick_set_mode", {1}), 1);
    EXPECT_EQ(JoystickState.current, 0);
    EXPECT_EQ(Run("joystick_set_use", {0}), 0);
    EXPECT_EQ(JoystickState.current, -1);
}

}  // namespace
