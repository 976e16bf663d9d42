// The "settings" commands: the scripts' reads and writes of the user
// settings, the voice-setup dialog's names and labels, the message font, and
// the font and combined settings dialogs.
#pragma once

#include <cstdint>

namespace shell {

// What the commands call in other parts: the two settings dialogs and the
// re-application of a volume to what plays (by default the dialogs' and the
// audio layer's own; tests record them).
struct TSettingsCommandHooks {
    void (*show_font_dialog)();
    void (*show_config_all_dialog)();
    void (*apply_music_volume)(int32_t volume);
    void (*apply_voice_volume)(int32_t volume);
    void (*apply_sound_volume)(int32_t volume);
};
extern TSettingsCommandHooks SettingsCommandHooks;
void ResetSettingsCommandHooks();

// Registers the family's 33 commands (34 ids) with the dispatcher.
void RegisterSettingsCommands();

}  // namespace shell
