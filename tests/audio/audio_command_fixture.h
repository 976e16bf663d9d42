// The audio commands through their handlers, as a script calls them, on
// streams mixed into the test output by single-threaded passes.
#pragma once

#include <cmath>
#include <string>

#include "audio/audio_channels.h"
#include "audio/numbered_channels.h"
#include "engine/config/settings_globals.h"
#include "engine/config/user_settings.h"
#include "engine/vm/builtin.h"
#include "engine/vm/command_index.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "engine/vm/value.h"
#include "engine/vm/variables.h"
#include "engine/vm/vm_clock.h"
#include "platform/sjis.h"
#include "platform/sound.h"
#include "tests/support/missing_tool.h"
#include "tests/audio/stream_fixture.h"
#include "tests/support/goertzel.h"
#include "tests/support/script_errors.h"

namespace audiotest {

using namespace audio;
using engine::TScriptValue;

inline TScriptValue I(int32_t v) { return engine::MakeInt(v); }
inline TScriptValue S(const std::string& t) { return engine::MakeString(t); }

// Each test gets empty channels, new variable tables, one selected script thread and four short
// stereo WAVs in its folder. The helpers drive handlers through that thread's stack, so a test
// that runs a command needs no script, only the argument values.
class AudioCommands : public audiotest::StreamTest {
protected:
    engine::TScriptThread* thread = nullptr;
    // Held by pointer so that its life starts after the base set-up and ends before the base
    // teardown, not with the fixture object.
    std::unique_ptr<testsupport::ScriptErrorsToStderr> errorsToStderr;
    // Text result of the last finished command, empty when that result was no string. A command
    // that asks to run again leaves it as it was.
    std::string lastString;

    void SetUp() override {
        StreamTest::SetUp();
        errorsToStderr = std::make_unique<testsupport::ScriptErrorsToStderr>();
        engine::InitVariableTable(engine::PersistentVariables, 0);
        engine::InitVariableTable(engine::GlobalVariables, engine::kInitialTableCapacity);
        thread = engine::CreateScriptThread(0);
        engine::SelectThread(thread);
        ResetAudioChannelsForTests();
        ResetNumberedChannels();
        RegisterAudioChannelCommands();
        RegisterNumberedChannelCommands();
        // At 1000 the user's volume leaves a script's volume unchanged (ScaleVolume(1000,
        // 10000000) is 10000000), so tests can compare channel volumes with the numbers they
        // passed.
        engine::UserSettings.music_volume = 1000;
        engine::UserSettings.voice_volume = 1000;
        engine::UserSettings.sound_volume = 1000;
        engine::UserSettings.play_music = 1;
        engine::UserSettings.play_sound = 1;
        engine::UserSettings.talk_male = 1;
        engine::UserSettings.talk_female = 1;
        // Switches on the reports for missing files; at 0 a missing effect file goes unreported.
        engine::SetReprotNoVoice(1);
        engine::ResetRunModes();
        // The script clock runs on the fake clock the passes move.
        engine::SetVmTimeSource([] { return platform::timeGetTime(); });
        engine::ResetVmClock();
        // The vectors hold interleaved samples, so 2 * 22050 values are 22050 frames, half a
        // second. Each file has its own constant level (3000, -3000, 2000, 1000), which lets a
        // test read from the mix which file is sounding.
        WriteWav("bgm.wav", 2, 44100, std::vector<int16_t>(2 * 22050, 3000));
        WriteWav("loop.wav", 2, 44100, std::vector<int16_t>(2 * 22050, -3000));
        WriteWav("se.wav", 2, 44100, std::vector<int16_t>(2 * 4410, 2000));
        WriteWav("vo.wav", 2, 44100, std::vector<int16_t>(2 * 8820, 1000));
    }
    void TearDown() override {
        engine::SetVmTimeSource(nullptr);
        engine::ResetRunModes();
        engine::SetReprotNoVoice(0);
        engine::DestroyThread(thread);
        engine::FreeVariableTable(engine::PersistentVariables);
        engine::FreeVariableTable(engine::GlobalVariables);
        ResetAudioChannelsForTests();
        // The redirection ends after the channels are reset, so script errors raised by that reset
        // still go through it.
        errorsToStderr.reset();
        StreamTest::TearDown();
    }

