// Settings accessors: defaults, values from the definition file, caching and
// the combined accessors.
#include "engine/config/settings.h"

#include <gtest/gtest.h>

#include "engine/config/settings_globals.h"
#include "engine/files/archive.h"
#include "platform/headless.h"
#include "tests/engine/config/config_fixture.h"

namespace {

using configtest::ConfigTest;

// Ties a definition key to the accessor that reads it and to the value expected when the key is
// absent.
struct IntAccessor {
    const char* key;
    int (*get)();
    int default_value;
};

// Two tests walk this table, one with an empty definition file and one with every key set, so an
// accessor added here gets both checks.
const IntAccessor kIntAccessors[] = {
    {"CLIENT_WIDTH", engine::GetClientWidth, 640},       {"CLIENT_HEIGHT", engine::GetClientHeight, 480},
    {"SPACEINDENT", engine::GetSpaceIndent, 1},          {"INDENTOFFSET", engine::GetIndentOffset, 0},
    {"NAMEPOPUP", engine::GetNamePopup, 1},              {"KIVAMENU", engine::GetKivaMenu, 0},
    {"KINSOKU_TYPE", engine::GetKinsokuType, 0},         {"EFFECTSPEED", engine::GetEffectSpeed, 1000},
    {"MOJISPEED", engine::GetMojiSpeed, 1000},           {"AUTOSPEED", engine::GetAutoSpeed, 1000},
    {"MUSICVOL", engine::GetMusicVol, 650},              {"VOICEVOL", engine::GetVoiceVol, 1000},
    {"SOUNDVOL", engine::GetSoundVol, 650},              {"ISTALKMALE", engine::GetIsTalkMale, 1},
    {"ISTALKFEMALE", engine::GetIsTalkFemale, 1},        {"ISPLAYMUSIC", engine::GetIsPlayMusic, 1},
    {"ISPLAYSOUND", engine::GetIsPlaySound, 1},          {"GENDERFREE", engine::GetGenderFree, 0},
    {"VOICESKIPDEF", engine::GetVoiceSkipDef, 0},        {"NOUPDATEONWAIT0", engine::GetNoUpdateOnWait0, 0},
    {"ISVOICECONTINUE", engine::GetIsVoiceContinue, 0},  {"ISVOICEPANNING", engine::GetIsVoicePanning, 0},
    {"CTRLKEYDEF", engine::GetCtrlKeyDef, 0},            {"LOADSAVEDISABLE", engine::GetLoadSaveDisable, 0},
    {"FONTCACHESMART", engine::GetFontCacheSmart, 0},    {"IGNORESCREENMODE", engine::GetIgnoreScreenMode, 0},
    {"HAMIDEOUT", engine::GetHamideOut, 1},              {"DETECTWIDEMONITOR", engine::GetDetectWideMonitor, 1},
    {"CAPSMODE", engine::GetCapsMode, 0},                {"TATEGAKI", engine::GetTategaki, 0},
};

TEST_F(ConfigTest, EveryAccessorHasItsDefault) {
    Define("");
    for (const IntAccessor& a : kIntAccessors) EXPECT_EQ(a.get(), a.default_value) << a.key;
    // The title is given as Shift-JIS bytes. The literal is split before the d because a hex
    // escape takes all hex digits that follow, and \x82d would be read as a single escape.
    EXPECT_STREQ(engine::GetTitleBar(),
                 "\x82r\x82n\x82q\x82u\x82" "d\x82j\x81@\x83X\x83N\x83\x8A\x83v\x83g\x83G\x83\x93\x83W\x83\x93");
    // An absent ALTGENDER gives a null pointer, not an empty string, so callers have to test for
    // it.
    EXPECT_EQ(engine::GetAltGender(), nullptr);
    // 640 * 100 is 64000 and 480 * 136 is 65280, so the default client size falls just below the
    // limit.
    EXPECT_EQ(engine::GetDefaultIsWide(), 1) << "640 x 480 is narrower than 136:100";
}

TEST_F(ConfigTest, EveryAccessorReadsItsKey) {
    std::string lines;
    // 777 differs from every default in the table, so no accessor passes by returning its default.
    // It also shows that even the on/off settings hand back the number as written, not reduced to
    // 1.
    for (const IntAccessor& a : kIntAccessors) lines += std::string(a.key) + " 777\n";
    Define(lines + "TITLEBAR My|Game\nALTGENDER female\n");
    for (const IntAccessor& a : kIntAccessors) EXPECT_EQ(a.get(), 777) << a.key;
    EXPECT_STREQ(engine::GetTitleBar(), "My Game");
    EXPECT_STREQ(engine::GetAltGender(), "female");
}

TEST_F(ConfigTest, ValuesAreCachedOnFirstUse) {
    Define("MUSICVOL 300\nTATEGAKI 1\n");
    // Peeking does not fill the cache: it gives -1 until GetTategaki has read the value, and the
    // value after that.
    EXPECT_EQ(engine::PeekTategaki(), -1) << "unread";
    EXPECT_EQ(engine::GetMusicVol(), 300);
    EXPECT_EQ(engine::GetTategaki(), 1);
    EXPECT_EQ(engine::PeekTategaki(), 1);
    engine::FreeDefFile();  // the list changes, the caches keep their answers
    // Without its cache the accessor would now find no entry and return its default of 650.
    EXPECT_EQ(engine::GetMusicVol(), 300);
}

TEST_F(ConfigTest, NonPositiveClientSizesStandForTheDefaults) {
    Define("CLIENT_WIDTH -5\nCLIENT_HEIGHT 0\n");
    EXPECT_EQ(engine::GetClientWidth(), 640);
    EXPECT_EQ(engine::GetClientHeight(), 480);
    // The ratio is taken from the replaced sizes, 640 and 480, and not from the -5 and 0 in the
    // file.
    EXPECT_EQ(engine::GetDefaultIsWide(), 1) << "no division by zero";
}

TEST_F(ConfigTest, LoadSaveDisableGreysTheMenuOnFirstRead) {
    // The hook is a lambda without captures, so the counter must be static for it to be reached. A
    // static keeps its value between runs, hence the reset on the next line.
    static int greyed;
    greyed = 0;
    engine::SettingsHooks hooks;
    hooks.disable_load_save_menu = [] { ++greyed; };
    engine::SetSettingsHooks(hooks);
    Define("LOADSAVEDISABLE 1\n");
    EXPECT_EQ(engine::GetLoadSaveDisable(), 1);
    EXPECT_EQ(engine::GetLoadSaveDisable(), 1);
    // The hook runs when the value is first read from the definition file. The second call is
    // answered from the cache and must not grey the menu again.
    EXPECT_EQ(greyed, 1);
}

TEST(AspectClass, Classes) {
    struct Row {
        int w, h, aspect;
    };
    // The pairs with height 1000 mark the class limits: a ratio of 1.35 is class 0 and 1.36 is
    // class 1, then 1.749 is class 1 and 1.75 is class 2. A height of 0 gives class 2 and must not
    // lead to a division by zero.
    const Row rows[] = {{1280, 1024, 0}, {1024, 768, 0}, {1440, 900, 1}, {1920, 1200, 1},
                        {1920, 1080, 2}, {2560, 1080, 2}, {1350, 1000, 0}, {1360, 1000, 1},
                        {1749, 1000, 1}, {1750, 1000, 2}, {800, 0, 2}};
    for (const Row& row : rows) EXPECT_EQ(engine::AspectClassOf(row.w, row.h), row.aspect) << row.w << "x" << row.h;
}

TEST_F(ConfigTest, DesktopDependentAccessors) {
    struct Row {
        const char* label;
        std::string definitions;
        int screen_w, screen_h;
        int stored_syukusyou;  // -1: none stored
        int syukusyou;
        int wide5;
    };
    // With a 1280 client, a desktop 1152 wide gives reduction 1 and one 800 wide gives 2, even
    // over a stored 1. The 800 client gets 0 although 2 is stored. The last column is the
    // desktop's aspect class unless the default-is-wide setting is 1: 1440 x 900 is class 1, yet
    // the 640 x 480 client gets 0 until DEFAULTISWIDE 0 lets the 1 through.
    const Row rows[] = {
        {"small client never reduces", "CLIENT_WIDTH 800\n", 800, 600, 2, 0, 0},
        {"large client, large desktop", "CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n", 1920, 1080, -1, 0, 2},
        {"large client, 1152 desktop", "CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n", 1152, 864, -1, 1, 0},
        {"large client, 800 desktop", "CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n", 800, 600, 1, 2, 0},
        {"stored value above 2 stays", "CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n", 800, 600, 5, 5, 0},
        {"4:3 client on a wide desktop", "", 1440, 900, -1, 0, 0},
        {"DEFAULTISWIDE 0", "DEFAULTISWIDE 0\n", 1440, 900, -1, 0, 1},
    };
    for (const Row& row : rows) {
        Define(row.definitions);
        // Clears what the previous row stored, so a row with -1 really starts without a value.
        // This has to follow Define, since the key names come from the definition file.
        engine::DeleteRegKey(engine::GetRegGlobalKey(), engine::GetRegLocalKey());
        if (row.stored_syukusyou >= 0)
            engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "RegSyukusyou", row.stored_syukusyou);
        platform::headless::SetScreenSize(row.screen_w, row.screen_h);
        // The reduction measures the desktop itself, whatever ran before.
        EXPECT_EQ(engine::GetRegSyukusyou(), row.syukusyou) << row.label;
        EXPECT_EQ(engine::GetFullScWide5(), row.wide5) << row.label;
        EXPECT_EQ(engine::GetScreenWidth(), row.screen_w) << row.label;
    }
}

