// Fuzz target: arbitrary bytes as a slot file, read by everything that reads
// slot files: the title and date readers, save_draw_thumbnail onto a page,
// the load/save dialog's preview reader,
// and the whole load after a reset against two assembled objects.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "engine/debug/save_path.h"
#include "engine/vm/builtin.h"
#include "engine/vm/thread.h"
#include "fuzz/support/fuzz_folder.h"
#include "fuzz/support/save_objects.h"
#include "graphics/pages/page.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "save/game_reset.h"
#include "save/load_save.h"
#include "save/save_point.h"
#include "save/save_state.h"
#include "save/slot_commands.h"

namespace {

struct ProgramEnds {};

void Once() {
    static bool done = false;
    if (done) return;
    done = true;
    platform::Init(platform::BackendKind::Headless);
    platform::headless::SetUnexpectedBoxHandler([](const platform::headless::ShownBox& box) {
        if ((box.flags & platform::MB_TYPEMASK) == platform::MB_RETRYCANCEL) throw ProgramEnds{};
    });
    engine::SetSaveRoot(fuzzsupport::ScratchFolder());
    std::filesystem::create_directories(fuzzsupport::ScratchFolder() + "/savedata");
    save::RegisterSaveSlotCommands();
    if (fuzzsupport::AddSaveObjects() < 0) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Once();
    const std::string path = fuzzsupport::ScratchFolder() + "/savedata/sorvek_0001.sav";
    fuzzsupport::WriteScratchFile(path, data, size);
    save::ResetGameState();
    if (save::ReadSaveTitle(1).size() > 511) std::abort();
    save::ReadSaveDate(1);
    graphics::TPage* page = graphics::CreatePage24(64, 48, 0);
    engine::PushInt(3);
    engine::PushInt(2);
    engine::PushInt(static_cast<int32_t>(page->id));
    engine::PushInt(1);
    engine::CallBuiltin(0x78a6a112, 4, 1);  // save_draw_thumbnail
    graphics::FreePage(page, 1);
    if (graphics::TPage* preview = save::ReadSlotThumbnail(1)) graphics::FreePage(preview, 1);
    save::LoadPath = path;
    try {
        save::LoadSaveFile();
    } catch (const ProgramEnds&) {
    }
    save::ResetGameState();
    return 0;
}
