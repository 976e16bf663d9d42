// The "settings" commands: the scripts' reads and writes of the user
// settings, the voice-setup dialog's names and labels, the message font, and
// the font and combined settings dialogs.
#pragma once

#include <cstdint>

#include "platform/gdi_text.h"

namespace shell {

// What the commands call in other parts: the two dialogs (nothing until the
// settings dialogs are installed) and the re-application of a volume to
// what plays (the audio layer's by default).
struct TSettingsCommandHooks {
    void (*show_font_dialog)();
    void (*show_config_all_dialog)();
    void (*apply_music_volume)(int32_t volume);
    void (*apply_voice_volume)(int32_t volume);
    void (*apply_sound_volume)(int32_t volume);
};
extern TSettingsCommandHooks SettingsCommandHooks;
void ResetSettingsCommandHooks();

// The logical font the font dialogs draw their sample with, built by the
// commands before they open one: horizontal, from the selected face and the
// proportional flag.
extern platform::LOGFONTA FontSampleDescription;
platform::LOGFONTA MakeFontSampleDescription(const char* face, int proportional);

// Registers the family's 33 commands (34 ids) with the dispatcher.
void RegisterSettingsCommands();

}  // namespace shell
