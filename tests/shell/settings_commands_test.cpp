// The "settings" commands called from assembled scripts: each row pushes a
// caller's cell, the arguments and the call (result kept or dropped), then
// captures the result and the caller's cell, so a command that reads past
// its argument count or leaves the stack uneven shows in the capture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/config/deffile.h"
#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/config/user_settings.h"
#include "engine/system/mainwindow.h"
#include "graphics/text/console.h"
#include "shell/settings_commands.h"
#include "shell/settings_dialogs.h"
#include "tests/engine/vm/interp_fixture.h"

namespace {

using namespace engine;
using shell::SettingsCommandHooks;

// Runs settings commands inside small assembled scripts and then checks the captured stack cells,
// the settings in memory and the registry store. The fixture replaces the dialogs and the volume
// appliers with hooks that count or record into these globals, so a row can tell that a hook ran
// and what was stored at that moment. The table test rebuilds the fixture for each row, prepares
// the row's state, snapshots the store, makes the call and reads the state last. SetUp clears the
// counters, since the globals outlive a test.
int g_pre_dialogs = 0;
int g_font_dialogs = 0;
int g_config_all_dialogs = 0;
std::string g_applied;  // "music 1200 mem 1200 reg none" per apply
std::filesystem::path g_store;  // the registry store's folder

// Every file of the registry store, concatenated.
std::string StoreText() {
    std::string all;
    // A store that does not exist yet answers an empty text; the directory iterator would throw on
    // it.
    if (!std::filesystem::exists(g_store)) return all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(g_store)) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        all += e.path().string() + "\n" + text.str();
    }
    return all;
}
// Taken after a row's setup and before its call, so that an equal StoreText() afterwards shows
// that the command wrote nothing.
std::string g_store_before;

// The fallback -12345 tells a value never stored from a stored 0. No row may store -12345 itself,
// as it would read as "none".
std::string RegText(const char* value) {
    const int v = ReadRegInt(GetRegGlobalKey(), GetRegLocalKey(), value, -12345);
    return v == -12345 ? "none" : std::to_string(v);
}

// Called from the volume hooks, so it catches a command halfway. "music 1200 mem 1200 reg none;"
// means that memory already held 1200 while the registry had nothing yet; a command that wrote
// before applying would show "reg 1200".
void Record(const char* what, int32_t volume, int stored, const char* value) {
    g_applied += std::string(what) + " " + std::to_string(volume) + " mem " + std::to_string(stored) + " reg " +
                 RegText(value) + ";";
}

class SettingsCommandsTest : public vmtest::InterpTest {
protected:
    // The base comes first because it supplies the folder for the store. The store is emptied and
    // the definition read before LoadUserSettings, so the settings do not start from an earlier
    // row's values. This function and TearDown must stay repeatable, because the table test calls
    // them between rows.
    void SetUp() override {
        InterpTest::SetUp();
        g_store = dir.path / "config";
        std::filesystem::remove_all(g_store);
        SetRegistryFolder(g_store.string());
        Define("");
        shell::ResetSettingsCommandHooks();
        SettingsCommandHooks.show_font_dialog = [] { ++g_font_dialogs; };
        SettingsCommandHooks.show_config_all_dialog = [] { ++g_config_all_dialogs; };
        SettingsCommandHooks.apply_music_volume = [](int32_t v) {
            Record("music", v, UserSettings.music_volume, "MusicVolume");
        };
        SettingsCommandHooks.apply_voice_volume = [](int32_t v) {
            Record("voice", v, UserSettings.voice_volume, "VoiceVolume");
        };
        SettingsCommandHooks.apply_sound_volume = [](int32_t v) {
            Record("sound", v, UserSettings.sound_volume, "SoundVolume");
        };
        SetPreDialogHook([] { ++g_pre_dialogs; });
        g_pre_dialogs = g_font_dialogs = g_config_all_dialogs = 0;
        g_applied.clear();
        shell::RegisterSettingsCommands();
        LoadUserSettings();
        graphics::ResetConsoleForTests();
        graphics::Console().style.speed = -1;  // no override
    }
    // Hooks, console, definition, key names, caches and registry folder live outside the fixture
    // and would carry over into the next test.
    void TearDown() override {
        SetPreDialogHook(nullptr);
        shell::ResetSettingsCommandHooks();
        graphics::ResetConsoleForTests();
        FreeDefFile();
        ResetRegKeyNames();
        ResetSettingsCaches();
        SetRegistryFolder("");
        InterpTest::TearDown();
    }
    // The lines passed in must end in their own newline, because [EOF] is appended directly. The
    // caches are dropped after reading, so later getters answer from the new definition.
    void Define(const std::string& lines) {
        FreeDefFile();
        testsupport::WriteFileText(dir / "sorvek.env", lines + "[EOF]\n");
        ReadDefFile("sorvek.env");
        ResetRegKeyNames();
        ResetSettingsCaches();
    }

