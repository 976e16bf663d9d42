// What the settings dialogs store: the control records opened from the
// settings, changed as a user would, then confirmed or cancelled, checked
// against memory and the registry store.
#include "shell/settings_controls.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/config/user_settings.h"
#include "engine/vm/run_modes.h"
#include "platform/display.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "shell/settings_dialogs.h"
#include "tests/engine/config/config_fixture.h"

namespace {

// Plays the user of the settings dialogs without a window: a test prepares the settings, opens a
// control record, changes its fields or moves its sliders, and then resets, confirms or cancels
// it. Opening copies the settings into the record, so they have to be prepared first, and changed
// values reach the settings when the record is confirmed. Two audio hooks note volume previews and
// applied switches in globals. Load gives a row an empty store and its own definition. The last
// test checks the screen page's mode list against a headless display.
const char kG[] = "SORVEK_SYSTEM";
const char kL[] = "SORVEK_RUNTIME";
// Answer for a value that was never written. It must differ from the numbers the tests store,
// because it is what shows that a dialog left a value alone; 0 would be ambiguous.
constexpr int kUnset = -12345;

int Reg(const char* value) { return engine::ReadRegInt(kG, kL, value, kUnset); }
std::string Sjis(const char* utf8) { return platform::Utf8ToCp932(utf8); }

// Volumes in the order they were previewed, repeats included.
std::vector<int> g_previews;
int g_switch_applies = 0;

class SettingsControlsTest : public configtest::ConfigTest {
protected:
    // The fast mode flag lives in a global outside the settings, so it is saved before a test can
    // change it and put back in TearDown.
    void SetUp() override {
        ConfigTest::SetUp();
        saved_fast_mode = engine::RunModeFlags.fast_mode;
        g_previews.clear();
        g_switch_applies = 0;
        shell::SettingsDialogAudio.apply_music_volume = [](int v) { g_previews.push_back(v); };
        shell::SettingsDialogAudio.apply_audio_switches = [] { ++g_switch_applies; };
        Load("");
    }
    void TearDown() override {
        shell::ResetSettingsDialogAudio();
        engine::RunModeFlags.fast_mode = saved_fast_mode;
        ConfigTest::TearDown();
    }
    // The order matters: the old store goes, the definition is read, then the settings are loaded.
    // With a leftover store, values written by the row before would hide the defaults of the new
    // definition.
    void Load(const std::string& definition) {
        std::filesystem::remove_all(dir / "config");
        Define(definition);
        engine::LoadUserSettings();
    }
    int saved_fast_mode = 0;
};

// Checks one record for the box it opens with, what a reset makes of it, and the flag after
// confirming. In the third row flag 0 opens the box unchecked, the reset checks it, and confirming
// it checked sets the flag to 1.
TEST_F(SettingsControlsTest, SpeedDialogSkipBoxFollowsCtrlKeyDef) {
    struct Row {
        const char* definition;
        int flag_before;
        int box_set;
        bool has_box;
        int box_after_reset;
        int flag_after;
    };
    const Row rows[] = {
        {"CTRLKEYDEF 0\n", 1, 0, false, 0, 1},  // no box: OK leaves the flag alone
        {"CTRLKEYDEF 0\n", 0, 1, false, 0, 0},
        {"CTRLKEYDEF 1\n", 0, 1, true, 1, 1},
        {"CTRLKEYDEF 1\n", 1, 0, true, 1, 0},
        {"CTRLKEYDEF 2\n", 0, 1, true, 0, 1},  // "初期化" checks it for 1 only
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.definition + std::to_string(row.flag_before));
        Load(row.definition);
        engine::SetFastModeFlag(row.flag_before);
        shell::TSpeedControls c = shell::OpenSpeedControls(false);
        EXPECT_EQ(c.has_skip_box, row.has_box);
        EXPECT_EQ(c.skip_box, row.has_box ? row.flag_before : 0);
        // The reset works on a copy, so the confirmation below still starts from the opened
        // record.
        shell::TSpeedControls reset = c;
        shell::ResetSpeedControls(reset);
        EXPECT_EQ(reset.skip_box, row.box_after_reset);
        // Set even where there is no box, and there to the opposite of the flag, to show that
        // confirming ignores it.
        c.skip_box = row.box_set;
        shell::ConfirmSpeedControls(c);
        EXPECT_EQ(engine::GetFastModeFlag(), row.flag_after);
    }
}

