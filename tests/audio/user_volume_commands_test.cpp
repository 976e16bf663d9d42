// The settings commands' volumes reaching what plays, through the sound
// device into the headless mix: out-of-range values stay stored as given,
// and the device's own clamp keeps the mix sane (no NaN gain, no overflow).
#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/config/registry.h"
#include "shell/settings_commands.h"
#include "tests/audio/audio_command_fixture.h"

namespace {

using namespace audiotest;

class UserVolumeCommands : public AudioCommands {
protected:
    void SetUp() override {
        AudioCommands::SetUp();
        engine::SetRegistryFolder((dir.path / "config").string());
        engine::ResetRegKeyNames();
        shell::ResetSettingsCommandHooks();
        shell::RegisterSettingsCommands();
        // Long enough to play through every row without an end or a loop.
        WriteWav("long_bgm.wav", 2, 44100, std::vector<int16_t>(2 * 44100 * 12, 3000));
        WriteWav("long_se.wav", 2, 44100, std::vector<int16_t>(2 * 44100 * 12, 2000));
    }
    void TearDown() override {
        engine::SetRegistryFolder("");
        engine::ResetRegKeyNames();
        AudioCommands::TearDown();
    }
    // The largest sample of the last 10 ms mixed after a few passes (what
    // was mixed ahead at the old volume has played by then).
    int Loudest() {
        Pass(8);
        const std::vector<int16_t>& mix = Mixed();
        int peak = 0;
        for (size_t i = mix.size() > 882 ? mix.size() - 882 : 0; i < mix.size(); ++i)
            peak = std::max(peak, std::abs(int{mix[i]}));
        return peak;
    }
};

TEST_F(UserVolumeCommands, OutOfRangeVolumesReachTheMixClamped) {
    struct Row {
        const char* command;
        int32_t volume;
        int want_peak;  // music 3000 and the effect 2000 mix to 5000 at full volume
    };
    const Row rows[] = {
        {"config_set_music_volume", 1200, 5000},
        {"config_set_music_volume", -5, 2000},
        {"config_set_music_volume", 0, 2000},
        {"config_set_music_volume", 1000, 5000},
        {"config_set_sound_volume", -5, 3000},
        {"config_set_sound_volume", 0, 3000},
        {"config_set_sound_volume", 5000, 5000},
    };
    Int("music", {S("long_bgm")});
    Int("sound", {S("long_se")});
    Pass(2);
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.command) + " " + std::to_string(r.volume));
        EXPECT_EQ(Int(r.command, {I(r.volume)}), 0);
        EXPECT_NEAR(Loudest(), r.want_peak, 20);
    }
    EXPECT_EQ(engine::UserSettings.music_volume, 1000);
    EXPECT_EQ(engine::UserSettings.sound_volume, 5000);
    EXPECT_EQ(engine::ReadRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "SoundVolume", 0), 5000);
}

}  // namespace
