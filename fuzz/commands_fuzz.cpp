// Fuzzed script code calling the built command families beyond the script
// machine's own: pages and pictures, sprites, the screen and the front buffer,
// the mahjong wall, hand, computer and stacked-hand commands and the message
// boxes, with frames composed and presented to a headless main window, and
// the mahjong game's script variables declared as a game declares them.
// Every page, grid and cached picture is freed after each input.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/config/deffile.h"
#include "engine/config/settings.h"
#include "engine/debug/box_commands.h"
#include "engine/system/mainwindow.h"
#include "fuzz/support/bmp_file.h"
#include "fuzz/support/script_machine.h"
#include "graphics/images/image_cache.h"
#include "graphics/images/picture_lookup.h"
#include "graphics/pages/page_commands.h"
#include "graphics/screen/frontbuffer_commands.h"
#include "graphics/screen/screen_commands.h"
#include "graphics/sprites/sprite_commands.h"
#include "graphics/text/font_commands.h"
#include "graphics/text/console.h"
#include "graphics/text/backlog.h"
#include "graphics/text/backlog_buffer.h"
#include "graphics/text/glyph_cache.h"
#include "graphics/text/text_render.h"
#include "mahjong/commands.h"
#include "platform/window.h"
#include "save/save_file.h"
#include "save/save_point.h"
#include "save/slot_commands.h"
#include "tests/mahjong/variable_names.h"
#include "tests/support/screen_reset.h"

namespace {

void RegisterOnce() {
    const std::string& folder = fuzzsupport::ScratchFolder();
    const std::vector<uint8_t> bmp = fuzzsupport::MakeBmp(24, 4, 3);  // picture "a"
    fuzzsupport::WriteScratchFile(folder + "/a.bmp", bmp.data(), bmp.size());
    const std::string env = "CLIENT_WIDTH 64\r\nCLIENT_HEIGHT 48\r\n";
    fuzzsupport::WriteScratchFile(folder + "/sorvek.env", reinterpret_cast<const uint8_t*>(env.data()), env.size());
    engine::ReadDefFile("sorvek.env");
    engine::ResetSettingsCaches();
    graphics::RegisterScreenCommands();
    graphics::RegisterPageCommands();
    graphics::RegisterFrontBufferCommands();
    graphics::RegisterSpriteCommands();
    graphics::RegisterFontCommands();
    graphics::RegisterGlyphCacheCommands();
    graphics::RegisterMessageWindowCommands();
    graphics::InstallBacklog();
    mahjong::RegisterMahjongWallCommands();
    mahjong::RegisterMahjongHandCommands();
    mahjong::RegisterMahjongComCommands();
    mahjong::RegisterMahjongDealCommands();
    engine::RegisterMessageBoxCommands();
    // Slot files and the debug log go where the machine wipes them after
    // every input: a log kept for the whole run grows by every reported
    // error, in memory when the scratch folder is.
    engine::SetSaveRoot(folder + "/save");
    save::RegisterSaveSlotCommands();
    engine::RunHooks.allow_frame = graphics::AllowFrame;
    engine::RunHooks.compose_frame = graphics::ComposeFrame;
}

// The headless layer was reset for the input: a new main window.
void BeforeInput() {
    mjtest::DeclareVariables();  // the tables are new for every input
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
    // Selected caches are dropped unwritten: an input never leaves files behind.
    graphics::ResetGlyphCache(&graphics::SelectedGlyphCache(), "", 0, 0);
    graphics::FreeTextPages(true);
    graphics::ResetConsoleForTests();
    std::memset(graphics::GetBacklogBuffer(), 0, graphics::kBacklogBufferBytes);
    graphics::SetSpritePageQueries({});
    graphics::ClearImageCache();
    graphics::ForgetImageFileQuery();
    testsupport::FreeScreenState();
    engine::ResetMainWindowForTests();
    save::ReleaseSnapshot();
    save::ThumbnailPixels.clear();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::RunScriptInput(data, size, {RegisterOnce, BeforeInput, AfterInput});
}
