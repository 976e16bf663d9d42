// backlog_replay against the live run it replays: the text and controls go
// through the message window once (recorded by the real hooks), then the
// replay must reproduce the same renderer calls and events (fake widths, a
// spy renderer, an event sink), fill the voice log, and leave the buffer as
// it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/vm/builtin.h"
#include "engine/vm/interpreter.h"
#include "graphics/text/backlog.h"
#include "graphics/text/backlog_buffer.h"
#include "graphics/text/console.h"
#include "graphics/text/message.h"
#include "graphics/text/message_layout.h"
#include "platform/sjis.h"
#include "tests/graphics/page_command_fixture.h"

namespace {

using graphics::Console;

std::string Sj(const char* utf8) { return platform::Utf8ToCp932(utf8); }
std::string U(std::string_view cp932) { return platform::Cp932ToUtf8(cp932); }

// A two-byte CP932 character is 20 wide and a one-byte character 10, so "あいう" measures 60. The
// line limits and the cursor positions expected below follow from these two widths.
int FakeWidth(void*, std::string_view ch) { return ch.size() == 2 ? 20 : 10; }

std::vector<std::string> g_drawn, g_events, g_voices;

// Walks the CP932 text one whole character at a time and sums the fake widths, then logs the text
// with the cursor it was drawn at. The layout goes by the returned width: after "あ" at x 10 the
// next text is expected at x 30.
int64_t SpyRender(const graphics::TTextStyle& st, graphics::TPage*, std::string_view text, graphics::TRect* out) {
    int64_t total = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t len = platform::CharLength(text, i);
        total += FakeWidth(nullptr, text.substr(i, len));
        i += len;
    }
    g_drawn.push_back(U(text) + "@" + std::to_string(st.cursor_x) + "," + std::to_string(st.cursor_y));
    *out = graphics::TRect{st.cursor_x, st.cursor_y, static_cast<int32_t>(total), st.height};
    return total;
}

constexpr uint32_t kReplayNoWaitId = 0x307f28bc;

class BacklogReplay : public pagetest::PageCommandTest {
public:
    void SetUp() override {
        PageCommandTest::SetUp();
        Definitions("CLIENT_WIDTH 640\nCLIENT_HEIGHT 480\n");
        graphics::ForgetKinsokuSets();
        graphics::ResetConsoleForTests();
        // The buffer outlives a test, so entries left by an earlier one would be found as older
        // windows.
        std::memset(graphics::GetBacklogBuffer(), 0, graphics::kBacklogBufferBytes);
        g_drawn.clear(), g_events.clear(), g_voices.clear();
        graphics::TMessageHooks hooks;
        // Each event becomes one string, the key as eight hex digits and then its arguments behind
        // spaces, so whole runs can be compared as vectors.
        hooks.fire_event = [](uint32_t key, std::span<const engine::TScriptValue> args) {
            char b[16];
            std::snprintf(b, sizeof b, "%08x", key);
            std::string e = b;
            for (const auto& v : args)
                e += " " + (v.type == engine::kTypeString ? U(engine::StringView(v.str)) : std::to_string(v.i));
            g_events.push_back(e);
        };
        hooks.start_voice = [](const char* name, int loops, int forced, int, int) {
            g_voices.push_back(std::string(name) + " loops " + std::to_string(loops) + " forced " +
                               std::to_string(forced));
        };
        // The sinks go in before InstallBacklog, which adds its recording to the hooks that are
        // set. In the other order this call would replace the recording hooks.
        graphics::SetMessageHooks(hooks);
        graphics::InstallBacklog();  // adds the recording hooks
        graphics::SetMessageLayoutHooks({FakeWidth, SpyRender});
        Home();
        // The pitch of 25 puts successive lines at y 20, 45 and 70. A line holds ten two-byte
        // characters, and the height of 2000 leaves room for the long text's roughly 52 lines
        // (about 1300).
        St().pitch = 25, St().height = 20, St().width = 10, St().limit_w = 200, St().limit_h = 2000;
        Console().console_open = 1;
    }
    void TearDown() override {
        graphics::SetMessageHooks({});
        graphics::SetMessageLayoutHooks({});
        graphics::ResetConsoleForTests();
        graphics::ForgetKinsokuSets();
        std::memset(graphics::GetBacklogBuffer(), 0, graphics::kBacklogBufferBytes);
        PageCommandTest::TearDown();
    }
    graphics::TTextStyle& St() { return Console().style; }
    // Live run and replay must both start here, or the logged coordinates would differ although
    // the text is the same.
    void Home() {
        St().origin_x = St().cursor_x = 10;
        St().origin_y = St().cursor_y = 20;
    }
    void Forget() { g_drawn.clear(), g_events.clear(), g_voices.clear(); }

