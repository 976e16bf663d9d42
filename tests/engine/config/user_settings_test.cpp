// The user settings store: defaults over the definition file and the
// registry, the switches' rules, the registry-only values read at every use
// (also after another process rewrote the store), and the memory-only names.
#include "engine/config/user_settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "engine/vm/run_modes.h"
#include "tests/engine/config/config_fixture.h"

namespace {

using configtest::ConfigTest;

const char kG[] = "SORVEK_SYSTEM";
const char kL[] = "SORVEK_RUNTIME";

// Reads the registry value directly, past the copy in UserSettings. No test stores -12345, so that
// result means the value is missing.
int Reg(const char* value) { return engine::ReadRegInt(kG, kL, value, -12345); }

// Every test starts from an empty definition file, so the built-in defaults apply until it defines
// its own. The fast mode flag is a global that one test changes, so its value is saved before each
// test and put back afterwards.
class UserSettingsTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        Define("");
        saved_fast_mode = engine::RunModeFlags.fast_mode;
    }
    void TearDown() override {
        engine::RunModeFlags.fast_mode = saved_fast_mode;
        ConfigTest::TearDown();
    }
    int saved_fast_mode = 0;
};

TEST_F(UserSettingsTest, DefaultsOverThreeLayers) {
    struct Row {
        const char* name;
        const char* definition;
        std::vector<std::pair<const char*, const char*>> registry;
        int music, voice, sound, effect_speed, moji_speed, auto_speed, talk_male, musicdown_vol, level7;
    };
    // A registry value wins over the definition file, which wins over the built-in default:
    // EFFECTSPEED 4 with a stored 44 gives 44, and MojiSpeed, set in neither, stays 1000. Text
    // that is present but holds no number is not replaced by a default: "abc" makes the music
    // volume 0, not 650. The -5 is kept, so loading does not clamp.
    const Row rows[] = {
        {"nothing set", "", {}, 650, 1000, 650, 1000, 1000, 1000, 1, 500, 1000},
        {"definition keys only",
         "MUSICVOL 100\nVOICEVOL 200\nSOUNDVOL 300\nEFFECTSPEED 4\nMOJISPEED 5\nAUTOSPEED 6\nISTALKMALE 0\n",
         {},
         100, 200, 300, 4, 5, 6, 0, 500, 1000},
        {"registry over both",
         "MUSICVOL 100\nVOICEVOL 200\nSOUNDVOL 300\nEFFECTSPEED 4\n",
         {{"MusicVolume", "11"}, {"VoiceVolume", "22"}, {"SoundVolume", "33"}, {"EffectSpeed", "44"},
          {"VoiceMusicdownVol", "55"}, {"VoiceSetupLvl7", "66"}},
         11, 22, 33, 44, 1000, 1000, 1, 55, 66},
        {"text is converted as decimal", "",
         {{"MusicVolume", "abc"}, {"VoiceVolume", "12abc"}, {"SoundVolume", "-5"}, {"MojiSpeed", "1200"}},
         0, 12, -5, 1000, 1200, 1000, 1, 500, 1000},
    };
    for (const Row& row : rows) {
        // Removing the store keeps one row's values from reaching the next. The load has to come
        // last, because the layers are merged into UserSettings at that point and the getters
        // below read the merged result.
        std::filesystem::remove_all(dir / "config");
        Define(row.definition);
        for (auto [name, text] : row.registry) engine::WriteRegString(kG, kL, name, text);
        engine::LoadUserSettings();
        EXPECT_EQ(engine::GetMusicVolume(), row.music) << row.name;
        EXPECT_EQ(engine::GetVoiceVolume(), row.voice) << row.name;
        EXPECT_EQ(engine::GetSoundVolume(), row.sound) << row.name;
        EXPECT_EQ(engine::UserSettings.effect_speed, row.effect_speed) << row.name;
        EXPECT_EQ(engine::UserSettings.moji_speed, row.moji_speed) << row.name;
        EXPECT_EQ(engine::UserSettings.auto_speed, row.auto_speed) << row.name;
        EXPECT_EQ(engine::UserSettings.talk_male, row.talk_male) << row.name;
        EXPECT_EQ(engine::UserSettings.voice_musicdown_vol, row.musicdown_vol) << row.name;
        EXPECT_EQ(engine::GetVoiceSetupLevel(7), row.level7) << row.name;
        EXPECT_EQ(engine::UserSettings.voice_musicdown, 0) << row.name;
    }
}