// Dialog and page use different scales. The dialog shows the speed itself, limited to 5000; the
// page shows thousandths of the definition's default, so 1000 stands for the default. An unmoved
// slider must write back the speed it was opened with, because its position may have been limited
// or rounded.
TEST_F(SettingsControlsTest, SpeedSlidersStoreWhatTheUserChose) {
    struct Row {
        const char* name;
        const char* definition;
        bool page;
        int stored;     // the effect speed before
        int move_to;    // -1: not moved, -2: "初期化"
        int shown;      // the slider's position on opening
        int written;
    };
    // Page positions are rounded down: 2999 * 1000 / 3000 gives 999, which would turn back into
    // 2997. A move to 500 writes 500 * 3000 / 1000 = 1500. A default of 0 or -5 counts as 1000,
    // which also avoids dividing by zero. With a default of 2000000000, position 999 needs a
    // product beyond 32 bits, and position 2000 would give 4000000000, which is limited to the
    // largest int.
    const Row rows[] = {
        {"dialog, unmoved", "", false, 1234, -1, 1234, 1234},
        {"dialog, above the range, unmoved", "", false, 7000, -1, 5000, 7000},
        {"dialog, moved", "", false, 1234, 300, 1234, 300},
        {"dialog, moved past the end", "", false, 1234, 9000, 1234, 5000},
        {"dialog, reset to the definition", "EFFECTSPEED 2500\n", false, 1234, -2, 1234, 2500},
        {"page, the default shows as 1000", "EFFECTSPEED 3000\n", true, 3000, -1, 1000, 3000},
        {"page, 999 would creep in if re-read", "EFFECTSPEED 3000\n", true, 2999, -1, 999, 2999},
        {"page, moved", "EFFECTSPEED 3000\n", true, 3000, 500, 1000, 1500},
        {"page, reset", "EFFECTSPEED 3000\n", true, 100, -2, 33, 3000},
        {"page, default 0 counts as 1000", "EFFECTSPEED 0\n", true, 700, 2000, 700, 2000},
        {"page, default -5 counts as 1000", "EFFECTSPEED -5\n", true, 700, -1, 700, 700},
        {"page, 64-bit product", "EFFECTSPEED 2000000000\n", true, 2000000000, 999, 1000, 1998000000},
        {"page, product past int", "EFFECTSPEED 2000000000\n", true, 2000000000, 2000, 1000, 2147483647},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Load(row.definition);
        engine::SetEffectSpeed(row.stored);
        engine::SetMojiSpeed(1000);
        shell::TSpeedControls c = shell::OpenSpeedControls(row.page);
        EXPECT_EQ(c.speed[0].pos, row.shown);
        if (row.move_to == -2) shell::ResetSpeedControls(c);
        else if (row.move_to >= 0) shell::MoveSpeedSlider(c, 0, row.move_to);
        shell::ConfirmSpeedControls(c);
        EXPECT_EQ(engine::UserSettings.effect_speed, row.written);
        EXPECT_EQ(Reg("EffectSpeed"), row.written);
    }
}

// The boxes are there with QUICKLOAD_FAILSAFE 0 or 1 and missing with 2. Without them confirming
// must leave both values unwritten, while the fast skip value is still stored.
TEST_F(SettingsControlsTest, SpeedPageQuickBoxes) {
    struct Row {
        const char* definition;
        bool has_boxes;
        int quickload_written, quicksave_written;
    };
    // The last row confirms the same 0 and 1 that its definition gives and expects them to be
    // written all the same.
    const Row rows[] = {
        {"", false, kUnset, kUnset},  // QUICKLOAD_FAILSAFE defaults to 2
        {"QUICKLOAD_FAILSAFE 2\n", false, kUnset, kUnset},
        {"QUICKLOAD_FAILSAFE 1\n", true, 0, 1},
        {"QUICKLOAD_FAILSAFE 0\nQUICKSAVE_FAILSAFE 1\n", true, 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.definition);
        Load(row.definition);
        shell::TSpeedControls c = shell::OpenSpeedControls(true);
        EXPECT_EQ(c.has_quick_boxes, row.has_boxes);
        if (c.has_quick_boxes) {
            c.quickload_box = 0;
            c.quicksave_box = 1;
        }
        c.keep_fast_skip = 1;
        shell::ConfirmSpeedControls(c);
        EXPECT_EQ(Reg("QuickloadFailsafe"), row.quickload_written);
        EXPECT_EQ(Reg("QuicksaveFailsafe"), row.quicksave_written);
        EXPECT_EQ(Reg("KEEPFASTSKIP"), 1);
    }
}

