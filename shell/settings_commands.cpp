// The "settings" command family. Setters store what they are given, with no
// range check: the readers of a speed or a volume guard their own
// arithmetic. Every argument is read within the call's count, because
// below a short call the cells belong to the caller.
#include "shell/settings_commands.h"

#include <string>
#include <string_view>

#include "audio/numbered_channels.h"
#include "engine/config/user_settings.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/builtin.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/thread.h"
#include "graphics/text/console.h"
#include "shell/settings_dialogs.h"

namespace shell {

using namespace engine;

namespace {

// The initialisers are positional and must follow the field order of TSettingsCommandHooks: the
// two dialogs, then music, voice and sound. The three volume functions have the same type, so
// swapping them would still compile.
constexpr TSettingsCommandHooks kDefaults = {
    ShowFontDialog, ShowConfigAllDialog, audio::ApplyMusicVolume, audio::ApplyVoiceVolume, audio::ApplySoundVolume,
};

}  // namespace

// The commands look up the hooks here at the moment of each call, so a replaced pointer takes
// effect at once and lasts until the reset.
TSettingsCommandHooks SettingsCommandHooks = kDefaults;

void ResetSettingsCommandHooks() { SettingsCommandHooks = kDefaults; }

namespace {

// Arguments are numbered from 1, and a missing one reads as 0. A setter called without arguments
// therefore stores 0 rather than leaving the setting alone.
int32_t IntArg(int32_t argc, int k) { return argc >= k ? ArgInt(k) : 0; }
// Returns an owned copy, so the text outlives the view that ArgText hands out; a missing argument
// becomes an empty string.
std::string TextArg(int32_t argc, int k) { return argc >= k ? std::string(ArgText(k)) : std::string(); }

// Each command pushes exactly one result, setters included, and returns 0. Most do it through this
// helper; those with a text result push the string themselves.
int Done(int32_t result) {
    PushInt(result);
    return 0;
}

// Accepts any arguments without reading them and still pushes its one result, so a script that
// uses the value keeps working.
int CmdNoop(int32_t, int) { return Done(0); }

// Clears every name before storing the new ones, so a shorter call leaves none of the earlier
// names behind. Argument k goes to slot k - 1: three arguments fill slots 0 to 2 and the rest stay
// empty. Arguments beyond kVoiceSetupLevels are ignored.
int CmdVoiceSetupSetNames(int32_t argc, int) {
    for (int i = 0; i < kVoiceSetupLevels; ++i) SetVoiceSetupName(i, "");
    for (int k = 1; k <= argc && k <= kVoiceSetupLevels; ++k) SetVoiceSetupName(k - 1, TextArg(argc, k).c_str());
    return Done(0);
}

// Replaces the whole set of group labels in the same way as the names, with kVoiceGroupLabels as
// the limit.
int CmdVoiceSetupSetGroups(int32_t argc, int) {
    for (int i = 0; i < kVoiceGroupLabels; ++i) SetVoiceGroupLabel(i, "");
    for (int k = 1; k <= argc && k <= kVoiceGroupLabels; ++k) SetVoiceGroupLabel(k - 1, TextArg(argc, k).c_str());
    return Done(0);
}

// The index counts from 0, unlike the argument numbers, and is clamped to the table: -5 reads the
// first level, and anything past the end reads the last. With the female voice switched off the
// answer is 0 whatever level is stored.
int CmdVoiceSetupGetLevel(int32_t argc, int) {
    int32_t n = IntArg(argc, 1);
    n = n < 0 ? 0 : n >= kVoiceSetupLevels ? kVoiceSetupLevels - 1 : n;
    return Done(UserSettings.talk_female ? GetVoiceSetupLevel(n) : 0);
}

// The caller's face becomes the selected one before the sample is built and the dialog opens, so
// the dialog starts from it. The result is the face selected once the dialog has closed. The
// dialog's own Cancel stores nothing, so after it the script's face remains in place.
int CmdFontSelectDialog(int32_t argc, int) {
    const std::string face = TextArg(argc, 1);
    const int32_t proportional = IntArg(argc, 2);
    SetSelectedFontFace(face.c_str(), proportional);
    RunPreDialogHook();
    BuildFontSample();
    SettingsCommandHooks.show_font_dialog();
    // OK changes only the face; the flag stays the caller's.
    UserSettings.font_proportional = proportional;
    PushString(std::string_view(UserSettings.font_face));
    return 0;
}

// Changes face and proportional flag together; leaving out the second argument sets the flag to 0.
int CmdFontSetFace(int32_t argc, int) {
    SetSelectedFontFace(TextArg(argc, 1).c_str(), IntArg(argc, 2));
    return Done(0);
}

int CmdFontGetFace(int32_t, int) {
    PushString(std::string_view(UserSettings.font_face));
    return 0;
}

int CmdFontSetExtraFace(int32_t argc, int) {
    SetExtraFontFace(TextArg(argc, 1).c_str());
    return Done(0);
}

int CmdFontAddListedFace(int32_t argc, int) {
    AddListedFontFace(TextArg(argc, 1).c_str());
    return Done(0);
}

// Unlike the font dialog command, this takes no arguments and runs no pre-dialog hook. It pushes 0
// however the dialog was closed, so a script has to read the settings again to learn what changed.
int CmdConfigAllDialog(int32_t, int) {
    BuildFontSample();
    SettingsCommandHooks.show_config_all_dialog();
    return Done(0);
}

int CmdGetEffectSpeed(int32_t, int) { return Done(UserSettings.effect_speed); }
int CmdGetAutoSpeed(int32_t, int) { return Done(UserSettings.auto_speed); }

// An override of -1 means none is set; any other value, 0 included, hides the user's speed. With
// an override of 0 and a stored speed of 1200 the script reads 0.
int CmdGetMojiSpeed(int32_t, int) {
    const int override_speed = graphics::GetTextSpeedOverride();
    return Done(override_speed != -1 ? override_speed : UserSettings.moji_speed);
}

int CmdSetEffectSpeed(int32_t argc, int) {
    SetEffectSpeed(IntArg(argc, 1));
    return Done(0);
}
// Sets the user's speed and leaves the override alone, so while one is active
// config_get_moji_speed does not return the value set here.
int CmdSetMojiSpeed(int32_t argc, int) {
    SetMojiSpeed(IntArg(argc, 1));
    return Done(0);
}
int CmdSetAutoSpeed(int32_t argc, int) {
    SetAutoSpeed(IntArg(argc, 1));
    return Done(0);
}

// A volume reaches what plays before it is written, so a slow store never
// delays the change the user hears.
int CmdSetSoundVolume(int32_t argc, int) {
    const int32_t v = IntArg(argc, 1);
    // Set before the hook runs, so anything the hook calls that reads the setting already finds
    // the new volume.
    UserSettings.sound_volume = v;
    SettingsCommandHooks.apply_sound_volume(v);
    SetSoundVolume(v);
    return Done(0);
}
// Keeps the order of the sound volume: field, playing voice, then the store.
int CmdSetVoiceVolume(int32_t argc, int) {
    const int32_t v = IntArg(argc, 1);
    UserSettings.voice_volume = v;
    SettingsCommandHooks.apply_voice_volume(v);
    SetVoiceVolume(v);
    return Done(0);
}
// Same three steps for the music; the one value v feeds all of them, so what plays and what is
// stored cannot differ.
int CmdSetMusicVolume(int32_t argc, int) {
    const int32_t v = IntArg(argc, 1);
    UserSettings.music_volume = v;
    SettingsCommandHooks.apply_music_volume(v);
    SetMusicVolume(v);
    return Done(0);
}

// The stored switches, not IsMaleVoiceOn / IsFemaleVoiceOn: a script's
// settings screen shows what the user chose, whatever the voice volume.
int CmdGetTalkMale(int32_t, int) { return Done(UserSettings.talk_male); }
int CmdGetTalkFemale(int32_t, int) { return Done(UserSettings.talk_female); }
int CmdGetVoiceContinue(int32_t, int) { return Done(UserSettings.voice_continue); }
int CmdGetVoicePanning(int32_t, int) { return Done(UserSettings.voice_panning); }
int CmdGetVoiceMusicdown(int32_t, int) { return Done(UserSettings.voice_musicdown); }
int CmdGetVoiceMusicdownVol(int32_t, int) { return Done(UserSettings.voice_musicdown_vol); }

// These two go through getters instead of a UserSettings field, while their setters write the
// registry value by name.
int CmdGetQuickloadFailsafe(int32_t, int) { return Done(GetQuickloadFailsafe()); }
int CmdGetQuicksaveFailsafe(int32_t, int) { return Done(GetQuicksaveFailsafe()); }
int CmdSetQuickloadFailsafe(int32_t argc, int) {
    WriteRegistryOnlySetting("QuickloadFailsafe", IntArg(argc, 1));
    return Done(0);
}
int CmdSetQuicksaveFailsafe(int32_t argc, int) {
    WriteRegistryOnlySetting("QuicksaveFailsafe", IntArg(argc, 1));
    return Done(0);
}

// FontAnti is fetched by its registry name, whereas the three settings after it have getters of
// their own.
int CmdGetFontAnti(int32_t, int) { return Done(ReadRegistryOnlySetting("FontAnti")); }
int CmdGetFontShadow(int32_t, int) { return Done(GetFontShadow()); }
int CmdGetFuchidori(int32_t, int) { return Done(GetFuchidori()); }
int CmdGetFontBold(int32_t, int) { return Done(GetFontBold()); }

constexpr auto O = TBuiltinKind::kOrdinary;

// Each row ties an id to a script name and its handler. Ids must be unique but handlers need not
// be: config_noop fills two rows, which is why there is one more id than there are commands. A new
// command needs a row here to be registered.
const TBuiltinRow kRows[] = {
    {0x50846ad3, "config_noop", O, CmdNoop},
    {0xd08a57f8, "config_noop", O, CmdNoop},
    {0xb3ffdffa, "voice_setup_set_names", O, CmdVoiceSetupSetNames},
    {0x15d07df8, "voice_setup_set_groups", O, CmdVoiceSetupSetGroups},
    {0x1f9f3d5a, "voice_setup_get_level", O, CmdVoiceSetupGetLevel},
    {0x95ff28f2, "font_select_dialog", O, CmdFontSelectDialog},
    {0x1ec3c6bb, "font_set_face", O, CmdFontSetFace},
    {0xc5270429, "font_get_face", O, CmdFontGetFace},
    {0xcd111b0e, "font_set_extra_face", O, CmdFontSetExtraFace},
    {0x321717d1, "font_add_listed_face", O, CmdFontAddListedFace},
    {0x4ea2d1fc, "config_all_dialog", O, CmdConfigAllDialog},
    {0x111bd910, "config_get_effect_speed", O, CmdGetEffectSpeed},
    {0xe5c70196, "config_get_moji_speed", O, CmdGetMojiSpeed},
    {0xee154520, "config_get_auto_speed", O, CmdGetAutoSpeed},
    {0x0c93fcb4, "config_set_effect_speed", O, CmdSetEffectSpeed},
    {0x6501cc30, "config_set_moji_speed", O, CmdSetMojiSpeed},
    {0x6ed38886, "config_set_auto_speed", O, CmdSetAutoSpeed},
    {0x072e738c, "config_set_sound_volume", O, CmdSetSoundVolume},
    {0x6eaec2a0, "config_set_voice_volume", O, CmdSetVoiceVolume},
    {0x0c7a0e97, "config_set_music_volume", O, CmdSetMusicVolume},
    {0x02026ac6, "config_get_talk_male", O, CmdGetTalkMale},
    {0x97bd691d, "config_get_talk_female", O, CmdGetTalkFemale},
    {0xe5dcef92, "config_get_voice_continue", O, CmdGetVoiceContinue},
    {0x13c305da, "config_get_voice_panning", O, CmdGetVoicePanning},
    {0xc692be76, "config_get_voice_musicdown", O, CmdGetVoiceMusicdown},
    {0xbfa74901, "config_get_voice_musicdown_vol", O, CmdGetVoiceMusicdownVol},
    {0x68ba0964, "config_get_quickload_failsafe", O, CmdGetQuickloadFailsafe},
    {0xddd25909, "config_get_quicksave_failsafe", O, CmdGetQuicksaveFailsafe},
    {0x6fcb7185, "config_set_quickload_failsafe", O, CmdSetQuickloadFailsafe},
    {0xdaa321e8, "config_set_quicksave_failsafe", O, CmdSetQuicksaveFailsafe},
    {0x3513ee87, "config_get_font_anti", O, CmdGetFontAnti},
    {0x735c88f1, "config_get_font_shadow", O, CmdGetFontShadow},
    {0x22c23fa2, "config_get_fuchidori", O, CmdGetFuchidori},
    {0xf4f00701, "config_get_font_bold", O, CmdGetFontBold},
};

}  // namespace

// Needs to run before scripts use these commands. The table has static storage, so its rows remain
// valid for the whole run.
void RegisterSettingsCommands() { RegisterBuiltinRows(kRows); }

}  // namespace shell
