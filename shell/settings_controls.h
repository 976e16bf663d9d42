// What the settings dialogs show and what their buttons do, apart from the
// controls themselves: each dialog and page has a plain record of its
// controls' state, filled from the settings on opening, changed by the user
// and by "初期化" (which touches only the record, never the settings), and
// stored by OK. Cancel stores nothing. The dialog procedures copy the
// record to the controls and back.
#pragma once

#include <string>
#include <vector>

namespace shell {

constexpr int kSpeedSliderMax = 5000;
constexpr int kVolumeSliderMax = 1000;

// A slider: the position shown and the value OK stores. A slider the user
// never moved stores the value it was opened with, so a position that is
// rounded or clamped never creeps into the settings.
struct TSlider {
    int pos = 0;
    int value = 0;
};
// A slider showing value on 0..max (clamped); the value is kept as it is.
TSlider ShowOnSlider(int value, int max);
// The user moved the slider to pos: it stores pos (clamped).
void MoveSlider(TSlider& slider, int pos, int max);

// The speed page shows a speed as a share of its definition default, 1000
// standing for the default; a default of 0 or less counts as 1000.
int SpeedScaleDefault(int definition_default);
TSlider ShowScaledSpeed(int speed, int definition_default);
void MoveScaledSpeed(TSlider& slider, int pos, int definition_default);

// The audio calls the dialogs make, replaceable by tests.
struct TSettingsDialogAudio {
    void (*apply_music_volume)(int volume);
    void (*apply_audio_switches)();
};
extern TSettingsDialogAudio SettingsDialogAudio;
void ResetSettingsDialogAudio();

// "SPEEDCONFIG" and the "システム" page "SUB_SPEEDCONFIG".
struct TSpeedControls {
    bool page = false;  // the combined dialog's page: scaled sliders and more boxes
    TSlider speed[3];   // effect, text, auto
    bool has_skip_box = false;  // 1004, only with CTRLKEYDEF
    int skip_box = 0;
    // Page only.
    int keep_fast_skip = 0;          // 1005, KEEPFASTSKIP
    bool has_quick_boxes = false;    // 1006 and 1008, not when QUICKLOAD_FAILSAFE is 2
    int quickload_box = 0;           // 1006
    int quicksave_box = 0;           // 1008
};
TSpeedControls OpenSpeedControls(bool page);
void MoveSpeedSlider(TSpeedControls& c, int index, int pos);
void ResetSpeedControls(TSpeedControls& c);
// Stores and writes the speeds (and the page's registry values).
void ConfirmSpeedControls(const TSpeedControls& c);

// "VOLUMECONFIG" and the "サウンド" page "SUB_VOLUMECONFIG". A box is
// checked when its switch is off.
struct TSoundControls {
    bool page = false;
    TSlider music, voice, sound;
    int male_off = 0, female_off = 0, music_off = 0, sound_off = 0;
    bool has_male_box = true;   // 1004 is gone with GENDERFREE (and no ALTGENDER)
    std::string male_label;     // CP932 texts replacing the template's, "" keeps it
    std::string female_label;
    // Page only.
    TSlider musicdown_vol;
    int voice_stop_box = 0;     // 1015: the voice does not continue
    int panning_box = 0;        // 1014
    int musicdown_box = 0;      // 1016
};
TSoundControls OpenSoundControls(bool page);
// The music slider previews its position on the playing music.
void MoveSoundSlider(TSoundControls& c, int slider_id, int pos);
void ResetSoundControls(TSoundControls& c);
void ConfirmSoundControls(const TSoundControls& c);
// Puts the playing music back to the stored volume.
void CancelSoundControls(const TSoundControls& c);

// "VOICE_SETUP": a box per named character, checked when its level is 0.
struct TVoiceControls {
    bool present[30] = {};
    int checked[30] = {};
    bool group_shown[15] = {};
    int all_off = 0;  // 1039, the female-voice switch off
};
// The 30 character boxes' ids and the 15 group labels' ids.
extern const int kVoiceBoxIds[30];
extern const int kVoiceGroupIds[15];
TVoiceControls OpenVoiceControls();
void ClearVoiceControls(TVoiceControls& c);  // command 1000
void ConfirmVoiceControls(const TVoiceControls& c);

// "EXTRASETUP": five radio groups stored as the checked button's index and
// two check boxes.
struct TExtraGroup {
    const char* value;  // registry value
    std::vector<int> buttons;
};
extern const TExtraGroup kExtraGroups[5];
extern const char* const kExtraBoxValues[2];  // 1004, 1005
extern const int kExtraBoxIds[2];
struct TExtraControls {
    int index[5] = {};
    int box[2] = {};
};
// A stored value outside its group checks the group's first button, so the
// dialog shows what OK will store.
TExtraControls OpenExtraControls();
void ConfirmExtraControls(const TExtraControls& c);

// The font lists: listed faces first (shown without a sample), then the
// installed families that pass the filter.
struct TFontEntry {
    std::string name;  // CP932
    bool listed = false;
};
struct TFontControls {
    bool page = false;
    std::vector<TFontEntry> entries;
    int current = -1;  // -1 only when the list is empty
    // Page only: 1004 FontAnti, 1005 FontShadow, 1006 Fuchidori, 1008 FontBold.
    int boxes[4] = {};
};
extern const int kFontBoxIds[4];
// A family the list offers under the selected face's pitch.
bool PassesFontFilter(const std::string& name, bool fixed, bool proportional_search);
std::vector<TFontEntry> BuildFontEntries();
TFontControls OpenFontControls(bool page);
void ResetFontControls(TFontControls& c);  // the page's boxes only
// The selected face := the current entry (the proportional flag is kept);
// the page also writes its four boxes.
void ConfirmFontControls(const TFontControls& c);

// The sample texts (CP932) and where they go.
std::string FontSampleText();          // "文字サンプルです。１２３４"
std::string VerticalFontSampleText();  // its vertical form, cut to 26 bytes
std::string NoSampleText();            // "- No Sample -"

}  // namespace shell

namespace shell {

// The screen page's full-screen list: an entry per choice, parallel to the
// drop-down's items. Kind is the aspect class (0, 1, 2) or 3 and 4 for the
// two wide-monitor measures; entries without a mode have rate, bits and
// size 0 (the measures carry their size).
struct TScreenMode {
    std::string text;  // CP932
    int rate = 0, bits = 0, kind = 0, width = 0, height = 0;
};
struct TScreenControls {
    std::vector<TScreenMode> modes;
    int selected = 0;
    int full_screen = 0;     // radios 1054 / 1055
    int topmost = 0;         // 1005
    int save_screenpos = 0;  // 1006
    bool has_fit_box = false;
    int fit_box = 0;         // 1008
    bool has_reduction = false;
    int reduction = 0;       // 1056 / 1057 / 1092
};
std::vector<TScreenMode> BuildScreenPageModes();
TScreenControls OpenScreenControls();
void ResetScreenControls(TScreenControls& c);
void ConfirmScreenControls(const TScreenControls& c);

}  // namespace shell
