// The numbered voice and sound channels, the audio block of saves (against
// bytes written by Python's struct module) and the user volumes applied.
#include <array>
#include <fstream>

#include "tests/audio/audio_command_fixture.h"
#include "tests/support/run_program.h"

namespace {

using namespace audio;
using audiotest::AudioCommands;
using audiotest::I;
using audiotest::S;
using engine::TScriptValue;
using Block = std::array<uint8_t, kSavedAudioSize>;

// Runs script commands through the fixture's helpers and checks their effect in three places: the
// global channel records, the mixed samples and the saved audio block. A command changes the
// records at once, while its sound shows up in the mix after the stream passes that the test makes
// itself. The save tests compare the block with one built separately in Python; its offsets are
// those of the whole header, so 556 is subtracted to index the block.
class NumberedChannelsTest : public AudioCommands {};

// The source text is UTF-8 while the engine reports in code page 932, so the expected message is
// converted before comparing.
std::string ChError(const std::string& command) {
    return command + " : " + platform::Utf8ToCp932("chは0～20です");
}

TEST_F(NumberedChannelsTest, EveryNumberedChannelsIdHasItsHandler) {
    int seen = 0;
    for (size_t k = 0; k < engine::kCommandIndexSize; ++k) {
        const engine::TCommandInfo& c = engine::kCommandIndex[k];
        // Wrapping the family in a string compares the text and not the pointers.
        if (std::string(c.family) != "numbered channels") continue;
        ++seen;
        const engine::TBuiltinEntry* e = engine::FindBuiltin(c.id);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->kind, c.kind) << c.name;
    }
    // The count keeps the test from passing emptily: if the family text matched no entry, the loop
    // would check nothing.
    EXPECT_EQ(seen, 18);
}

TEST_F(NumberedChannelsTest, ABadChannelIsReportedAndChangesNothing) {
    Int("voice_ch", {I(0), S("vo")});
    // Set after the voice has started, because starting a voice uses up the pending volume and
    // puts it back to 1000.
    Int("voice_ch_vol", {I(0), I(400)});
    const int32_t before = NumberedChannels.voice[0].stream;
    // The arguments after the channel: s a name, i an int (made afresh for
    // each call: the stack takes the values it is given).
    struct Row {
        const char* command;
        const char* rest;
        bool text;
    } rows[] = {
        {"voice_ch", "s", false},      {"voice_ch_stop", "", false},    {"voice_ch_vol", "i", false},
        {"voice_ch_fade", "ii", false}, {"voice_ch_fadeout", "i", false}, {"voice_ch_stat", "", false},
        {"voice_ch_wait", "", false},  {"voice_ch_get_fn", "", true},   {"voice_ch_pan", "i", false},
        {"sound_ch", "s", false},      {"sound_ch_stop", "", false},    {"sound_ch_vol", "i", false},
        {"sound_ch_pan", "i", false},  {"sound_ch_fade", "ii", false},  {"sound_ch_fadeout", "i", false},
        {"sound_ch_stat", "", false},  {"sound_ch_wait", "", false},    {"sound_ch_get_fn", "", true},
    };
    // 20 counts as bad here, so the upper number in the message text is not itself an accepted
    // channel.
    for (int32_t ch : {20, -1, 1000}) {
        for (auto& r : rows) {
            std::vector<TScriptValue> args = {I(ch)};
            // Turns the letters into arguments: "ii" with channel 20 gives the list 20, 77, 77.
            for (const char* k = r.rest; *k; ++k) args.push_back(*k == 's' ? S("se") : I(77));
            std::vector<std::string> errors;
            // A value no command is expected to return, so the 0 checked below must have been
            // stored by the call.
            int32_t result = -99;
            ASSERT_EQ(Run(r.command, args, &result, &errors), 0) << r.command;
            ASSERT_EQ(errors.size(), 1u) << r.command;
            EXPECT_EQ(errors[0], ChError(r.command));
            if (r.text) EXPECT_EQ(lastString, "") << r.command;
            else EXPECT_EQ(result, 0) << r.command;
        }
    }
    EXPECT_EQ(NumberedChannels.voice[0].stream, before);
    // Had a refused call got through, this would be 77 from the volume command or 1000 from
    // starting a voice.
    EXPECT_EQ(NumberedChannels.voiceNextVolume, 400);  // set above, on a good channel
    EXPECT_EQ(NumberedChannels.soundPendingPan, 0);
}