    // Runs one call; args first to last, a token beginning with '"' is a
    // string. Answers the captured cells: the result when kept, then the
    // caller's cell.
    std::vector<std::string> Call(const std::string& command, const std::vector<std::string>& args, bool kept,
                                  const std::string& below) {
        FreeAllScriptObjects();
        ResetThread(thread);
        vmtest::CapturedCells().clear();
        // The caller's cell is pushed first and lies under the arguments, where a command that
        // takes one argument too many would take it.
        std::string body = ".entry main\nmain:\n" + below + "\n";
        // Pushed last to first, which leaves the first argument on top: font_set_face with "Mono"
        // and 1 pushes 1, then "Mono", and calls with the count 2.
        for (auto it = args.rbegin(); it != args.rend(); ++it)
            body += ((*it)[0] == '"' ? "push.s " : "push.i ") + *it + "\n";
        // The plain form leaves the result on the stack, the .pop form drops it. A kept result
        // lies above the caller's cell and is therefore captured first.
        body += (kept ? "builtin " : "builtin.pop ") + command + " " + std::to_string(args.size()) + "\n";
        if (kept) body += "builtin.pop capture 1\n";
        body += "builtin.pop capture 1\nret\n";
        Start(body);
        Turn();
        std::vector<std::string> out;
        for (const vmtest::Captured& c : vmtest::CapturedCells())
            out.push_back(c.type == kTypeString ? "s:" + c.text : "i:" + std::to_string(c.i));
        // The same depth is expected whether the result is kept or dropped; a command that pops
        // too much or too little changes it even if the captured values look right.
        EXPECT_EQ(Sp(), 1) << command;
        return out;
    }
};

// An empty name leaves nothing between its commas: three names and two cleared ones read
// "a,b,c,,".
std::string Names(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += std::string(i ? "," : "") + UserSettings.voice_setup_name[i];
    return s;
}

std::string Labels(int count) {
    std::string s;
    for (int i = 0; i < count; ++i) s += std::string(i ? "," : "") + UserSettings.voice_group_label[i];
    return s;
}

// The added quotes make Call push the token as a string.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// Numbers from 1 while the settings count slots from 0, so n30 lands in slot 29.
std::vector<std::string> Numbered(const char* prefix, int count) {
    std::vector<std::string> v;
    for (int i = 1; i <= count; ++i) v.push_back(Quoted(prefix + std::to_string(i)));
    return v;
}

// Packs the sample font into one line that a row can compare at once. The first pair is height and
// width: "-24/0" for a proportional face, "24/12" for a fixed one.
std::string Sample() {
    const platform::LOGFONTA& f = shell::FontSample();
    return std::to_string(f.lfHeight) + "/" + std::to_string(f.lfWidth) + " w" + std::to_string(f.lfWeight) + " cs" +
           std::to_string(f.lfCharSet) + " p" + std::to_string(f.lfPitchAndFamily) + " e" +
           std::to_string(f.lfEscapement) + " " + f.lfFaceName;
}

// One call and its expectations. setup runs on a fresh fixture before the call and state is read
// after it, so result holds the command's answer and state its lasting effect.
struct Row {
    const char* name;
    std::function<void()> setup;
    const char* command;
    std::vector<std::string> args;
    bool kept;
    const char* result;  // ignored when dropped
    std::function<std::string()> state;
    const char* want_state;
    // The caller's cell. Rows override it so that taking it by mistake shows: "CALLER" would turn
    // up as one more voice name, and 5 as a font flag.
    const char* below = "push.i -9";
};

