// Message text in vertical writing (TATEGAKI 1) over fake metrics (full
// width 20, half width 10): columns from right to left, room down to the
// window's foot, overflow at its left edge, the indent on y, and the line
// breaks and name split as in horizontal writing.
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

std::string Sj(const char* utf8) { return platform::Utf8ToCp932(utf8); }
std::string U(std::string_view cp932) { return platform::Cp932ToUtf8(cp932); }

// The byte length decides the width: a two-byte character counts 20, a one-byte one 10. The first
// argument is ignored, which lets SpyRender pass nullptr.
int FakeWidth(void*, std::string_view ch) { return ch.size() == 2 ? 20 : 10; }

// A drawn piece: its text and where the cursor (the column's top-right
// corner) stood.
struct Piece {
    std::string text;
    int x, y;
    bool operator==(const Piece&) const = default;
};
// Pieces in the order SpyRender received them. They pile up until a test clears the vector, so a
// test with several rows clears it before each one.
std::vector<Piece> g_drawn;
std::vector<uint32_t> g_events;

// Takes the place of the renderer. It steps by CharLength so that a two-byte character is not cut,
// and sums the same FakeWidth the layout measures with, so drawn length and line breaks agree. The
// rectangle is a vertical one: st.height wide, hanging left of the cursor, and as tall as the
// summed widths. For "あい" at (110, 20) that is x 90, y 20, 20 wide, 40 high.
int64_t SpyRender(const graphics::TTextStyle& st, graphics::TPage*, std::string_view text, graphics::TRect* out) {
    int64_t total = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t len = platform::CharLength(text, i);
        total += FakeWidth(nullptr, text.substr(i, len));
        i += len;
    }
    g_drawn.push_back({U(text), st.cursor_x, st.cursor_y});
    *out = graphics::TRect{st.cursor_x - st.height, st.cursor_y, st.height, static_cast<int32_t>(total)};
    return total;
}

class MessageVerticalTest : public pagetest::PageCommandTest {
public:
    void SetUp() override {
        PageCommandTest::SetUp();
        Def("");
        graphics::ResetConsoleForTests();
        g_events.clear();
        g_drawn.clear();
        graphics::TMessageHooks hooks;
        // Keeps just the key of an event. The argument values are dropped, so these tests can
        // check which events fire and in what order, not what they carry.
        hooks.fire_event = [](uint32_t key, std::span<const engine::TScriptValue>) { g_events.push_back(key); };
        graphics::SetMessageHooks(hooks);
        graphics::SetMessageLayoutHooks({FakeWidth, SpyRender});
        // A window 100 wide and 100 high at (10, 20): its columns start at x 110.
        auto& s = Console().style;
        // The cursor starts at the right edge, origin_x 10 + limit_w 100 = 110. With a pitch of 25
        // the following columns stand at x 85 and 60.
        s.origin_x = 10, s.origin_y = 20, s.cursor_x = 110, s.cursor_y = 20, s.pitch = 25, s.height = 20, s.width = 10;
        s.limit_w = 100, s.limit_h = 100;
        Console().console_open = 1;
        engine::RunModeFlags.forced_skip = 0;
    }
    // Takes the fake functions out of the hooks before the base fixture is torn down, so that
    // later tests do not draw into g_drawn.
    void TearDown() override {
        graphics::SetMessageHooks({});
        graphics::SetMessageLayoutHooks({});
        graphics::ResetConsoleForTests();
        graphics::ForgetKinsokuSets();
        PageCommandTest::TearDown();
    }
    // Replaces the definitions by the common ones plus the given keys. The kinsoku sets are
    // forgotten afterwards, so that a changed KINSOKU_TYPE is not judged by sets from the
    // definitions before.
    void Def(const std::string& keys) {
        Definitions("CLIENT_WIDTH 640\nCLIENT_HEIGHT 480\nTATEGAKI 1\n" + keys);
        graphics::ForgetKinsokuSets();
    }
    // Makes one call of the message command. The ip is put back just behind the first two bytes of
    // code each time, so that repeated calls start from the same place. A nonzero result means the
    // command wants to be called again.
    int Run() {
        engine::TCallFrame* f = engine::CurrentFrame();
        f->ip = code + 2;
        return graphics::Message(2);
    }
    // Calls Run until it returns 0, with a bound so that a text that never ends fails instead of
    // hanging. At the default of 50 the check passes if the 0 comes by the 49th call, since limit
    // must still be above 0. The result holds whatever was drawn since g_drawn was last cleared.
    std::vector<Piece> RunAll(int limit = 50) {
        while (limit-- > 0 && Run()) {}
        EXPECT_GT(limit, 0) << "the text never finished";
        return g_drawn;
    }
    graphics::TTextStyle& St() { return Console().style; }
    // The frame's ip points into this array, so it is a member and lives as long as the test does.
    uint8_t code[4] = {0x41, 0x08, 0, 0};
};

