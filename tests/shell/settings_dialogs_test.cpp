// The settings dialogs driven as a user drives them (the headless dialog
// driver), checked against memory and the registry store afterwards.
#include "shell/settings_dialogs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/config/user_settings.h"
#include "engine/vm/run_modes.h"
#include "platform/headless_dialog.h"
#include "platform/sjis.h"
#include "shell/menu_shell.h"
#include "shell/settings_controls.h"
#include "tests/engine/config/config_fixture.h"
#include "tests/support/font_files.h"

namespace {

using platform::headless::DialogDriver;
using platform::headless::OnDialog;

const char kG[] = "SORVEK_SYSTEM";
const char kL[] = "SORVEK_RUNTIME";
// Returned by Reg when the registry holds no such value, so "never written" can be told apart from
// a stored 0. The QuickloadFailsafe checks depend on that difference.
constexpr int kUnset = -12345;

// Reads the registry store rather than engine::UserSettings, so a dialog that only changed memory
// would fail these checks.
int Reg(const char* value) { return engine::ReadRegInt(kG, kL, value, kUnset); }
// Dialog texts are compared as CP932 bytes, so the UTF-8 literals of this source must be converted
// first.
std::string Sjis(const char* utf8) { return platform::Utf8ToCp932(utf8); }

// Volumes passed to the music preview hook, in call order. Both of these are globals because the
// hook lambdas capture nothing; SetUp empties them for each test.
std::vector<int> g_previews;
int g_pre_dialog = 0;

// Fixture that replaces the dialogs' audio callbacks with recorders and gives each test a main
// window and settings loaded from an empty definition.
class SettingsDialogsTest : public configtest::ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // The run mode flags are global and outlive the fixture, so the value found here is kept
        // for TearDown to put back.
        saved_fast_mode = engine::RunModeFlags.fast_mode;
        g_previews.clear();
        g_pre_dialog = 0;
        shell::SettingsDialogAudio.apply_music_volume = [](int v) { g_previews.push_back(v); };
        shell::SettingsDialogAudio.apply_audio_switches = [] {};
        engine::SetPreDialogHook([] { ++g_pre_dialog; });
        MakeMainWindow();
        Load("");
    }
    void TearDown() override {
        shell::ResetSettingsDialogAudio();
        engine::RunModeFlags.fast_mode = saved_fast_mode;
        ConfigTest::TearDown();
    }
    // Makes the given text the only definition and reloads from it. Tests that want a current
    // value different from the definition default call the engine setters after this, since
    // loading comes first.
    void Load(const std::string& definition) {
        // Clears what an earlier Load left behind, as SetUp has already run one and the table
        // tests run one for each row.
        std::filesystem::remove_all(dir / "config");
        Define(definition);
        engine::LoadUserSettings();
    }
    int saved_fast_mode = 0;
};

// CTRLKEYDEF decides whether box 1004 exists. Without the box, OK must leave both the flag and its
// registry value alone.
TEST_F(SettingsDialogsTest, SpeedDialogSkipBox) {
    struct Row {
        const char* definition;
        bool has_box;
        int flag_after;  // the flag starts at 0; the user ticks the box when there is one
    };
    const Row rows[] = {{"CTRLKEYDEF 0\n", false, 0}, {"CTRLKEYDEF 1\n", true, 1}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.definition);
        Load(row.definition);
        engine::SetFastModeFlag(0);
        engine::WriteRegInt(kG, kL, "FastModeFlg_AR", 7);  // shows whether OK wrote it
        // The script has to be registered before the dialog is shown. It runs inside the Show
        // call, so the registry checks come after that call returns.
        OnDialog("SPEEDCONFIG", [&](DialogDriver& d) {
            EXPECT_EQ(d.Caption(), Sjis("スピード設定"));
            EXPECT_EQ(d.Has(1004), row.has_box);
            EXPECT_EQ(d.Position(1001), 1000);
            // Also runs in the row without the box, where it must have no effect: the flag is
            // still 0 afterwards.
            d.SetCheck(1004, true);
            d.Slide(1002, 2500);
            d.Click(1);
            EXPECT_EQ(d.Result(), platform::IDOK);
        });
        shell::ShowSpeedConfigDialog();
        EXPECT_EQ(engine::GetFastModeFlag(), row.flag_after);
        // 7 is a value the tick box cannot produce. Without the box it survives OK; with the box
        // ticked it is replaced by 1.
        EXPECT_EQ(Reg("FastModeFlg_AR"), row.has_box ? 1 : 7);
        EXPECT_EQ(Reg("MojiSpeed"), 2500);
        // The slider that was not moved is written too, with its default of 1000.
        EXPECT_EQ(Reg("EffectSpeed"), 1000);
    }
    // The hook runs once for each opened dialog, and the two rows open two.
    EXPECT_EQ(g_pre_dialog, 2);
}