TEST_F(UserSettingsTest, AValueOfAnotherTypeGivesTheDefault) {
    engine::RegStoreWrite(engine::RegRoot::CurrentUser, {"Software", kG, kL}, "MusicVolume", "10", false);
    // Rewrite the value's type by hand, as another program storing a number.
    auto path = dir / "config/registry-user.txt";
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(path);
    std::string text(bytes.begin(), bytes.end());
    size_t at = text.find("MusicVolume=sz:");
    // The replacement below needs a valid position, since std::string::replace throws when it is
    // given npos.
    ASSERT_NE(at, std::string::npos);
    // 15 is the length of "MusicVolume=sz:", so only the name and type are exchanged and the
    // stored 10 stays as it was.
    text.replace(at, 15, "MusicVolume=dword:");
    testsupport::WriteFileText(path, text);
    engine::LoadUserSettings();
    // The 10 is still in the file, but under a type that is not read, so the value counts as
    // missing and the built-in 650 applies.
    EXPECT_EQ(engine::GetMusicVolume(), 650);
}

TEST_F(UserSettingsTest, SwitchRules) {
    struct Row {
        const char* name;
        int voice_volume, talk_male, talk_female, sound_volume, play_sound, play_music;
        int male_on, female_on, sound_on, music;
    };
    // The queries combine a switch with its volume. Voice volume 0 turns both voices off whatever
    // their switches say, and otherwise a switch comes back as stored, so 7 stays 7 and is not
    // turned into 1. Sound needs both its volume and its switch. With music switched off the music
    // volume reads 0 although 650 is set.
    const Row rows[] = {
        {"all on", 1000, 1, 1, 650, 1, 1, 1, 1, 1, 650},
        {"voice volume 0 silences both", 0, 1, 1, 650, 1, 1, 0, 0, 1, 650},
        {"switches kept as stored", 500, 0, 7, 650, 1, 1, 0, 7, 1, 650},
        {"sound volume 0", 1000, 1, 1, 0, 1, 1, 1, 1, 0, 650},
        {"sound off", 1000, 1, 1, 650, 0, 1, 1, 1, 0, 650},
        {"music off", 1000, 1, 1, 650, 1, 0, 1, 1, 1, 0},
    };
    engine::LoadUserSettings();
    for (const Row& row : rows) {
        engine::SetVoiceVolume(row.voice_volume);
        engine::SetTalkMale(row.talk_male);
        engine::SetTalkFemale(row.talk_female);
        engine::SetSoundVolume(row.sound_volume);
        engine::SetPlaySound(row.play_sound);
        engine::SetPlayMusic(row.play_music);
        engine::SetMusicVolume(650);
        EXPECT_EQ(engine::IsMaleVoiceOn(), row.male_on) << row.name;
        EXPECT_EQ(engine::IsFemaleVoiceOn(), row.female_on) << row.name;
        EXPECT_EQ(engine::IsSoundOn(), row.sound_on) << row.name;
        EXPECT_EQ(engine::GetMusicVolume(), row.music) << row.name;
        // This does not follow the PlayMusic switch: it is 1 even in the row where music is off.
        EXPECT_EQ(engine::IsMusicAllowed(), 1) << row.name;
        // The setters wrote through: a fresh load sees the same.
        engine::LoadUserSettings();
        EXPECT_EQ(engine::IsMaleVoiceOn(), row.male_on) << row.name << " after reload";
        EXPECT_EQ(engine::GetMusicVolume(), row.music) << row.name << " after reload";
    }
}

