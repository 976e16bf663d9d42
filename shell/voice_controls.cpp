// The voice setup: a box per named character (checked = silenced), the
// group labels and the all-voices-off box.
#include "engine/config/user_settings.h"
#include "shell/settings_controls.h"

namespace shell {

const int kVoiceBoxIds[30] = {1004, 1005, 1006, 1008, 1013, 1014, 1015, 1016, 1017, 1018,
                              1019, 1020, 1021, 1022, 1023, 1024, 1025, 1026, 1027, 1028,
                              1029, 1030, 1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038};
const int kVoiceGroupIds[15] = {1049, 1050, 1057, 1063, 1064, 1065, 1066, 1067,
                                1068, 1069, 1070, 1071, 1072, 1073, 1074};

namespace {
constexpr int kVoiceOnLevel = 1000;
}

TVoiceControls OpenVoiceControls() {
    const engine::TUserSettings& u = engine::UserSettings;
    TVoiceControls c;
    for (int i = 0; i < 30; ++i) {
        c.present[i] = u.voice_setup_name[i][0] != 0;
        c.checked[i] = c.present[i] && u.voice_setup_level[i] == 0;
    }
    for (int j = 0; j < 15; ++j) c.group_shown[j] = u.voice_group_label[j][0] != 0;
    c.all_off = u.talk_female == 0;
    return c;
}

void ClearVoiceControls(TVoiceControls& c) {
    for (int& checked : c.checked) checked = 0;
}

void ConfirmVoiceControls(const TVoiceControls& c) {
    engine::SetTalkFemale(c.all_off ? 0 : 1);
    // A character without a name has no box: its level goes back to 1000.
    for (int i = 0; i < 30; ++i) engine::SetVoiceSetupLevel(i, c.present[i] && c.checked[i] ? 0 : kVoiceOnLevel);
    SettingsDialogAudio.apply_audio_switches();
}

}  // namespace shell