TEST_F(SettingsControlsTest, SpeedPageResetPutsTheBoxesBack) {
    Load("QUICKLOAD_FAILSAFE 1\nQUICKSAVE_FAILSAFE 0\nCTRLKEYDEF 1\n");
    engine::WriteRegistryOnlySetting("KEEPFASTSKIP", 1);
    shell::TSpeedControls c = shell::OpenSpeedControls(true);
    // The boxes are set to the opposite of what the reset has to give: fast skip 1, the quick
    // boxes 1 and 0 as defined, and the skip box 1 under CTRLKEYDEF 1.
    c.keep_fast_skip = 0;
    c.quickload_box = 0;
    c.quicksave_box = 1;
    c.skip_box = 0;
    shell::ResetSpeedControls(c);
    EXPECT_EQ(c.keep_fast_skip, 1);
    EXPECT_EQ(c.quickload_box, 1);
    EXPECT_EQ(c.quicksave_box, 0);
    EXPECT_EQ(c.skip_box, 1);
    for (const shell::TSlider& s : c.speed) EXPECT_EQ(s.pos, 1000);
}

TEST_F(SettingsControlsTest, SoundDialogWritesTheSevenValues) {
    shell::TSoundControls c = shell::OpenSoundControls(false);
    EXPECT_EQ(c.music.pos, 650);
    EXPECT_EQ(c.voice.pos, 1000);
    // Sliders are addressed by number: 1001 sets the music, 1002 the voice and 1003 the sound
    // volume. 1300 lies past the end and is limited to 1000.
    shell::MoveSoundSlider(c, 1001, 100);
    shell::MoveSoundSlider(c, 1002, 200);
    shell::MoveSoundSlider(c, 1003, 1300);
    // The boxes say "off" while the settings say "on", so a checked box stores 0. The untouched
    // female and sound boxes are written as 1.
    c.male_off = 1;
    c.music_off = 1;
    shell::ConfirmSoundControls(c);
    struct Row {
        const char* value;
        int expected;
        int engine::TUserSettings::*field;
    };
    const Row rows[] = {
        {"MusicVolume", 100, &engine::TUserSettings::music_volume},
        {"VoiceVolume", 200, &engine::TUserSettings::voice_volume},
        {"SoundVolume", 1000, &engine::TUserSettings::sound_volume},
        {"TalkMale", 0, &engine::TUserSettings::talk_male},
        {"TalkFemale", 1, &engine::TUserSettings::talk_female},
        {"PlayMusic", 0, &engine::TUserSettings::play_music},
        {"PlaySound", 1, &engine::TUserSettings::play_sound},
        // The page's values are not the dialog's.
        {"VoiceContinue", kUnset, nullptr},
        {"VoiceMusicdownVol", kUnset, nullptr},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Reg(row.value), row.expected) << row.value;
        if (row.field) EXPECT_EQ(engine::UserSettings.*row.field, row.expected) << row.value;
    }
    // One preview for the music slider, none for the voice and sound sliders, and no second one on
    // confirming.
    EXPECT_EQ(g_previews, std::vector<int>{100});
    EXPECT_EQ(g_switch_applies, 1);
}

