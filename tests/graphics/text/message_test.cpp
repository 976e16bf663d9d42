// Message layout: line breaks by the kinsoku rules over fake metrics (full
// width 20, half width 10), and the opcode's runs with a spy renderer and
// an event sink: names, markers, indents, overflow, forced skip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/vm/run_modes.h"
#include "graphics/text/console.h"
#include "graphics/text/message.h"
#include "graphics/text/message_layout.h"
#include "platform/sjis.h"
#include "tests/graphics/page_command_fixture.h"

namespace {

using graphics::Console;

// Literals here are UTF-8 while the layout works on CP932 bytes, so input goes through Sj and
// results come back through U before they are compared with literals.
std::string Sj(const char* utf8) { return platform::Utf8ToCp932(utf8); }
std::string U(std::string_view cp932) { return platform::Cp932ToUtf8(cp932); }

// Width follows the byte count of one character: two bytes give 20, one byte gives 10. The 100
// wide window of the fixture thus holds five full-width characters.
int FakeWidth(void*, std::string_view ch) { return ch.size() == 2 ? 20 : 10; }

struct Event {
    uint32_t key;
    std::vector<std::string> args;
    bool operator==(const Event&) const = default;
};
// These pile up over a whole test. SetUp empties them, and a test that loops over several texts
// has to clear what it compares between rounds.
std::vector<Event> g_events;
std::vector<std::string> g_drawn, g_recorded;

// Draws nothing: it notes the text and reports a rectangle at the style's cursor, as wide as the
// fake metrics add up to. Walking by CharLength keeps a two-byte character whole.
int64_t SpyRender(const graphics::TTextStyle& st, graphics::TPage*, std::string_view text, graphics::TRect* out) {
    int64_t total = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t len = platform::CharLength(text, i);
        total += FakeWidth(nullptr, text.substr(i, len));
        i += len;
    }
    g_drawn.push_back(U(text));
    *out = graphics::TRect{st.cursor_x, st.cursor_y, static_cast<int32_t>(total), st.height};
    return total;
}

class MessageTest : public pagetest::PageCommandTest {
public:
    void SetUp() override {
        PageCommandTest::SetUp();
        // Puts the definitions in place without extra keys and drops kinsoku sets kept from an
        // earlier test.
        Def("");
        graphics::ResetConsoleForTests();
        g_events.clear();
        g_drawn.clear();
        g_recorded.clear();
        graphics::TMessageHooks hooks;
        // Events are only noted, no handler runs. The arguments are turned into text at once
        // because a span does not own what it points to.
        hooks.fire_event = [](uint32_t key, std::span<const engine::TScriptValue> args) {
            Event e{key, {}};
            for (const auto& v : args)
                e.args.push_back(v.type == engine::kTypeString ? U(engine::StringView(v.str)) : std::to_string(v.i));
            g_events.push_back(e);
        };
        hooks.record_text = [](std::string_view t) { g_recorded.push_back(U(t)); };
        graphics::SetMessageHooks(hooks);
        graphics::SetMessageLayoutHooks({FakeWidth, SpyRender});
        auto& s = Console().style;
        s.origin_x = 10, s.origin_y = 20, s.cursor_x = 10, s.cursor_y = 20, s.pitch = 25, s.height = 20, s.width = 10;
        s.limit_w = 100, s.limit_h = 100;
        // An open window keeps the open event out of the other tests; ClosedWindowOpensThenDraws
        // sets this back to 0.
        Console().console_open = 1;
        engine::RunModeFlags.forced_skip = 0;
        engine::RunModeFlags.line_read = 0;
    }
    // Hooks, console and run flags are shared by the whole process, so they are put back here.
    // ForcedSkip, for one, ends with its flag still at 1.
    void TearDown() override {
        graphics::SetMessageHooks({});
        graphics::SetMessageLayoutHooks({});
        graphics::ResetConsoleForTests();
        graphics::ForgetKinsokuSets();
        engine::RunModeFlags.forced_skip = 0;
        PageCommandTest::TearDown();
    }
    // The sets are forgotten after the new definitions are in place, so that the next layout
    // cannot go on with sets kept from before.
    void Def(const std::string& keys) {
        Definitions("CLIENT_WIDTH 640\nCLIENT_HEIGHT 480\n" + keys);
        graphics::ForgetKinsokuSets();
    }
    // One run of the opcode, as the interpreter does it: the frame stands
    // past the instruction; a run with work moves it back by two.
    int Run() {
        engine::TCallFrame* f = engine::CurrentFrame();
        f->ip = code + 2;
        const int r = graphics::Message(2);
        EXPECT_EQ(f->ip, r ? code : code + 2);
        return r;
    }
    // Runs to the end (bounded) and gives the lines drawn.
    std::vector<std::string> RunAll(int limit = 50) {
        // The last run, which returns 0, counts too: with a limit of 50 the text must be done by
        // run 49, since ending on run 50 leaves limit at 0 and fails. The result is all of
        // g_drawn, including lines from earlier calls.
        while (limit-- > 0 && Run()) {}
        EXPECT_GT(limit, 0) << "the text never finished";
        return g_drawn;
    }
    graphics::TTextStyle& St() { return Console().style; }
    // The frame's ip points in here: code is the start of the instruction, code + 2 the place
    // behind it.
    uint8_t code[4] = {0x41, 0x08, 0, 0};
};