    // Live text: one text opcode (its own code position, so it is recorded
    // once) run until it has shown everything.
    void Text(const std::string& cp932) {
        graphics::AppendTextChunk(cp932);
        engine::TCallFrame* f = engine::CurrentFrame();
        // The position moves on by two bytes per text and wraps after 16, so neighbouring texts
        // differ and the pointer stays inside the 64-byte code array.
        const uint8_t* op = code + 2 * (++ops % 16);
        for (int n = 0; n < 100; ++n) {
            // A non-zero result asks for the same opcode again, so every run starts with the
            // instruction pointer just behind it.
            f->ip = op + 2;
            if (!graphics::Message(2)) return;
        }
        ADD_FAILURE() << "the text never finished";
    }
    void Ctl(const std::string& control) { graphics::RunTextControl(control, 1); }

    // Runs backlog_replay to its end, checking that every run with work
    // moved the frame back over its 8-byte call.
    void Replay(int32_t position) {
        // The ASSERT below leaves only this helper, so a failing replay does not stop the test
        // that called it.
        engine::TCallFrame* f = engine::CurrentFrame();
        for (int n = 0; n < 500; ++n) {
            f->ip = code + 8;
            const int again = graphics::RunBacklogReplay(position, 8);
            if (!again) {
                EXPECT_EQ(f->ip, code + 8);
                return;
            }
            ASSERT_EQ(f->ip, code) << "run " << n;
        }
        ADD_FAILURE() << "the replay never finished";
    }
    // Takes a copy, since the pointer leads to the live buffer and a later change would show on
    // both sides of a comparison.
    std::vector<uint8_t> Buffer() {
        return std::vector<uint8_t>(graphics::GetBacklogBuffer(),
                                    graphics::GetBacklogBuffer() + graphics::kBacklogBufferBytes);
    }

    // Stands in for script code: the tests only set and compare pointers into it, up to code + 32
    // in Text and code + 8 in Replay.
    uint8_t code[64] = {};
    int ops = 0;
};

// The second window, as the live run showed it.
void LiveTwoWindows(BacklogReplay& t) {
    // Ends on a "w" with nothing behind it, which opens the window that LiveLastWindow fills. The
    // two therefore run in this order.
    t.Ctl("w");
    t.Text(Sj("あいう"));
    t.Ctl("n");
    t.Text(Sj("えお"));
    t.Ctl("w");
}
void LiveLastWindow(BacklogReplay& t) {
    // One window with two pages: the "n" that follows "p" starts the second, which holds only
    // "こさ".
    t.Text(Sj("かき"));
    t.Ctl("n");
    t.Ctl("v0voice_a");
    t.Text(Sj("「くけ」"));
    t.Ctl("p");
    t.Ctl("n");
    t.Text(Sj("こさ"));
}

