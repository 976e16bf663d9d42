// Fuzzed script code calling the built command families beyond the script
// machine's own: pages and pictures, the screen and the front buffer, the
// mahjong wall and the message boxes, with frames composed and presented to
// a headless main window, and the mahjong game's script variables declared as
// a game declares them. Every page, grid and cached picture is freed after
// each input.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/config/deffile.h"
#include "engine/config/settings.h"
#include "engine/debug/box_commands.h"
#include "engine/system/mainwindow.h"
#include "fuzz/support/script_machine.h"
#include "graphics/images/image_cache.h"
#include "graphics/images/picture_lookup.h"
#include "graphics/pages/page_commands.h"
#include "graphics/screen/frontbuffer_commands.h"
#include "graphics/screen/screen_commands.h"
#include "mahjong/commands.h"
#include "platform/window.h"
#include "tests/mahjong/variable_names.h"
#include "tests/support/screen_reset.h"

namespace {

// A 4 x 3 24-bit picture, "a.bmp" in the game folder.
std::vector<uint8_t> SmallBmp() {
    std::vector<uint8_t> b = {'B', 'M'};
    auto put = [&b](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    const uint32_t stride = 12, pixels = stride * 3;
    put(54 + pixels, 4);
    put(0, 4);
    put(54, 4);
    put(40, 4);
    put(4, 4);
    put(3, 4);
    put(1, 2);
    put(24, 2);
    for (int i = 0; i < 6; ++i) put(0, 4);
    for (uint32_t i = 0; i < pixels; ++i) b.push_back(static_cast<uint8_t>(i * 29));
    return b;
}

void RegisterOnce() {
    const std::string& folder = fuzzsupport::ScratchFolder();
    const std::vector<uint8_t> bmp = SmallBmp();
    fuzzsupport::WriteScratchFile(folder + "/a.bmp", bmp.data(), bmp.size());
    const std::string env = "CLIENT_WIDTH 64\r\nCLIENT_HEIGHT 48\r\n";
    fuzzsupport::WriteScratchFile(folder + "/sorvek.env", reinterpret_cast<const uint8_t*>(env.data()), env.size());
    engine::ReadDefFile("sorvek.env");
    engine::ResetSettingsCaches();
    graphics::RegisterScreenCommands();
    graphics::RegisterPageCommands();
    graphics::RegisterFrontBufferCommands();
    mahjong::RegisterMahjongWallCommands();
    engine::RegisterMessageBoxCommands();
    engine::RunHooks.allow_frame = graphics::AllowFrame;
    engine::RunHooks.compose_frame = graphics::ComposeFrame;
}

// The variables the mahjong bridge reads and writes, as the game's scripts
// create them (the tables are new for every input).
void DeclareMahjongVariables() {
    for (auto [name, size] : mjtest::kVariables) {
        engine::TVariableTable& table = name[0] == '@' ? engine::GlobalVariables : engine::PersistentVariables;
        const int32_t index = engine::AppendVariable(table, engine::CalcCrc32(name), name[0] == '@' ? 1 : 0);
        engine::TScriptValue& v = table.entries[index];
        if (size > 0) {
            v.type = engine::kTypeIntArray;
            v.arr = engine::NewArray(engine::kTypeIntArray, 1, 1, size);
        }
    }
}

// The headless layer was reset for the input: a new main window.
void BeforeInput() {
    DeclareMahjongVariables();
    platform::WNDCLASS cls;
    cls.style = platform::CS_DBLCLKS;
    cls.lpfnWndProc = engine::MainWindowProc;
    cls.className = "SORVEK_EXEC_CLASS";
    platform::RegisterClass(cls);
    platform::HWND w = platform::CreateWindowEx(0, "SORVEK_EXEC_CLASS", "fuzz", platform::WS_CAPTION, 0, 0, 64,
                                                48, nullptr, false);
    engine::SetMainWindow(w);
    platform::ShowWindow(w, platform::SW_SHOW);
    graphics::ResetFrameLimiter();
}

void AfterInput() {
    graphics::SetSpritePageQueries({});
    graphics::ClearImageCache();
    graphics::ForgetImageFileQuery();
    testsupport::FreeScreenState();
    engine::ResetMainWindowForTests();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::RunScriptInput(data, size, {RegisterOnce, BeforeInput, AfterInput});
}