TEST_F(SettingsDialogsTest, SpeedDialogResetAndRightClick) {
    Load("EFFECTSPEED 1500\nMOJISPEED 2000\nAUTOSPEED 2500\n");
    // Set after Load, so the current speed (10) differs from the definition default (1500) and a
    // reset can be seen to move the slider.
    engine::SetEffectSpeed(10);
    OnDialog("SPEEDCONFIG", [](DialogDriver& d) {
        d.Click(1000);
        EXPECT_EQ(d.Position(1001), 1500);
        EXPECT_EQ(d.Position(1003), 2500);
        // A right click closes the dialog as Cancel does, so the reset positions are dropped and
        // the speed of 10 stays.
        d.RightClick();
        EXPECT_EQ(d.Result(), platform::IDCANCEL);
    });
    shell::ShowSpeedConfigDialog();
    EXPECT_EQ(engine::UserSettings.effect_speed, 10);
    EXPECT_EQ(Reg("EffectSpeed"), 10);
}

// The tick boxes are worded as "off" switches, so the stored values are inverted: ticking 1005
// stores TalkFemale 0 and ticking 1008 stores PlaySound 0, while the unticked ones store 1. The
// untouched voice slider stores 1000.
TEST_F(SettingsDialogsTest, SoundDialogOkWritesTheSevenValues) {
    OnDialog("VOLUMECONFIG", [](DialogDriver& d) {
        d.Slide(1001, 111);
        d.Slide(1003, 333);
        d.SetCheck(1005, true);
        d.SetCheck(1008, true);
        d.Enter();
    });
    shell::ShowVolumeConfigDialog();
    struct Row {
        const char* value;
        int expected;
    };
    const Row rows[] = {{"MusicVolume", 111}, {"VoiceVolume", 1000}, {"SoundVolume", 333}, {"TalkMale", 1},
                        {"TalkFemale", 0},    {"PlayMusic", 1},      {"PlaySound", 0}};
    for (const Row& row : rows) EXPECT_EQ(Reg(row.value), row.expected) << row.value;
    EXPECT_EQ(engine::UserSettings.sound_volume, 333);
    // Must be fatal, because back() on an empty vector is undefined.
    ASSERT_FALSE(g_previews.empty());
    EXPECT_EQ(g_previews.back(), 111);
}

// GENDERFREE removes the male box and leaves one general voice label. ALTGENDER keeps both boxes,
// puts its own text on the male one and gives the other the general label.
TEST_F(SettingsDialogsTest, SoundDialogGenderLabels) {
    struct Row {
        std::string definition;
        bool has_male;
        std::string male_text, female_text;
    };
    const Row rows[] = {
        {"", true, Sjis("男性の音声をＯＦＦ"), Sjis("女性の音声をＯＦＦ")},
        {"GENDERFREE 1\n", false, "", Sjis("音声をＯＦＦ")},
        {"ALTGENDER " + Sjis("主人公をＯＦＦ") + "\n", true, Sjis("主人公をＯＦＦ"), Sjis("音声をＯＦＦ")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.definition);
        Load(row.definition);
        OnDialog("VOLUMECONFIG", [&](DialogDriver& d) {
            EXPECT_EQ(d.Has(1004), row.has_male);
            if (row.has_male) EXPECT_EQ(d.Text(1004), row.male_text);
            EXPECT_EQ(d.Text(1005), row.female_text);
            d.Escape();
        });
        shell::ShowVolumeConfigDialog();
    }
}