TEST_F(BacklogReplay, LastWindowReproducesTheLiveRun) {
    LiveTwoWindows(*this);
    Home();
    // Drops what the first window logged, so that the vectors hold the last window alone, as the
    // replay will.
    Forget();
    LiveLastWindow(*this);
    const auto drawn = g_drawn;
    EXPECT_EQ(drawn, (std::vector<std::string>{"かき@10,20", "「くけ」@10,45", "こさ@10,70"}));
    EXPECT_EQ(g_events.size(), 6u);
    // The copy is changed and g_events is not. The loop matches the whole string, so it swaps only
    // an event that carries no arguments.
    auto events = g_events;
    for (auto& e : events)
        if (e == "20ce505d") e = "7ee67053";  // a page replays as "P", without the title
    EXPECT_EQ(g_voices, (std::vector<std::string>{"voice_a loops 0 forced 1"}));
    EXPECT_EQ(Console().voice_log_count, 0) << "live text names no voice";

    // Taken after the live run and before the replay, so a replay that recorded its own text or
    // controls would show as a difference.
    const auto recorded = Buffer();
    Home();
    Forget();
    Replay(graphics::kBacklogLastWindow);
    EXPECT_EQ(g_drawn, drawn);
    EXPECT_EQ(g_events, events);
    // The live run starts the voice with forced 1 and the replay with forced 0, which is why this
    // list is written out and not compared with a saved copy.
    EXPECT_EQ(g_voices, (std::vector<std::string>{"voice_a loops 0 forced 0"}));
    EXPECT_EQ(Buffer(), recorded) << "a replay records nothing";
    EXPECT_EQ(Console().replay_mode, 0);
    EXPECT_EQ(St().no_wait, 0);
    EXPECT_EQ(engine::CurrentFrame()->wait_counter, 0u);
    ASSERT_EQ(Console().voice_log_count, 1);
    EXPECT_STREQ(Console().voice_log[0].voice, "voice_a");
    // The speech stands on the window's second line: 20 + 25 = 45, and it is one pitch high.
    EXPECT_EQ(Console().voice_log[0].top_y, 45) << "the speech's line";
    EXPECT_EQ(Console().voice_log[0].height, 25);
}