TEST_F(NumberedChannelsTest, TheSharedNextVolumeServesAnyChannelOnce) {
    // The volume is given for channel 3 but used by channel 7: one pending value is shared, and
    // the next voice to start takes it.
    Int("voice_ch_vol", {I(3), I(250)});
    EXPECT_EQ(NumberedChannels.voiceNextVolume, 250);
    Int("voice_ch", {I(7), S("vo")});
    EXPECT_EQ(NumberedChannels.voiceNextVolume, 1000);
    Pass(2);
    const std::vector<int16_t>& mix = Mixed();
    const size_t start = FirstSound(mix);
    // Samples are interleaved in stereo, so frame n has its left sample at 2n. Ten frames past the
    // onset, a level of 1000 at 250 per mille gives 250.
    EXPECT_NEAR(mix[2 * (start + 10)], 1000 * 0.25, 2);
    EXPECT_EQ(Str("voice_ch_get_fn", {I(7)}), "vo");
}

TEST_F(NumberedChannelsTest, TwoVoicesPlayTogether) {
    Int("voice_ch", {I(0), S("vo")});
    Int("voice_ch", {I(1), S("se")});
    EXPECT_EQ(StreamCount(), 2);
    Pass(2);
    const std::vector<int16_t>& mix = Mixed();
    const size_t start = FirstSound(mix);
    // The second starts one stream visit (10 ms) after the first.
    EXPECT_NEAR(mix[2 * (start + 2205)], 3000, 6);  // 1000 + 2000
    EXPECT_GE(WaitPasses("voice_ch_wait", {I(0)}), 1);
    EXPECT_EQ(Int("voice_ch_stat", {I(1)}), 0);
    // The missing-file text, and the female switch alone decides.
    std::vector<std::string> errors;
    Run("voice_ch", {I(2), S("nope")}, nullptr, &errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], Missing("voice_ch", "nope"));
    // "vo" played on channel 0 above, so the missing stream below is due to this switch and not to
    // the name.
    engine::UserSettings.talk_female = 0;
    Int("voice_ch", {I(2), S("vo")});
    EXPECT_EQ(NumberedChannels.voice[2].stream, 0);
    Run("sound_ch", {I(2), S("nope")}, nullptr, &errors);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], Missing("sound_ch", "nope"));
}

// The block as Python's struct module writes it, at header offsets less 556.
Block PythonBlock(const std::string& fields) {
    testsupport::TempDir dir;
    const std::string out = (dir / "block.bin").string();
    const std::string program =
        "import struct,sys\n"
        "b=bytearray(1776)\n"
        "def name(o,n,s): b[o-556:o-556+n]=s.encode()[:n-1].ljust(n,b'\\0')\n"
        "def i32(o,v): struct.pack_into('<i',b,o-556,v)\n" +
        fields + "open(sys.argv[1],'wb').write(b)\n";
    auto r = testsupport::RunProgram({"python3", "-c", program, out}, {}, "", 30000);
    // The fatal assertions cannot be used in a function that returns a value, so a failure is
    // recorded and the code goes on.
    EXPECT_EQ(r.exit_code, 0) << r.output;
    Block block{};
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(out);
    EXPECT_EQ(bytes.size(), block.size());
    // Copying the smaller of the two sizes keeps a short or missing output file from being read
    // past its end; the rest stays zero.
    std::copy_n(bytes.begin(), std::min(bytes.size(), block.size()), block.begin());
    return block;
}

TEST_F(NumberedChannelsTest, TheBlockMatchesAnIndependentWriterBothWays) {
    if (!testsupport::HaveProgram("python3")) SORVEK_SKIP_MISSING() << "python3 missing";
    Int("music_vol", {I(700)});
    Int("music_intro", {S("bgm"), S("loop")});
    Int("sound2_vol", {I(600)});
    Int("sound2", {S("se"), I(1)});
    Int("sound3", {S("vo"), I(0)});  // once: not saved
    Int("sound4", {S("se"), I(0x40000003)});  // counted: not saved
    VoiceChannel.currentVolume = 321;
    Block block{};
    // The block was zeroed first because saving leaves reserved bytes as they are, and the Python
    // block has zeros there.
    SaveAudioState(block);
    // Effect names lie 256 bytes apart from 1068, so the second channel is at 1324. Effect volumes
    // lie 4 bytes apart from 2228, which puts its 600 at 2232. Volumes are saved for all four
    // channels, even where the name is left empty.
    const Block golden = PythonBlock(
        "name(556,256,'bgm.wav'); name(812,256,'loop.wav')\n"
        "name(1324,128,'se.wav')\n"
        "i32(2092,700); i32(2100,1); i32(2124,321)\n"
        "i32(2228,1000); i32(2232,600); i32(2236,1000); i32(2240,1000)\n");
    EXPECT_EQ(block, golden);

    // Back: after a reset the golden block restarts the music and sound2 only.
    ResetAudio();
    // With the flag forced to 0, the 1 checked below can only come from the restore.
    EffectChannels[1].loopFlag = 0;  // the stale flag a reset leaves
    RestoreAudioState(golden);
    EXPECT_EQ(MusicChannel.fileName, "bgm.wav");
    EXPECT_EQ(MusicChannel.loopName, "loop.wav");
    EXPECT_EQ(MusicChannel.currentVolume, 700);
    EXPECT_GT(MusicChannel.stream, 0);
    EXPECT_EQ(EffectChannels[1].fileName, "se.wav");
    EXPECT_EQ(EffectChannels[1].loopFlag, 1);
    EXPECT_EQ(EffectChannels[1].currentVolume, 600);
    EXPECT_GT(EffectChannels[1].stream, 0);
    EXPECT_EQ(EffectChannels[2].stream, 0);
    EXPECT_EQ(EffectChannels[3].stream, 0);
    // Saved again: sound2 is there, on its own channel.
    Block again{};
    SaveAudioState(again);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&again[1324 - 556])), "se.wav");
    // A zero first byte is an empty name: the first and fourth effect channels save nothing here.
    EXPECT_EQ(again[1068 - 556], 0);
    EXPECT_EQ(again[1836 - 556], 0);
}

