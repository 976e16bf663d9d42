// The "input" command family and the connection of the input layer and the
// joystick to the run loop, the engine's commands, the run modes, the
// settings and the game reset.
#include "shell/input_commands.h"

#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/vm/builtin.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "platform/message.h"
#include "save/game_reset.h"
#include "shell/hit_areas.h"
#include "shell/input_state.h"
#include "shell/mouse_events.h"
#include "shell/joystick.h"
#include "shell/shell_seams.h"

namespace shell {

using namespace engine;

namespace {

int CmdJoystickSetUse(int32_t, int) {
    const int32_t use = ArgInt(1);
    SetJoyUse(use);
    PushInt(use);
    return 0;
}

int CmdJoystickGetUse(int32_t, int) {
    PushInt(ReadRegInt(GetRegGlobalKey(), GetRegLocalKey(), "JoyUse", 0));
    // Read from the registry at each call, with 0 when no value is stored, instead of from the
    // joystick code's own state.
    return 0;
}

int CmdJoystickSetMode(int32_t, int) {
    const int32_t mode = ArgInt(1);
    SetJoystickMode(mode);
    PushInt(mode);
    return 0;
}

int CmdInputDisableKeymap(int32_t, int) {
    // The earlier state must be read before the flag is set. The first call answers 1; a second
    // one without a reset between them answers 0.
    const int was_on = InputState.keymap_off ? 0 : 1;
    InputState.keymap_off = 1;
    PushInt(was_on);
    return 0;
}

int CmdInputReset(int32_t, int) {
    // Undoes input_disable_keymap, so a script that switched the key map off gets it back with
    // this one command.
    InputState.keymap_off = 0;
    ResetInput();
    PushInt(0);
    return 0;
}

int CmdInputGetAsyncKey(int32_t, int) {
    int32_t vk = ArgInt(1);
    // Keeps the key code between 0 and 127: -5 becomes 0 and 200 becomes 127.
    vk = vk < 0 ? 0 : vk > 127 ? 127 : vk;
    PushInt(platform::GetAsyncKeyState(vk));
    return 0;
}

int CmdInputGetPressCount(int32_t, int) {
    PushInt(InputState.press_count);
    return 0;
}

int CmdInputGetCapsLock(int32_t, int) {
    // The low bit is the toggle state, so this tells whether the lock is on, not whether the key
    // is held down.
    PushInt(platform::GetKeyState(platform::VK_CAPITAL) & 1);
    return 0;
}

int CmdInputSetCapsLock(int32_t, int) {
    SetCapsLock(ArgInt(1));
    PushInt(0);
    return 0;
}

constexpr auto O = TBuiltinKind::kOrdinary;

const TBuiltinRow kRows[] = {
    {0xf9d94e91, "joystick_set_use", O, CmdJoystickSetUse},
    {0xb1681699, "joystick_get_use", O, CmdJoystickGetUse},
    {0xca30043a, "joystick_set_mode", O, CmdJoystickSetMode},
    {0xd5999d46, "input_disable_keymap", O, CmdInputDisableKeymap},
    {0x05b1a6e8, "input_reset", O, CmdInputReset},
    {0xd34e9b28, "input_get_async_key", O, CmdInputGetAsyncKey},
    {0xf65aa4c0, "input_get_press_count", O, CmdInputGetPressCount},
    {0x929a367d, "input_get_caps_lock", O, CmdInputGetCapsLock},
    {0x125cfbdb, "input_set_caps_lock", O, CmdInputSetCapsLock},
};

// Start-up step 16's part of the input layer.
void RegisterInputHandlers() {
    // Start-up begins with the input state reset and Caps Lock off. The lock matters because the
    // run modes read it for skip and auto through the hooks set below.
    ResetInput();
    SetCapsLock(0);
}

}  // namespace

void RegisterInputCommands() { RegisterBuiltinRows(kRows); }

// Connects everything and runs no input itself: it registers three command families and fills the
// function pointers through which the engine reaches this layer. It must therefore run before the
// run loop or a script uses any of them.
void InstallInputLayer() {
    RegisterInputCommands();
    RegisterHitAreaCommands();
    RegisterMouseEventCommands();
    RunHooks.snapshot_input = SnapshotInput;
    RunHooks.take_input_trigger = TakeInputTrigger;
    RunHooks.poll_joystick = PollJoystick;
    EngineCommandHooks.is_input_down = IsInputDown;
    EngineCommandHooks.block_input = BlockInput;
    EngineCommandHooks.unblock_input = UnblockInput;
    EngineCommandHooks.set_mouse_position = SetMousePosition;
    EngineCommandHooks.warp_mouse = WarpMouse;
    EngineCommandHooks.is_mouse_in_client = IsMouseInClient;
    // Caps Lock can stand for skip or auto mode, so the run modes need both to read the lock and
    // to set it.
    RunModeHooks.is_caps_lock_skip = IsCapsLockSkip;
    RunModeHooks.is_caps_lock_auto = IsCapsLockAuto;
    RunModeHooks.set_caps_lock = SetCapsLock;
    RunModeHooks.press_skip_input = PressSkipInput;
    SettingsHooks hooks;
    // Only the joystick entry is filled in; the other hooks keep the defaults of the structure.
    hooks.apply_joy_use = ApplyJoyUse;
    AddSettingsHooks(hooks);
    // Only stored here; the reset and the Caps Lock change happen when start-up calls it.
    ShellServices.register_handlers = RegisterInputHandlers;
    // The same ResetInput also runs on a game reset, so input from the old game does not carry
    // over into the new one.
    save::AddResetHook(save::kResetInput, ResetInput);
}

}  // namespace shell
