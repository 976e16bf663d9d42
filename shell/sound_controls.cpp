// The sound dialog and the sound page: volumes, the four "ＯＦＦ" boxes, the
// page's voice options, and the music preview while the slider moves.
#include <string>

#include "audio/numbered_channels.h"
#include "engine/config/settings.h"
#include "engine/config/user_settings.h"
#include "platform/sjis.h"
#include "shell/settings_controls.h"

namespace shell {

namespace {

void ApplyMusicVolumeOfAudio(int volume) { audio::ApplyMusicVolume(volume); }
void ApplyAudioSwitchesOfAudio() { audio::ApplyAudioSwitches(); }

// The dialogs reach the audio through this table of pointers, so both calls can be replaced and
// later put back with ResetSettingsDialogAudio.
constexpr TSettingsDialogAudio kDefaultAudio = {ApplyMusicVolumeOfAudio, ApplyAudioSwitchesOfAudio};

constexpr int kMusicdownVolDefault = 500;

}  // namespace

TSettingsDialogAudio SettingsDialogAudio = kDefaultAudio;
void ResetSettingsDialogAudio() { SettingsDialogAudio = kDefaultAudio; }

// Fills the record from the user settings alone and touches no window. The boxes say "off" while
// the settings say "on", so each is inverted: talk_male 0 gives male_off 1. Empty labels leave the
// template's own text in place.
TSoundControls OpenSoundControls(bool page) {
    const engine::TUserSettings& u = engine::UserSettings;
    TSoundControls c;
    c.page = page;
    c.music = ShowOnSlider(u.music_volume, kVolumeSliderMax);
    c.voice = ShowOnSlider(u.voice_volume, kVolumeSliderMax);
    c.sound = ShowOnSlider(u.sound_volume, kVolumeSliderMax);
    c.male_off = u.talk_male == 0;
    c.female_off = u.talk_female == 0;
    c.music_off = u.play_music == 0;
    c.sound_off = u.play_sound == 0;
    // An alternative gender name is tested first and wins over the gender-free setting. It keeps
    // both boxes and relabels them; gender-free drops the male box and lets the female box stand
    // for the voice as a whole.
    if (const char* alt = engine::GetAltGender()) {
        c.male_label = alt;
        c.female_label = platform::Utf8ToCp932("音声をＯＦＦ");
    } else if (engine::GetGenderFree() != 0) {
        c.has_male_box = false;
        c.female_label = platform::Utf8ToCp932("音声をＯＦＦ");
    }
    if (page) {
        c.musicdown_vol = ShowOnSlider(u.voice_musicdown_vol, kVolumeSliderMax);
        c.voice_stop_box = u.voice_continue == 0;
        c.panning_box = u.voice_panning != 0;
        c.musicdown_box = u.voice_musicdown != 0;
    }
    return c;
}

// Takes a control id, not an index. Music is the one slider heard while it moves, and the preview
// gets the clamped position rather than the raw one.
void MoveSoundSlider(TSoundControls& c, int slider_id, int pos) {
    switch (slider_id) {
    case 1001:
        MoveSlider(c.music, pos, kVolumeSliderMax);
        SettingsDialogAudio.apply_music_volume(c.music.pos);
        break;
    case 1002: MoveSlider(c.voice, pos, kVolumeSliderMax); break;
    case 1003: MoveSlider(c.sound, pos, kVolumeSliderMax); break;
    case 1062:
        // This slider belongs to the page; in the plain dialog the id is ignored.
        if (c.page) MoveSlider(c.musicdown_vol, pos, kVolumeSliderMax);
        break;
    default: break;
    }
}

// Only the controls change: the settings keep their values until OK, and a
// Cancel leaves them as they were.
void ResetSoundControls(TSoundControls& c) {
    MoveSlider(c.voice, engine::GetVoiceVol(), kVolumeSliderMax);
    MoveSlider(c.sound, engine::GetSoundVol(), kVolumeSliderMax);
    c.male_off = engine::GetIsTalkMale() == 0;
    c.female_off = engine::GetIsTalkFemale() == 0;
    c.music_off = engine::GetIsPlayMusic() == 0;
    c.sound_off = engine::GetIsPlaySound() == 0;
    if (c.page) {
        c.panning_box = engine::GetIsVoicePanning() != 0;
        c.voice_stop_box = 0;  // the voice continues
        c.musicdown_box = 0;
        MoveSlider(c.musicdown_vol, kMusicdownVolDefault, kVolumeSliderMax);
    }
    // Music goes through MoveSoundSlider instead of MoveSlider so that the reset volume is also
    // heard at once.
    MoveSoundSlider(c, 1001, engine::GetMusicVol());
}

void ConfirmSoundControls(const TSoundControls& c) {
    // Stores value, not pos: a volume outside the slider's range that the user never moved is
    // written back as it was.
    engine::SetMusicVolume(c.music.value);
    engine::SetVoiceVolume(c.voice.value);
    engine::SetSoundVolume(c.sound.value);
    // A box the template lost reads as clear: that switch is on.
    engine::SetTalkMale(c.has_male_box && c.male_off ? 0 : 1);
    engine::SetTalkFemale(c.female_off ? 0 : 1);
    engine::SetPlayMusic(c.music_off ? 0 : 1);
    engine::SetPlaySound(c.sound_off ? 0 : 1);
    // The plain dialog never loads these four fields from the settings, so writing them there
    // would overwrite the user's choices.
    if (c.page) {
        engine::SetVoiceContinue(c.voice_stop_box ? 0 : 1);
        engine::SetVoicePanning(c.panning_box ? 1 : 0);
        engine::SetVoiceMusicdown(c.musicdown_box ? 1 : 0);
        engine::SetVoiceMusicdownVol(c.musicdown_vol.value);
    }
    // Comes after the setters, so the new switches are already stored when the audio is told to
    // apply them.
    SettingsDialogAudio.apply_audio_switches();
}

// The preview changes the volume being heard but not the setting, so applying the stored volume
// again undoes it. ResetSoundControls reads GetMusicVol instead, which is the default and not the
// user's volume.
void CancelSoundControls(const TSoundControls&) { SettingsDialogAudio.apply_music_volume(engine::GetMusicVolume()); }

}  // namespace shell
