/*
 * Copies the state of script thread 0 into snapshot tables, frames and a header, and turns slot
 * numbers into files whose title and date can be read from the head and the file time alone.
 * TakeSnapshot drops the old snapshot, resolves every frame, then copies the three value tables
 * and sets SnapshotValid last. The slot readers go through SaveSlotPath and SlotFileOnDisk, and
 * give an empty string unless the file starts with the save magic.
 */
#include "save/save_point.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/config/registry.h"
#include "engine/vm/object.h"
#include "engine/vm/opcodes.h"
#include "engine/vm/thread.h"
#include "engine/vm/variables.h"
#include "graphics/text/backlog_buffer.h"
#include "platform/sjis.h"
#include "save/save_file.h"
#include "save/save_paths.h"
#include "save/save_state.h"
#include "save/slot_hooks.h"

namespace save {

namespace {

// The snapshot tables grow as the value tables do: by 256 once the count
// comes within 8 of the capacity.
void MakeRoom(engine::TVariableTable& table, int32_t count) {
    // Starting from 256, a count of 248 fails this test, as 256 - 8 is not above 248, and the loop
    // below goes on to 512.
    if (table.entries && table.capacity - engine::kTableHeadroom > count) return;
    int32_t capacity = std::max(table.capacity, engine::kInitialTableCapacity);
    while (capacity - engine::kTableHeadroom <= count) capacity += engine::kTableGrowth;
    engine::InitVariableTable(table, capacity);
}

// The cells are overwritten without a release, so the table must be empty, as ReleaseSnapshot
// leaves it.
void CopyInto(engine::TVariableTable& table, const engine::TScriptValue* values, int32_t count, TCopyShare& share) {
    MakeRoom(table, count);
    for (int32_t i = 0; i < count; ++i) DeepCopyValue(table.entries[i], values[i], share);
    table.count = count;
}

// An address as an offset into the block that holds `base`; 0 when unset or
// in another block (a handler of another object cannot be named here).
int32_t OffsetIn(engine::CodeAddress address, const uint8_t* begin, const uint8_t* end) {
    // The end is exclusive. An address equal to begin also gives 0, the same result as an unset
    // one.
    if (!address || address < begin || address >= end) return 0;
    return static_cast<int32_t>(address - begin);
}

std::string ReadHeaderBytes(const std::string& path, size_t size) {
    std::string out(size, '\0');
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return {};
    size_t got = std::fread(out.data(), 1, size, f);
    std::fclose(f);
    out.resize(got);
    return out;
}

bool HasSaveMagic(const std::string& head) {
    return head.size() >= 16 && std::memcmp(head.data(), kSaveFileMagic, sizeof kSaveFileMagic) == 0;
}

}  // namespace

void ReleaseSnapshot() {
    for (engine::TVariableTable& t : SnapshotTables) engine::ClearVariableTable(t);
}

void CutSaveTitle(std::string_view title, char (&field)[512]) {
    size_t end = 0;
    while (end < title.size()) {
        // A character is taken whole or not at all: after 510 bytes, a two-byte character would
        // end at 512, above the limit of 511, so the title stops at 510 and the zero fill supplies
        // the NUL.
        size_t next = end + platform::CharLength(title, end);
        if (next > kSaveTitleSize - 1) break;
        end = next;
    }
    std::memset(field, 0, sizeof field);
    if (end) std::memcpy(field, title.data(), end);  // an int argument gives an empty view without data
}

void SetSaveTitle(std::string_view title) { CutSaveTitle(title, SaveHeader.title); }

bool TakeSnapshot() {
    engine::TScriptThread* t = engine::FindThreadById(0);
    ReleaseSnapshot();
    // Cleared before the early returns, so a failed attempt leaves no flag standing over the
    // emptied tables.
    SnapshotValid = 0;
    if (!t) return false;
    const int32_t depth = t->depth;
    // Frames first: a frame outside every loaded object leaves no snapshot.
    for (int32_t i = 0; i <= depth; ++i) {
        const engine::TCallFrame& f = t->frames[i];
        const uint8_t* begin = nullptr;
        const uint8_t* end = nullptr;
        engine::TScriptObject* o = engine::FindObjectByAddress(f.ip);
        if (!o || !engine::FindCodeBlock(f.ip, &begin, &end)) return false;
        TSavedFrame& s = SavedFrames[i];
        s = {};
        std::memcpy(s.object, o->name, sizeof s.object);
        s.ip = OffsetIn(f.ip, begin, end);
        s.base = f.base;
        s.sp = f.sp;
        s.discard_result = f.discard_result;
        s.line = f.line;
        s.decide_handler = OffsetIn(f.decide_handler, begin, end);
        s.cancel_handler = OffsetIn(f.cancel_handler, begin, end);
        s.skip_handler = OffsetIn(f.skip_handler, begin, end);
        s.resume_point = OffsetIn(f.resume_point, begin, end);
        s.exit_point = OffsetIn(f.exit_point, begin, end);
    }
    // The top frame's offset designates this very save_point call, so that
    // a load runs it again.
    SavedFrames[depth].ip -= static_cast<int32_t>(engine::kBuiltinInstructionSize);
    const int32_t sp = t->frames[depth].sp;
    // One share map serves all three tables: an array held by both a global and a stack cell
    // becomes a single copy, so the two still see each other's writes after a load.
    TCopyShare share;
    CopyInto(SnapshotTables[kSnapshotGlobals], engine::GlobalVariables.entries, engine::GlobalVariables.count, share);
    CopyInto(SnapshotTables[kSnapshotThread], t->variables.entries, t->variables.count, share);
    CopyInto(SnapshotTables[kSnapshotStack], t->stack, sp, share);
    std::memset(SaveHeader.magic, 0, sizeof SaveHeader.magic);
    std::memcpy(SaveHeader.magic, kSaveFileMagic, sizeof kSaveFileMagic);
    SaveHeader.depth = depth;
    SaveHeader.global_count = engine::GlobalVariables.count;
    SaveHeader.thread_count = t->variables.count;
    SaveHeader.stack_count = sp;
    SaveAudioState(SaveHeader.audio);
    SaveHeader.console_open = SlotHooks().is_console_open ? SlotHooks().is_console_open() : 0;
    std::memcpy(SaveHeader.backlog, graphics::GetBacklogBuffer(), kBacklogBufferSize);
    SnapshotValid = 1;
    return true;
}

bool IsLastSaveSlot(int32_t slot) { return slot < 0 || slot == 10001; }

std::string SaveSlotPath(int32_t slot) {
    char name[64];
    if (IsLastSaveSlot(slot)) return std::string(kSaveFolder) + "\\sorvek_last.sav";
    if (slot <= 9999) {
        std::snprintf(name, sizeof name, "%s\\sorvek_%04d.sav", kSaveFolder, slot);
        return name;
    }
    // With QuickNum 11, q is 3: slot 10000 gives 14 % 8 = 6, slot 10002 gives 12 % 8 = 4 and slot
    // 10011 gives 3 itself. Slot 10001 has already returned as the last save.
    int32_t q = engine::ReadRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "QuickNum", 0) % 8;
    if (q < 0) q += 8;
    // The C remainder: slots beyond the ring's newest give negative names.
    const int64_t index = (int64_t{q} + 10011 - slot) % 8;
    std::snprintf(name, sizeof name, "%s\\sorvek_quick%d.sav", kSaveFolder, static_cast<int>(index));
    return name;
}

