// The text opcodes of an assembled script through the interpreter, with
// fake metrics (full width 20) and a spy renderer: a text shown while the
// window is closed raises the open event, then the name event, then one
// drawn event per line with its rectangle; each handler runs on the same
// thread before the opcode runs again, and the script goes on behind the
// opcode only when the text is done.
#include <gtest/gtest.h>

#include "engine/files/crc.h"
#include "engine/vm/hooks.h"
#include "engine/vm/object.h"
#include "graphics/text/console.h"
#include "graphics/text/message.h"
#include "graphics/text/message_layout.h"
#include "platform/sjis.h"
#include "tests/engine/vm/interp_fixture.h"

namespace {

using graphics::Console;

int FakeWidth(void*, std::string_view ch) { return ch.size() == 2 ? 20 : 10; }

int g_renders = 0;
int64_t SpyRender(const graphics::TTextStyle& st, graphics::TPage*, std::string_view text, graphics::TRect* out) {
    ++g_renders;
    int64_t total = 0;
    for (size_t i = 0; i < text.size();) {
        const size_t len = platform::CharLength(text, i);
        total += FakeWidth(nullptr, text.substr(i, len));
        i += len;
    }
    *out = graphics::TRect{st.cursor_x, st.cursor_y, static_cast<int32_t>(total), st.height};
    return total;
}

class MessageScript : public vmtest::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        graphics::ResetConsoleForTests();
        graphics::ForgetKinsokuSets();
        graphics::RegisterMessageWindowCommands();
        engine::RunHooks.text_opcode = graphics::TextOpcodeHook;
        graphics::InstallMessageOpcode();
        graphics::SetMessageLayoutHooks({FakeWidth, SpyRender});
        g_renders = 0;
        auto& s = Console().style;
        s.origin_x = 10, s.origin_y = 20, s.cursor_x = 10, s.cursor_y = 20, s.pitch = 25, s.height = 20, s.width = 10;
        s.limit_w = 100, s.limit_h = 200;
    }
    void TearDown() override {
        engine::FreeAllHooks();
        graphics::SetMessageLayoutHooks({});
        graphics::ResetConsoleForTests();
        InterpTest::TearDown();
    }
    void Handle(uint32_t key, const char* function) {
        engine::AddHook(0, key, engine::FindFunctionAddressFrom(engine::CalcCrc32(function), nullptr));
    }
    // Cells as text: ints in decimal, strings as UTF-8 in quotes.
    std::vector<std::string> Cells() {
        std::vector<std::string> out;
        for (const auto& c : vmtest::CapturedCells())
            out.push_back(c.type == engine::kTypeString ? "\"" + platform::Cp932ToUtf8(c.text) + "\"" : std::to_string(c.i));
        return out;
    }
};

TEST_F(MessageScript, OpenNameAndDrawnEventsEachBeforeTheRerun) {
    const std::string text = platform::Utf8ToCp932("名前「あいうえおかき」");
    std::string source = ".entry main\n"
                         ".func \"on_open\" on_open\n.func \"on_name\" on_name\n.func \"on_drawn\" on_drawn\n"
                         "main:\n"
                         "push.i 777\n"  // a cell of the caller's that must stay
                         "text \"";
    for (unsigned char ch : text) {
        char b[8];
        std::snprintf(b, sizeof b, "\\x%02x", ch);
        source += b;
    }
    source += "\"\nmessage\n"
              "push.i 42\nbuiltin.pop capture 1\n"
              "builtin.pop capture 1\n"  // the 777
              "ret\n"
              // open: its two arguments and the open flag
              "on_open:\npush.i 100\nbuiltin.pop capture 1\n"
              "load int|frame 0 -2\nbuiltin.pop capture 1\nload int|frame 0 -3\nbuiltin.pop capture 1\n"
              "builtin console_is_open 0\nbuiltin.pop capture 1\nret\n"
              // name: the name, and nothing drawn yet
              "on_name:\npush.i 200\nbuiltin.pop capture 1\n"
              "load str|frame 0 -2\nbuiltin.pop capture 1\n"
              "builtin message_get_window_text 0\nbuiltin.pop capture 1\nret\n"
              // drawn: x, y, w, h, no-wait, and the text drawn so far
              "on_drawn:\npush.i 300\nbuiltin.pop capture 1\n"
              "load int|frame 0 -3\nbuiltin.pop capture 1\nload int|frame 0 -4\nbuiltin.pop capture 1\n"
              "load int|frame 0 -5\nbuiltin.pop capture 1\nload int|frame 0 -6\nbuiltin.pop capture 1\n"
              "load int|frame 0 -7\nbuiltin.pop capture 1\n"
              "builtin message_get_window_text 0\nbuiltin.pop capture 1\nret\n";
    Start(source);
    Handle(graphics::kEventWindowOpen, "on_open");
    Handle(graphics::kEventSpeakerName, "on_name");
    Handle(graphics::kEventTextDrawn, "on_drawn");
    for (int turns = 0; turns < 40 && (vmtest::CapturedCells().empty() || vmtest::CapturedCells().back().i != 777);
         ++turns)
        Turn();
    const std::vector<std::string> want = {
        "100", "0", "0", "1",                                    // the open event, window open
        "200", "\"名前\"", "\"\"",                                // the name split off, nothing drawn
        "300", "10", "20", "100", "20", "0", "\"「あいうえ\"",      // line 1 at the origin
        "300", "30", "45", "80", "20", "0", "\"「あいうえおかき」\"",  // line 2 under the あ
        "42", "777",                                             // then the script goes on
    };
    EXPECT_EQ(Cells(), want);
    EXPECT_EQ(g_renders, 2);
    EXPECT_EQ(Console().pending, nullptr);
    EXPECT_EQ(Console().style.cursor_x, 110) << "the cursor stands behind the text";
}

}  // namespace
