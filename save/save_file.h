// Save files: one save-point snapshot each. The header (title, counts, the
// audio block, the message window flag, the backlog), the thumbnail, the
// main thread's frames, the value records of the game-global variables, the
// thread's variables and its stack cells, then the blob.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/vm/readmark.h"
#include "engine/vm/variables.h"
#include "save/saved_value.h"

namespace save {

inline constexpr char kSaveFileMagic[] = "SorvekSavV1.104";
constexpr size_t kSaveHeaderSize = 42336;
constexpr size_t kSaveTitleSize = 512;
constexpr size_t kSavedAudioStateSize = 1776;  // at 556; the audio layer's layout
constexpr size_t kSavedAudioStateOffset = 556;
constexpr size_t kBacklogBufferSize = 40000;   // at 2336; the backlog's layout
constexpr size_t kSavedFrameSize = 168;
constexpr int32_t kMaxSavedFrames = 256;

struct TSaveHeader {
    char magic[16];
    char title[kSaveTitleSize];  // CP932, at most 511 bytes and a NUL
    int32_t depth;               // D: frames 0..D of the main thread
    int32_t thumbnail_width;     // W, 0 = no thumbnail
    int32_t thumbnail_height;    // H
    int32_t global_count;        // G
    int32_t thread_count;        // T
    int32_t stack_count;         // S
    int32_t blob_size;           // B
    uint8_t audio[kSavedAudioStateSize];
    int32_t console_open;
    uint8_t backlog[kBacklogBufferSize];
};
// The live snapshot header: the save point fills it, a load overwrites it.
extern TSaveHeader SaveHeader;

// One call level of the main thread; every offset is from the start of the
// code of the object named in the same record, 0 = none for the handlers.
struct TSavedFrame {
    char object[engine::kObjectNameSize];  // normalised name, zero-padded
    int32_t ip;  // top frame: the save_point call instruction itself
    int32_t base;
    int32_t sp;
    int32_t discard_result;
    int32_t line;
    int32_t decide_handler;  // A
    int32_t cancel_handler;  // B
    int32_t skip_handler;    // C
    int32_t resume_point;
    int32_t exit_point;
};

// The snapshot a save file is written from.
enum TSnapshotTable { kSnapshotGlobals, kSnapshotThread, kSnapshotStack, kSnapshotTableCount };
extern engine::TVariableTable SnapshotTables[kSnapshotTableCount];
extern TSavedFrame SavedFrames[kMaxSavedFrames];
extern std::vector<uint8_t> ThumbnailPixels;  // W x H x 3, rows top-down, BGR

// A file that passed every format check; nothing of it is applied yet.
struct TSaveImage {
    TSaveHeader header;  // title cut to end inside its field
    std::span<const uint8_t> thumbnail;  // W x H x 3 bytes when W != 0
    std::vector<TSavedFrame> frames;     // D + 1
    std::vector<TSavedValue> records[kSnapshotTableCount];
    std::span<const uint8_t> blob;
};
// The spans point into `bytes`.
std::optional<TSaveImage> ParseSaveFile(std::span<const uint8_t> bytes, std::string* why = nullptr);
// Only the header (title, date readers); false when it is not a save header.
bool ParseSaveHeader(std::span<const uint8_t> bytes, TSaveHeader& header);

// The bytes of the current snapshot; the live header gets the counts, the
// blob size and (without thumbnail pixels) W = H = 0. nullopt when the
// depth is out of range or the blob would pass 2 GiB.
std::optional<std::vector<uint8_t>> EncodeSaveFile();

// Writes the snapshot to the on-disk path (its folder made when missing),
// then the system file; nothing at all while LOADSAVEDISABLE is 1. A failed
// write keeps the old file whole, shows the error box and answers false.
bool WriteSaveFile(const std::string& disk_path);

void PutSaveHeader(std::vector<uint8_t>& out, const TSaveHeader& header);
void PutSavedFrame(std::vector<uint8_t>& out, const TSavedFrame& frame);

}  // namespace save