TEST_F(UserSettingsTest, EverySetterWritesItsOwnValue) {
    struct Setter {
        void (*set)(int);
        const char* value;
    };
    const Setter setters[] = {
        {engine::SetEffectSpeed, "EffectSpeed"},     {engine::SetMojiSpeed, "MojiSpeed"},
        {engine::SetAutoSpeed, "AutoSpeed"},         {engine::SetMusicVolume, "MusicVolume"},
        {engine::SetVoiceVolume, "VoiceVolume"},     {engine::SetSoundVolume, "SoundVolume"},
        {engine::SetTalkMale, "TalkMale"},           {engine::SetTalkFemale, "TalkFemale"},
        {engine::SetPlayMusic, "PlayMusic"},         {engine::SetPlaySound, "PlaySound"},
        {engine::SetVoiceContinue, "VoiceContinue"}, {engine::SetVoicePanning, "VoicePanning"},
        {engine::SetVoiceMusicdown, "VoiceMusicdown"}, {engine::SetVoiceMusicdownVol, "VoiceMusicdownVol"},
    };
    // Counts up so that every setter stores a number of its own, from 101 for EffectSpeed to 114
    // for VoiceMusicdownVol. A setter that wrote under another one's name would leave the wrong
    // number behind.
    int n = 100;
    for (const Setter& s : setters) {
        s.set(++n);
        EXPECT_EQ(Reg(s.value), n) << s.value;
    }
    // The levels run from 0 to 29. Calls outside that range are ignored and create no registry
    // value.
    engine::SetVoiceSetupLevel(29, 5);
    engine::SetVoiceSetupLevel(30, 6);  // no such level
    engine::SetVoiceSetupLevel(-1, 6);
    EXPECT_EQ(Reg("VoiceSetupLvl29"), 5);
    EXPECT_EQ(Reg("VoiceSetupLvl30"), -12345);
    // A level outside the range reads as 0, whereas a valid level that was never set has the
    // default 1000.
    EXPECT_EQ(engine::GetVoiceSetupLevel(30), 0);
}

TEST_F(UserSettingsTest, FastModeFlagIsWrittenBackAtLoad) {
    engine::RunModeFlags.fast_mode = 1;
    engine::LoadUserSettings();
    EXPECT_EQ(engine::GetFastModeFlag(), 1) << "the run modes' flag is the default";
    EXPECT_EQ(Reg("FastModeFlg_AR"), 1) << "and is written back";
    // A stored value outranks the run modes' flag, so the default written back by the first load
    // is only a starting point.
    engine::WriteRegInt(kG, kL, "FastModeFlg_AR", 0);
    engine::LoadUserSettings();
    EXPECT_EQ(engine::GetFastModeFlag(), 0);
    EXPECT_EQ(Reg("FastModeFlg_AR"), 0);
}

