/*
 * Converts between the live snapshot globals and the bytes of a save file. Writing goes from the
 * globals through EncodeSaveFile, which also updates the live header, to an atomic file write;
 * reading goes through ParseSaveFile, which builds a separate image and leaves the globals alone.
 * Both directions use the same sequence of header, thumbnail, frames, three record tables and
 * blob, with no offsets stored, so a change to one side needs the same change on the other. The
 * parser checks each count against the bytes that remain before it reads or allocates by it.
 */
#include "save/save_file.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/config/settings.h"
#include "engine/files/atomic_file.h"
#include "engine/system/msgbox.h"
#include "platform/sjis.h"
#include "save/byte_codec.h"
#include "save/system_file.h"

namespace save {

TSaveHeader SaveHeader = {};
engine::TVariableTable SnapshotTables[kSnapshotTableCount];
TSavedFrame SavedFrames[kMaxSavedFrames] = {};
std::vector<uint8_t> ThumbnailPixels;

namespace {

// Callers put this before a comma: the reason is stored, the false is dropped and the expression
// after the comma is what they return.
bool Refuse(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// A short input is not reported here but stays in in.failed, which callers must test afterwards.
// The field order must match PutSaveHeader.
void ReadHeader(TByteReader& in, TSaveHeader& h) {
    in.Bytes(h.magic, sizeof h.magic);
    in.Bytes(h.title, sizeof h.title);
    h.depth = in.I32();
    h.thumbnail_width = in.I32();
    h.thumbnail_height = in.I32();
    h.global_count = in.I32();
    h.thread_count = in.I32();
    h.stack_count = in.I32();
    h.blob_size = in.I32();
    in.Bytes(h.audio, sizeof h.audio);
    h.console_open = in.I32();
    in.Bytes(h.backlog, sizeof h.backlog);
}

// Reads the fields in the order PutSavedFrame writes them. It has no failure result, so the caller
// makes sure beforehand that the bytes of the frames are there.
TSavedFrame ReadFrame(TByteReader& in) {
    TSavedFrame f;
    in.Bytes(f.object, sizeof f.object);
    f.ip = in.I32();
    f.base = in.I32();
    f.sp = in.I32();
    f.discard_result = in.I32();
    f.line = in.I32();
    f.decide_handler = in.I32();
    f.cancel_handler = in.I32();
    f.skip_handler = in.I32();
    f.resume_point = in.I32();
    f.exit_point = in.I32();
    return f;
}

bool IsSaveMagic(const char (&magic)[16]) {
    // strcmp may run only once a NUL is known to lie inside the field. The 15 characters of the
    // magic and their NUL fill the 16 bytes exactly.
    return std::memchr(magic, 0, sizeof magic) && std::strcmp(magic, kSaveFileMagic) == 0;
}

}  // namespace

void PutSaveHeader(std::vector<uint8_t>& out, const TSaveHeader& h) {
    TByteWriter w;
    // The swap lends the caller's buffer to the writer and the one at the end gives it back, so
    // the header is appended to what is there without copying it.
    w.bytes.swap(out);
    w.Bytes(h.magic, sizeof h.magic);
    // The header is const, so the NUL is forced into a copy; a title that fills all 512 bytes
    // loses its last one.
    char title[kSaveTitleSize];
    std::memcpy(title, h.title, sizeof title);
    title[kSaveTitleSize - 1] = '\0';
    w.Bytes(title, sizeof title);
    w.I32(h.depth);
    w.I32(h.thumbnail_width);
    w.I32(h.thumbnail_height);
    w.I32(h.global_count);
    w.I32(h.thread_count);
    w.I32(h.stack_count);
    w.I32(h.blob_size);
    w.Bytes(h.audio, sizeof h.audio);
    w.I32(h.console_open);
    w.Bytes(h.backlog, sizeof h.backlog);
    w.bytes.swap(out);
}

void PutSavedFrame(std::vector<uint8_t>& out, const TSavedFrame& f) {
    TByteWriter w;
    w.bytes.swap(out);
    w.Bytes(f.object, sizeof f.object);
    for (int32_t v : {f.ip, f.base, f.sp, f.discard_result, f.line, f.decide_handler, f.cancel_handler, f.skip_handler,
                      f.resume_point, f.exit_point})
        w.I32(v);
    w.bytes.swap(out);
}

bool ParseSaveHeader(std::span<const uint8_t> bytes, TSaveHeader& header) {
    TByteReader in(bytes);
    // The caller's header is overwritten before the checks, so its contents count only when the
    // answer is true.
    ReadHeader(in, header);
    header.title[kSaveTitleSize - 1] = '\0';
    return !in.failed && IsSaveMagic(header.magic);
}

std::optional<TSaveImage> ParseSaveFile(std::span<const uint8_t> bytes, std::string* why) {
    TSaveImage image{};
    TSaveHeader& h = image.header;
    TByteReader in(bytes);
    ReadHeader(in, h);
    if (in.failed) return Refuse(why, "the file is shorter than its header"), std::nullopt;
    if (!IsSaveMagic(h.magic)) return Refuse(why, "not a save file of this version"), std::nullopt;
    h.title[kSaveTitleSize - 1] = '\0';
    // The depth is the index of the last frame, not a count: 255 is the highest allowed and gives
    // 256 frames.
    if (h.depth < 0 || h.depth >= kMaxSavedFrames) return Refuse(why, "a frame depth out of range"), std::nullopt;
    if (h.thumbnail_width < 0 || h.thumbnail_height < 0)
        return Refuse(why, "a negative thumbnail size"), std::nullopt;
    if (h.global_count < 0 || h.thread_count < 0 || h.stack_count < 0 || h.blob_size < 0)
        return Refuse(why, "a negative count or size"), std::nullopt;
    if (h.thumbnail_width != 0) {
        // Widened before multiplying: two sides near 2^31 times 3 give about 1.4e19, which still
        // fits 64 bits unsigned but would overflow an int.
        const uint64_t pixels = uint64_t(h.thumbnail_width) * uint64_t(h.thumbnail_height) * 3;
        if (!in.Has(pixels)) return Refuse(why, "the thumbnail passes the file's end"), std::nullopt;
        image.thumbnail = in.Span(pixels);
    }
    const uint64_t frames = uint64_t(h.depth) + 1;
    if (!in.Has(frames * kSavedFrameSize)) return Refuse(why, "the frames pass the file's end"), std::nullopt;
    for (uint64_t i = 0; i < frames; ++i) image.frames.push_back(ReadFrame(in));
    const int32_t counts[kSnapshotTableCount] = {h.global_count, h.thread_count, h.stack_count};
    uint64_t total = 0;
    for (int32_t c : counts) total += uint64_t(c);
    // Covers all three tables and the blob at once, before the reserve below, so a damaged count
    // cannot ask for a huge allocation.
    if (!in.Has(total * kSavedValueSize + uint64_t(h.blob_size)))
        return Refuse(why, "the records or the blob pass the file's end"), std::nullopt;
    for (int t = 0; t < kSnapshotTableCount; ++t) {
        auto records = in.Span(uint64_t(counts[t]) * kSavedValueSize);
        image.records[t].reserve(static_cast<size_t>(counts[t]));
        for (int32_t i = 0; i < counts[t]; ++i)
            image.records[t].push_back(GetSavedValue(records.data() + size_t(i) * kSavedValueSize));
    }
    // Bytes after the blob are not looked at and do not make the file fail.
    image.blob = in.Span(uint64_t(h.blob_size));
    // The values are checked last because the check needs the blob, which is stored behind all the
    // records.
    TSavedBlob blob(image.blob);
    for (int t = 0; t < kSnapshotTableCount; ++t)
        if (!CheckSavedValues(image.records[t], blob, t != kSnapshotStack, why)) return std::nullopt;
    return image;
}

std::optional<std::vector<uint8_t>> EncodeSaveFile() {
    TSaveHeader& h = SaveHeader;
    if (h.depth < 0 || h.depth >= kMaxSavedFrames) return std::nullopt;
    // Negative sides are clamped first, as a cast to unsigned would turn them into huge factors.
    const uint64_t pixels = uint64_t(std::max(h.thumbnail_width, 0)) * uint64_t(std::max(h.thumbnail_height, 0)) * 3;
    // A size that does not fit the pixels drops the thumbnail instead of failing the save: 160 x
    // 120 needs exactly 57600 bytes.
    if (ThumbnailPixels.empty() || h.thumbnail_width <= 0 || h.thumbnail_height <= 0 ||
        pixels != ThumbnailPixels.size()) {
        h.thumbnail_width = 0;
        h.thumbnail_height = 0;
    }
    std::span<const engine::TScriptValue> lists[kSnapshotTableCount];
    for (int t = 0; t < kSnapshotTableCount; ++t) {
        const engine::TVariableTable& table = SnapshotTables[t];
        // A table without entries counts as empty whatever its count says, and a negative count
        // becomes 0.
        lists[t] = {table.entries, table.entries ? static_cast<size_t>(std::max(table.count, 0)) : 0};
    }
    // Done before the counts are set, so a refusal here leaves the live header's counts as they
    // were.
    auto serialised = SerialiseValues(lists);
    if (!serialised) return std::nullopt;
    std::memset(h.magic, 0, sizeof h.magic);
    std::memcpy(h.magic, kSaveFileMagic, sizeof kSaveFileMagic);
    h.global_count = static_cast<int32_t>(lists[kSnapshotGlobals].size());
    h.thread_count = static_cast<int32_t>(lists[kSnapshotThread].size());
    h.stack_count = static_cast<int32_t>(lists[kSnapshotStack].size());
    h.blob_size = static_cast<int32_t>(serialised->blob.size());

    std::vector<uint8_t> out;
    size_t records = 0;
    for (auto& list : serialised->records) records += list.size();
    // Only spares reallocations: with a 57600-byte thumbnail and depth 2 it is 42336 + 57600 + 3 *
    // 168 = 100440 bytes plus the records and blob.
    out.reserve(kSaveHeaderSize + (h.thumbnail_width ? ThumbnailPixels.size() : 0) +
                size_t(h.depth + 1) * kSavedFrameSize + records * kSavedValueSize + serialised->blob.size());
    PutSaveHeader(out, h);
    if (h.thumbnail_width != 0) out.insert(out.end(), ThumbnailPixels.begin(), ThumbnailPixels.end());
    for (int32_t i = 0; i <= h.depth; ++i) PutSavedFrame(out, SavedFrames[i]);
    for (auto& list : serialised->records)
        for (const TSavedValue& r : list) PutSavedValue(out, r);
    out.insert(out.end(), serialised->blob.begin(), serialised->blob.end());
    return out;
}

bool WriteSaveFile(const std::string& disk_path) {
    // Answers true although nothing is written: disabled saving is not a failure to the caller.
    if (engine::GetLoadSaveDisable() == 1) return true;
    auto bytes = EncodeSaveFile();
    std::string error;
    std::filesystem::path parent = std::filesystem::path(disk_path).parent_path();
    bool ok = bytes && (parent.empty() || engine::CreateFolderPath(parent.string())) &&
              engine::WriteFileAtomically(disk_path, std::span<const uint8_t>(*bytes), &error);
    if (!ok) {
        std::fprintf(stderr, "%s: %s\n", disk_path.c_str(), bytes ? error.c_str() : "the snapshot cannot be stored");
        engine::ShowErrorBox("%s", platform::Utf8ToCp932("ファイルの書き込みでエラーが発生しました").c_str());
    }
    // Reached after a failed save too; its outcome does not change the answer.
    WriteSystemFile();
    return ok;
}

}  // namespace save
