// The music, voice and effect commands through the dispatcher, on streams
// mixed into the test output by single-threaded passes.
#include "tests/audio/audio_command_fixture.h"

namespace {

using namespace audio;
using audiotest::AudioCommands;
using audiotest::I;
using audiotest::S;
using engine::TScriptValue;

// Walks the command index and requires a registered handler of the same kind for each id of the
// family. The closing count of 73 also catches a family name that no longer matches, where the
// loop would check nothing.
TEST_F(AudioCommands, EveryAudioChannelsIdHasItsHandler) {
    int seen = 0;
    for (size_t k = 0; k < engine::kCommandIndexSize; ++k) {
        const engine::TCommandInfo& c = engine::kCommandIndex[k];
        if (std::string(c.family) != "audio channels") continue;
        ++seen;
        const engine::TBuiltinEntry* e = engine::FindBuiltin(c.id);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->kind, c.kind) << c.name;
    }
    EXPECT_EQ(seen, 73);
}

TEST_F(AudioCommands, FindAudioFileDropsFolderAndExtension) {
    WriteWav("only.wav", 2, 44100, std::vector<int16_t>(8, 1));
    testsupport::WriteFileBytes(dir / "tune.ogg", {1, 2, 3});
    testsupport::WriteFileBytes(dir / "tune.wav", {1, 2, 3});
    testsupport::WriteFileBytes(dir / "oggonly.ogg", {1, 2, 3});
    platform::ForgetFolderCache();
    // ソ is 83 5C: its trail byte is no separator.
    const std::string so = "\x83\x5c";
    testsupport::WriteFileBytes(dir / platform::Cp932ToUtf8(so + "x.wav"), {1});
    platform::ForgetFolderCache();
    // Pairs of the name asked for and the name found. With both tune.ogg and tune.wav present the
    // WAV wins; oggonly.wav falls back to the OGG. The result keeps the caller's spelling, so
    // ONLY.OGG gives ONLY.wav, and the dot in the folder part "a/b.c" does not count as an
    // extension.
    struct Row {
        std::string name, found;
    } rows[] = {
        {"only", "only.wav"},         {"ONLY.OGG", "ONLY.wav"},     {"bgm\\sub\\only.mp3", "only.wav"},
        {"tune", "tune.wav"},         {"oggonly.wav", "oggonly.ogg"}, {"gone", ""},
        {"a/b.c\\only", "only.wav"},  {so + "x", so + "x.wav"},    {"", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(FindAudioFile(r.name.c_str()), r.found) << r.name;
    EXPECT_EQ(Int("sound_exist", {S("tune")}), 1);
    EXPECT_EQ(Int("sound_exist", {S("nothing")}), 0);
}

TEST_F(AudioCommands, MusicPlaysAndTheSameNameDoesNotRestart) {
    EXPECT_EQ(Int("music_vol", {I(500)}), 0);  // before music: the next start's volume
    Int("music", {S("bgm")});
    const int32_t first = MusicChannel.stream;
    ASSERT_GT(first, 0);
    // The 500 set beforehand is used up by this start: it becomes the current volume, and the
    // volume for the next start returns to 1000.
    EXPECT_EQ(MusicChannel.currentVolume, 500);
    EXPECT_EQ(MusicChannel.nextVolume, 1000);
    EXPECT_EQ(MusicChannel.loopFlag, 1);
    Pass(2);
    Int("music_vol", {I(700)});  // the same name, other case and extension: nothing changes
    Int("music", {S("BGM.ogg"), I(0)});
    EXPECT_EQ(MusicChannel.stream, first);
    // The second call asked for no loop, yet the flag stays 1, because a call with the playing
    // file's name leaves the channel alone.
    EXPECT_EQ(MusicChannel.loopFlag, 1);
    EXPECT_EQ(MusicChannel.currentVolume, 700);
    EXPECT_EQ(Int("music_stat"), 1);
    // An empty name stops the music and clears the recorded file name.
    Int("music", {S("")});
    EXPECT_EQ(Int("music_stat"), 0);
    EXPECT_TRUE(MusicChannel.fileName.empty());
}

TEST_F(AudioCommands, MissingFilesAreReportedUnderTheirSwitches) {
    std::vector<std::string> errors;
    // The name in the report can differ from the command called: music_intro reports as music and
    // sound2_intro as sound2, so each row carries both.
    struct Row {
        const char* command;
        std::vector<TScriptValue> args;
        const char* reportAs;
    } rows[] = {
        {"music", {S("nope")}, "music"},
        {"music_intro", {S("bgm"), S("nope2")}, "music"},
        {"music_replace", {S("nope")}, "music_replace"},
        {"voice", {S("nope")}, "voice"},
        {"sound", {S("nope")}, "sound"},
        {"sound2_intro", {S("nope"), S("loop")}, "sound2"},
        {"sound3", {S("nope")}, "sound3"},
        {"sound4", {S("nope")}, "sound4"},
    };
    for (auto& r : rows) {
        Run(r.command, r.args, nullptr, &errors);
        // For music_intro the missing file is the loop part nope2, but the message carries the
        // first argument, so bgm is expected there.
        const std::string given = std::string(r.command) == "music_intro" ? "bgm" : "nope";
        ASSERT_EQ(errors.size(), 1u) << r.command;
        EXPECT_EQ(errors[0], Missing(r.reportAs, given)) << r.command;
    }
    // With the switch off, the same missing effect file leaves no report at all.
    engine::SetReprotNoVoice(0);
    Run("sound", {S("nope")}, nullptr, &errors);
    EXPECT_TRUE(errors.empty());
}

TEST_F(AudioCommands, IntroPlaysTheFileOnceThenTheLoopPart) {
    Int("music_intro", {S("bgm"), S("loop")});
    Pass(30);
    const std::vector<int16_t>& mix = Mixed();
    size_t start = FirstSound(mix);
    // Ten to the power -1/2000 is about 0.99885, a hundredth of a decibel down, so 3000 arrives in
    // the mix as about 2996.5.
    const double g = std::pow(10.0, -1 / 2000.0);
    // A frame is two samples, so 2 * (start + 100) is the left sample 100 frames into bgm. After
    // bgm's 22050 frames the second check falls into the loop part's first round, and the third,
    // at 3 * 22050, into its third round, which shows that it repeats.
    EXPECT_NEAR(mix[2 * (start + 100)], 3000 * g, 1);
    EXPECT_NEAR(mix[2 * (start + 22050 + 100)], -3000 * g, 1);
    EXPECT_NEAR(mix[2 * (start + 3 * 22050 + 100)], -3000 * g, 1);
}

TEST_F(AudioCommands, MusicReplaceTakesOverAtTheEndOfTheCurrentData) {
    Int("music", {S("bgm"), I(0)});
    Int("music_replace", {S("loop"), I(0)});
    // The channel takes the new name at once, although bgm is still the file being heard.
    EXPECT_EQ(MusicChannel.fileName, "loop.wav");
    EXPECT_GE(WaitPasses("music_wait"), 0);
    const std::vector<int16_t>& mix = Mixed();
    size_t start = FirstSound(mix);
    // bgm is positive and the loop part negative, so the sign on either side of frame 22050 shows
    // that the change came at the end of bgm's data and did not cut it short.
    EXPECT_GT(mix[2 * (start + 100)], 0);
    EXPECT_LT(mix[2 * (start + 22050 + 100)], 0);
    // On stopped music it only records.
    Int("music_stop");
    Int("music_replace", {S("bgm")});
    EXPECT_EQ(MusicChannel.fileName, "bgm.wav");
    EXPECT_EQ(MusicChannel.stream, 0);
}

TEST_F(AudioCommands, MusicWaitEndsWhenTheLastByteHasPlayed) {
    Int("music", {S("bgm"), I(0)});
    EXPECT_GT(WaitPasses("music_wait"), 3);
    const std::vector<int16_t>& mix = Mixed();
    size_t start = FirstSound(mix);
    // The mix must hold at least bgm's 22050 frames after its first sound, otherwise the wait
    // ended before the file was heard in full.
    EXPECT_GE(mix.size() / 2, start + 22050);
    // The names stay after a wait.
    EXPECT_EQ(MusicChannel.fileName, "bgm.wav");
}

TEST_F(AudioCommands, MusicStoreAndRestore) {
    Int("music", {S("bgm")});
    Int("music_store");
    const int32_t playing = MusicChannel.stream;
    // The store is overwritten by hand to reach cases that music_store alone would not give: other
    // case, another file than the playing one, and nothing stored.
    MusicStore.fileName = "BGM.WAV";  // equal without regard to case
    Int("music_restore");
    EXPECT_EQ(MusicChannel.stream, playing);
    Int("music", {S("loop")});
    MusicStore = TMusicStore{"bgm.wav", "", 1};
    Int("music_restore");
    EXPECT_EQ(MusicChannel.fileName, "bgm.wav");
    EXPECT_NE(MusicChannel.stream, playing);
    MusicStore = TMusicStore{};
    // Restoring an empty store stops the music and clears its name.
    Int("music_restore");
    EXPECT_EQ(MusicChannel.stream, 0);
    EXPECT_TRUE(MusicChannel.fileName.empty());
}

TEST_F(AudioCommands, MusicFadeoutWait) {
    Int("music", {S("bgm")});
    Pass();
    // A fade of 0 ms stops the stream within the first call, so the command does not ask to run
    // again.
    EXPECT_EQ(Run("music_fadeout_wait", {I(0)}), 0);
    EXPECT_EQ(MusicChannel.stream, 0);
    EXPECT_EQ(MusicChannel.fileName, "bgm.wav");  // 0 ms keeps the names
    Int("music", {S("bgm")});
    Pass();
    EXPECT_GE(WaitPasses("music_fadeout_wait", {I(300)}), 2);
    // A fade that takes time clears the names at its end, unlike the 0 ms form above.
    EXPECT_TRUE(MusicChannel.fileName.empty());
    // Over twelve hours ahead counts as passed.
    Int("music", {S("bgm")});
    engine::LatchVmTick();
    // Twelve hours are 43200000 ms, so this deadline lies one millisecond beyond them. The first
    // call sets it and asks to run again; the second finds it too far ahead and ends. No tick is
    // latched between the two, so the end is not due to time going by.
    EXPECT_EQ(Run("music_fadeout_wait", {I(43200001)}), 1);
    EXPECT_EQ(Run("music_fadeout_wait", {I(43200001)}), 0);
}

TEST_F(AudioCommands, WaitsUnderSkipStopTheirStreams) {
    for (const char* pair : {"music", "voice", "sound", "sound3"}) {
        std::string play = pair, wait = std::string(pair) + "_wait";
        // Started looping, so the stream would not end by itself and only the skip can end it.
        Int(play.c_str(), {S(play == "music" ? "bgm" : "se"), I(1)});
        engine::RunModeFlags.skip_all = 1;
        // The wait must finish in its first call; the pass below then lets the stopped stream go
        // before the count.
        EXPECT_EQ(Run(wait.c_str(), {}), 0) << wait;
        engine::RunModeFlags.skip_all = 0;
        Pass();
        EXPECT_EQ(StreamCount(), 0) << wait;
    }
}

TEST_F(AudioCommands, ForcedSkipRecordsButStartsNothing) {
    engine::RunModeFlags.forced_skip = 1;
    Int("music", {S("bgm")});
    Int("sound", {S("se")});
    Int("voice", {S("vo")});
    // Names are recorded even though no stream starts.
    EXPECT_EQ(MusicChannel.fileName, "bgm.wav");
    EXPECT_EQ(EffectChannels[0].fileName, "se.wav");
    EXPECT_EQ(StreamCount(), 0);
    Int("voice", {S("vo"), I(1)});  // a looping voice starts
    EXPECT_EQ(StreamCount(), 1);
}

TEST_F(AudioCommands, VoiceNoVoiceMarkLeavesThePlayingVoice) {
    Int("voice", {S("vo")});
    const int32_t id = VoiceChannel.stream;
    ASSERT_GT(id, 0);
    Int("voice", {S("##NW##")});
    // The mark replaces the recorded name but not the stream, so voice_wait below still waits for
    // vo to finish.
    EXPECT_EQ(VoiceChannel.stream, id);
    EXPECT_EQ(Str("voice_get_fn"), "##NW##");
    EXPECT_GE(WaitPasses("voice_wait"), 1);
}

TEST_F(AudioCommands, VoiceTextSendsOneDigit) {
    // Static because the hook's lambda captures nothing and can reach only variables of static
    // storage.
    static std::string sent;
    SetVoiceTextHook([](const char* c) { sent = c; });
    struct Row {
        int32_t loops;
        const char* control;
    } rows[] = {{0, "v0vo"}, {9, "v9vo"}, {10, "v1vo"}, {-1, "v1vo"}};
    for (const Row& r : rows) {
        Int("voice_text", {S("vo"), I(r.loops)});
        EXPECT_EQ(sent, r.control);
    }
    // The hook outlives the test unless removed, and the voice starts directly only without it.
    SetVoiceTextHook(nullptr);
    // Without a text layer the voice starts under the user's switches.
    engine::UserSettings.talk_female = 0;
    Int("voice_text", {S("vo")});
    EXPECT_EQ(VoiceChannel.stream, 0);
    engine::UserSettings.talk_female = 1;
    Int("voice_text", {S("vo")});
    EXPECT_GT(VoiceChannel.stream, 0);
}

TEST_F(AudioCommands, EffectsOverlapAndFadeToZeroDoesNotStick) {
    Int("sound", {S("se"), I(1)});
    Int("sound2", {S("se"), I(0)});
    EXPECT_EQ(StreamCount(), 2);
    // The fade heads for 0, but starting the effect again on the same channel gives it 1000 and
    // not the faded level.
    Int("sound_fade", {I(0), I(100)});
    Int("sound", {S("se")});
    EXPECT_EQ(EffectChannels[0].currentVolume, 1000);
    // The repeated call named no loop count, and an effect then plays once, where music without
    // one loops.
    EXPECT_EQ(Int("sound_get_loop"), 0);
    EXPECT_EQ(Str("sound_get_fn"), "se.wav");
    EXPECT_GE(WaitPasses("sound_wait"), 1);
    // After it ended: the id stays, its state is 0.
    EXPECT_EQ(Str("sound_get_fn"), "");
    EXPECT_EQ(Int("sound_get_loop"), 0);
    // The second effect played once, started earlier and is just as long, so it has ended as well.
    EXPECT_EQ(Int("sound2_stat"), 0);
}

TEST_F(AudioCommands, HugeScriptVolumesSaturate) {
    // 1000 times 10000000 is ten thousand million, more than 32 bits hold, yet the result is
    // exact. The next two lines have results that do not fit either and stop at the largest and
    // smallest int32.
    EXPECT_EQ(ScaleVolume(1000, 10000000), 10000000);
    EXPECT_EQ(ScaleVolume(INT32_MAX, INT32_MAX), INT32_MAX);
    EXPECT_EQ(ScaleVolume(INT32_MAX, INT32_MIN), INT32_MIN);
    Int("music_vol", {I(10000000)});
    Int("music", {S("bgm")});
    Int("music_fade", {I(INT32_MAX), I(100)});
    Pass(3);
    EXPECT_EQ(Int("music_stat"), 1);
}

TEST_F(AudioCommands, WithoutADeviceMusicRecordsAndTheOthersDoNothing) {
    ResetSoundDeviceForTests();
    // The fault is set before the output is closed, so that a command trying to open the device
    // again fails.
    platform::headless::FailSoundCalls(platform::headless::SoundFault::Open, -1);
    platform::CloseSoundOutput();
    platform::headless::ExpectBox({});
    Int("music", {S("bgm")});
    EXPECT_EQ(MusicChannel.fileName, "bgm.wav");
    EXPECT_EQ(MusicChannel.stream, 0);
    Int("sound", {S("se")});
    Int("voice", {S("vo")});
    // Effects and voice leave even their names empty, whereas music records its name so that the
    // state is known without a stream.
    EXPECT_TRUE(EffectChannels[0].fileName.empty());
    EXPECT_TRUE(VoiceChannel.fileName.empty());
    EXPECT_EQ(Int("voice_stat"), 0);
}

TEST_F(AudioCommands, AGameResetStopsEveryStreamUnlessKept) {
    Int("music", {S("bgm")});
    Int("sound", {S("se"), I(1)});
    EffectChannels[1].pendingPan = 300;
    // The request holds for one reset only: the first ResetAudio leaves both streams, the second
    // stops them.
    KeepAudioOnNextReset();
    ResetAudio();
    EXPECT_EQ(StreamCount(), 2);
    ResetAudio();
    EXPECT_EQ(StreamCount(), 0);
    EXPECT_EQ(MusicChannel.stream, 0);
    EXPECT_TRUE(MusicChannel.fileName.empty());
    EXPECT_EQ(EffectChannels[0].loopFlag, 1);  // kept
    // The pan set by hand above goes back to 0, while the loop flag on channel 0 survives the same
    // reset.
    EXPECT_EQ(EffectChannels[1].pendingPan, 0);
}

}  // namespace

namespace {

TEST_F(AudioCommands, MusicReplaceBehindAnOggLoopPart) {
    if (!testsupport::HaveProgram("sox") || !testsupport::HaveProgram("oggenc")) SORVEK_SKIP_MISSING() << "sox/oggenc missing";
    ASSERT_TRUE(WriteTone("part.ogg", 660, 0.5, 22050, 1));
    Int("music_intro", {S("bgm"), S("part")});
    Pass(20);
    // Queued while the looping part plays, so se takes over at an end of that part and not in the
    // middle of it.
    Int("music_replace", {S("se"), I(0)});
    // The looping music reports each end of its data: waited out until the
    // stream is gone.
    int rounds = 0;
    do {
        Int("music_clear_end");
        // Each wait returns at one end of the data, and the state is asked afterwards. The limit
        // of 20 rounds turns music that never stops into a failure, not a hang.
        ASSERT_GE(WaitPasses("music_wait"), 0);
    } while (Int("music_stat") != 0 && ++rounds < 20);
    EXPECT_LT(rounds, 20);
    Pass(5);
    const std::vector<int16_t>& mix = Mixed();
    size_t start = FirstSound(mix);
    // bgm (3000), the loop part's tone, then se (2000) once.
    EXPECT_NEAR(mix[2 * (start + 100)], 3000, 4);
    // bgm fills 22050 frames, so frames 23000 to 43000 after the start lie within the half second
    // that follows it, where the 660 Hz tone must be heard.
    EXPECT_GT(testsupport::ToneAmplitude(mix, 2, 660, 44100, start + 23000, 20000), 8000);
    size_t tail = mix.size() / 2 - 20000;
    // The last 20000 frames must be silent, which would fail if se were looping.
    for (size_t f = tail; f < mix.size() / 2; ++f) ASSERT_EQ(mix[2 * f], 0) << f;
    bool sawEffect = false;
    // se holds one level for 4410 frames, so a step of 100 cannot jump over it. The tolerance of 2
    // allows for the slight gain loss.
    for (size_t f = start + 22050; f < mix.size() / 2; f += 100) sawEffect |= std::abs(mix[2 * f] - 2000) <= 2;
    EXPECT_TRUE(sawEffect);
}

}  // namespace
