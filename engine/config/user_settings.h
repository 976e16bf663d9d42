// The user's presentation settings: speeds, volumes, the voice, music and
// sound switches, voice options and per-character voice levels, kept in
// memory for the text and sound code and stored as registry values; their
// defaults come from the definition file. A few more settings live in the
// registry only and are read at every use. Values are kept as stored (a
// script may store 1200 or -5): the accessors do not clamp, and users guard
// their own arithmetic.
#pragma once

#include <cstddef>

namespace engine {

constexpr int kVoiceSetupLevels = 30;
constexpr int kVoiceGroupLabels = 15;
constexpr int kListedFontFaces = 16;
constexpr size_t kFontFaceSize = 32;     // NUL included
constexpr size_t kVoiceLabelSize = 128;  // NUL included

struct TUserSettings {
    int effect_speed;
    int moji_speed;
    int auto_speed;
    int music_volume;
    int voice_volume;
    int sound_volume;
    int talk_male;
    int talk_female;  // also the master switch of the per-character levels
    int play_music;
    int play_sound;
    int voice_continue;
    int voice_panning;
    int voice_musicdown;
    int voice_musicdown_vol;
    int voice_setup_level[kVoiceSetupLevels];
    // Memory only: empty at every start, named by the scripts.
    char font_face[kFontFaceSize];
    int font_proportional;
    char listed_faces[kListedFontFaces][kFontFaceSize];
    int listed_face_count;
    char extra_face[kFontFaceSize];
    char voice_setup_name[kVoiceSetupLevels][kVoiceLabelSize];
    char voice_group_label[kVoiceGroupLabels][kVoiceLabelSize];
};
extern TUserSettings UserSettings;

// Reads every stored field with its definition-file default, then
// FastModeFlg_AR (default: the run modes' current flag), which is set and
// written back through SetFastModeFlag. The memory-only fields are emptied.
void LoadUserSettings();

// Readers for the text and sound code.
int GetMusicVolume();  // 0 while music is off
int GetVoiceVolume();
int GetSoundVolume();
int IsMaleVoiceOn();    // 0 at voice volume 0
int IsFemaleVoiceOn();  // 0 at voice volume 0
int IsMusicAllowed();   // always 1
int IsSoundOn();        // 0 at sound volume 0
int IsProportionalFont();
// 1 when the face equals a listed face byte for byte.
int IsListedFontFace(const char* face);

// Setters of the stored fields: memory first, then the registry value.
void SetEffectSpeed(int value);
void SetMojiSpeed(int value);
void SetAutoSpeed(int value);
void SetMusicVolume(int value);
void SetVoiceVolume(int value);
void SetSoundVolume(int value);
void SetTalkMale(int value);
void SetTalkFemale(int value);
void SetPlayMusic(int value);
void SetPlaySound(int value);
void SetVoiceContinue(int value);
void SetVoicePanning(int value);
void SetVoiceMusicdown(int value);
void SetVoiceMusicdownVol(int value);
// Level i of 0..29; other indexes are ignored (and read as 0).
void SetVoiceSetupLevel(int index, int value);
int GetVoiceSetupLevel(int index);

// Memory-only fields. Over-long names are cut at a character boundary (faces
// to 31 bytes, names and labels to 127); a 17th listed face, names beyond the
// 30th and labels beyond the 15th are ignored.
void SetSelectedFontFace(const char* face, int proportional);
void AddListedFontFace(const char* face);
void ClearListedFontFaces();
void SetExtraFontFace(const char* face);
void SetVoiceSetupName(int index, const char* name);
void SetVoiceGroupLabel(int index, const char* label);

// Registry-only settings, read at every use.
int GetSaveScreenpos();       // SaveScreenpos, 1
int GetQuickloadFailsafe();   // QuickloadFailsafe, QUICKLOAD_FAILSAFE (2)
int GetQuicksaveFailsafe();   // QuicksaveFailsafe, QUICKSAVE_FAILSAFE (0)
int GetFontShadow();          // FontShadow, 1
int GetFuchidori();           // Fuchidori, 1
int GetFontBold();            // FontBold, 0

// The registry-only values that the dialogs and commands read and write by
// name, with their defaults.
struct TRegistrySetting {
    const char* name;
    int default_value;
};
extern const TRegistrySetting kRegistryOnlySettings[];
extern const size_t kRegistryOnlySettingCount;
// The table's entry of that name (exact), or null.
const TRegistrySetting* FindRegistryOnlySetting(const char* name);
// Reads one of them with its default (0 for a name not in the table).
int ReadRegistryOnlySetting(const char* name);
void WriteRegistryOnlySetting(const char* name, int value);

}  // namespace engine