// The loop calls setup unconditionally, and an empty std::function would throw.
void None() {}

// Fills the slots with a visible text, so that a cleared slot differs from one the command never
// touched.
void PresetNames() {
    for (int i = 0; i < kVoiceSetupLevels; ++i) SetVoiceSetupName(i, "old");
    for (int i = 0; i < kVoiceGroupLabels; ++i) SetVoiceGroupLabel(i, "old");
}

// Level i is 100 + i, so an answer names its slot: 107 is character 7, and 100 and 129 are the two
// ends of the clamped range.
void PresetLevels() {
    for (int i = 0; i < kVoiceSetupLevels; ++i) UserSettings.voice_setup_level[i] = 100 + i;
}

// The levels are nonzero, so an answer of 0 has to come from the switch.
void FemaleOff() {
    PresetLevels();
    UserSettings.talk_female = 0;
}

// Fills the list with Face0 to Face15, so the Face16 that the row adds finds no room.
void SixteenFaces() {
    for (int i = 0; i < kListedFontFaces; ++i) AddListedFontFace(("Face" + std::to_string(i)).c_str());
}

// The last four options hold different numbers, so a getter that reads its neighbour's field
// fails. Volume 0 with talk_male 1 separates the stored switch, which the command answers as 1,
// from IsMaleVoiceOn(), which answers 0.
void VoiceOptions() {
    UserSettings.talk_male = 1;
    UserSettings.talk_female = 0;
    UserSettings.voice_volume = 0;
    UserSettings.voice_continue = 3;
    UserSettings.voice_panning = 4;
    UserSettings.voice_musicdown = 5;
    UserSettings.voice_musicdown_vol = 321;
}

// These numbers differ from the defaults that other rows expect (1, 1, 1 and 0), so the getters
// must have asked the registry. The 7 has to come back as 7, not folded to 1.
void FontFlagsStored() {
    WriteRegistryOnlySetting("FontAnti", 0);
    WriteRegistryOnlySetting("FontShadow", 0);
    WriteRegistryOnlySetting("Fuchidori", 7);
    WriteRegistryOnlySetting("FontBold", 1);
}

// Looks up the settings entries of the command index by id, which finds a command that is listed
// but was never registered.
TEST_F(SettingsCommandsTest, EveryCommandOfTheFamilyIsBuilt) {
    int n = 0;
    for (size_t i = 0; i < kCommandIndexSize; ++i) {
        const TCommandInfo& info = kCommandIndex[i];
        if (std::string(info.family) != "settings") continue;
        ++n;
        const TBuiltinEntry* e = FindBuiltin(info.id);
        ASSERT_NE(e, nullptr) << info.name;
        EXPECT_STREQ(e->name, info.name);
        EXPECT_EQ(e->kind, TBuiltinKind::kOrdinary) << info.name;
    }
    // The count also guards the loop itself: if the family name matched nothing, it would pass
    // without checking anything.
    EXPECT_EQ(n, 34);
}

