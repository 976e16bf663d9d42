// The settings commands in the real program: a first run calls every setter
// and getter and opens both dialogs (nothing answers them headless) and
// ends with system_end; the registry store then holds the values, and a
// second run's getters answer them (kept by the script as registry values
// of its own).
#include <gtest/gtest.h>

#include <string>

#include "tests/shell/fixture_game.h"

namespace {

// The result on the stack kept under `name` with reg_set_int (or _str).
std::string Keep(const char* name, bool text = false) {
    return std::string("    push.s \"") + name + "\"\n    builtin.pop " + (text ? "reg_set_str" : "reg_set_int") + " 2\n";
}

std::string Set(const char* command, int value) {
    return "    push.i " + std::to_string(value) + "\n    builtin.pop " + command + " 1\n";
}

const char* kHead = ".func \"$init@GLOBAL\" init\n.entry main\ninit:\n    ret\nmain:\n";

std::string FirstRun() {
    std::string s = kHead;
    s += "    push.s \"c\"\n    push.s \"b\"\n    push.s \"a\"\n    builtin.pop voice_setup_set_names 3\n";
    s += "    push.s \"g\"\n    builtin.pop voice_setup_set_groups 1\n";
    s += "    push.s \"Extra\"\n    builtin.pop font_set_extra_face 1\n";
    s += "    push.s \"Listed\"\n    builtin.pop font_add_listed_face 1\n";
    s += "    push.i 1\n    push.s \"Gothic\"\n    builtin font_select_dialog 2\n" + Keep("got_dialog_face", true);
    s += "    builtin.pop config_all_dialog 0\n";
    s += "    push.i 0\n    push.s \"Mono\"\n    builtin.pop font_set_face 2\n";
    s += "    builtin font_get_face 0\n" + Keep("got_face", true);
    s += Set("config_set_effect_speed", 1234) + Set("config_set_moji_speed", 2345) +
         Set("config_set_auto_speed", 3456) + Set("config_set_sound_volume", 111) +
         Set("config_set_voice_volume", 222) + Set("config_set_music_volume", 1200) +
         Set("config_set_quickload_failsafe", 1) + Set("config_set_quicksave_failsafe", 3);
    s += "    push.i 3\n    builtin voice_setup_get_level 1\n" + Keep("got_level3");
    for (const char* getter : {"config_get_talk_male", "config_get_talk_female", "config_get_voice_continue",
                               "config_get_voice_panning", "config_get_voice_musicdown",
                               "config_get_voice_musicdown_vol", "config_get_font_anti", "config_get_font_shadow",
                               "config_get_fuchidori", "config_get_font_bold"})
        s += std::string("    builtin.pop ") + getter + " 0\n";
    s += "    builtin.pop config_noop 0\n    builtin.pop system_end 0\n    ret\n";
    return s;
}

// config_get_moji_speed is left out: in a fresh run it answers the message
// window's speed, which starts at 0, not the stored text speed.
const char* kGetters[] = {"config_get_effect_speed", "config_get_auto_speed", "config_get_quickload_failsafe",
                          "config_get_quicksave_failsafe"};

std::string SecondRun() {
    std::string s = kHead;
    for (const char* getter : kGetters) s += std::string("    builtin ") + getter + " 0\n" + Keep(getter);
    s += "    builtin font_get_face 0\n" + Keep("got_face", true);
    s += "    builtin.pop system_end 0\n    ret\n";
    return s;
}

TEST(SettingsCommandsGame, SettersWriteAndTheNextRunReadsThem) {
    shelltest::FixtureGame game;
    game.Write(FirstRun());
    auto r = game.Run();
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const struct {
        const char* value;
        const char* want;
    } stored[] = {
        {"EffectSpeed", "1234"},     {"MojiSpeed", "2345"},         {"AutoSpeed", "3456"},
        {"SoundVolume", "111"},      {"VoiceVolume", "222"},        {"MusicVolume", "1200"},
        {"QuickloadFailsafe", "1"},  {"QuicksaveFailsafe", "3"},    {"got_dialog_face", "Gothic"},
        {"got_face", "Mono"},        {"got_level3", "1000"},
    };
    for (const auto& s : stored) EXPECT_EQ(game.Reg(s.value), s.want) << s.value;

    game.Write(SecondRun());
    r = game.Run();
    ASSERT_EQ(r.exit_code, 0) << r.output;
    const char* want[] = {"1234", "3456", "1", "3"};
    for (size_t i = 0; i < std::size(kGetters); ++i) EXPECT_EQ(game.Reg(kGetters[i]), want[i]) << kGetters[i];
    EXPECT_EQ(game.Reg("got_face"), "") << "the selected face lives for one run";
}

}  // namespace