TEST_F(UserSettingsTest, RegistryOnlyValuesAreReadAtEveryUse) {
    struct Row {
        const char* value;
        int (*get)();
        int default_value;
    };
    const Row rows[] = {
        {"SaveScreenpos", engine::GetSaveScreenpos, 1}, {"QuickloadFailsafe", engine::GetQuickloadFailsafe, 2},
        {"QuicksaveFailsafe", engine::GetQuicksaveFailsafe, 0}, {"FontShadow", engine::GetFontShadow, 1},
        {"Fuchidori", engine::GetFuchidori, 1}, {"FontBold", engine::GetFontBold, 0},
    };
    // Each setting goes through the same steps: its default, a write by this process, a write by
    // another process, and a write to a different value. No load is called in between, so each
    // getter has to look at the store itself.
    for (const Row& row : rows) {
        EXPECT_EQ(row.get(), row.default_value) << row.value;
        engine::WriteRegInt(kG, kL, row.value, 7);
        EXPECT_EQ(row.get(), 7) << row.value << ": written by this process";
        // Another process rewrites the store between two reads.
        pid_t child = fork();
        if (child == 0) {
            engine::WriteRegInt(kG, kL, row.value, 8);
            engine::WriteRegInt(kG, kL, row.value, 9);
            // _exit ends the child at once, without running the exit handlers and destructors it
            // inherited from the test program.
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(row.get(), 9) << row.value << ": written by a child";
        // Changing another value also changes the store file, and the setting must still be found
        // with its own number afterwards.
        engine::WriteRegInt(kG, kL, "Unrelated", 1);
        EXPECT_EQ(row.get(), 9) << row.value;
    }
    Define("QUICKLOAD_FAILSAFE 0\nQUICKSAVE_FAILSAFE 1\n");
    // The loop left 9 stored for both settings, which would win over the definition file. With the
    // store gone, the new definition lines supply the defaults.
    std::filesystem::remove_all(dir / "config");
    EXPECT_EQ(engine::GetQuickloadFailsafe(), 0);
    EXPECT_EQ(engine::GetQuicksaveFailsafe(), 1);
}

TEST_F(UserSettingsTest, RegistryOnlyTable) {
    struct Row {
        const char* name;
        int default_value;
    };
    const Row rows[] = {
        {"FontAnti", 1}, {"KEEPFASTSKIP", 0}, {"CONFIG_LASTPAGE", 0}, {"WindowColor", 0}, {"KokkaWait", 0},
        {"HOnseiMale", 0}, {"HOnseiFemale", 0}, {"HSceneNormal", 0}, {"HSceneYuri", 0}, {"SpkCont", 0},
    };
    for (const Row& row : rows) {
        const engine::TRegistrySetting* s = engine::FindRegistryOnlySetting(row.name);
        // The pointer is used on the next line, so the test cannot go on without it.
        ASSERT_NE(s, nullptr) << row.name;
        EXPECT_EQ(s->default_value, row.default_value) << row.name;
        EXPECT_EQ(engine::ReadRegistryOnlySetting(row.name), row.default_value) << row.name;
        engine::WriteRegistryOnlySetting(row.name, 3);
        EXPECT_EQ(engine::ReadRegistryOnlySetting(row.name), 3) << row.name;
    }
    // The table lookup is stricter than the registry itself, where value names compare without
    // case.
    EXPECT_EQ(engine::FindRegistryOnlySetting("fontanti"), nullptr) << "names are exact";
}

TEST_F(UserSettingsTest, ListedFacesCompareByteForByte) {
    engine::LoadUserSettings();
    engine::AddListedFontFace("MS Gothic");
    // 30 ASCII bytes, then one double-byte character at bytes 31 and 32.
    std::string long_face(30, 'a');
    // A stored face holds at most 31 bytes. The first half of this character would be byte 31, so
    // the whole character is left out and 30 bytes remain.
    long_face += "\x82\xa0";
    engine::AddListedFontFace(long_face.c_str());
    struct Row {
        std::string face;
        int listed;
    };
    // The name asked for is not shortened before the comparison. The 30 a's therefore match the
    // stored face, while the full name of 32 bytes that was passed in does not.
    const Row rows[] = {
        {"MS Gothic", 1},
        {"ms gothic", 0},
        {"MS Gothic ", 0},
        {"MS Gothi", 0},
        {std::string(30, 'a'), 1},  // the double-byte character did not fit
        {long_face, 0},
    };
    for (const Row& row : rows) EXPECT_EQ(engine::IsListedFontFace(row.face.c_str()), row.listed) << row.face;
    EXPECT_EQ(std::strlen(engine::UserSettings.listed_faces[1]), 30u);
    // Two faces are already listed, so face2 to face15 fill the 16 places and face16 to face19
    // find no room.
    for (int i = 2; i < 20; ++i) engine::AddListedFontFace(("face" + std::to_string(i)).c_str());
    EXPECT_EQ(engine::UserSettings.listed_face_count, 16);
    EXPECT_EQ(engine::IsListedFontFace("face15"), 1);
    EXPECT_EQ(engine::IsListedFontFace("face16"), 0) << "a 17th face is ignored";
    engine::ClearListedFontFaces();
    EXPECT_EQ(engine::IsListedFontFace("MS Gothic"), 0);
}

TEST_F(UserSettingsTest, NamesAreCutAndEmptyAtLoad) {
    // The face is cut to 31 bytes, and the second argument is the flag that IsProportionalFont
    // returns.
    engine::SetSelectedFontFace(std::string(40, 'f').c_str(), 1);
    EXPECT_EQ(std::strlen(engine::UserSettings.font_face), 31u);
    EXPECT_EQ(engine::IsProportionalFont(), 1);
    std::string name(126, 'n');
    // The limit is 127 bytes. The name has 126 and the character needs two more, so it would be
    // split, and it is dropped whole.
    name += "\x88\x9f";  // a double-byte character over the 127th byte
    engine::SetVoiceSetupName(29, name.c_str());
    // 29 is the last setup name and 14 the last group label. The indexes 30 and 15 lie just past
    // the end and must leave the arrays untouched.
    engine::SetVoiceSetupName(30, "ignored");
    engine::SetVoiceGroupLabel(14, std::string(300, 'g').c_str());
    engine::SetVoiceGroupLabel(15, "ignored");
    engine::SetExtraFontFace("Extra");
    EXPECT_EQ(std::strlen(engine::UserSettings.voice_setup_name[29]), 126u);
    EXPECT_EQ(std::strlen(engine::UserSettings.voice_group_label[14]), 127u);
    EXPECT_STREQ(engine::UserSettings.extra_face, "Extra");
    // These names are not kept in the registry, so a load empties them and also resets the
    // proportional flag.
    engine::LoadUserSettings();
    EXPECT_STREQ(engine::UserSettings.font_face, "");
    EXPECT_EQ(engine::IsProportionalFont(), 0);
    EXPECT_STREQ(engine::UserSettings.voice_setup_name[29], "");
    EXPECT_STREQ(engine::UserSettings.voice_group_label[14], "");
    EXPECT_STREQ(engine::UserSettings.extra_face, "");
}

}  // namespace

