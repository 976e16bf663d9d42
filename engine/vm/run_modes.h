// Run modes: skip all, read-skip, auto and the forced skip that fast-forwards
// to the next choice without output. One question, ShouldSkipWait, tells
// every waiting command and the scheduler whether waits are cut short now;
// it also stops read-skipping at the first unread line and lets the player
// break a Caps-Lock skip with the cancel input.
#pragma once

namespace engine {

struct TRunModeFlags {
    // Cleared by ResetRunModes.
    int skip_all;
    int read_skip;
    int line_read;  // the line last executed on the main thread was read before
    int auto_mode;
    int forced_skip;
    int next_choice_enabled;
    int prev_choice_enabled;
    // Kept over a game reset.
    int auto_may_skip;  // in auto mode waits count as skipped
    int fast_mode;      // FastModeFlg_AR: the skip command skips read lines only
    int skip_suppress;  // while not 0 nothing is skipped (ResetVmClock clears it)
};
extern TRunModeFlags RunModeFlags;

// The game reset: the first seven flags := 0.
void ResetRunModes();
// 0/7 off, 1 skip (read-skip or all by FastModeFlg_AR), 2 read-skip, 3 auto,
// 4 skip all, 5 the menu's skip (as 1 under KIVAMENU, else 4), 6 forced
// skip. The forced skip ends first whatever the mode; above 7 nothing else.
void SetRunMode(int mode);
// 1 while waits are to be cut short now (has the effects described above).
int ShouldSkipWait();
int IsAutoMode();
int IsForcedSkip();
int IsNextChoiceEnabled();
int IsPrevChoiceEnabled();
int IsLineRead();
int GetSkipSuppressCount();
int GetFastModeFlag();
// Sets FastModeFlg_AR and writes it to the registry value of that name.
void SetFastModeFlag(int flag);
// Full screen on or off, or under IGNORESCREENMODE system request 92 / 93
// posted to the script instead.
void SwitchScreenMode(int on);

// The services the run modes call in the input layer and the save layer.
// The defaults keep a headless machine going: nothing held, every request
// allowed and dropped, and Caps Lock as a logical flag (SDL reports the key's
// state but cannot set it), on only after set_caps_lock(1).
struct TRunModeHooks {
    int (*is_caps_lock_skip)();  // Caps Lock works as the skip switch and is on
    int (*is_caps_lock_auto)();  // Caps Lock works as the auto switch and is on
    void (*set_caps_lock)(int on);
    int (*is_ctrl_down)();  // the Ctrl key, asked of the system at once
    void (*press_skip_input)();  // one momentary press of the skip input
    int (*can_post_system_request)(int code);
    void (*post_system_request)(int code);
};
extern TRunModeHooks RunModeHooks;
void ResetRunModeHooks();

// Registers the run-mode commands with the dispatcher.
void RegisterRunModeCommands();

}  // namespace engine
