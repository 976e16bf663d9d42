// Fuzz target: arbitrary bytes as a save file. The parser refuses or accepts
// without harm; an accepted file's values are rebuilt into the snapshot
// tables and the snapshot written again parses; then the whole load runs
// after a game reset against two assembled objects.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "engine/debug/save_path.h"
#include "engine/vm/thread.h"
#include "engine/vm/variables.h"
#include "fuzz/support/fuzz_folder.h"
#include "fuzz/support/save_objects.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "save/game_reset.h"
#include "save/load_save.h"
#include "save/save_file.h"
#include "save/save_state.h"

namespace {

struct ProgramEnds {};

void Once() {
    static bool done = false;
    if (done) return;
    done = true;
    platform::Init(platform::BackendKind::Headless);
    // A frame naming an object that is not there brings the loader's
    // Retry/Cancel box, whose Cancel would end the program: the input ends.
    platform::headless::SetUnexpectedBoxHandler([](const platform::headless::ShownBox& box) {
        if ((box.flags & platform::MB_TYPEMASK) == platform::MB_RETRYCANCEL) throw ProgramEnds{};
    });
    const std::string& folder = fuzzsupport::ScratchFolder();
    engine::SetSaveRoot(folder);
    if (fuzzsupport::AddSaveObjects() < 0) std::abort();
}

void RoundTrip(const save::TSaveImage& image) {
    save::TSavedBlob blob(image.blob);
    const uint16_t scopes[] = {engine::kScopeGlobal, engine::kScopeThread, engine::kScopeLocal};
    for (int t = 0; t < save::kSnapshotTableCount; ++t) {
        engine::TVariableTable& table = save::SnapshotTables[t];
        engine::InitVariableTable(table, static_cast<int32_t>(image.records[t].size()) + 16);
        for (const save::TSavedValue& r : image.records[t])
            save::ReadSavedValue(table.entries[table.count++], r, blob, scopes[t]);
    }
    save::SaveHeader = image.header;
    for (size_t i = 0; i < image.frames.size(); ++i) save::SavedFrames[i] = image.frames[i];
    save::ThumbnailPixels.assign(image.thumbnail.begin(), image.thumbnail.end());
    auto again = save::EncodeSaveFile();
    if (!again || !save::ParseSaveFile(*again)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Once();
    std::span<const uint8_t> bytes(data, size);
    save::TSaveHeader header;
    save::ParseSaveHeader(bytes, header);
    if (auto image = save::ParseSaveFile(bytes)) RoundTrip(*image);

    const std::string path = fuzzsupport::ScratchFolder() + "/input.sav";
    fuzzsupport::WriteScratchFile(path, data, size);
    save::ResetGameState();
    save::LoadPath = path;
    try {
        if (save::LoadSaveFile()) {
            engine::TScriptThread* t = engine::CurrentThread();
            if (!t || t->id != 0 || engine::CurrentFrame() != &t->frames[t->depth]) std::abort();
        }
    } catch (const ProgramEnds&) {
    }
    save::ResetGameState();
    return 0;
}