    // An unknown name fails the test without stopping it and yields id 0.
    static uint32_t Id(const char* name) {
        const engine::TCommandInfo* c = engine::FindCommandByName(name);
        EXPECT_NE(c, nullptr) << name;
        return c ? c->id : 0;
    }
    // Runs a command once, arguments first to last. Returns 1 when it asks to
    // run again (nothing pushed), else 0 with the int result in *result.
    int Run(const char* name, std::vector<TScriptValue> args, int32_t* result = nullptr,
            std::vector<std::string>* errors = nullptr) {
        const engine::TBuiltinEntry* e = engine::FindBuiltin(Id(name));
        EXPECT_NE(e, nullptr) << name;
        if (!e) return 0;
        // The stack depth before the arguments, to which the stack is unwound at the end whether
        // the handler finished or asks to run again.
        const int32_t before = engine::CurrentFrame()->sp;
        // Pushed last to first, which leaves the first argument on top of the stack.
        for (auto it = args.rbegin(); it != args.rend(); ++it) engine::PushValue(*it);
        ::testing::internal::CaptureStderr();
        int again = e->handler(static_cast<int32_t>(args.size()), 0);
        std::string out = ::testing::internal::GetCapturedStderr();
        if (errors) {
            errors->clear();
            // The marker "script error: " is 14 characters long, so "script error: abc" followed
            // by a newline yields "abc". Without a newline the length is larger than what remains
            // and substr stops at the end of the text.
            for (size_t at = out.find("script error: "); at != std::string::npos;
                 at = out.find("script error: ", at + 1)) {
                size_t end = out.find('\n', at);
                errors->push_back(out.substr(at + 14, end - at - 14));
            }
        }
        if (!again) {
            const TScriptValue* top = engine::GetStackTop();
            if (result) *result = top->type == engine::kTypeInt ? top->i : 0;
            // The text is copied out before the pop, while the value still sits on the stack.
            lastString = top->type == engine::kTypeString ? std::string(engine::StringView(top->str)) : "";
            engine::PopValue();
        }
        while (engine::CurrentFrame()->sp > before) engine::PopValue();
        // A waiting command keeps its wake time for its next call; a finished one clears it, so
        // the following command does not inherit an old deadline.
        engine::CurrentFrame()->wake_time = again ? engine::CurrentFrame()->wake_time : 0;
        return again;
    }
    int32_t Int(const char* name, std::vector<TScriptValue> args = {}) {
        // The -99 survives when the handler is not found or asks to run again, which tells those
        // cases from a real result.
        int32_t r = -99;
        EXPECT_EQ(Run(name, std::move(args), &r), 0) << name;
        return r;
    }
    std::string Str(const char* name, std::vector<TScriptValue> args = {}) {
        Int(name, std::move(args));
        return lastString;
    }
    // Runs a waiting command with passes between its calls until it ends.
    int WaitPasses(const char* name, std::vector<TScriptValue> args = {}, int limit = 400) {
        // Returns the number of passes made: 0 when the first call already finishes, -1 when the
        // limit runs out. The wake time is cleared first so that the command sets its own
        // deadline.
        engine::CurrentFrame()->wake_time = 0;
        for (int n = 0; n < limit; ++n) {
            // Latched before each call so the command sees the time the previous pass moved on.
            engine::LatchVmTick();
            if (!Run(name, args)) return n;
            Pass();
        }
        // Run keeps the wake time of a command that still waits, so giving up has to clear it
        // here.
        engine::CurrentFrame()->wake_time = 0;
        return -1;
    }
    // The fixed parts are converted to CP932 while the name goes in as given, so a name outside
    // ASCII must already be CP932.
    static std::string Missing(const std::string& command, const std::string& name) {
        return command + " : " + platform::Utf8ToCp932("ファイル[") + name + platform::Utf8ToCp932("]が存在しません");
    }
};

}  // namespace audiotest
