// The user settings store: memory copies of the registry values, and the
// registry-only settings read at every use.
#include "engine/config/user_settings.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/vm/run_modes.h"
#include "platform/sjis.h"

namespace engine {

// All zero until LoadUserSettings runs, so before that every volume reads as 0 and every switch as
// off.
TUserSettings UserSettings = {};

namespace {

int ReadUser(const char* value, int default_value) {
    return ReadRegInt(GetRegGlobalKey(), GetRegLocalKey(), value, default_value);
}
void WriteUser(const char* value, int number) { WriteRegInt(GetRegGlobalKey(), GetRegLocalKey(), value, number); }

// One stored field: its registry value and the definition-file default.
struct TStoredField {
    // A pointer to member lets one loop in LoadUserSettings fill unrelated fields; it fits only
    // the plain int fields, so the level array is loaded apart.
    int TUserSettings::*field;
    const char* value;
    // Held as a function and called at load time, so the default is whatever the getter answers at
    // that moment.
    int (*default_value)();
};

// Fixed defaults wrapped as functions, because the table's last column takes only a function.
int Zero() { return 0; }
int FiveHundred() { return 500; }

// Loading goes by the names in this table, while the setters below spell the same names again. The
// two must match, or a stored value would not come back at the next load.
const TStoredField kStoredFields[] = {
    {&TUserSettings::effect_speed, "EffectSpeed", GetEffectSpeed},
    {&TUserSettings::moji_speed, "MojiSpeed", GetMojiSpeed},
    {&TUserSettings::auto_speed, "AutoSpeed", GetAutoSpeed},
    {&TUserSettings::music_volume, "MusicVolume", GetMusicVol},
    {&TUserSettings::voice_volume, "VoiceVolume", GetVoiceVol},
    {&TUserSettings::sound_volume, "SoundVolume", GetSoundVol},
    {&TUserSettings::talk_male, "TalkMale", GetIsTalkMale},
    {&TUserSettings::talk_female, "TalkFemale", GetIsTalkFemale},
    {&TUserSettings::play_music, "PlayMusic", GetIsPlayMusic},
    {&TUserSettings::play_sound, "PlaySound", GetIsPlaySound},
    {&TUserSettings::voice_continue, "VoiceContinue", GetIsVoiceContinue},
    {&TUserSettings::voice_panning, "VoicePanning", GetIsVoicePanning},
    {&TUserSettings::voice_musicdown, "VoiceMusicdown", Zero},
    {&TUserSettings::voice_musicdown_vol, "VoiceMusicdownVol", FiveHundred},
};

constexpr int kVoiceLevelDefault = 1000;

// The common path of the setters for the fields of kStoredFields. The caller must pass the field
// and the value name of the same table row; nothing here checks that they belong together.
void Store(int TUserSettings::*field, const char* value, int number) {
    UserSettings.*field = number;
    WriteUser(value, number);
}

// The index is not padded: 7 gives "VoiceSetupLvl7". Thirteen letters, at most eleven characters
// of number and the NUL make 25 bytes, so 32 are enough for any int.
void LevelName(char (&name)[32], int index) { std::snprintf(name, sizeof name, "VoiceSetupLvl%d", index); }

// Copies text into a field of `size` bytes, cut at a character boundary so
// that the NUL always fits.
void CopyCut(char* dest, size_t size, const char* text) {
    // A null text counts as empty, so it clears the field.
    std::string_view source = text ? text : "";
    size_t end = 0;
    while (end < source.size()) {
        size_t next = end + platform::CharLength(source, end);
        // One byte is kept back for the NUL. With size 32, a double-byte character starting at
        // offset 30 would end at 32, past 31, so the copy stops at 30 bytes.
        if (next > size - 1) break;
        end = next;
    }
    std::memcpy(dest, source.data(), end);
    // Since end is at most size - 1, this writes at least one NUL, and it also wipes the rest of a
    // longer earlier name.
    std::memset(dest + end, 0, size - end);
}

}  // namespace

// The defaults of SaveScreenpos, FontShadow, Fuchidori and FontBold are repeated in their getters
// below; change both places together, or the same missing value reads differently by name and by
// getter.
const TRegistrySetting kRegistryOnlySettings[] = {
    {"SaveScreenpos", 1}, {"FontShadow", 1},   {"Fuchidori", 1},    {"FontBold", 0},
    {"FontAnti", 1},      {"KEEPFASTSKIP", 0}, {"CONFIG_LASTPAGE", 0}, {"WindowColor", 0},
    {"KokkaWait", 0},     {"HOnseiMale", 0},   {"HOnseiFemale", 0}, {"HSceneNormal", 0},
    {"HSceneYuri", 0},    {"SpkCont", 0},
};
// Users of the header see the array without its size, so they need this count to walk it.
const size_t kRegistryOnlySettingCount = sizeof kRegistryOnlySettings / sizeof kRegistryOnlySettings[0];

// Overwrites the whole of UserSettings. A later call also drops the fonts, names and labels set
// since the last one, because those have no registry value to return from.
void LoadUserSettings() {
    for (const TStoredField& f : kStoredFields) UserSettings.*f.field = ReadUser(f.value, f.default_value());
    for (int i = 0; i < kVoiceSetupLevels; ++i) {
        char name[32];
        LevelName(name, i);
        UserSettings.voice_setup_level[i] = ReadUser(name, kVoiceLevelDefault);
    }
    std::memset(UserSettings.font_face, 0, sizeof UserSettings.font_face);
    UserSettings.font_proportional = 0;
    std::memset(UserSettings.listed_faces, 0, sizeof UserSettings.listed_faces);
    UserSettings.listed_face_count = 0;
    std::memset(UserSettings.extra_face, 0, sizeof UserSettings.extra_face);
    std::memset(UserSettings.voice_setup_name, 0, sizeof UserSettings.voice_setup_name);
    std::memset(UserSettings.voice_group_label, 0, sizeof UserSettings.voice_group_label);
    // With no stored value the current flag is the default, so the call sets the flag to what it
    // already is.
    SetFastModeFlag(ReadUser("FastModeFlg_AR", GetFastModeFlag()));
}

// Switching music off leaves the stored volume alone: at volume 700 this returns 0 while
// play_music is 0, and 700 again once it is set.
int GetMusicVolume() { return UserSettings.play_music ? UserSettings.music_volume : 0; }
int GetVoiceVolume() { return UserSettings.voice_volume; }
int GetSoundVolume() { return UserSettings.sound_volume; }
// Returns the switch as stored, not reduced to 1, so test it for nonzero. Only a volume of exactly
// 0 mutes; -5 still lets the switch decide.
int IsMaleVoiceOn() { return UserSettings.voice_volume == 0 ? 0 : UserSettings.talk_male; }
int IsFemaleVoiceOn() { return UserSettings.voice_volume == 0 ? 0 : UserSettings.talk_female; }
int IsMusicAllowed() { return 1; }
int IsSoundOn() { return UserSettings.sound_volume == 0 ? 0 : UserSettings.play_sound; }
int IsProportionalFont() { return UserSettings.font_proportional; }

int IsListedFontFace(const char* face) {
    if (!face) return 0;
    // The second bound keeps the loop inside the array whatever the count holds.
    for (int i = 0; i < UserSettings.listed_face_count && i < kListedFontFaces; ++i)
        if (std::strcmp(UserSettings.listed_faces[i], face) == 0) return 1;
    return 0;
}

void SetEffectSpeed(int value) { Store(&TUserSettings::effect_speed, "EffectSpeed", value); }
void SetMojiSpeed(int value) { Store(&TUserSettings::moji_speed, "MojiSpeed", value); }
void SetAutoSpeed(int value) { Store(&TUserSettings::auto_speed, "AutoSpeed", value); }
void SetMusicVolume(int value) { Store(&TUserSettings::music_volume, "MusicVolume", value); }
void SetVoiceVolume(int value) { Store(&TUserSettings::voice_volume, "VoiceVolume", value); }
void SetSoundVolume(int value) { Store(&TUserSettings::sound_volume, "SoundVolume", value); }
void SetTalkMale(int value) { Store(&TUserSettings::talk_male, "TalkMale", value); }
void SetTalkFemale(int value) { Store(&TUserSettings::talk_female, "TalkFemale", value); }
void SetPlayMusic(int value) { Store(&TUserSettings::play_music, "PlayMusic", value); }
void SetPlaySound(int value) { Store(&TUserSettings::play_sound, "PlaySound", value); }
void SetVoiceContinue(int value) { Store(&TUserSettings::voice_continue, "VoiceContinue", value); }
void SetVoicePanning(int value) { Store(&TUserSettings::voice_panning, "VoicePanning", value); }
void SetVoiceMusicdown(int value) { Store(&TUserSettings::voice_musicdown, "VoiceMusicdown", value); }
void SetVoiceMusicdownVol(int value) { Store(&TUserSettings::voice_musicdown_vol, "VoiceMusicdownVol", value); }

void SetVoiceSetupLevel(int index, int value) {
    // Returning before the write also keeps names such as "VoiceSetupLvl30" out of the registry.
    if (index < 0 || index >= kVoiceSetupLevels) return;
    UserSettings.voice_setup_level[index] = value;
    char name[32];
    LevelName(name, index);
    WriteUser(name, value);
}

int GetVoiceSetupLevel(int index) {
    // An index out of range gives the same 0 as a level stored as 0.
    return index >= 0 && index < kVoiceSetupLevels ? UserSettings.voice_setup_level[index] : 0;
}

void SetSelectedFontFace(const char* face, int proportional) {
    CopyCut(UserSettings.font_face, kFontFaceSize, face);
    UserSettings.font_proportional = proportional;
}

void AddListedFontFace(const char* face) {
    // The count is also the next free slot, so it must lie in 0..15 before it is used as an index.
    if (UserSettings.listed_face_count < 0 || UserSettings.listed_face_count >= kListedFontFaces) return;
    // Duplicates are not looked for: adding a face twice uses two of the sixteen slots.
    CopyCut(UserSettings.listed_faces[UserSettings.listed_face_count++], kFontFaceSize, face);
}

void ClearListedFontFaces() {
    std::memset(UserSettings.listed_faces, 0, sizeof UserSettings.listed_faces);
    UserSettings.listed_face_count = 0;
}

void SetExtraFontFace(const char* face) { CopyCut(UserSettings.extra_face, kFontFaceSize, face); }

void SetVoiceSetupName(int index, const char* name) {
    if (index >= 0 && index < kVoiceSetupLevels) CopyCut(UserSettings.voice_setup_name[index], kVoiceLabelSize, name);
}

void SetVoiceGroupLabel(int index, const char* label) {
    if (index >= 0 && index < kVoiceGroupLabels) CopyCut(UserSettings.voice_group_label[index], kVoiceLabelSize, label);
}

// Nothing is cached, so a value written through WriteRegistryOnlySetting needs no reload to be
// seen by these getters.
int GetSaveScreenpos() { return ReadUser("SaveScreenpos", 1); }
int GetQuickloadFailsafe() { return ReadUser("QuickloadFailsafe", GetQuickloadFailsafeDefault()); }
int GetQuicksaveFailsafe() { return ReadUser("QuicksaveFailsafe", GetQuicksaveFailsafeDefault()); }
int GetFontShadow() { return ReadUser("FontShadow", 1); }
int GetFuchidori() { return ReadUser("Fuchidori", 1); }
int GetFontBold() { return ReadUser("FontBold", 0); }

// The result points into the constant table, so it stays valid and must not be freed.
const TRegistrySetting* FindRegistryOnlySetting(const char* name) {
    if (!name) return nullptr;
    for (const TRegistrySetting& s : kRegistryOnlySettings)
        if (std::strcmp(s.name, name) == 0) return &s;
    return nullptr;
}

int ReadRegistryOnlySetting(const char* name) {
    const TRegistrySetting* s = FindRegistryOnlySetting(name);
    // A name outside the table is still read from the registry, with 0 as its default; only a null
    // name skips the read.
    return name ? ReadUser(name, s ? s->default_value : 0) : 0;
}

void WriteRegistryOnlySetting(const char* name, int value) {
    // The table is not consulted, so any name that is not null is written.
    if (name) WriteUser(name, value);
}

}  // namespace engine
