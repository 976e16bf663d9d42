/*
 * Turns one shared set of mode flags, together with the Caps Lock and input hooks, into a single
 * decision on whether to skip. SetRunMode leaves at most one of skip all, read-skip and auto on,
 * and ShouldSkipWait weighs the flags in a fixed order of priority. That check can itself clear
 * read-skip and release Caps Lock, so it is not a pure query. Definition-file settings are asked
 * for at each use and not cached here.
 */
#include "engine/vm/run_modes.h"

#include "engine/config/registry.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/input_codes.h"
#include "engine/vm/run_hooks.h"
#include "platform/message.h"
#include "platform/win32_types.h"

namespace engine {

TRunModeFlags RunModeFlags;

namespace {

constexpr int kRequestFullScreen = 92, kRequestWindowMode = 93;

int g_caps_lock = 0;  // the logical Caps Lock of the default hooks

// 0, also the fallback, makes Caps Lock the skip switch and 1 the auto switch; with other values
// the default hooks give it neither role.
int CapsMode() { return RunHooks.get_def_int("CAPSMODE", 0); }

constexpr TRunModeHooks kDefaultHooks = {
    [] { return g_caps_lock && CapsMode() == 0 ? 1 : 0; },
    [] { return g_caps_lock && CapsMode() == 1 ? 1 : 0; },
    [](int on) { g_caps_lock = on != 0; },
    [] { return platform::GetAsyncKeyState(platform::VK_CONTROL) < 0 ? 1 : 0; },
    [] {},
    [](int) { return 1; },
    [](int) {},
};

void SetModeFlags(int skip_all, int read_skip, int auto_mode) {
    RunModeFlags.skip_all = skip_all;
    RunModeFlags.read_skip = read_skip;
    RunModeFlags.auto_mode = auto_mode;
}

}  // namespace

TRunModeHooks RunModeHooks = kDefaultHooks;

void ResetRunModeHooks() {
    RunModeHooks = kDefaultHooks;
    g_caps_lock = 0;
}

// The logical Caps Lock is not touched, so a Caps Lock skip or auto outlasts the reset.
void ResetRunModes() {
    TRunModeFlags& m = RunModeFlags;
    m.skip_all = m.read_skip = m.line_read = m.auto_mode = m.forced_skip = 0;
    m.next_choice_enabled = m.prev_choice_enabled = 0;
}

void SetRunMode(int mode) {
    RunModeFlags.forced_skip = 0;
    // Mode 5 must be resolved before mode 1 because it can turn into it: with KIVAMENU and
    // fast_mode both set, 5 becomes 1 and then 2; without KIVAMENU it becomes 4.
    if (mode == 5) mode = RunHooks.get_def_int("KIVAMENU", 0) ? 1 : 4;
    if (mode == 1) mode = RunModeFlags.fast_mode ? 2 : 4;
    switch (mode) {
    case 0:
    case 7: SetModeFlags(0, 0, 0); break;
    case 2: SetModeFlags(0, 1, 0); break;
    case 3: SetModeFlags(0, 0, 1); break;
    case 4: SetModeFlags(1, 0, 0); break;
    case 6:
        SetModeFlags(1, 0, 0);
        RunModeFlags.forced_skip = 1;
        break;
    default: break;
    }
}

int ShouldSkipWait() {
    TRunModeFlags& m = RunModeFlags;
    // Suppression outranks even the forced skip, and returning here leaves read_skip as it was for
    // when the suppression ends.
    if (m.skip_suppress != 0) return 0;
    if (m.skip_all || m.forced_skip) return 1;
    const bool caps_skip = RunModeHooks.is_caps_lock_skip() != 0;
    if (caps_skip || m.read_skip) {
        // A Caps Lock skip only pauses at an unread line: the lock stays on, so skipping resumes
        // at the next read one.
        if (!m.line_read) {
            // Read-skipping stops for good at the first unread line.
            m.read_skip = 0;
            return 0;
        }
        if (!caps_skip) return 1;
        if (EngineCommandHooks.is_input_down(INPUT_CANCEL)) {
            // The player breaks the Caps-Lock skip: the press that did it
            // must not also act as a click.
            RunHooks.take_input_trigger(INPUT_CANCEL);
            RunHooks.take_input_trigger(INPUT_DECIDE);
            RunHooks.take_input_trigger(INPUT_SKIP);
            // Without this, a read-skip that was on beside Caps Lock would carry on at the next
            // call.
            m.read_skip = 0;
            RunModeHooks.set_caps_lock(0);
            RunHooks.pump_messages();
            return 0;
        }
        return 1;
    }
    if (RunModeHooks.is_caps_lock_auto() || m.auto_mode) return m.auto_may_skip ? 1 : 0;
    return 0;
}

int IsAutoMode() { return RunModeHooks.is_caps_lock_auto() || RunModeFlags.auto_mode ? 1 : 0; }
int IsForcedSkip() { return RunModeFlags.forced_skip; }
int IsNextChoiceEnabled() { return RunModeFlags.next_choice_enabled; }
int IsPrevChoiceEnabled() { return RunModeFlags.prev_choice_enabled; }
int IsLineRead() { return RunModeFlags.line_read; }
int GetSkipSuppressCount() { return RunModeFlags.skip_suppress; }
int GetFastModeFlag() { return RunModeFlags.fast_mode; }

void SetFastModeFlag(int flag) {
    RunModeFlags.fast_mode = flag;
    WriteRegInt(GetRegGlobalKey(), GetRegLocalKey(), "FastModeFlg_AR", flag);
}

void SwitchScreenMode(int on) {
    if (RunHooks.get_def_int("IGNORESCREENMODE", 0) == 0) {
        EngineCommandHooks.set_full_screen(on ? 1 : 0);
        return;
    }
    const int code = on ? kRequestFullScreen : kRequestWindowMode;
    // A request that cannot be posted now is dropped, not kept for later.
    if (RunModeHooks.can_post_system_request(code)) RunModeHooks.post_system_request(code);
}

}  // namespace engine
