/*
 * Carries the read marks between runs: records are parsed from the file's bytes and adopted into
 * the engine's list, and that list is encoded back into the same layout when written. The head's
 * field order and sizes must stay in step between parser and encoder. A flag limits loading to one
 * attempt until it is cleared.
 */
#include "save/readmark_file.h"

#include <cstdio>
#include <cstring>

#include "engine/config/settings.h"
#include "engine/files/atomic_file.h"
#include "engine/vm/readmark.h"
#include "save/byte_codec.h"
#include "save/save_paths.h"

namespace save {

namespace {
bool g_read = false;
}  // namespace

std::vector<TReadMarkRecord> ParseReadMarkFile(std::span<const uint8_t> bytes) {
    std::vector<TReadMarkRecord> records;
    TByteReader in(bytes);
    while (in.Has(kReadMarkHeadSize)) {
        auto head = in.Span(kReadMarkHeadSize);
        const char* name = reinterpret_cast<const char*>(head.data());
        // The search stays inside the name field, so the string built below cannot run on into the
        // sizes that follow it.
        const void* nul = std::memchr(name, 0, engine::kObjectNameSize);
        const uint32_t data_size = LoadU32(head.data() + 128);
        const uint32_t line_count = LoadU32(head.data() + 132);
        if (!nul || line_count > kMaxReadMarkLines || !in.Has(data_size)) break;
        auto bitmap = in.Span(data_size);
        records.push_back({std::string(name, static_cast<const char*>(nul) - name), line_count,
                           std::vector<uint8_t>(bitmap.begin(), bitmap.end())});
    }
    return records;
}

std::vector<uint8_t> EncodeReadMarkFile() {
    TByteWriter out;
    for (const engine::TReadMark* m = engine::ReadMarkList; m; m = m->next) {
        out.Bytes(m->name, sizeof m->name);
        out.U32(static_cast<uint32_t>(m->bitmap.size()));
        out.U32(m->line_count);
        out.Zeros(12);  // the running program's pointers: no meaning on disk
        out.Bytes(m->bitmap.data(), m->bitmap.size());
    }
    // A member of a local is not moved implicitly; without the move the whole buffer would be
    // copied.
    return std::move(out.bytes);
}

void LoadReadMarkFile() {
    if (g_read) return;
    // Set before the file is tried, so a missing or unreadable file is not tried again at the next
    // call either.
    g_read = true;
    auto path = SaveDataPathOnDisk(kReadMarkFileName, false);
    std::vector<uint8_t> bytes;
    if (!path || ReadWholeFile(*path, bytes) != TFileRead::kRead) return;
    for (TReadMarkRecord& r : ParseReadMarkFile(bytes)) {
        if (engine::FindReadMark(r.name)) continue;
        engine::AdoptReadMark(r.name, r.line_count, std::move(r.bitmap));
    }
}

bool WriteReadMarkFile() {
    if (!engine::ReadMarkList || engine::GetLoadSaveDisable() == 1) return true;
    auto bytes = EncodeReadMarkFile();
    auto path = SaveDataPathOnDisk(kReadMarkFileName, true);
    // Serves the case without a path, where the write that takes this string for its own error is
    // not reached.
    std::string error = "the save folder cannot be made";
    if (!path || !engine::WriteFileAtomically(*path, std::span<const uint8_t>(bytes), &error)) {
        std::fprintf(stderr, "%s: %s\n", path ? path->c_str() : kReadMarkFileName, error.c_str());
        return false;
    }
    return true;
}

void ForgetReadMarkFileRead() { g_read = false; }

}  // namespace save
