// Fuzz target: arbitrary bytes as a save file. The parser refuses or accepts
// without harm; an accepted file's values are rebuilt into the snapshot
// tables, and the snapshot written again parses.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "engine/vm/variables.h"
#include "save/save_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto image = save::ParseSaveFile(std::span<const uint8_t>(data, size));
    save::TSaveHeader header;
    save::ParseSaveHeader(std::span<const uint8_t>(data, size), header);
    if (!image) return 0;
    save::TSavedBlob blob(image->blob);
    const uint16_t scopes[] = {engine::kScopeGlobal, engine::kScopeThread, engine::kScopeLocal};
    for (int t = 0; t < save::kSnapshotTableCount; ++t) {
        engine::TVariableTable& table = save::SnapshotTables[t];
        engine::InitVariableTable(table, static_cast<int32_t>(image->records[t].size()) + 16);
        for (const save::TSavedValue& r : image->records[t])
            save::ReadSavedValue(table.entries[table.count++], r, blob, scopes[t]);
    }
    save::SaveHeader = image->header;
    for (size_t i = 0; i < image->frames.size(); ++i) save::SavedFrames[i] = image->frames[i];
    save::ThumbnailPixels.assign(image->thumbnail.begin(), image->thumbnail.end());
    auto again = save::EncodeSaveFile();
    if (!again || !save::ParseSaveFile(*again)) std::abort();
    for (auto& table : save::SnapshotTables) engine::FreeVariableTable(table);
    save::ThumbnailPixels.clear();
    return 0;
}
