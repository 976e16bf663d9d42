// System requests in the running player: a quick save and a quick load
// posted as the menu posts them, the script going on from its save point,
// and a game's own exit screen raised by the close button.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/files/crc.h"
#include "engine/vm/builtin.h"
#include "engine/vm/hooks.h"
#include "engine/vm/object.h"
#include "engine/vm/thread.h"
#include "engine/vm/variables.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "shell/shell_seams.h"
#include "tests/shell/fixture_game.h"

namespace {

using shelltest::FixtureGame;
namespace fs = std::filesystem;

int g_entries = 0;

int Global(const char* name) {
    const engine::TScriptValue* v = engine::FindGlobalVariable(engine::CalcCrc32(name));
    return v ? v->i : -1;
}

TEST(SystemRequestsRunDeathTest, QuickSaveQuickLoadAndTheOwnExitScreen) {
    FixtureGame game;
    game.Write(".func \"$init@GLOBAL\" init\n.func \"onexit\" onexit\n.entry main\ninit:\n ret\n"
               "main:\n push.i 1\n set.i.pop int|global \"@n@GLOBAL\" 0\n builtin.pop save_enable 0\n"
               " builtin.pop save_point_enable 0\n push.s \"quick test\"\n builtin.pop save_point 1\n"
               " builtin.pop 0x7e57c201 0\n push.i 2\n set.i.pop int|global \"@n@GLOBAL\" 0\n"
               "loop:\n push.i 10\n builtin.pop time_wait 1\n builtin.pop 0x7e57c201 0\n jmp loop\n"
               "onexit:\n builtin.pop system_end 0\n ret\n",
               "GUIEXITDLG 1\n");
    EXPECT_EXIT(game.RunHere([] {
        platform::headless::SetUnexpectedBoxHandler([](const auto& box) {
            std::fprintf(stderr, "unexpected box %s\n", platform::Cp932ToUtf8(box.text).c_str());
            std::_Exit(7);
        });
        engine::RegisterBuiltin(0x7e57c201, "t_probe", engine::TBuiltinKind::kOrdinary, [](int32_t, int) {
            ++g_entries;
            const int n = Global("@n@GLOBAL");
            if (g_entries == 1) {
                // As the menu's quick save: the box comes at the dispatch.
                platform::headless::ExpectBox({platform::Utf8ToCp932("クイックセーブしました"), "", -1, platform::IDOK});
                shell::ShellServices.post_system_request(6);
            } else if (g_entries == 3) {
                std::fprintf(stderr, "saved %d\n", fs::exists("savedata/sorvek_quick1.sav") ? 1 : 0);
                platform::headless::ExpectBox(
                    {platform::Utf8ToCp932("クイックロードします。よろしいですか？"), "", -1, platform::IDYES});
                shell::ShellServices.post_system_request(5);
            } else if (g_entries > 3 && n == 1) {
                // Back right after the save point, with the saved value.
                std::fprintf(stderr, "resumed at the save point\n");
                std::fflush(stderr);
                engine::AddHook(0, 0x4a6bf175, engine::LookupFunctionAddress(engine::CalcCrc32("onexit"), nullptr));
                platform::headless::CloseButton();
            }
            engine::PushInt(0);
            return 0;
        });
    }),
                testing::ExitedWithCode(0), "saved 1\n(.|\n)*resumed at the save point");
    EXPECT_EQ(game.Reg("QuickNum"), "1");
    EXPECT_TRUE(fs::exists(game.dir / "savedata" / "sorvek_quick1.sav"));
}

}  // namespace
