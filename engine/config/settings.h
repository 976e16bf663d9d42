// Settings accessors: one per frequently used definition key, each reading
// its key on first use and keeping the answer; a few combine a key with the
// user's registry values or the desktop's size.
#pragma once

namespace engine {

const char* GetTitleBar();
// Client size; values of 0 or less stand for the defaults 640 x 480 (a
// height of 0 would divide by zero in the wide-screen rule).
int GetClientWidth();
int GetClientHeight();
int GetSpaceIndent();
int GetIndentOffset();
int GetNamePopup();
int GetKivaMenu();
int GetKinsokuType();
int GetEffectSpeed();
int GetMojiSpeed();
int GetAutoSpeed();
int GetMusicVol();
int GetVoiceVol();
int GetSoundVol();
int GetIsTalkMale();
int GetIsTalkFemale();
int GetIsPlayMusic();
int GetIsPlaySound();
int GetGenderFree();
// nullptr when the value is "-" (also the default).
const char* GetAltGender();
int GetVoiceSkipDef();
int GetNoUpdateOnWait0();
int GetIsVoiceContinue();
int GetIsVoicePanning();
int GetCtrlKeyDef();
// On the first read of 1 the load/save menu commands are greyed (hook).
int GetLoadSaveDisable();
int GetFontCacheSmart();
int GetIgnoreScreenMode();
int GetHamideOut();
int GetDetectWideMonitor();
int GetCapsMode();
int GetTategaki();
// The TATEGAKI cache without a lookup: -1 while unread.
int PeekTategaki();
// QUICKLOAD_FAILSAFE (2) and QUICKSAVE_FAILSAFE (0): the defaults of the
// user's QuickloadFailsafe and QuicksaveFailsafe.
int GetQuickloadFailsafeDefault();
int GetQuicksaveFailsafeDefault();
// DEFAULTISWIDE, defaulting to 1 for a client narrower than 136:100.
int GetDefaultIsWide();

// Movie engine (1 MCI window, 2 DirectShow window), stepped to another one
// after a crash during playback; handed to the movie player (hook).
int GetMoviePlayMethod();
// Aspect class of a size: w * 100 / h up to 135 is 0, below 175 is 1, else 2.
int AspectClassOf(int width, int height);
// The desktop's class, measured on first call (with its width and height).
int GetScreenAspectClass();
int GetScreenWidth();
int GetScreenHeight();
int GetFullScWide5();
// Window reduction for large clients on small desktops; the desktop is
// measured on demand.
int GetRegSyukusyou();
int GetRegWidth3();
int GetRegHeight3();
// -1 reads the stored fit first; the value is stored and handed to the display.
void SetFullScreenFit(int value);
// 0 none, 1 first joystick, 2 both: stored and handed to the shell.
void SetJoyUse(int value);

// Calls into the higher layers, registered by them. Several subsystems each
// add the members they own; every added non-null member is called, in the
// order added.
struct SettingsHooks {
    void (*set_movie_method)(int method) = nullptr;
    void (*apply_full_screen_fit)(int fit) = nullptr;
    void (*apply_joy_use)(int use) = nullptr;              // menu check 40039 and joystick choice
    void (*disable_load_save_menu)() = nullptr;            // greys commands 40009 to 40012
};
void AddSettingsHooks(const SettingsHooks& hooks);
// Drops every added set and adds this one (tests; {} drops all).
void SetSettingsHooks(const SettingsHooks& hooks);

// Forgets every accessor cache (tests; the player never resets them).
void ResetSettingsCaches();

}  // namespace engine
