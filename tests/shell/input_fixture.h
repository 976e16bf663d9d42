// The input layer in the real handler chain of a headless main window: keys
// and buttons go through the platform's queue and MainWindowProc; the engine
// tick is set by the test.
#pragma once

#include <gtest/gtest.h>

#include "engine/vm/run_modes.h"
#include "engine/vm/vm_clock.h"
#include "graphics/screen/present.h"
#include "shell/input_state.h"
#include "shell/joystick.h"
#include "tests/engine/config/config_fixture.h"

namespace inputtest {

class InputTest : public configtest::ConfigTest {
protected:
    platform::HWND window = nullptr;

    void SetUp() override {
        ConfigTest::SetUp();
        Define("");
        shell::ResetInputLayerForTests();
        engine::ResetRunModeHooks();
        engine::RunModeFlags = engine::TRunModeFlags{};
        engine::RunModeHooks.is_caps_lock_skip = shell::IsCapsLockSkip;
        engine::RunModeHooks.is_caps_lock_auto = shell::IsCapsLockAuto;
        engine::RunModeHooks.set_caps_lock = shell::SetCapsLock;
        engine::RunModeHooks.press_skip_input = shell::PressSkipInput;
        graphics::ResetPresentation();
        graphics::SetDisplayScale(640, 480, 1.0, 1.0);
        window = MakeMainWindow(640, 480);
        Tick(5000);
        shell::ResetInput();
        Drain();  // the joystick's releases
        shell::InputState.press_count = 0;
    }
    void TearDown() override {
        shell::ResetInputLayerForTests();
        engine::ResetRunModeHooks();
        engine::RunModeFlags = engine::TRunModeFlags{};
        graphics::ResetPresentation();
        ConfigTest::TearDown();
    }
    static void Tick(uint32_t t) { engine::VmClock.tick = t; }
    // A clean table; the handler stays in the chain.
    static void FreshState() {
        shell::InputState = shell::TInputState{};
        shell::InputState.handler_registered = 1;
    }
    // Messages so far, then the pass's snapshot.
    void Pass() {
        Drain();
        shell::SnapshotInput();
    }
};

}  // namespace inputtest