TEST(MessageLayout, LineBreakTable) {
    struct Row {
        const char* name;
        int type;
        int64_t room;
        const char* chunk;
        const char* line;
    };
    // Room 60 holds three full-width characters. In "あいう。" the 。 would begin the next line, so う
    // goes down with it and "あい" stays. Type 2 leaves 100 - 40 = 60, three characters; type 3
    // leaves 100 - 60 = 40, two. The "is no" rows guard against matching bytes instead of
    // characters: A is the second byte of 、 (81 41), and 父 (95 83) appears across the border of ヵヶ
    // (83 95 83 96).
    const Row rows[] = {
        {"plain", 0, 60, "あいうえ", "あいう"},
        {"type 0: 。 pulls the one before down", 0, 60, "あいう。", "あい"},
        {"type 0: 「 at the end goes down", 0, 60, "あい「う", "あい"},
        {"type 0: the one before may not end a line", 0, 60, "あ「い。", "あ「い"},
        {"type 0: a fitting line", 0, 60, "あいう", "あいう"},
        {"type 1: one short", 1, 60, "あいうえ", "あい"},
        {"type 1: a head-forbidden last stays", 1, 60, "あい。え", "あい。"},
        {"type 1: 「 goes down with the last", 1, 60, "あ「うえ", "あ"},
        {"type 2: margin 40", 2, 100, "あいうえお", "あいう"},
        {"type 2: a head-forbidden one goes on", 2, 100, "あいう。お", "あいう。"},
        {"type 3: margin 60", 3, 100, "あいう", "あい"},
        {"A is no 、", 0, 60, "あいうA", "あいう"},
        {"e is no ‘", 0, 60, "あいeう", "あいe"},
        {"父 is not ヵヶ", 0, 60, "あいう父", "あいう"},
        {"＝ is not 〟、", 0, 60, "あいう＝", "あいう"},
        {"half widths", 0, 35, "abcd", "abc"},
    };
    // This test has no fixture, so sets left by an earlier test must go first.
    graphics::ForgetKinsokuSets();
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        graphics::TLayoutParams p;
        p.room = r.room;
        p.kinsoku_type = r.type;
        p.style_width = 10;
        p.width = FakeWidth;
        const std::string chunk = Sj(r.chunk);
        const auto out = graphics::LayoutLine(chunk, p);
        EXPECT_EQ(U(out.line), r.line);
        // The line must be exactly the bytes consumed; a caller that moves on by consumed then
        // neither loses nor repeats text.
        EXPECT_EQ(out.line, chunk.substr(0, out.consumed));
        int64_t total = 0;
        for (size_t i = 0; i < out.line.size(); i += platform::CharLength(out.line, i))
            total += FakeWidth(nullptr, out.line.substr(i, platform::CharLength(out.line, i)));
        EXPECT_EQ(out.total, total);
    }
}

