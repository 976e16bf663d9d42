/*
 * Loads the persistent variables and the name registry from one file and writes them back. Reading
 * checks the whole image before PersistentVariables and SystemFileHeader receive anything from it,
 * so a refused file leaves an empty table and a cleared registry. Writing turns copies of the
 * variables into records and a blob, joins them with the header in one buffer and replaces the
 * file atomically. ReadSystemFile has to run before the first WriteSystemFile, or the stored state
 * is replaced unread; g_keep_refused carries a refusal from the read to the next write.
 */
#include "save/system_file.h"

#include <cstdio>
#include <cstring>

#include "engine/config/settings.h"
#include "engine/files/atomic_file.h"
#include "engine/vm/variables.h"
#include "save/byte_codec.h"
#include "save/save_paths.h"

namespace save {

TSystemFileHeader SystemFileHeader = {};

namespace {

// Set by the first read even when the file is missing or refused, so a later reset does not try
// again.
bool g_read = false;
// The file found at start was refused: it is kept aside before this run's
// first write replaces it, so whatever is left in it can still be looked at.
bool g_keep_refused = false;

// Callers that answer an optional drop the false with a comma and return nullopt. A null why is
// allowed.
bool Refuse(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

}  // namespace

// The layout is 16 bytes of magic, two 4-byte counts and 10000 hashes of 4 bytes, 40024 in all,
// then the records, then the blob. The blob is not copied, so bytes must outlive the image.
std::optional<TSystemFileImage> ParseSystemFile(std::span<const uint8_t> bytes, std::string* why) {
    TSystemFileImage image{};
    TByteReader in(bytes);
    in.Bytes(image.header.magic, sizeof image.header.magic);
    image.header.count = in.I32();
    image.header.blob_size = in.I32();
    for (uint32_t& hash : image.header.NameRegistry) hash = in.U32();
    if (in.failed) return Refuse(why, "the file is shorter than its header"), std::nullopt;
    // strcmp needs a NUL inside the 16 bytes, so memchr looks for one first.
    if (!std::memchr(image.header.magic, 0, sizeof image.header.magic) ||
        std::strcmp(image.header.magic, kSystemFileMagic) != 0)
        return Refuse(why, "not a system file of this version"), std::nullopt;
    const int64_t n = image.header.count, b = image.header.blob_size;
    // Negative values go before the casts below, which would turn -1 into a huge unsigned number.
    if (n < 0 || b < 0) return Refuse(why, "a negative count or size"), std::nullopt;
    // With 3 records and a blob of 100 bytes, 3 * 16 + 100 = 148 bytes must follow the header. The
    // sum is made in 64 bits, where the largest int32_t counts cannot overflow it.
    if (!in.Has(static_cast<uint64_t>(n) * kSavedValueSize + static_cast<uint64_t>(b)))
        return Refuse(why, "the records or the blob pass the file's end"), std::nullopt;
    auto records = in.Span(static_cast<uint64_t>(n) * kSavedValueSize);
    image.records.reserve(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) image.records.push_back(GetSavedValue(records.data() + i * kSavedValueSize));
    image.blob = in.Span(static_cast<uint64_t>(b));
    TSavedBlob blob(image.blob);
    if (!CheckSavedValues(image.records, blob, true, why)) return std::nullopt;
    return image;
}

bool HasRegisteredNames() {
    for (uint32_t hash : SystemFileHeader.NameRegistry)
        if (hash != 0) return true;
    return false;
}

std::optional<std::vector<uint8_t>> EncodeSystemFile() {
    const engine::TVariableTable& table = engine::PersistentVariables;
    const size_t n = table.count > 0 ? static_cast<size_t>(table.count) : 0;
    // The file is written from copies, as the persistent values may change
    // while a later write is still pending in another form.
    std::vector<engine::TScriptValue> copies(n);
    TCopyShare share;
    // One share map serves the whole loop, so an int or float array held by two variables is
    // copied once and written once.
    for (size_t i = 0; i < n; ++i) DeepCopyValue(copies[i], table.entries[i], share);
    const std::span<const engine::TScriptValue> lists[] = {copies};
    auto serialised = SerialiseValues(lists);
    // Released before the nullopt test, so both ways out drop the copies.
    for (engine::TScriptValue& v : copies) engine::ReleaseValue(v);
    if (!serialised) return std::nullopt;

    TByteWriter out;
    out.bytes.reserve(kSystemFileHeaderSize + n * kSavedValueSize + serialised->blob.size());
    char magic[16] = {};
    // The magic is 15 characters and its NUL, which fills the field exactly and meets the parser's
    // memchr test.
    std::memcpy(magic, kSystemFileMagic, sizeof kSystemFileMagic);
    out.Bytes(magic, sizeof magic);
    out.I32(static_cast<int32_t>(n));
    out.I32(static_cast<int32_t>(serialised->blob.size()));
    for (uint32_t hash : SystemFileHeader.NameRegistry) out.U32(hash);
    for (const TSavedValue& r : serialised->records[0]) PutSavedValue(out.bytes, r);
    out.Bytes(serialised->blob.data(), serialised->blob.size());
    return std::move(out.bytes);
}

// True also means that there was nothing to write or that writing is switched off.
bool WriteSystemFile() {
    if (engine::GetLoadSaveDisable() == 1) return true;
    std::memset(SystemFileHeader.magic, 0, sizeof SystemFileHeader.magic);
    std::memcpy(SystemFileHeader.magic, kSystemFileMagic, sizeof kSystemFileMagic);
    SystemFileHeader.count = engine::PersistentVariables.count;
    // The registered names are kept here too, so the file is written when
    // there are either.
    if (SystemFileHeader.count <= 0 && !HasRegisteredNames()) return true;
    auto bytes = EncodeSystemFile();
    if (!bytes) {
        std::fprintf(stderr, "%s: the persistent variables are too large to be saved\n", kSystemFileName);
        return false;
    }
    // The blob size sits at byte 20 of the encoded file, after the magic (16) and the count (4).
    SystemFileHeader.blob_size = static_cast<int32_t>(LoadU32(bytes->data() + 20));
    auto path = SaveDataPathOnDisk(kSystemFileName, true);
    if (!path) {
        std::fprintf(stderr, "%s: the save folder cannot be made\n", kSystemFileName);
        return false;
    }
    // The bytes and the folder are ready by now; an earlier return leaves the flag set for a later
    // write. An older .bad file is replaced.
    if (g_keep_refused) {
        std::rename(path->c_str(), (*path + ".bad").c_str());
        g_keep_refused = false;
    }
    std::string error;
    if (!engine::WriteFileAtomically(*path, std::span<const uint8_t>(*bytes), &error)) {
        std::fprintf(stderr, "%s: %s\n", path->c_str(), error.c_str());
        return false;
    }
    return true;
}

void ReadSystemFile() {
    // Once per run, while the persistent variables have no table yet.
    if (g_read || engine::PersistentVariables.entries) return;
    g_read = true;
    SystemFileHeader = {};
    auto path = SaveDataPathOnDisk(kSystemFileName, false);
    std::vector<uint8_t> bytes;
    TFileRead read = path ? ReadWholeFile(*path, bytes) : TFileRead::kMissing;
    std::string why = "it cannot be read";
    if (read == TFileRead::kRead) {
        if (auto image = ParseSystemFile(bytes, &why)) {
            const int32_t n = image->header.count;
            // The spare capacity comes on top of what was read: 50 variables give room for 50 +
            // 1024.
            engine::InitVariableTable(engine::PersistentVariables, n + engine::kInitialTableCapacity);
            // One TSavedBlob for the whole loop, since objects are shared by offset through its
            // map; a new one for each record would split arrays that two variables share.
            TSavedBlob blob(image->blob);
            for (int32_t i = 0; i < n; ++i)
                ReadSavedValue(engine::PersistentVariables.entries[i], image->records[static_cast<size_t>(i)], blob,
                               engine::kScopePersistent);
            engine::PersistentVariables.count = n;
            SystemFileHeader = image->header;
            return;
        }
    }
    // Missing and refused files both end here with an empty table. Only the refused one is
    // reported and kept aside.
    engine::InitVariableTable(engine::PersistentVariables, engine::kInitialTableCapacity);
    if (read == TFileRead::kMissing) return;
    g_keep_refused = true;
    // Told on stderr, the debugger output of this platform (UTF-8 there).
    std::fprintf(stderr, "エターナルフラグの読み込みに失敗しました (%s: %s)\n",
                 path ? path->c_str() : kSystemFileName, why.c_str());
}

// The table test in ReadSystemFile still applies: the next call reads only if PersistentVariables
// has no entries by then.
void ForgetSystemFileRead() {
    g_read = false;
    g_keep_refused = false;
}

}  // namespace save