TEST_F(SettingsDialogsTest, SoundDialogCancelPutsEverythingBack) {
    struct Row {
        const char* name;
        bool reset;
        int slide;  // -1 none
        std::vector<int> previews;
    };
    // The expected previews are the one change made in the dialog followed by the restore on
    // Cancel: a reset plays the definition's 900, then 300 comes back; a slide plays 40, then 300.
    const Row rows[] = {
        {"reset then cancel", true, -1, {900, 300}},
        {"slider moved then cancel", false, 40, {40, 300}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Load("MUSICVOL 900\nISTALKMALE 1\n");
        engine::SetMusicVolume(300);
        engine::SetTalkMale(0);
        // The whole list is compared below, so entries from the previous row must not remain.
        g_previews.clear();
        OnDialog("VOLUMECONFIG", [&](DialogDriver& d) {
            // Male speech is off (0), which shows as a ticked box. The reset goes to ISTALKMALE 1
            // and therefore clears it.
            EXPECT_TRUE(d.Checked(1004));
            if (row.reset) {
                d.Click(1000);
                EXPECT_FALSE(d.Checked(1004));
                EXPECT_EQ(d.Position(1001), 900);
            }
            if (row.slide >= 0) d.Slide(1001, row.slide);
            d.Click(2);
        });
        shell::ShowVolumeConfigDialog();
        EXPECT_EQ(g_previews, row.previews);
        EXPECT_EQ(engine::UserSettings.music_volume, 300);
        EXPECT_EQ(engine::UserSettings.talk_male, 0);
        EXPECT_EQ(Reg("MusicVolume"), 300);
        EXPECT_EQ(Reg("TalkMale"), 0);
    }
}

// A voice with a name gets a box, and a ticked box means level 0. Voice 1 starts at 0 and so opens
// ticked; ticking 1006 silences voice 2.
TEST_F(SettingsDialogsTest, VoiceSetupWithThreeNames) {
    const char* names[] = {"Aoi", "Beni", "Chiyo"};
    for (int i = 0; i < 3; ++i) engine::SetVoiceSetupName(i, names[i]);
    engine::SetVoiceGroupLabel(1, "Group B");
    engine::SetVoiceSetupLevel(1, 0);
    engine::SetVoiceSetupLevel(20, 0);  // no name: no box, and back to 1000
    OnDialog("VOICE_SETUP", [&](DialogDriver& d) {
        for (int i = 0; i < 30; ++i) EXPECT_EQ(d.Has(shell::kVoiceBoxIds[i]), i < 3) << i;
        EXPECT_EQ(d.Text(1005), "Beni");
        EXPECT_TRUE(d.Checked(1005));
        // Only label 1 was given a text, and it appears on 1050.
        EXPECT_FALSE(d.Visible(1049));
        EXPECT_TRUE(d.Visible(1050));
        EXPECT_EQ(d.Text(1050), "Group B");
        d.SetCheck(1006, true);
        d.Click(1);
    });
    shell::ShowVoiceSetupDialog();
    for (int i = 0; i < 30; ++i) {
        // Voice 1 was already silent and voice 2 was ticked. Voice 20 also started at 0 but has no
        // box, so OK writes 1000 for it.
        int expected = i == 1 || i == 2 ? 0 : 1000;
        EXPECT_EQ(Reg(("VoiceSetupLvl" + std::to_string(i)).c_str()), expected) << i;
    }
    EXPECT_EQ(Reg("TalkFemale"), 1);
}

TEST_F(SettingsDialogsTest, ExtraSetupRoundTripAndAValueOutOfRange) {
    engine::WriteRegistryOnlySetting("WindowColor", 9);
    engine::WriteRegistryOnlySetting("SpkCont", 1);
    OnDialog("EXTRASETUP", [](DialogDriver& d) {
        EXPECT_TRUE(d.Checked(1054));  // 9 shows the first button
        EXPECT_TRUE(d.Checked(1091));
        EXPECT_TRUE(d.Checked(1081));
        EXPECT_FALSE(d.Visible(1083));
        // The choices made here come back below as WindowColor 5, KokkaWait 1 and HOnseiFemale 1.
        d.Click(1078);
        d.Click(1082);
        d.SetCheck(1005, true);
        d.Click(1);
    });
    shell::ShowExtraSetupDialog();
    struct Row {
        const char* value;
        int expected;
    };
    const Row rows[] = {{"WindowColor", 5}, {"KokkaWait", 1}, {"SpkCont", 1},     {"HSceneNormal", 0},
                        {"HSceneYuri", 0},  {"HOnseiMale", 0}, {"HOnseiFemale", 1}};
    for (const Row& row : rows) EXPECT_EQ(Reg(row.value), row.expected) << row.value;
    // Opening the dialog again shows that the stored values are read back into the controls: the
    // out-of-range 9 is gone and the button for 5 is ticked instead of the first.
    OnDialog("EXTRASETUP", [](DialogDriver& d) {
        EXPECT_TRUE(d.Checked(1078));
        EXPECT_FALSE(d.Checked(1054));
        EXPECT_TRUE(d.Checked(1082));
        EXPECT_TRUE(d.Checked(1005));
        d.Escape();
    });
    shell::ShowExtraSetupDialog();
}

TEST_F(SettingsDialogsTest, ConfigAllForwardsInTurnAndKeepsTheLastPage) {
    Load("EFFECTSPEED 3000\nCTRLKEYDEF 1\n");
    engine::SetEffectSpeed(3000);
    // Makes the dialog open on tab 1, the sound page. The later switch to tab 0 is what OK stores
    // as the new last page.
    engine::WriteRegistryOnlySetting("CONFIG_LASTPAGE", 1);
    OnDialog("CONFIG_ALL", [](DialogDriver& d) {
        EXPECT_EQ(d.Items(1048), (std::vector<std::string>{Sjis("システム"), Sjis("サウンド"), Sjis("スクリーン"),
                                                           Sjis("フォント")}));
        EXPECT_EQ(d.Selection(1048), 1);
        EXPECT_TRUE(d.Page("SUB_VOLUMECONFIG").Visible(1001));
        d.SelectTab(1048, 0);
        DialogDriver speed = d.Page("SUB_SPEEDCONFIG");
        EXPECT_TRUE(speed.Visible(1001));
        // On this page the slider is relative to the definition default: stored = position x
        // default / 1000. A stored 3000 with a default of 3000 therefore shows as 1000. The
        // separate speed dialog shows the stored value itself.
        EXPECT_EQ(speed.Position(1001), 1000);  // the definition default
        EXPECT_FALSE(speed.Has(1006));          // QUICKLOAD_FAILSAFE stays 2
        EXPECT_FALSE(speed.Has(1008));
        speed.SetCheck(1005, true);
        speed.Slide(1002, 2000);
        d.Click(1);
    });
    shell::ShowConfigAllDialog();
    // The order is checked exactly and is not the tab order: the speed page is tab 0 yet comes
    // third. Pages that were never brought to the front are included.
    EXPECT_EQ(shell::ConfigAllForwarding(),
              (std::vector<std::string>{"SUB_VOLUMECONFIG", "SUB_SCREENOPTION", "SUB_SPEEDCONFIG", "SUB_SELFONT"}));
    EXPECT_EQ(Reg("CONFIG_LASTPAGE"), 0);
    EXPECT_EQ(Reg("EffectSpeed"), 3000);  // unmoved: exactly what it was
    EXPECT_EQ(Reg("MojiSpeed"), 2000);    // 2000 x default 1000 / 1000
    EXPECT_EQ(Reg("KEEPFASTSKIP"), 1);
    // Box 1006 was not created, so OK has nothing to write for it.
    EXPECT_EQ(Reg("QuickloadFailsafe"), kUnset);
    EXPECT_EQ(Reg("VoiceMusicdownVol"), 500);  // the sound page wrote its values
    EXPECT_EQ(Reg("SaveScreenpos"), 1);        // and the screen page its own
}

// The reset moves the speed slider from 50 to its default while the hidden sound page keeps 100.
// Cancel is still forwarded to the four pages.
TEST_F(SettingsDialogsTest, ConfigAllResetReachesTheFrontPageOnly) {
    Load("QUICKLOAD_FAILSAFE 1\n");
    engine::SetMusicVolume(100);
    engine::SetEffectSpeed(50);
    OnDialog("CONFIG_ALL", [](DialogDriver& d) {
        EXPECT_EQ(d.Selection(1048), 0);
        DialogDriver speed = d.Page("SUB_SPEEDCONFIG");
        EXPECT_TRUE(speed.Has(1006));
        EXPECT_EQ(speed.Position(1001), 50);
        d.Click(1000);
        EXPECT_EQ(speed.Position(1001), 1000);
        EXPECT_EQ(d.Page("SUB_VOLUMECONFIG").Position(1001), 100);
        d.Click(2);
    });
    shell::ShowConfigAllDialog();
    EXPECT_EQ(shell::ConfigAllForwarding().size(), 4u);
    EXPECT_EQ(Reg("EffectSpeed"), 50);
    // The box existed this time, but Cancel stores nothing for it.
    EXPECT_EQ(Reg("QuickloadFailsafe"), kUnset);
    // A single entry also shows that the reset did not preview a volume, since the sound page was
    // not in front.
    EXPECT_EQ(g_previews, std::vector<int>{100});  // Cancel put the music back
}

// Counts pure black pixels only, so grey edges from smoothing do not add to the total.
int InkPixels(const platform::Surface& s) {
    int ink = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            // Three bytes per pixel. Rows are stepped by stride, not by width x 3, because a row
            // may be padded.
            const uint8_t* p = &s.pixels[static_cast<size_t>(y) * s.stride + x * 3];
            ink += p[0] == 0 && p[1] == 0 && p[2] == 0;
        }
    return ink;
}

