// The user settings dialogs: speeds, sound, per-character voices, the
// message font, the combined four-page dialog and the extra settings that
// only scripts read. Each runs the pre-dialog hook, is owned by the main
// window, and changes the settings only when confirmed; the values are
// written to the registry store after OK.
#pragma once

#include <string>
#include <vector>

#include "platform/gdi_text.h"

namespace shell {

void ShowSpeedConfigDialog();
void ShowVolumeConfigDialog();
void ShowVoiceSetupDialog();
// "SELFONT": the selected face := the chosen entry after OK; nothing is
// written to the registry.
void ShowFontDialog();
void ShowConfigAllDialog();
void ShowExtraSetupDialog();

// The logical font the font lists paint their sample with, built from the
// selected face and its proportional flag (height -24 and width 0 for a
// proportional face, else 24 and 12; weight 400; Shift-JIS; pitch 2 or 1).
// The script commands build it before they open a font dialog.
void BuildFontSample();
const platform::LOGFONTA& FontSample();

// Tests: the pages the last combined dialog passed OK or Cancel to, in turn.
const std::vector<std::string>& ConfigAllForwarding();

// Puts the dialogs into the menu's seams.
void InstallSettingsDialogs();

}  // namespace shell
