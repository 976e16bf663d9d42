// The run-mode commands: the modes switched by script, the questions the
// scripts ask, the choice jumps the menu offers, and the skip suppression.
#include "engine/vm/builtin.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"

namespace engine {

namespace {

int Answer(int32_t value) {
    PushInt(value);
    return 0;
}

// The mode is a template argument so that one body yields a separate plain function for each table
// row; mode 1 becomes 2 or 4 inside SetRunMode.
template <int kMode>
int CmdSetMode(int32_t, int) {
    SetRunMode(kMode);
    return Answer(0);
}

// Asking can change state: ShouldSkipWait may end read-skipping at an unread line or use up the
// input that breaks a Caps Lock skip.
int CmdSkipIsActive(int32_t, int) { return Answer(ShouldSkipWait()); }

// Bit 0 is skip all, bit 1 read-skip and bit 2 auto, so 5 turns on skip all and auto and turns
// read-skip off. The flags are written directly, not through SetRunMode, so several can be on
// together and a forced skip keeps running.
int CmdRunModeSetBits(int32_t, int) {
    const int32_t bits = ArgInt(1);
    RunModeFlags.skip_all = bits & 1;
    RunModeFlags.read_skip = (bits >> 1) & 1;
    RunModeFlags.auto_mode = (bits >> 2) & 1;
    return Answer(0);
}

// Uses the bit layout of run_mode_set_bits, so read-skip with auto gives 6. An answer of 0 means
// either that Ctrl is up or that no mode is on.
int CmdRunModeCtrlBits(int32_t, int) {
    if (!RunModeHooks.is_ctrl_down()) return Answer(0);
    const TRunModeFlags& m = RunModeFlags;
    return Answer((m.skip_all ? 1 : 0) | (m.read_skip ? 2 : 0) | (m.auto_mode ? 4 : 0));
}

int CmdAutoIsActive(int32_t, int) { return Answer(IsAutoMode()); }
int CmdForcedSkipIsActive(int32_t, int) { return Answer(IsForcedSkip()); }

int CmdForcedSkipStop(int32_t, int) {
    const int was = RunModeFlags.forced_skip;
    // Mode 7 also clears skip all, read-skip and auto, so without this test a call outside a
    // forced skip would switch off the current mode.
    if (was) SetRunMode(7);
    return Answer(was);
}

int CmdNextChoiceJump(int32_t, int) {
    if (RunModeFlags.next_choice_enabled) {
        RunModeHooks.press_skip_input();
        SetRunMode(6);
    }
    return Answer(0);
}

// Sets a choice flag and refreshes the menu; answers the flag before.
int SetChoiceFlag(int& flag, int value) {
    const int was = flag;
    flag = value;
    // The flag is stored first so that a menu asking for it during the refresh gets the new value.
    EngineCommandHooks.refresh_menu();
    return was;
}

int CmdNextChoiceEnable(int32_t, int) {
    SetChoiceFlag(RunModeFlags.next_choice_enabled, 1);
    return Answer(0);
}
int CmdNextChoiceDisable(int32_t, int) { return Answer(SetChoiceFlag(RunModeFlags.next_choice_enabled, 0)); }
int CmdPrevChoiceEnable(int32_t, int) {
    SetChoiceFlag(RunModeFlags.prev_choice_enabled, 1);
    return Answer(0);
}
int CmdPrevChoiceDisable(int32_t, int) { return Answer(SetChoiceFlag(RunModeFlags.prev_choice_enabled, 0)); }

int CmdAutoSkipAllow(int32_t, int) {
    RunModeFlags.auto_may_skip = ArgInt(1);
    return Answer(0);
}

int CmdLineIsRead(int32_t, int) { return Answer(IsLineRead()); }

// The call that raises the counter from 0 answers 1 and later ones 0, so two calls in a row give
// 1, then 0. Calls are not paired with releases: one skip_suppress_clear ends them all.
int CmdSkipSuppress(int32_t, int) {
    const int was = RunModeFlags.skip_suppress;
    // Unsigned, so a script that never clears cannot overflow the counter.
    RunModeFlags.skip_suppress = static_cast<int>(static_cast<unsigned>(was) + 1u);
    return Answer(was == 0 ? 1 : 0);
}

int CmdSkipSuppressClear(int32_t, int) {
    RunModeFlags.skip_suppress = 0;
    return Answer(0);
}

int CmdFastModeFlagWrite(int32_t, int) {
    SetFastModeFlag(ArgInt(1));
    return Answer(0);
}

constexpr auto O = TBuiltinKind::kOrdinary;
constexpr auto W = TBuiltinKind::kWaiting;

const TBuiltinRow kRows[] = {
    {0xa62aa5eb, "skip_is_active", W, CmdSkipIsActive},
    {0x818a4b92, "run_mode_off", O, CmdSetMode<0>},
    {0x9ef1ddc3, "run_mode_skip", O, CmdSetMode<1>},
    {0x86f0f608, "run_mode_read_skip", O, CmdSetMode<2>},
    {0xfac4f361, "run_mode_auto", O, CmdSetMode<3>},
    {0x4b306c5c, "run_mode_skip_all", O, CmdSetMode<4>},
    {0xbc42ca9a, "run_mode_set_bits", O, CmdRunModeSetBits},
    {0x3c84073c, "run_mode_ctrl_bits", O, CmdRunModeCtrlBits},
    {0xc21f8b49, "auto_is_active", O, CmdAutoIsActive},
    {0x38721a26, "forced_skip_is_active", O, CmdForcedSkipIsActive},
    {0xf3d276f1, "forced_skip_stop", O, CmdForcedSkipStop},
    {0xc102bcc3, "next_choice_jump", O, CmdNextChoiceJump},
    {0x8fe5d6e7, "next_choice_enable", O, CmdNextChoiceEnable},
    {0x45acd4a7, "next_choice_disable", O, CmdNextChoiceDisable},
    {0xc68c011a, "prev_choice_enable", O, CmdPrevChoiceEnable},
    {0x86e933d1, "prev_choice_disable", O, CmdPrevChoiceDisable},
    {0x0ebc053b, "auto_skip_allow", O, CmdAutoSkipAllow},
    {0xf6416e87, "line_is_read", O, CmdLineIsRead},
    {0x81ce0485, "skip_suppress", O, CmdSkipSuppress},
    {0x8c7f4c1e, "skip_suppress_clear", O, CmdSkipSuppressClear},
    {0x3eabf498, "fast_mode_flag_write", O, CmdFastModeFlagWrite},
};

}  // namespace

void RegisterRunModeCommands() {
    RegisterBuiltinRows(kRows);
}

}  // namespace engine