TEST_F(ConfigTest, RegistrySizesClamp) {
    Define("");
    const char* g = engine::GetRegGlobalKey();
    const char* l = engine::GetRegLocalKey();
    struct Row {
        int stored_w, stored_h, w, h;
    };
    // A stored 0 stays 0 and is not raised to the minimum. Other sizes are held between 640 x 480
    // and 2560, and the upper limit is the same for height as for width. The rows change the store
    // without a new Define, so these accessors may not cache.
    const Row rows[] = {{0, 0, 0, 0}, {100, 100, 640, 480}, {5000, 5000, 2560, 2560}, {800, 600, 800, 600}};
    for (const Row& row : rows) {
        engine::WriteRegInt(g, l, "RegWidth3", row.stored_w);
        engine::WriteRegInt(g, l, "RegHeight3", row.stored_h);
        EXPECT_EQ(engine::GetRegWidth3(), row.w);
        EXPECT_EQ(engine::GetRegHeight3(), row.h);
    }
}

TEST_F(ConfigTest, MovieMethodStepsAfterACrash) {
    static int handed;
    engine::SettingsHooks hooks;
    hooks.set_movie_method = [](int m) { handed = m; };
    engine::SetSettingsHooks(hooks);
    struct Row {
        int movie_method;  // MOVIEMETHOD
        int stored;        // -1: nothing stored
        bool crashed;
        int result;
    };
    // Without a crash a stored method is returned unchanged, and with none stored MOVIEMETHOD 1
    // gives 2 and 0 gives 1. After a crash the method moves on: under MOVIEMETHOD 1 from 1 to 2
    // and from 2 to 0, under MOVIEMETHOD 0 from 2 to 1 and from 1 to 0. Method 0 is the end of
    // both paths. With none stored, a crash swaps the two defaults. The unlisted 7 passes through.
    const Row rows[] = {
        {1, -1, false, 2}, {0, -1, false, 1}, {1, 1, false, 1},
        {1, 0, true, 0},   {1, 1, true, 2},   {1, 2, true, 0},  {1, -1, true, 1},
        {0, 0, true, 0},   {0, 1, true, 0},   {0, 2, true, 1},  {0, -1, true, 2},
        {1, 7, true, 7},
    };
    for (const Row& row : rows) {
        Define("MOVIEMETHOD " + std::to_string(row.movie_method) + "\n");
        const char* g = engine::GetRegGlobalKey();
        const char* l = engine::GetRegLocalKey();
        engine::DeleteRegKey(g, l);
        if (row.stored >= 0) engine::WriteRegInt(g, l, "MoviePlayMethod", row.stored);
        engine::WriteRegInt(g, l, "AbnormalMovieTerminateFlg", row.crashed ? 1 : 0);
        // No row expects -100, so a hook that was not called cannot pass with the value left by
        // the row before.
        handed = -100;
        EXPECT_EQ(engine::GetMoviePlayMethod(), row.result) << row.movie_method << " " << row.stored;
        EXPECT_EQ(handed, row.result);
        // The call clears the flag itself, so one crash moves the method on once and not at every
        // later start.
        EXPECT_EQ(engine::ReadRegInt(g, l, "AbnormalMovieTerminateFlg", -1), 0);
    }
}

