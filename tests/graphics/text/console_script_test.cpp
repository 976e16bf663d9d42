// The text opcodes from assembled scripts: 0x842 controls built from the
// stack (balanced, and a short stack at a frame's base), 0x840 text, and a
// window event whose handler, on the same thread, runs before the script
// goes on behind the control.
#include <gtest/gtest.h>

#include "engine/vm/hooks.h"
#include "engine/vm/object.h"
#include "engine/files/crc.h"
#include "graphics/text/console.h"
#include "tests/engine/vm/interp_fixture.h"

namespace {

using graphics::Console;

class ConsoleScript : public vmtest::InterpTest {
protected:
    void SetUp() override {
        InterpTest::SetUp();
        graphics::ResetConsoleForTests();
        graphics::RegisterMessageWindowCommands();
        engine::RunHooks.text_opcode = graphics::TextOpcodeHook;
    }
    void TearDown() override {
        engine::FreeAllHooks();
        graphics::ResetConsoleForTests();
        InterpTest::TearDown();
    }
    void Handle(uint32_t key, const char* function) {
        engine::AddHook(0, key, engine::FindFunctionAddressFrom(engine::CalcCrc32(function), nullptr));
    }
    std::vector<int32_t> Ints() {
        std::vector<int32_t> out;
        for (const auto& c : vmtest::CapturedCells()) out.push_back(c.i);
        return out;
    }
};

TEST_F(ConsoleScript, ControlsFromTheStackAndAHandlerBeforeTheRest) {
    Start(".entry main\n"
          ".func \"on_clear\" on_clear\n"
          "main:\n"
          "push.i 777\n"           // a cell that must stay
          "push.i 0x00ABCDEF\npush.i 0x01000000\ntextctl \"c\"\n"
          "push.i 5\npush.i 6\ntextctl \"l\"\n"
          "push.i 33\ntextctl \"s\"\n"
          "text \"abc\"\n"
          "push.i -7\ntextctl \"d\"\n"
          "textctl \"w\"\n"
          "push.i 42\nbuiltin.pop capture 1\n"
          "builtin.pop capture 1\n"  // the 777
          "ret\n"
          "on_clear:\n"
          "push.i 99\nbuiltin.pop capture 1\n"
          "ret\n");
    Handle(graphics::kEventClear, "on_clear");
    Turn();
    EXPECT_EQ(Ints(), (std::vector<int32_t>{99, 42, 777}));
    EXPECT_EQ(Console().style.colour, 0xABCDEF);
    EXPECT_EQ(Console().style.shadow, 0x01000000);
    EXPECT_EQ(Console().style.speed, -1) << "w after s";
    EXPECT_EQ(graphics::PendingText(), "abc-7");
}

TEST_F(ConsoleScript, ShortStackInACalledFunction) {
    Start(".entry main\n"
          ".func \"f\" f\n"
          "main:\n"
          "push.i 555\n"
          "call.pop \"f\" 0\n"
          "builtin.pop capture 1\n"
          "ret\n"
          "f:\n"
          "locals 0\n"
          "textctl \"c\"\n"  // no values in this frame: int 0s
          "ret\n");
    Turn();
    EXPECT_EQ(Ints(), (std::vector<int32_t>{555}));
    EXPECT_EQ(Console().style.colour, 0);
}

TEST_F(ConsoleScript, OpenEventRunsAfterTheCommand) {
    Start(".entry main\n"
          ".func \"on_open\" on_open\n"
          "main:\n"
          "push.i 2\npush.i 1\nbuiltin console_open 2\n"
          "builtin.pop capture 1\n"  // console_open's result, 0
          "push.i 42\nbuiltin.pop capture 1\n"
          "ret\n"
          "on_open:\n"
          "load int|frame 0 -2\nbuiltin.pop capture 1\n"  // argument 1
          "load int|frame 0 -3\nbuiltin.pop capture 1\n"  // argument 2
          "ret\n");
    Handle(graphics::kEventWindowOpen, "on_open");
    Turn();
    EXPECT_EQ(Ints(), (std::vector<int32_t>{1, 2, 0, 42}));
    EXPECT_EQ(graphics::IsConsoleOpen(), 1);
}

}  // namespace