TEST(MessageLayout, HangingIndentAndNoFit) {
    struct Row {
        const char* name;
        const char* chunk;
        int space_indent, tracking;
        bool set;
        int indent;
    };
    // The indent is the width up to and including the bracket plus the offset of 5: 20 + 5 = 25
    // for "「あい", 20 + 20 + 5 = 45 for "あ（い". A closing bracket also counts as set, with indent 0,
    // which differs from leaving the indent alone.
    const Row rows[] = {
        {"「 under the next character", "「あい", 1, 0, true, 25},
        {"「 without space indent", "「あい", 0, 0, true, 0},
        {"」 ends it", "あ」", 1, 0, true, 0},
        {"（ alone does nothing", "（あ", 1, 0, false, 0},
        {"（ with bracket tracking", "あ（い", 1, 1, true, 45},
        {"』 with bracket tracking", "『あ』", 1, 1, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        graphics::TLayoutParams p;
        p.room = 200;
        p.space_indent = r.space_indent;
        p.indent_offset = 5;
        p.bracket_tracking = r.tracking;
        p.width = FakeWidth;
        const auto out = graphics::LayoutLine(Sj(r.chunk), p);
        EXPECT_EQ(out.indent_set, r.set);
        if (r.set) EXPECT_EQ(out.indent, r.indent);
    }
    graphics::TLayoutParams p;
    // No character fits in 5. In mid-line nothing is consumed, so the text can move to a new line;
    // at a line start the first character is taken anyway, or the layout would never get on.
    p.room = 5;
    p.width = FakeWidth;
    EXPECT_EQ(graphics::LayoutLine(Sj("あい"), p).consumed, 0u);
    p.at_line_start = 1;
    EXPECT_EQ(U(graphics::LayoutLine(Sj("あい"), p).line), "あ");
    p.kinsoku_type = 3;
    EXPECT_EQ(U(graphics::LayoutLine(Sj("あい"), p).line), "あ");
    // "「" may not end a line: carried down with the character after it,
    // except from the start of a line, which keeps its first character.
    p.kinsoku_type = 1;
    // 「あ takes 40 of the 45 and い no longer fits. Type 1 also gives up あ, which leaves 「 at the
    // end.
    p.room = 45;
    p.style_width = 10;
    EXPECT_EQ(U(graphics::LayoutLine(Sj("「あい"), p).line), "「");
    p.at_line_start = 0;
    EXPECT_EQ(graphics::LayoutLine(Sj("「あい"), p).consumed, 0u);
}

TEST(MessageLayout, DrawnTextWalksCharacters) {
    // The second byte of both ポ (83 7C) and － (81 7C) is the code of |, so a bytewise replacement
    // would damage them. Only the real | becomes a space.
    EXPECT_EQ(U(graphics::DrawnLineText(Sj("ポポ|－"))), "ポポ －");
    EXPECT_EQ(U(graphics::DrawnLineText(Sj("a‰b"))), "a　b");
}

TEST_F(MessageTest, ClosedWindowOpensThenDraws) {
    Console().console_open = 0;
    graphics::AppendTextChunk(Sj("あいう"));
    // The first run only raises the open event and asks to be run again; the text is drawn by a
    // later run.
    EXPECT_EQ(Run(), 1);
    EXPECT_EQ(g_events, (std::vector<Event>{{graphics::kEventWindowOpen, {"0", "0"}}}));
    EXPECT_EQ(Console().console_open, 1);
    EXPECT_EQ(RunAll(), (std::vector<std::string>{"あいう"}));
    ASSERT_EQ(g_events.size(), 2u);
    const uint32_t front = graphics::PageHandle(graphics::GetFrontPage());
    // After the page handle come x and y of the cursor, the width 3 * 20 = 60 and the height 20.
    // The cursor then stands at 10 + 60 = 70.
    EXPECT_EQ(g_events[1], (Event{graphics::kEventTextDrawn, {std::to_string(front), "10", "20", "60", "20", "0"}}));
    EXPECT_EQ(St().cursor_x, 70);
    EXPECT_EQ(Console().text_op_memo, 0u);
    EXPECT_EQ(g_recorded, (std::vector<std::string>{"あいう"}));  // once, not per run
    EXPECT_EQ(U(Console().line_text), "あいう");
    // A finished text leaves nothing to do, so another run must let the script go on.
    EXPECT_EQ(Run(), 0);
}

TEST_F(MessageTest, SpeakerNameAndHangingIndent) {
    graphics::AppendTextChunk(Sj("ａu「あいうえおかきくけこ」"));
    const auto lines = RunAll();
    EXPECT_EQ(lines, (std::vector<std::string>{"「あいうえ", "おかきく", "けこ」"}));
    ASSERT_EQ(g_events.size(), 4u);
    EXPECT_EQ(g_events[0], (Event{graphics::kEventSpeakerName, {"ａu"}}));
    EXPECT_EQ(g_events[1].args[1], "10");
    EXPECT_EQ(g_events[2].args[1], "30");  // under あ
    EXPECT_EQ(g_events[2].args[2], "45");
    EXPECT_EQ(g_events[3].args[1], "30");
    // The closing 」 has ended the hanging indent.
    EXPECT_EQ(St().indent, 0);
    EXPECT_EQ(Console().speech_mode, 0);
}

TEST_F(MessageTest, NoNamePopupDrawsEverything) {
    // With this key at 0 the name stays in the line and no name event comes, so the one event is
    // the drawn one.
    Def("NAMEPOPUP 0\n");
    graphics::AppendTextChunk(Sj("名「あ」"));
    EXPECT_EQ(RunAll(), (std::vector<std::string>{"名「あ」"}));
    EXPECT_EQ(g_events.size(), 1u);
}

TEST_F(MessageTest, Markers) {
    struct Row {
        const char* chunk;
        const char* drawn;
        bool opened, closed, tracking;
    };
    // A 「 directly before another opening bracket is a marker: it and its partner at the end are
    // not drawn. Inner （ or 『 are drawn and turn bracket tracking on, and a single pair is
    // ordinary text.
    const Row rows[] = {
        {"「「あ」」", "あ", true, true, false},
        {"「（あ）」", "（あ）", true, true, true},
        {"「『あ』」", "『あ』", true, true, true},
        {"「あ」", "「あ」", false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.chunk);
        g_drawn.clear();
        // The row before left the cursor behind its text, which would change where this one
        // breaks.
        St().cursor_x = 10, St().cursor_y = 20;
        graphics::AppendTextChunk(Sj(r.chunk));
        EXPECT_EQ(RunAll(), (std::vector<std::string>{r.drawn}));
        const auto& m = graphics::CurrentMessageMarkers();
        EXPECT_EQ(m.opened, r.opened);
        EXPECT_EQ(m.closed, r.closed);
        EXPECT_EQ(m.bracket_tracking, r.tracking);
    }
}

TEST_F(MessageTest, SpaceIndentStrip) {
    St().indent = 20;
    // 30 is the origin 10 plus the indent 20. Only at that column are leading spaces, full and
    // half width alike, dropped.
    St().cursor_x = 30;
    graphics::AppendTextChunk(Sj("　 　あ|"));
    EXPECT_EQ(RunAll(), (std::vector<std::string>{"あ "}));
    St().cursor_x = 40;  // not at the indent: kept
    g_drawn.clear();
    graphics::AppendTextChunk(Sj("　あ"));
    EXPECT_EQ(RunAll(), (std::vector<std::string>{"　あ"}));
}

TEST_F(MessageTest, OverflowClearsAndShowsAgain) {
    for (int hamide : {1, 0}) {
        SCOPED_TRACE(hamide);
        Def("HAMIDEOUT " + std::to_string(hamide) + "\n");
        g_events.clear();
        g_drawn.clear();
        St().cursor_x = 50, St().cursor_y = 101, St().indent = 10;  // 101 > 20 + 100 - 20
        graphics::AppendTextChunk(Sj("あい"));
        // The first run raises the clear event and returns to the origin without drawing; the text
        // is kept and drawn afterwards. Both values of the key must behave alike here.
        EXPECT_EQ(Run(), 1);
        EXPECT_EQ(g_events, (std::vector<Event>{{graphics::kEventClear, {}}}));
        EXPECT_EQ(St().cursor_x, 10);
        EXPECT_EQ(St().cursor_y, 20);
        EXPECT_EQ(St().indent, 0);
        EXPECT_EQ(RunAll(), (std::vector<std::string>{"あい"}));
    }
}

TEST_F(MessageTest, TinyWindowStillFinishes) {
    // Not even one character fits, in width or height, so each line start must take a character
    // and the overflow check must not clear forever. How the text is split is left open; only its
    // order and completeness count.
    St().limit_w = 5, St().limit_h = 5;
    graphics::AppendTextChunk(Sj("あいう"));
    const auto lines = RunAll(40);
    ASSERT_FALSE(lines.empty());
    std::string all;
    for (const auto& l : lines) all += l;
    EXPECT_EQ(all, "あいう");
}

TEST_F(MessageTest, ForcedSkip) {
    for (int read : {1, 0}) {
        SCOPED_TRACE(read);
        g_events.clear();
        g_drawn.clear();
        engine::RunModeFlags.forced_skip = 1;
        engine::RunModeFlags.line_read = read;
        St().cursor_x = 10, St().cursor_y = 20;
        graphics::AppendTextChunk(Sj("あい"));
        RunAll();
        EXPECT_TRUE(g_drawn.empty());
        // A skipped text still moves down one pitch, 20 + 25 = 45. Only an unread line raises an
        // event.
        EXPECT_EQ(St().cursor_y, 45);
        if (read)
            EXPECT_TRUE(g_events.empty());
        else
            EXPECT_EQ(g_events, (std::vector<Event>{{graphics::kEventUnreadSkipped, {}}}));
    }
}

TEST_F(MessageTest, VoiceLogEntry) {
    std::snprintf(Console().voice_log[0].voice, 260, "v01");
    St().cursor_y = 45;
    graphics::AppendTextChunk(Sj("「あ」"));
    RunAll();
    EXPECT_EQ(Console().voice_log_count, 1);
    // The entry begins at the line where the text started and is one pitch of 25 high, not the
    // character height of 20.
    EXPECT_EQ(Console().voice_log[0].top_y, 45);
    EXPECT_EQ(Console().voice_log[0].height, 25);
    EXPECT_EQ(Console().voice_log[0].open, 0);
}

TEST_F(MessageTest, NeverSetFontTakesTheDefault) {
    // The expected defaults equal the values from SetUp, so these must be zeroed first for the
    // checks to prove anything.
    St().height = 0, St().face[0] = '\0', St().pitch = 0;
    graphics::AppendTextChunk(Sj("あ"));
    RunAll();
    EXPECT_EQ(St().height, 20);
    EXPECT_EQ(St().pitch, 25);
}

}  // namespace
