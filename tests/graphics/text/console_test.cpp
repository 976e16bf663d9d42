// The message window's controls, the 0x842 builder over the stack, the
// window commands and the reset, with a spy for the events, the voice and
// the backlog recording.
#include "tests/graphics/text/text_fixture.h"

#include "engine/debug/devtools.h"
#include "engine/vm/vm_clock.h"
#include "graphics/text/console.h"

namespace texttest {
namespace {

using graphics::Console;
using graphics::RunTextControl;

// One fired event, flattened to text so that a list of them compares with == against a literal
// list. The quotes keep a string argument apart from an int with the same digits.
struct Event {
    uint32_t key;
    std::vector<std::string> args;  // ints as decimal, strings quoted
    bool operator==(const Event&) const = default;
};
// Filled by the hooks that SetUp installs, whose lambdas capture nothing and so need state at
// namespace scope. SetUp clears all three; a table test has to clear what it compares again for
// each row.
std::vector<Event> g_events;
std::vector<std::string> g_voices, g_controls;

// Gives ten characters for any value, the fixed field width that controls such as c and l read:
// 100 becomes 0x00000064 and, through the unsigned cast, -5 becomes 0xfffffffb.
std::string Hex(int32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08x", static_cast<uint32_t>(v));
    return b;
}

class ConsoleTest : public TextTest {
public:
    void SetUp() override {
        TextTest::SetUp();
        // GoogleTest still calls TearDown after a skip in SetUp, so TearDown has to work without
        // anything set below.
        if (IsSkipped()) return;
        graphics::ResetConsoleForTests();
        graphics::RegisterMessageWindowCommands();
        g_events.clear();
        g_voices.clear();
        g_controls.clear();
        graphics::TMessageHooks hooks;
        hooks.fire_event = [](uint32_t key, std::span<const engine::TScriptValue> args) {
            Event e{key, {}};
            for (const auto& v : args)
                e.args.push_back(v.type == engine::kTypeString ? "\"" + std::string(engine::StringView(v.str)) + "\""
                                                               : std::to_string(v.i));
            g_events.push_back(e);
        };
        // Joins the arguments as name, loops, forced, male, mute: "v002 0 0 1 0" is an unforced
        // male voice that is not muted.
        hooks.start_voice = [](const char* name, int loops, int forced, int male, int mute) {
            g_voices.push_back(std::string(name) + " " + std::to_string(loops) + " " + std::to_string(forced) + " " +
                               std::to_string(male) + " " + std::to_string(mute));
        };
        hooks.record_control = [](std::string_view c) { g_controls.emplace_back(c); };
        graphics::SetMessageHooks(hooks);
        auto& s = Console().style;
        // The cursor starts on the origin with a pitch of 25, so one new line gives x 10 and y 20
        // + 25 = 45, numbers that several tests expect.
        s.origin_x = 10, s.origin_y = 20, s.cursor_x = 10, s.cursor_y = 20, s.pitch = 25, s.height = 20;
    }
    void TearDown() override {
        graphics::SetMessageHooks({});
        graphics::ResetConsoleForTests();
        TextTest::TearDown();
    }
    TTextStyle& St() { return Console().style; }
};

// A letter is followed by fixed-width hex fields. The c row with a single field leaves colour at
// its reset value 0 although that field is valid, so a c control with a missing field sets
// nothing.
TEST_F(ConsoleTest, ControlTable) {
    struct Row { const char* name; std::string code; std::function<void(ConsoleTest&)> check; };
    // In f a field of -1 keeps the current value, so four of them leave 20, 10 and 25. In g a
    // field of -99 is left out of the event: 1, -99, 3, -99, -99, 6 arrives as 1, 3, 6.
    const Row rows[] = {
        {"c", "c" + Hex(0x123456) + Hex(-1), [](ConsoleTest& t) { EXPECT_EQ(t.St().colour, 0x123456); EXPECT_EQ(t.St().shadow, -1); }},
        {"c with 0xffffffff", "c0x000000ff0xFFFFFFFF", [](ConsoleTest& t) { EXPECT_EQ(t.St().shadow, -1); EXPECT_EQ(t.St().colour, 255); }},
        {"c short field ignored", "c0x00000001", [](ConsoleTest& t) { EXPECT_EQ(t.St().colour, 0); }},
        {"c non-hex ignored", "c0x0000000g0x00000000", [](ConsoleTest& t) { EXPECT_EQ(t.St().colour, 0); }},
        {"l", "l" + Hex(100) + Hex(-5), [](ConsoleTest& t) { EXPECT_EQ(t.St().cursor_x, 100); EXPECT_EQ(t.St().cursor_y, -5); }},
        {"s", "s" + Hex(7), [](ConsoleTest& t) { EXPECT_EQ(t.St().speed, 7); }},
        {"z", "z", [](ConsoleTest& t) { EXPECT_EQ(t.St().no_wait, 1); }},
        {"f all -1", "f" + Hex(-1) + Hex(-1) + Hex(-1) + Hex(-1),
         [](ConsoleTest& t) { EXPECT_EQ(t.St().height, 20); EXPECT_EQ(t.St().width, 10); EXPECT_EQ(t.St().pitch, 25); }},
        {"f face", "f" + Hex(30) + Hex(14) + Hex(40) + Hex(1) + Sjis("ＭＳ 明朝"),
         [](ConsoleTest& t) {
             // The fields are height, width, pitch and proportional; the bytes after the fourth
             // are the face. Serif has no field and follows from the face.
             EXPECT_EQ(t.St().height, 30); EXPECT_EQ(t.St().width, 14); EXPECT_EQ(t.St().pitch, 40);
             EXPECT_EQ(t.St().proportional, 1); EXPECT_EQ(t.St().serif, 1);
             EXPECT_EQ(std::string(t.St().face), Sjis("ＭＳ 明朝"));
         }},
        {"g", "g" + Hex(1) + Hex(-99) + Hex(3) + Hex(-99) + Hex(-99) + Hex(6),
         [](ConsoleTest&) { EXPECT_EQ(g_events, (std::vector<Event>{{0xd3ca70e5, {"1", "3", "6"}}})); }},
        {"x", "x" + Sjis("あa"), [](ConsoleTest&) { EXPECT_EQ(g_events, (std::vector<Event>{{0xec771b85, {"\"" + Sjis("あa") + "\""}}})); }},
        {"n", "n", [](ConsoleTest& t) {
             EXPECT_EQ(t.St().cursor_x, 10); EXPECT_EQ(t.St().cursor_y, 45);
             EXPECT_EQ(g_events, (std::vector<Event>{{0x04ae36bd, {}}}));
         }},
        {"p", "p", [](ConsoleTest& t) { EXPECT_EQ(t.St().speed, -1); EXPECT_EQ(g_events, (std::vector<Event>{{0x20ce505d, {}}})); }},
        {"P", "P", [](ConsoleTest&) { EXPECT_EQ(g_events, (std::vector<Event>{{0x7ee67053, {}}})); }},
        {"w", "w", [](ConsoleTest& t) {
             EXPECT_EQ(t.St().cursor_y, 20); EXPECT_EQ(t.St().speed, -1);
             EXPECT_EQ(g_events, (std::vector<Event>{{0x93b38a0b, {}}}));
         }},
        {"unknown letter", "q123", [](ConsoleTest&) { EXPECT_TRUE(g_events.empty()); }},
    };
    for (const auto& row : rows) {
        graphics::ResetConsoleForTests();
        g_events.clear();
        // The reset drops the style set in SetUp, so each row sets it again. cursor_y is 50, off
        // the origin, to make the return to 20 by w visible; n starts at 20 instead so that it
        // ends at 45.
        St().origin_x = 10, St().origin_y = 20, St().cursor_x = 10, St().cursor_y = 50, St().pitch = 25, St().height = 20;
        St().speed = 3;
        if (row.code[0] == 'n') St().cursor_y = 20;
        RunTextControl(row.code, 0);
        SCOPED_TRACE(row.name);
        row.check(*this);
    }
}

// o saves the whole style before it moves the cursor to 50 + 5 = 55 and 20 - 3 = 17, and r puts
// that style back. The colour set in between shows it: 99 returns to 0 along with the cursor.
TEST_F(ConsoleTest, OffsetAndRestore) {
    St().cursor_x = 50;
    RunTextControl("o" + Hex(5) + Hex(-3), 1);
    EXPECT_EQ(Console().offset_mode, 1);
    EXPECT_EQ(St().cursor_x, 55);
    EXPECT_EQ(St().cursor_y, 17);
    St().colour = 99;
    RunTextControl("r", 1);
    EXPECT_EQ(Console().offset_mode, 0);
    EXPECT_EQ(St().cursor_x, 50);
    EXPECT_EQ(St().colour, 0);
}

// The flag is used up by one n: the first leaves y at 20, the second moves it by the pitch to 45.
TEST_F(ConsoleTest, SkipTopNewlineDropsOnlyTheFirst) {
    Call(0x0542e1b7, {});  // console_skip_top_newline
    RunTextControl("n", 1);
    EXPECT_EQ(St().cursor_y, 20);
    RunTextControl("n", 1);
    EXPECT_EQ(St().cursor_y, 45);
}

TEST_F(ConsoleTest, WaitControlSetsTheFrameDeadlineUnlessNoWait) {
    // Starts without a deadline, so a non-zero value afterwards comes from the t control. The
    // value depends on the clock and is not compared.
    engine::CurrentFrame()->wake_time = 0;
    RunTextControl("t" + Hex(500), 1);
    EXPECT_NE(engine::CurrentFrame()->wake_time, 0u);
    // The next text opcode waits it out.
    EXPECT_EQ(graphics::TextOpcodeHook(0x840, {}), 1);
    engine::CurrentFrame()->wake_time = 0;
    St().no_wait = 1;
    RunTextControl("t" + Hex(500), 1);
    EXPECT_EQ(engine::CurrentFrame()->wake_time, 0u);
}

// The second argument is 1 for a control from the script, which a replay ignores, while one passed
// with 0 still acts. Recording needs both replay_mode and backlog_suppress at 0, so of the four
// controls run here only the last z reaches g_controls.
TEST_F(ConsoleTest, ReplayAndSuppression) {
    Console().replay_mode = 1;
    RunTextControl("s" + Hex(5), 1);
    EXPECT_EQ(St().speed, 0) << "script controls are ignored in a replay";
    RunTextControl("s" + Hex(5), 0);
    EXPECT_EQ(St().speed, 5);
    EXPECT_TRUE(g_controls.empty()) << "nothing recorded in a replay";
    Console().replay_mode = 0;
    Console().backlog_suppress = 1;
    RunTextControl("z", 1);
    EXPECT_TRUE(g_controls.empty());
    Console().backlog_suppress = 0;
    RunTextControl("z", 1);
    EXPECT_EQ(g_controls, (std::vector<std::string>{"z"}));
}

// A v control is one digit for the loops and then the name: v1v001 plays v001 with loops 1. The
// second argument of RunTextControl arrives as forced. The male and skip commands hold for one
// voice: v002 is male and v004 is not, v003 is swallowed and v004 plays.
TEST_F(ConsoleTest, VoiceRows) {
    Definitions("VOICESKIPDEF 0\nCLIENT_WIDTH 640\n");
    RunTextControl("v1" + std::string("v001"), 1);
    Call(0xdf9f7749, {});  // voice_next_male
    RunTextControl("v0v002", 0);
    Call(0xaccf4004, {});  // voice_next_skip
    RunTextControl("v0v003", 1);
    RunTextControl("v0v004", 0);
    EXPECT_EQ(g_voices, (std::vector<std::string>{"v001 1 1 0 0", "v002 0 0 1 0", "v004 0 0 0 0"}));
    Definitions("VOICESKIPDEF 1\nCLIENT_WIDTH 640\n");
    // The reset reads VOICESKIPDEF again and carries it into next_voice_mute, so v005 is not
    // started and the list stays at three.
    graphics::ResetTextLayer();
    EXPECT_EQ(Console().next_voice_mute, 1);
    RunTextControl("v0v005", 1);
    EXPECT_EQ(g_voices.size(), 3u) << "VOICESKIPDEF 1 mutes";
}

// voice_text's entry: under the user's switches (not forced), recorded,
// nothing in a replay; anything but a "v" control is refused.
TEST_F(ConsoleTest, VoiceTextEntry) {
    Definitions("VOICESKIPDEF 0\nCLIENT_WIDTH 640\n");
    // Both 1 and -1 count as a replay and yield neither a voice nor a record. A w would run in
    // RunTextControl and fire its event; here it is dropped.
    struct Row {
        const char* control;
        int replay, male;
        std::vector<std::string> voices, recorded;
    } rows[] = {
        {"v0vt1", 0, 0, {"vt1 0 0 0 0"}, {"v0vt1"}},
        {"v3vt2", 0, 1, {"vt2 3 0 1 0"}, {"v3vt2"}},
        {"v0vt3", 1, 0, {}, {}},
        {"v0vt4", -1, 0, {}, {}},
        {"w", 0, 0, {}, {}},
        {"", 0, 0, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.control);
        g_voices.clear();
        g_controls.clear();
        Console().replay_mode = r.replay;
        Console().next_voice_male = r.male;
        graphics::RunVoiceTextControl(r.control);
        EXPECT_EQ(g_voices, r.voices);
        EXPECT_EQ(g_controls, r.recorded);
        EXPECT_TRUE(g_events.empty()) << "no control but the voice runs";
        Console().replay_mode = 0;
    }
    graphics::RunVoiceTextControl(nullptr);
    EXPECT_TRUE(g_voices.empty());
}

// BuildTextControl pops the values its letter needs and runs the control made from them; d appends
// its value to the pending text instead. For f the face lies before the proportional flag on the
// stack, while in the control string it comes last.
TEST_F(ConsoleTest, BuildFromTheStack) {
    struct Row { const char* name; std::string op; std::vector<engine::TScriptValue> stack; std::function<void(ConsoleTest&)> check; };
    const Row rows[] = {
        {"c", "c", {I(0x00ABCDEF), I(0x01000000)}, [](ConsoleTest& t) { EXPECT_EQ(t.St().colour, 0xABCDEF); EXPECT_EQ(t.St().shadow, 0x01000000); }},
        {"l", "l", {I(7), I(8)}, [](ConsoleTest& t) { EXPECT_EQ(t.St().cursor_x, 7); EXPECT_EQ(t.St().cursor_y, 8); }},
        {"s", "s", {I(4)}, [](ConsoleTest& t) { EXPECT_EQ(t.St().speed, 4); }},
        {"f", "f", {I(24), I(12), I(30), S(Sjis("ＭＳ ゴシック")), I(0)},
         [](ConsoleTest& t) { EXPECT_EQ(t.St().height, 24); EXPECT_EQ(t.St().width, 12); EXPECT_EQ(t.St().pitch, 30); }},
        {"g", "g", {I(1), I(2), I(3), I(4), I(5), I(6)},
         [](ConsoleTest&) { EXPECT_EQ(g_events, (std::vector<Event>{{0xd3ca70e5, {"1", "2", "3", "4", "5", "6"}}})); }},
        {"x", "x", {S("hi")}, [](ConsoleTest&) { EXPECT_EQ(g_events, (std::vector<Event>{{0xec771b85, {"\"hi\""}}})); }},
        {"d int", "d", {I(-42)}, [](ConsoleTest&) { EXPECT_EQ(graphics::PendingText(), "-42"); }},
        {"d float", "d", {F(1.5f)}, [](ConsoleTest&) { EXPECT_EQ(graphics::PendingText(), "1.500000"); }},
        {"d string", "d", {S("ab")}, [](ConsoleTest&) { EXPECT_EQ(graphics::PendingText(), "ab"); }},
        {"other letter as it is", "z", {}, [](ConsoleTest& t) { EXPECT_EQ(t.St().no_wait, 1); }},
    };
    for (const auto& row : rows) {
        graphics::ResetConsoleForTests();
        g_events.clear();
        // Taken before the pushes, so the later comparison shows that a control pops just its own
        // values: six for g, none for z.
        const int32_t before = engine::CurrentFrame()->sp;
        // Pushed first to last: the last value ends on top.
        for (const auto& v : row.stack) engine::PushValue(v);
        // The opcode's text ends at the first NUL, and the junk behind it has to be ignored.
        std::string op = row.op + std::string(1, '\0') + "junk";
        graphics::BuildTextControl(std::span(reinterpret_cast<const uint8_t*>(op.data()), op.size()));
        SCOPED_TRACE(row.name);
        EXPECT_EQ(engine::CurrentFrame()->sp, before) << "stack balanced";
        row.check(*this);
        graphics::FreePendingChunk();
    }
}

// c wants two values but the new frame holds none. The builder must stop at the frame's base: the
// caller's 1234 is neither taken as a colour nor popped.
TEST_F(ConsoleTest, ShortStackAtTheFrameBase) {
    engine::PushInt(1234);  // the caller's cell, below the new frame
    engine::PushFrame(thread);
    const int32_t base = engine::CurrentFrame()->sp;
    const std::string op = "c";
    graphics::BuildTextControl(std::span(reinterpret_cast<const uint8_t*>(op.data()), op.size()));
    EXPECT_EQ(engine::CurrentFrame()->sp, base);
    EXPECT_EQ(St().colour, 0);
    // Leaves the frame that PushFrame made, which puts the caller's cell back on top.
    engine::SetThreadDepth(thread, thread->depth - 1);
    EXPECT_EQ(engine::GetStackTop()->i, 1234);
    engine::PopValue();
}

TEST_F(ConsoleTest, SpeechModeTurnsNIntoN) {
    Console().speech_mode = 1;
    const std::string op = "n";
    graphics::BuildTextControl(std::span(reinterpret_cast<const uint8_t*>(op.data()), op.size()));
    EXPECT_EQ(g_controls, (std::vector<std::string>{"N"}));
}

TEST_F(ConsoleTest, TextChunksAppendAndCut) {
    graphics::AppendTextChunk("abc");
    graphics::AppendTextChunk(Sjis("あ"));
    EXPECT_EQ(graphics::PendingText(), "abc" + Sjis("あ"));
    int inUse = 0;
    for (auto& c : Console().chunks) inUse += c.in_use;
    EXPECT_EQ(inUse, 1);
    graphics::FreePendingChunk();
    // 1022 bytes and a two-byte character make 1024, more than a chunk takes. The character is
    // dropped whole, since its first byte alone would be half a character.
    graphics::AppendTextChunk(std::string(1022, 'a') + Sjis("あ"));
    EXPECT_EQ(graphics::PendingText().size(), 1022u) << "cut before a split character";
    const std::string op = std::string("xyz") + '\0' + "tail";
    graphics::FreePendingChunk();
    graphics::TextOpcodeHook(0x840, std::span(reinterpret_cast<const uint8_t*>(op.data()), op.size()));
    EXPECT_EQ(graphics::PendingText(), "xyz");
}

TEST_F(ConsoleTest, WindowCommands) {
    TPage* page = Canvas(100, 100, 0);
    Call(0x403960f8, {P(page), I(30), I(40), I(300), I(200)});  // console_set
    // These two reads are relative to the origin, and console_set put the cursor on it, hence 0
    // and 0 rather than 30 and 40.
    EXPECT_EQ(Call(0x5131e234, {}), 0);                        // console_get_x
    EXPECT_EQ(Call(0xcc3e0342, {}), 0);
    EXPECT_EQ(Call(0x0e42730d, {}), 30);
    EXPECT_EQ(Call(0x934d927b, {}), 40);
    // Page 0 does not exist, but the error does not stop the command: the origin still becomes (1,
    // 2), and the next reads depend on that.
    Call(0x403960f8, {I(0), I(1), I(2), I(3), I(4)});
    EXPECT_EQ(Error(), "console_set : " + Sjis("ページが存在しません"));
    // Takes page coordinates while the reads are relative: 35 - 1 = 34 and 47 - 2 = 45.
    Call(0xf1f8a206, {I(35), I(47)});  // console_set_pos
    EXPECT_EQ(Call(0x5131e234, {}), 34) << "from the new origin (1, 2)";
    EXPECT_EQ(Call(0xcc3e0342, {}), 45);
    EXPECT_TRUE(g_controls.empty()) << "console_set_pos is not recorded";
    // Runs as an l control, so unlike console_set_pos it reaches the record hook, with both
    // numbers as hex fields.
    Call(0xba81ef8d, {I(1), I(2)});  // console_locate
    EXPECT_EQ(g_controls, (std::vector<std::string>{"l" + Hex(1) + Hex(2)}));
    Call(0x06b3c8ac, {S("Face")});  // console_font, face only
    EXPECT_EQ(St().height, 20);
    EXPECT_EQ(St().width, 10);
    EXPECT_EQ(St().pitch, 25);
    EXPECT_EQ(St().proportional, 0);
    EXPECT_EQ(Call(0x82fd765b, {}), 20);
    Call(0x30fa2a29, {});
    EXPECT_EQ(St().no_wait, 1);
    Call(0x5c9ed743, {});
    EXPECT_EQ(St().no_wait, 0);
    // console_color in a replay: not run as a control, but set.
    Console().replay_mode = 1;
    g_controls.clear();
    Call(0x5fdcccee, {I(0x112233)});
    EXPECT_EQ(St().colour, 0x112233);
    EXPECT_EQ(St().shadow, -1);
    EXPECT_TRUE(g_controls.empty());
    Console().replay_mode = 0;
}

// Opening an open window or closing a closed one fires nothing, which is why two calls leave a
// single event in the list.
TEST_F(ConsoleTest, OpenCloseAndClearFinishFirst) {
    EXPECT_EQ(Call(0xa2743878, {I(3), I(4)}), 0);  // console_open
    EXPECT_EQ(Call(0xa2743878, {}), 0);
    EXPECT_EQ(g_events, (std::vector<Event>{{0xf7a4c8d8, {"3", "4"}}})) << "only the first time";
    EXPECT_EQ(Call(0x5b87a41d, {}), 1);
    EXPECT_EQ(graphics::IsConsoleOpen(), 1);
    g_events.clear();
    // Given one argument, the event still carries two, with the missing one as 0.
    Call(0x979d1f16, {I(9)});  // console_close
    Call(0x979d1f16, {});
    EXPECT_EQ(g_events, (std::vector<Event>{{0x0d9b7f0e, {"9", "0"}}}));
    EXPECT_EQ(Call(0x5b87a41d, {}), 0);
    g_events.clear();
    // Makes the return to -1 visible: console_clear resets the speed and fires the same event as
    // the w control.
    St().speed = 4;
    Call(0xb5a1e3c9, {});  // console_clear
    EXPECT_EQ(g_events, (std::vector<Event>{{0x93b38a0b, {}}}));
    EXPECT_EQ(graphics::GetTextSpeedOverride(), -1);
}

TEST_F(ConsoleTest, TextsAndResetDuringAReplay) {
    Console().line_text = "line";
    Console().window_text = "window";
    for (auto [id, text] : {std::pair{0x05ea6e4du, "window"}, {0x8cfc4573u, "line"}}) {
        engine::CallBuiltin(id, 0, 0);
        EXPECT_EQ(engine::StringView(engine::GetStackTop()->str), text);
        engine::PopValue();
    }
    Console().console_open = 1;
    Console().replay_mode = -1;
    Console().skip_top_newline = 1;
    Console().backlog_suppress = 2;
    graphics::AppendTextChunk("x");
    graphics::ResetTextLayer();
    EXPECT_EQ(Console().console_open, 0);
    EXPECT_EQ(Console().replay_mode, 0);
    EXPECT_EQ(Console().skip_top_newline, 0);
    EXPECT_EQ(Console().backlog_suppress, 0);
    EXPECT_EQ(graphics::PendingText(), "");
}

}  // namespace
}  // namespace texttest

namespace texttest {
namespace {

// Pending text and controls also feed the error position text: ab and then n gives ab with a
// carriage return and a line feed.
TEST_F(ConsoleTest, TextAndNewLinesGoToTheErrorPositionText) {
    engine::SetErrorPosText();
    graphics::AppendTextChunk("ab");
    RunTextControl("n", 1);
    EXPECT_NE(engine::ErrorPosText().find("ab\r\n"), std::string::npos) << engine::ErrorPosText();
    RunTextControl("w", 1);
    EXPECT_EQ(engine::ErrorPosText().find("ab"), std::string::npos) << "w starts the text anew";
}

}  // namespace
}  // namespace texttest