TEST_F(MessageVerticalTest, ColumnsRunRightToLeft) {
    struct Row {
        const char* name;
        int kinsoku_type;
        const char* text;
        std::vector<Piece> pieces;
        int end_x, end_y;
    };
    // The column has room for 100 below y 20, so five full-width characters fill it and the sixth
    // goes to x 110 - 25 = 85. In the row with 。 the mark would stand at a column's head, so お
    // moves down with it and the first column ends after four. The last column holds 40 there,
    // hence end_y 60.
    const Row rows[] = {
        {"one column", 0, "あいう", {{"あいう", 110, 20}}, 110, 80},
        {"five fit down 100", 0, "あいうえおか", {{"あいうえお", 110, 20}, {"か", 85, 20}}, 85, 40},
        {"。 pulls the one before down", 0, "あいうえお。", {{"あいうえ", 110, 20}, {"お。", 85, 20}}, 85, 60},
        {"『 at the foot goes down", 0, "あいうえ『か", {{"あいうえ", 110, 20}, {"『か", 85, 20}}, 85, 60},
        {"type 1 breaks a character early", 1, "あいうえおか", {{"あいうえ", 110, 20}, {"おか", 85, 20}}, 85, 60},
        {"half widths", 0, "abcdefghijk", {{"abcdefghij", 110, 20}, {"k", 85, 20}}, 85, 30},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Def("KINSOKU_TYPE " + std::to_string(row.kinsoku_type) + "\n");
        g_drawn.clear();
        // The row before left the cursor behind its own text, so the start is set again by hand.
        St().cursor_x = 110, St().cursor_y = 20, St().indent = 0;
        graphics::AppendTextChunk(Sj(row.text));
        EXPECT_EQ(RunAll(), row.pieces);
        EXPECT_EQ(St().cursor_x, row.end_x);
        EXPECT_EQ(St().cursor_y, row.end_y) << "the cursor advances down";
    }
}

// The name in front of 「 is not drawn but announced by an event. The first column holds five
// characters, 100 in all. The indent of 20 leaves 80 below y 40, so the next column takes four and
// the remaining three go to x 60.
TEST_F(MessageVerticalTest, NameSplitAndIndentOnY) {
    graphics::AppendTextChunk(Sj("名前「あいうえおかきくけこ」"));
    const auto pieces = RunAll();
    ASSERT_FALSE(g_events.empty());
    EXPECT_EQ(g_events[0], graphics::kEventSpeakerName);
    // The lines after 「 start under the character after it: y 20 + 20.
    EXPECT_EQ(pieces, (std::vector<Piece>{{"「あいうえ", 110, 20}, {"おかきく", 85, 40}, {"けこ」", 60, 40}}));
    EXPECT_EQ(St().indent, 0);
}

TEST_F(MessageVerticalTest, OverflowAtTheLeftEdge) {
    struct Row { int cursor_x; bool overflow; };
    // A column reaches from the cursor 20 to the left, and the window's left edge is x 10. From 30
    // it ends exactly at 10 and fits; from 29 it would end at 9 and overflows.
    const Row rows[] = {{29, true}, {30, false}, {-5, true}, {110, false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.cursor_x);
        g_events.clear();
        g_drawn.clear();
        // The y of 50 and the indent of 10 differ from the values after a clear, so that the
        // checks below can see both being reset.
        St().cursor_x = row.cursor_x, St().cursor_y = 50, St().indent = 10;
        graphics::AppendTextChunk(Sj("あ"));
        // The first call returns 1 in either case. On overflow it has only cleared and moved the
        // cursor, with the text still waiting; otherwise the piece is drawn already.
        EXPECT_EQ(Run(), 1);
        if (row.overflow) {
            EXPECT_EQ(g_events, (std::vector<uint32_t>{graphics::kEventClear}));
            EXPECT_EQ(St().cursor_x, 110) << "origin x + limit w";
            EXPECT_EQ(St().cursor_y, 20);
            EXPECT_EQ(St().indent, 0);
            RunAll();
            EXPECT_EQ(g_drawn, (std::vector<Piece>{{"あ", 110, 20}})) << "shown again from the top right";
        } else {
            EXPECT_EQ(g_drawn, (std::vector<Piece>{{"あ", row.cursor_x, 50}}));
            // Runs the rest of the message out, so that the next row does not begin with text left
            // from this one.
            RunAll();
        }
    }
}

TEST_F(MessageVerticalTest, ControlsMoveTheCursorAlongColumns) {
    St().cursor_x = 60, St().cursor_y = 77, St().indent = 15;
    // The newline goes one pitch to the left, 60 - 25 = 35, and sets y to 20 + 15 = 35. The old y
    // of 77 plays no part.
    graphics::RunTextControl("n", 1);
    EXPECT_EQ(St().cursor_x, 35);
    EXPECT_EQ(St().cursor_y, 35) << "origin y + indent";
    graphics::RunTextControl("w", 1);
    EXPECT_EQ(St().cursor_x, 110);
    EXPECT_EQ(St().cursor_y, 20);
    // At the top right a skipped top newline drops the "n".
    Console().skip_top_newline = 1;
    graphics::RunTextControl("n", 1);
    EXPECT_EQ(St().cursor_x, 110);
    // The skip covers a single newline: this second one moves the column from 110 to 85.
    graphics::RunTextControl("n", 1);
    EXPECT_EQ(St().cursor_x, 85);
}

TEST_F(MessageVerticalTest, SpaceIndentStripOnY) {
    St().indent = 20;
    // The y of 40 is origin 20 + indent 20, the place where a continued column starts. Spaces of
    // both widths are dropped there without advancing the cursor, so あ is drawn at 40.
    St().cursor_x = 85, St().cursor_y = 40;
    graphics::AppendTextChunk(Sj("　 　あ"));
    EXPECT_EQ(RunAll(), (std::vector<Piece>{{"あ", 85, 40}}));
    g_drawn.clear();
    St().cursor_x = 85, St().cursor_y = 50;  // not at the indent: kept
    graphics::AppendTextChunk(Sj("　あ"));
    EXPECT_EQ(RunAll(), (std::vector<Piece>{{"　あ", 85, 50}}));
}

}  // namespace