TEST_F(SettingsDialogsTest, FontDialogListsAndPaintsItsSamples) {
    if (!testsupport::HaveIpaFonts()) GTEST_SKIP();
    // Limits the faces the dialog can find, so the list does not depend on the fonts installed on
    // the machine.
    testsupport::UseIpaFontsOnly();
    const std::string gothic = Sjis("IPAゴシック"), pgothic = Sjis("IPA Pゴシック");
    engine::AddListedFontFace("Listed One");
    // Spelled in lower case on purpose: the dialog must still select the entry listed as "IPA".
    engine::SetSelectedFontFace(Sjis("ipaゴシック").c_str(), 0);
    OnDialog("SELFONT", [&](DialogDriver& d) {
        std::vector<std::string> items = d.Items(1009);
        // A failing ASSERT in here leaves only the lambda, so the test body still goes on to the
        // font cleanup at its end.
        ASSERT_GE(items.size(), 2u);
        EXPECT_EQ(items[0], "Listed One");
        // A fixed search: the two fixed IPA faces, not the proportional ones.
        EXPECT_NE(std::find(items.begin(), items.end(), gothic), items.end());
        EXPECT_EQ(std::find(items.begin(), items.end(), pgothic), items.end());
        EXPECT_EQ(items[static_cast<size_t>(d.Selection(1009))], gothic);
        auto painted = d.Painted(1100);
        ASSERT_TRUE(painted);
        const int sample_ink = InkPixels(*painted);
        EXPECT_GT(sample_ink, 200);
        d.Select(1009, 0);
        auto listed = d.Painted(1100);
        ASSERT_TRUE(listed);
        EXPECT_GT(InkPixels(*listed), 50);
        // A different amount of ink shows that the sample was painted again after the selection
        // changed.
        EXPECT_NE(InkPixels(*listed), sample_ink);
        d.Click(1);
    });
    shell::ShowFontDialog();
    EXPECT_STREQ(engine::UserSettings.font_face, "Listed One");
    EXPECT_EQ(engine::UserSettings.font_proportional, 0);
    EXPECT_EQ(shell::FontSample().lfHeight, 24);
    platform::UseOnlyFontFiles({});
}