TEST_F(NumberedChannelsTest, LongNamesAreCutInsideTheirFields) {
    MusicChannel.fileName = std::string(300, 'm');
    MusicChannel.loopName = std::string(300, 'l');
    Block block;
    // A filler other than zero shows which bytes the save writes, including the closing zero of a
    // name.
    block.fill(0xEE);
    SaveAudioState(block);
    // A field of 256 bytes holds 255 letters and the closing zero, so 300 letters lose their last
    // 45.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[0])), std::string(255, 'm'));
    EXPECT_EQ(block[255], 0);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[256])), std::string(255, 'l'));
    // Reserved bytes are never written.
    EXPECT_EQ(block[2096 - 556], 0xEE);
    EXPECT_EQ(block[2104 - 556], 0xEE);
    EXPECT_EQ(block[2128 - 556], 0xEE);
    EXPECT_EQ(block[2244 - 556], 0xEE);
    EXPECT_EQ(block[kSavedAudioSize - 1], 0xEE);

    // The channel is filled in by hand to get a 200-letter name together with a playing stream.
    // The loop flag matters, since effects played once are left out of the save.
    EffectChannels[0].fileName = std::string(200, 'e');
    EffectChannels[0].loopFlag = 1;
    EffectChannels[0].stream = PlayStream("se.wav", 1000, 1);
    SaveAudioState(block);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[1068 - 556])), std::string(127, 'e'));
    EXPECT_EQ(block[1068 - 556 + 127], 0);

    // Fields with no NUL end at their size.
    Block full;
    // The number fields are filled as well: each 32-bit value reads as 0x78787878, so the restore
    // must also cope with volumes far out of range.
    full.fill('x');
    ResetAudio();
    RestoreAudioState(full);  // names of 256 and 128 'x': not found, reported
    // A name that could not be opened is not kept in the channel.
    EXPECT_TRUE(MusicChannel.fileName.empty());
}

TEST_F(NumberedChannelsTest, UserVolumesScaleByEachChannelsVolume) {
    Int("music_vol", {I(500)});
    Int("music", {S("bgm")});
    Int("sound_vol", {I(200)});
    Int("sound", {S("se"), I(1)});
    Pass(2);
    ApplyMusicVolume(400);  // 400 x 500 / 1000 = 200 per mille
    // The effect's own volume is 200, so 1000 x 200 / 1000 leaves it at 200 per mille.
    ApplySoundVolume(1000);
    Pass(2);
    // This result is dropped and one more pass made, so that the frame checked below was mixed
    // with both new volumes in force.
    Mixed();
    Pass();
    const std::vector<int16_t>& mix = Mixed();
    // Music 3000 at 0.2, the effect 2000 at 0.2.
    EXPECT_NEAR(mix[mix.size() - 2], 600 + 400, 3);
    // Switches: music recorded without a stream starts again; sound off stops effects.
    Int("music_stop");
    // The names are put back by hand after the stop, which gives a channel that knows its music
    // but has no stream.
    MusicChannel.fileName = "bgm.wav";
    MusicChannel.loopName = "loop.wav";
    ApplyAudioSwitches();
    EXPECT_GT(MusicChannel.stream, 0);
    engine::UserSettings.play_sound = 0;
    ApplyAudioSwitches();
    EXPECT_EQ(EffectChannels[0].stream, 0);
    Pass();
    // The one stream left is the restarted music, which the sound switch does not touch.
    EXPECT_EQ(StreamCount(), 1);
}

}  // namespace