TEST_F(ConfigTest, FullScreenFitAndJoyUseAreStoredAndHandedOn) {
    static int fit, joy;
    engine::SettingsHooks hooks;
    hooks.apply_full_screen_fit = [](int v) { fit = v; };
    hooks.apply_joy_use = [](int v) { joy = v; };
    engine::SetSettingsHooks(hooks);
    Define("FITTOSCREEN 2\n");
    const char* g = engine::GetRegGlobalKey();
    const char* l = engine::GetRegLocalKey();
    // -1 asks for the default. The resolved value 1 is what gets stored and handed to the hook,
    // never the -1.
    engine::SetFullScreenFit(-1);
    EXPECT_EQ(fit, 1) << "FITTOSCREEN 2 makes fitting the default";
    EXPECT_EQ(engine::ReadRegInt(g, l, "FullScreenFit", -1), 1);
    // A value other than -1 is stored as given, without being reduced to a switch.
    engine::SetFullScreenFit(3);
    EXPECT_EQ(engine::ReadRegInt(g, l, "FullScreenFit", -1), 3);
    engine::SetJoyUse(2);
    EXPECT_EQ(joy, 2);
    EXPECT_EQ(engine::ReadRegInt(g, l, "JoyUse", -1), 2);
}

TEST_F(ConfigTest, EveryAddedHookSetIsCalledInOrder) {
    static std::string calls;
    calls.clear();
    engine::SettingsHooks display, input;
    display.apply_full_screen_fit = [](int v) { calls += "fit" + std::to_string(v) + ";"; };
    input.apply_joy_use = [](int v) { calls += "joy" + std::to_string(v) + ";"; };
    input.apply_full_screen_fit = [](int v) { calls += "input-fit" + std::to_string(v) + ";"; };
    // Adding keeps the sets already installed, and each setter goes through them in the order they
    // were added. The display set has no joystick hook and is passed over for it, so joy2 appears
    // once.
    engine::AddSettingsHooks(display);
    engine::AddSettingsHooks(input);
    Define("");
    engine::SetFullScreenFit(1);
    engine::SetJoyUse(2);
    EXPECT_EQ(calls, "fit1;input-fit1;joy2;") << "the second installer kept the first one's hooks";
    // Setting replaces the whole list, so an empty set removes both earlier ones and the next
    // setter calls nothing.
    engine::SetSettingsHooks({});
    calls.clear();
    engine::SetJoyUse(1);
    EXPECT_EQ(calls, "");
}