TEST_F(SettingsCommandsTest, CommandsThroughScripts) {
    // The two escapes form one two-byte character. Cutting at 127 bytes would keep half of it, so
    // 126 are expected.
    const std::string long_name = std::string(126, 'n') + "\\x82\\xa0";  // the lead byte is byte 127
    // 34 bytes in all. The limit of 31 falls behind the lead byte, so the whole character goes and
    // 30 bytes remain.
    const std::string long_face = std::string(30, 'f') + "\\x82\\xa0zz";
    // States are often joined without a separator: "160" is 16 listed faces and a failed lookup,
    // and "00" at the end of the sound row is memory and registry, both 0. Odd input has fixed
    // outcomes: surplus names, labels and faces are ignored, character numbers are clamped, and
    // speeds and volumes are stored as given, negative ones included.
    const Row rows[] = {
        {"noop kept", None, "config_noop", {"1", "\"x\""}, true, "i:0", [] { return std::string(); }, ""},
        {"noop by its second id, dropped", None, "0xd08a57f8", {}, false, "", [] { return std::string(); }, ""},
        {"three names clear the rest", PresetNames, "voice_setup_set_names", {"\"a\"", "\"b\"", "\"c\""}, true,
         "i:0", [] { return Names(5) + "|" + UserSettings.voice_setup_name[29]; }, "a,b,c,,|",
         "push.s \"CALLER\""},
        {"no names: all cleared", PresetNames, "voice_setup_set_names", {}, false, "",
         [] { return Names(2) + "|" + Labels(1); }, ",|old", "push.s \"CALLER\""},
        {"31 names: the 31st ignored", None, "voice_setup_set_names", Numbered("n", 31), true, "i:0",
         [] { return std::string(UserSettings.voice_setup_name[0]) + "," + UserSettings.voice_setup_name[29]; },
         "n1,n30"},
        {"a 128-byte name ending in a lead byte is cut to 126", None, "voice_setup_set_names", {Quoted(long_name)},
         true, "i:0", [] { return std::to_string(std::string(UserSettings.voice_setup_name[0]).size()); }, "126"},
        {"16 labels: the 16th ignored", PresetNames, "voice_setup_set_groups", Numbered("g", 16), true, "i:0",
         [] { return Labels(1) + "," + UserSettings.voice_group_label[14] + "|" + Names(1); }, "g1,g15|old"},
        {"two labels clear the rest", PresetNames, "voice_setup_set_groups", {"\"x\"", "\"y\""}, true, "i:0",
         [] { return Labels(3); }, "x,y,", "push.s \"CALLER\""},
        {"level of character 7", PresetLevels, "voice_setup_get_level", {"7"}, true, "i:107",
         [] { return std::string(); }, ""},
        {"level -5 is character 0", PresetLevels, "voice_setup_get_level", {"-5"}, true, "i:100",
         [] { return std::string(); }, ""},
        {"level 40 is character 29", PresetLevels, "voice_setup_get_level", {"40"}, true, "i:129",
         [] { return std::string(); }, ""},
        {"level with the female switch off", FemaleOff, "voice_setup_get_level", {"7"}, true, "i:0",
         [] { return std::string(); }, ""},
        {"font_set_face", None, "font_set_face", {"\"Mono\"", "1"}, true, "i:0",
         [] { return std::string(UserSettings.font_face) + " " + std::to_string(IsProportionalFont()); }, "Mono 1"},
        {"font_set_face with one argument takes no flag from the caller", None, "font_set_face", {"\"Mono\""}, true,
         "i:0", [] { return std::string(UserSettings.font_face) + " " + std::to_string(IsProportionalFont()); },
         "Mono 0", "push.i 5"},
        {"a long face is cut to 31 bytes on a whole character", None, "font_set_face", {Quoted(long_face), "0"}, true,
         "i:0", [] { return std::to_string(std::string(UserSettings.font_face).size()); }, "30"},
        {"font_get_face", [] { SetSelectedFontFace("Serif", 0); }, "font_get_face", {}, true, "s:Serif",
         [] { return std::string(); }, ""},
        {"font_set_extra_face", None, "font_set_extra_face", {"\"Extra\""}, false, "",
         [] { return std::string(UserSettings.extra_face); }, "Extra"},
        {"font_add_listed_face is byte exact", None, "font_add_listed_face", {"\"Face A\""}, true, "i:0",
         [] {
             return std::to_string(IsListedFontFace("Face A")) + std::to_string(IsListedFontFace("face a")) +
                    std::to_string(IsListedFontFace("Face A "));
         },
         "100"},
        {"a 17th listed face is ignored", SixteenFaces, "font_add_listed_face", {"\"Face16\""}, true, "i:0",
         [] { return std::to_string(UserSettings.listed_face_count) + std::to_string(IsListedFontFace("Face16")); },
         "160"},
        {"font dialog cancelled answers argument 1", None, "font_select_dialog", {"\"Gothic\"", "1"}, true,
         "s:Gothic",
         [] {
             // The leading "11" is one pre-dialog call and one dialog call. The hook merely counts
             // and chooses no face, which is the cancelled case.
             return std::to_string(g_pre_dialogs) + std::to_string(g_font_dialogs) + " " +
                    std::to_string(IsProportionalFont()) + " " + Sample();
         },
         "11 1 -24/0 w400 cs128 p2 e0 Gothic"},
        {"font dialog, fixed pitch", None, "font_select_dialog", {"\"Mincho\"", "0"}, false, "",
         [] { return Sample() + (StoreText() == g_store_before ? " nothing written" : " written"); },
         "24/12 w400 cs128 p1 e0 Mincho nothing written"},
        {"font dialog OK answers the chosen face and keeps the flag",
         [] {
             // Plays a user who confirms a face. It passes the flag 0 although the command was
             // given 1, and "Chosen 1" shows that the command's flag wins.
             SettingsCommandHooks.show_font_dialog = [] { SetSelectedFontFace("Chosen", 0); };
         },
         "font_select_dialog", {"\"Gothic\"", "1"}, true, "s:Chosen",
         [] { return std::string(UserSettings.font_face) + " " + std::to_string(IsProportionalFont()); },
         "Chosen 1"},
        {"combined dialog: horizontal sample of the selected face", [] { SetSelectedFontFace("Round", 1); },
         "config_all_dialog", {}, true, "i:0",
         [] { return std::to_string(g_config_all_dialogs) + " " + Sample(); }, "1 -24/0 w400 cs128 p2 e0 Round"},
        {"set effect speed", None, "config_set_effect_speed", {"0"}, true, "i:0",
         [] { return std::to_string(UserSettings.effect_speed) + " " + RegText("EffectSpeed"); }, "0 0"},
        {"set moji speed", None, "config_set_moji_speed", {"300"}, false, "",
         [] { return std::to_string(UserSettings.moji_speed) + " " + RegText("MojiSpeed"); }, "300 300"},
        {"set auto speed, negative kept", None, "config_set_auto_speed", {"-5"}, true, "i:0",
         [] { return std::to_string(UserSettings.auto_speed) + " " + RegText("AutoSpeed"); }, "-5 -5"},
        {"set auto speed without its argument stores 0", None, "config_set_auto_speed", {}, true, "i:0",
         [] { return RegText("AutoSpeed"); }, "0", "push.i 77"},
        {"get speeds",
         [] {
             UserSettings.effect_speed = 11;
             UserSettings.auto_speed = 33;
         },
         "config_get_effect_speed", {}, true, "i:11", [] { return std::string(); }, ""},
        {"get auto speed", [] { UserSettings.auto_speed = 33; }, "config_get_auto_speed", {}, true, "i:33",
         [] { return std::string(); }, ""},
        {"moji speed without an override", [] { UserSettings.moji_speed = 222; }, "config_get_moji_speed", {}, true,
         "i:222", [] { return std::string(); }, ""},
        {"moji speed answers the override",
         [] {
             // Both speeds are set, and the console's 250 has to go before the stored 222.
             UserSettings.moji_speed = 222;
             graphics::Console().style.speed = 250;
         },
         "config_get_moji_speed", {}, true, "i:250", [] { return std::string(); }, ""},
        {"music volume 1200: stored, applied, then written", None, "config_set_music_volume", {"1200"}, true, "i:0",
         [] { return g_applied + RegText("MusicVolume"); }, "music 1200 mem 1200 reg none;1200"},
        {"voice volume -5", None, "config_set_voice_volume", {"-5"}, false, "",
         [] { return g_applied + RegText("VoiceVolume"); }, "voice -5 mem -5 reg none;-5"},
        {"sound volume 0", None, "config_set_sound_volume", {"0"}, true, "i:0",
         [] { return g_applied + std::to_string(UserSettings.sound_volume) + RegText("SoundVolume"); },
         "sound 0 mem 0 reg none;00"},
        {"talk male at voice volume 0", VoiceOptions, "config_get_talk_male", {}, true, "i:1",
         [] { return std::to_string(IsMaleVoiceOn()); }, "0"},
        {"talk female", VoiceOptions, "config_get_talk_female", {}, true, "i:0", [] { return std::string(); }, ""},
        {"voice continue", VoiceOptions, "config_get_voice_continue", {}, true, "i:3", [] { return std::string(); },
         ""},
        {"voice panning", VoiceOptions, "config_get_voice_panning", {}, true, "i:4", [] { return std::string(); }, ""},
        {"voice musicdown", VoiceOptions, "config_get_voice_musicdown", {}, true, "i:5", [] { return std::string(); },
         ""},
        {"voice musicdown volume", VoiceOptions, "config_get_voice_musicdown_vol", {}, true, "i:321",
         [] { return std::string(); }, ""},
        {"quickload failsafe default", None, "config_get_quickload_failsafe", {}, true, "i:2",
         [] { return std::string(); }, ""},
        {"quicksave failsafe default", None, "config_get_quicksave_failsafe", {}, true, "i:0",
         [] { return std::string(); }, ""},
        {"set quickload failsafe", None, "config_set_quickload_failsafe", {"1"}, true, "i:0",
         [] { return RegText("QuickloadFailsafe") + " " + std::to_string(GetQuickloadFailsafe()); }, "1 1"},
        {"set quicksave failsafe", None, "config_set_quicksave_failsafe", {"9"}, false, "",
         [] { return RegText("QuicksaveFailsafe") + " " + std::to_string(GetQuicksaveFailsafe()); }, "9 9"},
        {"stored quickload failsafe", [] { WriteRegistryOnlySetting("QuickloadFailsafe", 0); },
         "config_get_quickload_failsafe", {}, true, "i:0", [] { return std::string(); }, ""},
        {"font anti default", None, "config_get_font_anti", {}, true, "i:1", [] { return std::string(); }, ""},
        {"font shadow default", None, "config_get_font_shadow", {}, true, "i:1", [] { return std::string(); }, ""},
        {"fuchidori default", None, "config_get_fuchidori", {}, true, "i:1", [] { return std::string(); }, ""},
        {"font bold default", None, "config_get_font_bold", {}, true, "i:0", [] { return std::string(); }, ""},
        {"font anti stored", FontFlagsStored, "config_get_font_anti", {}, true, "i:0", [] { return std::string(); },
         ""},
        {"font shadow stored", FontFlagsStored, "config_get_font_shadow", {}, true, "i:0",
         [] { return std::string(); }, ""},
        {"fuchidori stored", FontFlagsStored, "config_get_fuchidori", {}, true, "i:7", [] { return std::string(); },
         ""},
        {"font bold stored", FontFlagsStored, "config_get_font_bold", {}, true, "i:1", [] { return std::string(); },
         ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // No row sees the hooks, settings or store of the one before. gtest has already called
        // SetUp once and calls TearDown once more at the end, which is why the pair runs in this
        // order.
        TearDown();
        SetUp();
        r.setup();
        g_store_before = StoreText();
        const std::vector<std::string> got = Call(r.command, r.args, r.kept, r.below);
        std::vector<std::string> want;
        if (r.kept) want.push_back(r.result);
        const std::string below = r.below;
        // Rewrites the push line in the form Call answers: push.i -9 loses 7 characters and
        // becomes i:-9; a string also loses its quotes, so push.s "CALLER" becomes s:CALLER.
        want.push_back(below.rfind("push.s ", 0) == 0 ? "s:" + below.substr(8, below.size() - 9)
                                                     : "i:" + below.substr(7));
        EXPECT_EQ(got, want);
        EXPECT_EQ(r.state(), r.want_state);
    }
}

// Without a definition the table expects 2 and 0. The 1 used here differs from both, so a getter
// that ignored the file would fail.
TEST_F(SettingsCommandsTest, FailsafeDefaultsComeFromTheDefinitionFile) {
    Define("QUICKLOAD_FAILSAFE 1\nQUICKSAVE_FAILSAFE 1\n");
    EXPECT_EQ(Call("config_get_quickload_failsafe", {}, true, "push.i -9"), (std::vector<std::string>{"i:1", "i:-9"}));
    EXPECT_EQ(Call("config_get_quicksave_failsafe", {}, true, "push.i -9"), (std::vector<std::string>{"i:1", "i:-9"}));
}

}  // namespace