TEST_F(BacklogReplay, PagesAndPositions) {
    LiveTwoWindows(*this);
    LiveLastWindow(*this);
    // A byte position in the buffer, not one of the named constants. It is where the last "w"
    // begins, yet replaying from it ends with the page.
    const int32_t last_window = graphics::FindBacklogPageStart(graphics::GetBacklogBuffer(), -1, true);
    struct Row {
        const char* name;
        int32_t position;
        std::vector<std::string> drawn;
    };
    // In the first row "こさ" lands at y 20 and not 45, because the "n" that starts the page moves
    // no line.
    const Row rows[] = {
        {"the last page: its first n is skipped", graphics::kBacklogLastPage, {"こさ@10,20"}},
        {"a position replays in page mode: the n after p ends it", last_window,
         {"かき@10,20", "「くけ」@10,45"}},
        {"the end replays nothing", graphics::kBacklogEnd, {}},
        {"a position before the buffer ends at once", -3, {}},
        {"a position past it too", graphics::kBacklogEnd + 1, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Home();
        Forget();
        // All rows replay the same recording, which works because a replay leaves the buffer
        // unchanged.
        Replay(r.position);
        EXPECT_EQ(g_drawn, r.drawn);
        EXPECT_EQ(Console().replay_mode, 0);
        EXPECT_EQ(engine::CurrentFrame()->wait_counter, 0u);
    }
}

TEST_F(BacklogReplay, SuspendedTextAndBackslashesAndLongTexts) {
    Ctl("w");
    Text(Sj("あ"));
    // A counter, not a flag. While it is above zero "い" is shown live but not recorded, so the
    // replay puts the next text directly behind "あ", at 10 + 20 = 30.
    ++Console().backlog_suppress;
    Text(Sj("い"));
    --Console().backlog_suppress;
    // A text that begins with a backslash must not come back as the control "n". It is stored with
    // a full-width backslash and drawn as such.
    Text("\\n");
    Home();
    Forget();
    Replay(graphics::kBacklogLastWindow);
    EXPECT_EQ(g_drawn, (std::vector<std::string>{"あ@10,20", "＼n@30,20"}));

    // A text longer than a chunk comes back cut at a character.
    std::memset(graphics::GetBacklogBuffer(), 0, graphics::kBacklogBufferBytes);
    // The single "a" shifts the two-byte characters so that the 1024th byte is the first half of
    // one. The whole characters before it make 1 + 511 * 2 = 1023 bytes.
    std::string long_text = "a";
    for (int i = 0; i < 700; ++i) long_text += Sj("あ");
    graphics::AppendBacklogText(graphics::GetBacklogBuffer(), long_text + "x");
    Home();
    Forget();
    // The entry is 1401 + 1 text bytes plus 3 for its NUL and size, so it starts 1405 bytes before
    // the end.
    Replay(graphics::kBacklogEnd - static_cast<int32_t>(long_text.size() + 1 + 3));
    size_t bytes = 0;
    // The text is drawn in several lines, so each one loses its "@x,y" and goes back to CP932
    // before its bytes are counted.
    for (const auto& d : g_drawn) bytes += platform::Utf8ToCp932(d.substr(0, d.find('@'))).size();
    EXPECT_EQ(bytes, 1023u);
}

TEST_F(BacklogReplay, VoiceLogNamesAndItsLimit) {
    Ctl("w");
    Ctl("v0a");
    Ctl("v0b");
    Ctl("v0c");
    // The bracket opened here closes only in "y」" on the next line, so both lines and the four
    // voices a to d make one speech.
    Text(Sj("「x"));
    Ctl("n");
    Ctl("v0d");
    Text(Sj("y」"));
    Ctl("n");
    // With the speech above this makes 23, three more than the log takes. Entry 0 is the two-line
    // speech, so entry 19 is "n18" and n19 to n21 are dropped.
    for (int i = 0; i < 22; ++i) {
        Ctl("v1n" + std::to_string(i));
        Text(Sj("「z」"));
        Ctl("n");
    }
    Home();
    Forget();
    // Through the command, as a script calls it, with no-wait: no voice plays.
    engine::TCallFrame* f = engine::CurrentFrame();
    const int32_t before = f->sp;
    int runs = 0;
    // Each round plays the interpreter's part: push the argument, set the pointer behind the call,
    // run it. On a wait the argument is still on the stack and must be popped, or the next push
    // would leave two.
    for (; runs < 1000; ++runs) {
        engine::PushInt(graphics::kBacklogLastWindow);
        f->ip = code + 8;
        // Set afresh each time, so that a wait seen after the call was asked for by this run.
        engine::VmState = engine::kVmRunOn;
        engine::CallBuiltin(kReplayNoWaitId, 1, 0);
        if (engine::VmState != engine::kVmWait) break;
        ASSERT_EQ(f->sp, before + 1) << "the argument stays";
        ASSERT_EQ(f->ip, code);
        engine::PopValue();
    }
    engine::VmState = engine::kVmRunOn;
    ASSERT_EQ(f->sp, before + 1) << "the result in the argument's place";
    EXPECT_EQ(engine::GetStackTop()->i, 0);
    engine::PopValue();
    EXPECT_TRUE(g_voices.empty());
    EXPECT_EQ(St().no_wait, 0);
    const auto& c = Console();
    ASSERT_EQ(c.voice_log_count, 20);
    EXPECT_STREQ(c.voice_log[0].voice, "a");
    EXPECT_STREQ(c.voice_log[0].voice2, "b,c,d");
    EXPECT_EQ(c.voice_log[0].top_y, 20);
    EXPECT_EQ(c.voice_log[0].height, 50) << "two lines";
    EXPECT_STREQ(c.voice_log[1].voice, "n0");
    // The first speech takes two lines, 20 to 70, and the next one starts right below it.
    EXPECT_EQ(c.voice_log[1].top_y, 70);
    EXPECT_EQ(c.voice_log[1].height, 25);
    EXPECT_STREQ(c.voice_log[19].voice, "n18");
    EXPECT_STREQ(c.voice_log[19].voice2, "") << "later voices are not logged";
}

}  // namespace