TEST_F(SettingsControlsTest, SoundDialogGenderLabels) {
    struct Row {
        std::string definition;
        bool has_male_box;
        std::string male_label, female_label;
        int talk_male_after;  // with both boxes checked
    };
    // GENDERFREE 1 alone removes the male box and gives the other box a label of its own; an
    // ALTGENDER text brings the male box back under that text. ALTGENDER with a lone "-" gives the
    // same result as no definition.
    const Row rows[] = {
        {"", true, "", "", 0},
        {"GENDERFREE 1\n", false, "", Sjis("音声をＯＦＦ"), 1},
        {"ALTGENDER " + Sjis("主人公の声をＯＦＦ") + "\nGENDERFREE 1\n", true, Sjis("主人公の声をＯＦＦ"),
         Sjis("音声をＯＦＦ"), 0},
        {"ALTGENDER -\n", true, "", "", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.definition);
        Load(row.definition);
        shell::TSoundControls c = shell::OpenSoundControls(false);
        EXPECT_EQ(c.has_male_box, row.has_male_box);
        EXPECT_EQ(c.male_label, row.male_label);
        EXPECT_EQ(c.female_label, row.female_label);
        // Both are checked even when the male box is absent; talk_male must then stay 1.
        c.male_off = c.female_off = 1;
        shell::ConfirmSoundControls(c);
        EXPECT_EQ(engine::UserSettings.talk_male, row.talk_male_after);
        EXPECT_EQ(engine::UserSettings.talk_female, 0);
    }
}