namespace {

// The store's read cache compares names itself: ASCII letters fold, the
// trail byte of a double-byte character does not.
TEST_F(UserSettingsTest, CachedReadsMatchNamesAsTheStoreDoes) {
    struct Row {
        const char* stored;
        const char* asked;
        bool found;
    };
    // The bytes \x41 and \x61 are the codes of A and a, so folding every byte would make the two
    // double-byte names equal. After such a character ASCII letters fold again, as Name and name
    // show. The last row rules out a match on a common beginning. The literals are split before B
    // because it is a hex digit and would extend the escape.
    const Row rows[] = {
        {"FontShadowX", "fontshadowx", true},
        {"\x83\x41Name", "\x83\x41name", true},
        {"\x83\x41" "B", "\x83\x61" "B", false},  // ア is not ャ
        {"Ab", "Abc", false},
    };
    for (const Row& row : rows) {
        // Each row gets a store with one value in it, so a 5 can only come from the name this row
        // wrote.
        std::filesystem::remove_all(dir / "config");
        engine::WriteRegInt(kG, kL, row.stored, 5);
        EXPECT_EQ(Reg(row.asked) == 5, row.found) << row.asked;
        // Asks again with the store unchanged, so an answer kept from the first read has to agree
        // with it, for missing names too.
        EXPECT_EQ(Reg(row.asked) == 5, row.found) << row.asked << " (cached)";
    }
}

}  // namespace