TEST_F(SettingsDialogsTest, FontPageTurnsTheSampleAndWritesItsBoxes) {
    if (!testsupport::HaveIpaFonts()) GTEST_SKIP();
    testsupport::UseIpaFontsOnly();
    engine::SetSelectedFontFace(Sjis("IPA Pゴシック").c_str(), 1);
    engine::WriteRegistryOnlySetting("CONFIG_LASTPAGE", 3);
    OnDialog("CONFIG_ALL", [&](DialogDriver& d) {
        DialogDriver font = d.Page("SUB_SELFONT");
        EXPECT_TRUE(font.Checked(1004));
        EXPECT_FALSE(font.Checked(1008));
        std::vector<std::string> items = font.Items(1009);
        ASSERT_EQ(items.size(), 2u);  // the two proportional IPA faces
        auto flat = font.Painted(1100);
        ASSERT_TRUE(flat);
        EXPECT_GT(InkPixels(*flat), 200);
        // Picks the other entry (0 becomes 1, 1 becomes 0), which works only because the list was
        // just checked to hold exactly two.
        font.Select(1009, 1 - font.Selection(1009));
        auto turned = font.Painted(1100);
        ASSERT_TRUE(turned);
        EXPECT_GT(InkPixels(*turned), 200);
        // The turned "@" face: the sample runs down the page in a column that
        // hangs left of its x (80), ink far below the first row and none right
        // of the column.
        auto inkIn = [&](int x0, int x1, int y0) {
            int n = 0;
            // Counts from row y0 down, in columns x0 up to but not including x1, and looks only at
            // the first byte of each pixel. The width check keeps x inside the row.
            for (int y = y0; y < turned->height; ++y)
                for (int x = x0; x < x1 && x < turned->width; ++x)
                    n += turned->pixels[static_cast<size_t>(y) * turned->stride + x * 3] == 0;
            return n;
        };
        // Columns 56 to 79 are the 24 just left of x = 80. The empty check starts at 82, leaving
        // two columns of slack at the edge.
        EXPECT_GT(inkIn(56, 80, 100), 50);
        EXPECT_EQ(inkIn(82, 110, 100), 0);
        font.SetCheck(1008, true);
        d.Click(1);
    });
    shell::ShowConfigAllDialog();
    EXPECT_EQ(Reg("FontBold"), 1);
    EXPECT_EQ(Reg("FontAnti"), 1);
    EXPECT_EQ(Reg("CONFIG_LASTPAGE"), 3);
    // Only a change of face is checked, so the test does not rely on the order of the two entries.
    EXPECT_STRNE(engine::UserSettings.font_face, Sjis("IPA Pゴシック").c_str());
    EXPECT_EQ(engine::UserSettings.font_proportional, 1);
    platform::UseOnlyFontFiles({});
}

TEST_F(SettingsDialogsTest, TheMenuOpensTheDialogs) {
    // Starts from the default menu services, so it is the install call that connects the commands
    // to the dialogs.
    shell::ResetMenuServices();
    shell::InstallSettingsDialogs();
    struct Row {
        unsigned command;
        const char* dialog;
    };
    const Row rows[] = {{40005, "SPEEDCONFIG"}, {40006, "VOLUMECONFIG"}, {40035, "SELFONT"},
                        {40038, "VOICE_SETUP"}, {40050, "EXTRASETUP"}};
    for (const Row& row : rows) {
        // If a command opened nothing, the script would never run and its checks would pass
        // unnoticed; this flag turns that into a failure.
        bool opened = false;
        OnDialog(row.dialog, [&](DialogDriver& d) {
            opened = true;
            d.Escape();
        });
        shell::HandleMenuCommand(engine::GetMainWindow(), row.command);
        EXPECT_TRUE(opened) << row.dialog;
    }
    shell::ResetMenuServices();
}

}  // namespace
