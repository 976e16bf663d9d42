// The settings dialogs' entry points and the font sample they share.
#include "shell/settings_dialogs.h"

#include <cstring>

#include "engine/config/user_settings.h"
#include "engine/system/mainwindow.h"
#include "shell/menu_shell.h"

namespace shell {

namespace {

platform::LOGFONTA g_sample;

}  // namespace

void BuildFontSample() {
    const bool proportional = engine::UserSettings.font_proportional != 0;
    platform::LOGFONTA lf;
    // GDI reads a negative height as character height and a positive one as cell height; width 0
    // lets it choose a width to match.
    lf.lfHeight = proportional ? -24 : 24;
    lf.lfWidth = proportional ? 0 : 12;
    lf.lfWeight = 400;
    lf.lfCharSet = platform::SHIFTJIS_CHARSET;
    lf.lfPitchAndFamily = proportional ? platform::VARIABLE_PITCH : platform::FIXED_PITCH;
    // Copies the whole width of lfFaceName, so font_face must be readable for that many bytes. The
    // last byte is then zeroed, so a name that fills the field still ends.
    std::memcpy(lf.lfFaceName, engine::UserSettings.font_face, sizeof lf.lfFaceName);
    lf.lfFaceName[sizeof lf.lfFaceName - 1] = 0;
    g_sample = lf;
}

// The reference is to the shared record: the next BuildFontSample changes what a caller still
// holds.
const platform::LOGFONTA& FontSample() { return g_sample; }

void InstallSettingsDialogs() {
    MenuServices.show_speed_config = ShowSpeedConfigDialog;
    MenuServices.show_volume_config = ShowVolumeConfigDialog;
    MenuServices.show_voice_setup = ShowVoiceSetupDialog;
    MenuServices.show_font_dialog = ShowFontDialog;
    MenuServices.show_extra_setup = ShowExtraSetupDialog;
}

}  // namespace shell