std::optional<std::string> SlotFileOnDisk(int32_t slot, bool create) {
    std::string path = SaveSlotPath(slot);
    // The folder name has 8 letters and sizeof adds its NUL, so 9 characters go, the backslash
    // included. SaveDataPathOnDisk puts the folder back in front.
    return SaveDataPathOnDisk(std::string_view(path).substr(sizeof kSaveFolder), create);
}

std::string ReadSaveTitle(int32_t slot) {
    auto path = SlotFileOnDisk(slot);
    if (!path) return {};
    std::string head = ReadHeaderBytes(*path, 16 + kSaveTitleSize);
    if (!HasSaveMagic(head) || head.size() < 16 + kSaveTitleSize) return {};
    // The title ends inside its field whatever the file holds.
    std::string title = head.substr(16, kSaveTitleSize - 1);
    // When no NUL is found, find gives npos and substr keeps the whole string.
    return title.substr(0, title.find('\0'));
}

std::string ReadSaveDate(int32_t slot) {
    auto path = SlotFileOnDisk(slot);
    struct stat st;
    if (!path || stat(path->c_str(), &st) != 0 || !HasSaveMagic(ReadHeaderBytes(*path, 16))) return {};
    struct tm tm;
    time_t when = st.st_mtim.tv_sec;
    if (!localtime_r(&when, &tm)) return {};
    char text[64];
    // tm_year counts from 1900, so 2024 is 124 and prints as 24; tm_mon counts from 0.
    std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", tm.tm_year % 100, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return text;
}

}  // namespace save
