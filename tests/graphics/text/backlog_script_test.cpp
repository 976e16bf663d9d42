// backlog_replay from an assembled script through the interpreter: the
// text-drawn handler on the same thread runs for every replayed line before
// the replay goes on, the replay's result takes its argument's place, and
// the caller's cell below stays.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/files/crc.h"
#include "engine/vm/hooks.h"
#include "engine/vm/object.h"
#include "graphics/text/backlog.h"
#include "graphics/text/backlog_buffer.h"
#include "graphics/text/console.h"
#include "graphics/text/message.h"
#include "platform/sjis.h"
#include "tests/engine/vm/interp_fixture.h"

namespace {

using graphics::Console;

int FakeWidth(void*, std::string_view ch) { return ch.size() == 2 ? 20 : 10; }
// Counts 10 per byte, which agrees with FakeWidth only for one-byte characters; the script's texts
// "abc" and "def" keep to those.
int64_t FakeRender(const graphics::TTextStyle& st, graphics::TPage*, std::string_view text, graphics::TRect* out) {
    *out = graphics::TRect{st.cursor_x, st.cursor_y, static_cast<int32_t>(text.size() * 10), st.height};
    return static_cast<int64_t>(text.size()) * 10;
}

class BacklogScript : public vmtest::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        graphics::ResetConsoleForTests();
        // Empties the hooks before InstallBacklog adds the recording ones; afterwards it would
        // take them away again.
        graphics::SetMessageHooks({});
        graphics::RegisterMessageWindowCommands();
        graphics::InstallBacklog();
        graphics::InstallMessageOpcode();
        graphics::SetMessageLayoutHooks({FakeWidth, FakeRender});
        // Leads the interpreter's text opcodes to the message window, so the script's own
        // instructions do the recording.
        engine::RunHooks.text_opcode = graphics::TextOpcodeHook;
        std::memset(graphics::GetBacklogBuffer(), 0, graphics::kBacklogBufferBytes);
        auto& s = Console().style;
        s.origin_x = s.cursor_x = 10, s.origin_y = s.cursor_y = 20;
        s.limit_w = 200, s.limit_h = 200, s.pitch = 25, s.height = 20, s.width = 10;
        Console().console_open = 1;
    }
    void TearDown() override {
        // The test's handler is a function of the script it loaded, so the hook goes before the
        // base class takes the interpreter down.
        engine::FreeAllHooks();
        graphics::SetMessageHooks({});
        graphics::SetMessageLayoutHooks({});
        graphics::ResetConsoleForTests();
        std::memset(graphics::GetBacklogBuffer(), 0, graphics::kBacklogBufferBytes);
        InterpTest::TearDown();
    }
};

TEST_F(BacklogScript, SameThreadHandlerRunsForEachReplayedLine) {
    // The 777 lies under everything else and shows that the replay leaves the caller's cell alone.
    // The captured 1 parts the live run from the replay, and console_set_pos puts the cursor back
    // to 10,20 so that both draw at the same places.
    Start(".entry main\n"
          ".func \"on_drawn\" on_drawn\n"
          "main:\n"
          "push.i 777\n"
          "textctl \"w\"\n"
          "text \"abc\"\nmessage\n"
          "textctl \"n\"\n"
          "text \"def\"\nmessage\n"
          "push.i 1\nbuiltin.pop capture 1\n"
          "push.i 20\npush.i 10\nbuiltin.pop console_set_pos 2\n"
          "push.i -1\nbuiltin backlog_replay 1\n"
          "builtin.pop capture 1\n"  // the replay's result
          "builtin.pop capture 1\n"  // the 777
          "ret\n"
          "on_drawn:\n"
          "load int|frame 0 -3\nbuiltin.pop capture 1\n"  // x
          "load int|frame 0 -4\nbuiltin.pop capture 1\n"  // y
          "ret\n");
    // Comes after Start, since the address is looked up by the name's CRC in the loaded script,
    // and before the first turn, so that the live lines are caught too.
    engine::AddHook(0, graphics::kEventTextDrawn,
                    engine::FindFunctionAddressFrom(engine::CalcCrc32("on_drawn"), nullptr));
    // Two x,y pairs from the live lines, the marker 1, the same pairs from the replay, then its
    // result 0 and the 777. A handler that ran late would put its pair behind the 0.
    const std::vector<int32_t> want = {10, 20, 10, 45, 1, 10, 20, 10, 45, 0, 777};
    // Stops as soon as enough cells have arrived; the limit of 200 turns ends the test with a
    // short list if the replay never finishes.
    for (int turn = 0; turn < 200 && vmtest::CapturedCells().size() < want.size(); ++turn) Turn();
    std::vector<int32_t> got;
    for (const auto& c : vmtest::CapturedCells()) got.push_back(c.i);
    EXPECT_EQ(got, want);
    EXPECT_EQ(Console().replay_mode, 0);
}

}  // namespace