TEST_F(SettingsControlsTest, SoundCancelLeavesEverythingAsItWas) {
    struct Row {
        const char* name;
        bool reset;
        int move_music;  // -1 not moved
        std::vector<int> previews;
    };
    // Stored music volume 300, switches off; definition defaults differ.
    const Row rows[] = {
        {"reset then cancel", true, -1, {900, 300}},
        {"music slider moved then cancel", false, 50, {50, 300}},
        {"both", true, 70, {900, 70, 300}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // These defaults differ from the values set below, so a cancel that stored the reset
        // record would be noticed.
        Load("MUSICVOL 900\nVOICEVOL 800\nSOUNDVOL 700\nISVOICEPANNING 1\n");
        engine::SetMusicVolume(300);
        engine::SetTalkMale(0);
        engine::SetPlaySound(0);
        engine::SetVoiceContinue(0);
        g_previews.clear();
        engine::TUserSettings before = engine::UserSettings;
        shell::TSoundControls c = shell::OpenSoundControls(true);
        if (row.reset) {
            shell::ResetSoundControls(c);
            EXPECT_EQ(c.male_off, 0);
            EXPECT_EQ(c.sound_off, 0);
            EXPECT_EQ(c.voice_stop_box, 0);
            // Comes from ISVOICEPANNING 1. VoicePanning must still be unset in the registry after
            // the cancel, so this change may live in the record alone.
            EXPECT_EQ(c.panning_box, 1);
            EXPECT_EQ(c.musicdown_vol.pos, 500);
        }
        if (row.move_music >= 0) shell::MoveSoundSlider(c, 1001, row.move_music);
        shell::CancelSoundControls(c);
        EXPECT_EQ(g_previews, row.previews);
        EXPECT_EQ(engine::UserSettings.music_volume, before.music_volume);
        EXPECT_EQ(engine::UserSettings.talk_male, 0);
        EXPECT_EQ(engine::UserSettings.play_sound, 0);
        EXPECT_EQ(engine::UserSettings.voice_continue, 0);
        EXPECT_EQ(Reg("MusicVolume"), 300);
        EXPECT_EQ(Reg("TalkMale"), 0);
        EXPECT_EQ(Reg("VoicePanning"), kUnset);
        EXPECT_EQ(g_switch_applies, 0);
    }
}

TEST_F(SettingsControlsTest, SoundPageStoresTheVoiceOptions) {
    shell::TSoundControls c = shell::OpenSoundControls(true);
    EXPECT_EQ(c.voice_stop_box, 1);  // ISVOICECONTINUE defaults to 0
    EXPECT_EQ(c.musicdown_vol.pos, 500);
    // This box is inverted: unchecked, it stores VoiceContinue 1. The other two store what they
    // show.
    c.voice_stop_box = 0;
    c.panning_box = 1;
    c.musicdown_box = 1;
    shell::MoveSoundSlider(c, 1062, 250);
    shell::ConfirmSoundControls(c);
    EXPECT_EQ(Reg("VoiceContinue"), 1);
    EXPECT_EQ(Reg("VoicePanning"), 1);
    EXPECT_EQ(Reg("VoiceMusicdown"), 1);
    EXPECT_EQ(Reg("VoiceMusicdownVol"), 250);
    EXPECT_EQ(engine::UserSettings.voice_musicdown_vol, 250);
}

// Three names give boxes to characters 0 to 2. Characters 1 and 5 start at level 0, so one
// silenced character has a box and the other has none.
TEST_F(SettingsControlsTest, VoiceSetupWithThreeNames) {
    for (int i = 0; i < 30; ++i) engine::SetVoiceSetupLevel(i, i == 1 || i == 5 ? 0 : 700);
    engine::SetVoiceSetupName(0, "a");
    engine::SetVoiceSetupName(1, "b");
    engine::SetVoiceSetupName(2, "c");
    engine::SetVoiceGroupLabel(3, "g");
    shell::TVoiceControls c = shell::OpenVoiceControls();
    for (int i = 0; i < 30; ++i) {
        EXPECT_EQ(c.present[i], i < 3) << i;
        EXPECT_EQ(c.checked[i], i == 1 ? 1 : 0) << i;  // 5 is silenced but has no box
    }
    // A label keeps its slot: the one set in slot 3 shows there and does not move to the front.
    for (int j = 0; j < 15; ++j) EXPECT_EQ(c.group_shown[j], j == 3) << j;
    EXPECT_EQ(c.all_off, 0);
    c.checked[2] = 1;
    c.all_off = 1;
    shell::ConfirmVoiceControls(c);
    for (int i = 0; i < 30; ++i) {
        // Confirming writes 0 for a checked character and 1000 for the others. The old 700 is
        // therefore lost, and character 5, which has no box, goes from 0 to 1000. The all_off box
        // is stored as TalkFemale 0 and leaves the levels alone.
        int expected = i == 1 || i == 2 ? 0 : 1000;
        EXPECT_EQ(engine::GetVoiceSetupLevel(i), expected) << i;
        EXPECT_EQ(Reg(("VoiceSetupLvl" + std::to_string(i)).c_str()), expected) << i;
    }
    EXPECT_EQ(Reg("TalkFemale"), 0);
    EXPECT_EQ(g_switch_applies, 1);
    shell::ClearVoiceControls(c);
    for (int i = 0; i < 30; ++i) EXPECT_EQ(c.checked[i], 0);
}

TEST_F(SettingsControlsTest, ExtraSetupRoundTrip) {
    struct Row {
        const char* name;
        std::vector<std::pair<const char*, int>> stored;
        int shown[5];
    };
    // The second row stores the highest number of each group; a larger or a negative one falls
    // back to 0.
    const Row rows[] = {
        {"nothing stored", {}, {0, 0, 0, 0, 0}},
        {"last buttons", {{"WindowColor", 7}, {"KokkaWait", 1}, {"SpkCont", 1}, {"HSceneNormal", 2}, {"HSceneYuri", 2}},
         {7, 1, 1, 2, 2}},
        {"out of range shows the first", {{"WindowColor", 9}, {"KokkaWait", -1}, {"HSceneYuri", 3}}, {0, 0, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Load("");
        for (auto [value, number] : row.stored) engine::WriteRegistryOnlySetting(value, number);
        shell::TExtraControls c = shell::OpenExtraControls();
        for (int g = 0; g < 5; ++g) EXPECT_EQ(c.index[g], row.shown[g]) << shell::kExtraGroups[g].value;
        // Confirming an untouched record writes the numbers shown, so a stored 9 is replaced by 0.
        shell::ConfirmExtraControls(c);
        for (int g = 0; g < 5; ++g) EXPECT_EQ(Reg(shell::kExtraGroups[g].value), row.shown[g]);
        EXPECT_EQ(Reg("HOnseiMale"), 0);
        c.index[0] = 3;
        c.box[1] = 1;
        shell::ConfirmExtraControls(c);
        shell::TExtraControls again = shell::OpenExtraControls();
        EXPECT_EQ(again.index[0], 3);
        EXPECT_EQ(again.box[0], 0);
        EXPECT_EQ(again.box[1], 1);
    }
}

TEST_F(SettingsControlsTest, FontFilter) {
    engine::AddListedFontFace("Listed Face");
    engine::SetExtraFontFace("Extra Face");
    struct Row {
        std::string name;
        bool fixed, proportional_search, passes;
    };
    // Normally a face passes if its pitch is the one searched for. A name beginning with @, the
    // empty name, a listed face and one name the filter knows are refused even with the right
    // pitch; the extra face is the exception the other way.
    const Row rows[] = {
        {"Proportional", false, true, true},
        {"Proportional", false, false, false},
        {"Fixed", true, false, true},
        {"Fixed", true, true, false},
        {"@Fixed", true, false, false},
        {Sjis("メイリオ"), false, true, false},
        {"listed face", false, true, false},   // without regard to case
        {"extra face", true, true, true},      // whatever its pitch
        {"Extra Face", false, false, true},
        {"", false, true, false},
    };
    for (const Row& row : rows)
        EXPECT_EQ(shell::PassesFontFilter(row.name, row.fixed, row.proportional_search), row.passes)
            << row.name << " " << row.fixed << row.proportional_search;
}

TEST_F(SettingsControlsTest, FontListSelectsTheFaceAndKeepsTheFlag) {
    engine::AddListedFontFace("Mine");
    engine::AddListedFontFace("Yours");
    // Lower case on purpose: the dialog has to find "Yours" in spite of it.
    engine::SetSelectedFontFace("yours", 1);
    shell::TFontControls c = shell::OpenFontControls(false);
    // Stops before a shorter list is indexed. Listed faces come first, in the order they were
    // added, and other faces follow from index 2.
    ASSERT_GE(c.entries.size(), 2u);
    EXPECT_EQ(c.entries[0].name, "Mine");
    EXPECT_TRUE(c.entries[0].listed);
    EXPECT_EQ(c.entries[1].name, "Yours");
    EXPECT_EQ(c.current, 1);
    for (size_t i = 2; i < c.entries.size(); ++i) EXPECT_FALSE(c.entries[i].listed);
    c.current = 0;
    shell::ConfirmFontControls(c);
    EXPECT_STREQ(engine::UserSettings.font_face, "Mine");
    EXPECT_EQ(engine::UserSettings.font_proportional, 1);
    EXPECT_EQ(Reg("FontAnti"), kUnset);  // the dialog writes nothing

    // A selected face that is not in the list opens on entry 0 instead of an invalid index.
    engine::SetSelectedFontFace("Nothing like it", 0);
    EXPECT_EQ(shell::OpenFontControls(false).current, 0);
}

TEST_F(SettingsControlsTest, FontPageBoxes) {
    engine::WriteRegistryOnlySetting("Fuchidori", 0);
    shell::TFontControls c = shell::OpenFontControls(true);
    EXPECT_EQ(c.boxes[0], 1);  // FontAnti
    EXPECT_EQ(c.boxes[1], 1);  // FontShadow
    EXPECT_EQ(c.boxes[2], 0);  // Fuchidori
    EXPECT_EQ(c.boxes[3], 0);  // FontBold
    c.boxes[3] = 1;
    c.boxes[0] = 0;
    shell::ConfirmFontControls(c);
    EXPECT_EQ(Reg("FontAnti"), 0);
    EXPECT_EQ(Reg("FontBold"), 1);
    // The reset goes to the defaults and not to what was just confirmed: box 0 was stored as 0 and
    // box 3 as 1, and both turn around.
    shell::ResetFontControls(c);
    EXPECT_EQ(c.boxes[0] + c.boxes[1] + c.boxes[2], 3);
    EXPECT_EQ(c.boxes[3], 0);
}

TEST_F(SettingsControlsTest, FontSampleDescription) {
    struct Row {
        int proportional;
        int height, width, pitch;
    };
    // The flag is a plain yes or no: 5 gives the same sample as 1.
    const Row rows[] = {{1, -24, 0, 2}, {0, 24, 12, 1}, {5, -24, 0, 2}};
    for (const Row& row : rows) {
        engine::SetSelectedFontFace("IPAGothic", row.proportional);
        // FontSample answers the description built last, so it is rebuilt after the face changes.
        shell::BuildFontSample();
        const platform::LOGFONTA& lf = shell::FontSample();
        EXPECT_EQ(lf.lfHeight, row.height);
        EXPECT_EQ(lf.lfWidth, row.width);
        EXPECT_EQ(lf.lfPitchAndFamily, row.pitch);
        EXPECT_EQ(lf.lfWeight, 400);
        EXPECT_EQ(lf.lfCharSet, 128);
        EXPECT_EQ(lf.lfEscapement, 0);
        EXPECT_STREQ(lf.lfFaceName, "IPAGothic");
    }
    // The vertical text is cut inside whole characters.
    EXPECT_EQ(shell::VerticalFontSampleText().size(), 26u);
    // 13 characters of two bytes each in CP932 make the 26 bytes expected above.
    EXPECT_EQ(shell::VerticalFontSampleText(), Sjis("文ー字。】サンプルです。１"));
}

}  // namespace

namespace {

platform::DEVMODE Mode(int w, int h, int bits, int rate) {
    platform::DEVMODE m;
    m.dmFields = platform::DM_PELSWIDTH | platform::DM_PELSHEIGHT | platform::DM_BITSPERPEL | platform::DM_DISPLAYFREQUENCY;
    m.dmPelsWidth = static_cast<platform::DWORD>(w);
    m.dmPelsHeight = static_cast<platform::DWORD>(h);
    m.dmBitsPerPel = static_cast<platform::DWORD>(bits);
    m.dmDisplayFrequency = static_cast<platform::DWORD>(rate);
    return m;
}

TEST_F(SettingsControlsTest, ScreenPageModeList) {
    struct Row {
        const char* name;
        std::string definition;
        int desktop_w, desktop_h;
        std::vector<std::string> texts;
        std::vector<int> kinds;
    };
    // Without a client size in the definition 640x480 qualifies; with 800 x 600 it is too small
    // and drops out. Kinds are not unique: 0 marks the first standard entry and the 4:3 modes, 2
    // the 16:9 entry and 1280x720.
    const Row rows[] = {
        {"4:3 desktop", "", 1024, 768,
         {Sjis("標準(4:3優先)"), "640x480 32Bit 60Hz", "1024x768 32Bit", "1280x720 16Bit 75Hz"}, {0, 0, 0, 2}},
        {"without wide detection: the picture size only", "DETECTWIDEMONITOR 0\n", 1024, 768,
         {Sjis("標準"), "640x480 32Bit 60Hz"}, {0, 0}},
        {"800 x 600 on 16:9: the first measure", "CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n", 1920, 1080,
         {Sjis("標準(4:3優先)"), Sjis("標準(16:10優先)/高速"), Sjis("標準(16:9優先)/高速"),
          Sjis("ワイド対策 - 最適化拡大/やや高速"), "1024x768 32Bit", "1280x720 16Bit 75Hz"},
         {0, 1, 2, 3, 0, 2}},
        {"800 x 600 on 16:10: both measures", "CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n", 1680, 1050,
         {Sjis("標準(4:3優先)"), Sjis("標準(16:10優先)/高速"), Sjis("標準(16:9優先)/高速"),
          Sjis("ワイド対策 - 最適化拡大/やや高速"), Sjis("ワイド対策 - 最適化拡大２/中速"), "1024x768 32Bit",
          "1280x720 16Bit 75Hz"},
         {0, 1, 2, 3, 4, 0, 2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // BuildScreenPageModes takes no arguments, so screen size, modes and definition must be in
        // place before it is called.
        platform::headless::SetScreenSize(row.desktop_w, row.desktop_h);
        // Three of the six can be listed: the second 640x480 is a duplicate, 800x600 has just 8
        // bits and 320x240 is too small. 1024x768 reports rate 0, so its text has no Hz part.
        platform::headless::SetDisplayModes({Mode(640, 480, 32, 60), Mode(640, 480, 32, 60), Mode(800, 600, 8, 60),
                                             Mode(320, 240, 32, 60), Mode(1024, 768, 32, 0), Mode(1280, 720, 16, 75)});
        Load(row.definition);
        std::vector<shell::TScreenMode> modes = shell::BuildScreenPageModes();
        std::vector<std::string> texts;
        std::vector<int> kinds;
        for (const auto& m : modes) {
            texts.push_back(m.text);
            kinds.push_back(m.kind);
        }
        EXPECT_EQ(texts, row.texts);
        EXPECT_EQ(kinds, row.kinds);
    }
}

}  // namespace