TEST(SettingsGlobals, BoundsAndReleaseMode) {
    std::string long_name(1000, 'n');
    // The result counts the terminating nul: "start" has 5 characters and gives 6, and the long
    // name is cut to 259 and gives 260.
    EXPECT_EQ(engine::SetNextObjectName("start"), 6);
    EXPECT_EQ(engine::GetNextObjectName(), "start");
    EXPECT_EQ(engine::SetNextObjectName(long_name.c_str()), 260) << "kept to 259 bytes";
    engine::ClearNextObjectName();
    EXPECT_EQ(engine::GetNextObjectName(), "");
    engine::SetDroppedFileName(long_name.c_str());
    EXPECT_EQ(engine::GetDroppedFileName().size(), 259u);
    // A null pointer clears the name in place of being an error.
    engine::SetDroppedFileName(nullptr);
    EXPECT_EQ(engine::GetDroppedFileName(), "");

    engine::SetFastVoicePlay(1);
    engine::SetReleaseMode(0);
    EXPECT_EQ(engine::GetFastVoicePlay(), 1);
    // The stored switch is still 1 from above. In release mode 2 the getter reports 0 for it,
    // while mode 0 let it through.
    engine::SetReleaseMode(2);
    EXPECT_EQ(engine::GetFastVoicePlay(), 0) << "off in release mode";
    engine::SetReleaseMode(-2);
    engine::SetNanido(9);
    // Values out of range are moved to the nearest limit: 9 becomes 4 here, and a game speed of -1
    // becomes 0.
    EXPECT_EQ(engine::GetNanido(), 4);
    engine::SetGameSpeed(-1);
    EXPECT_EQ(engine::GetGameSpeed(), 0);
}

}  // namespace
