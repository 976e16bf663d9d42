// save_point and the slot commands: save_to_slot, load_from_slot,
// save_delete, save_copy, the titles and dates, get_datetime_string, the
// file dialogs and the save switches.
#include "save/slot_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/files/atomic_file.h"
#include "engine/library/args.h"
#include "engine/vm/builtin.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/thread.h"
#include "engine/vm/thread_commands.h"
#include "save/save_file.h"
#include "save/save_paths.h"
#include "save/save_point.h"
#include "save/save_state.h"
#include "save/slot_hooks.h"
#include "save/system_file.h"

namespace save {

// This comes from the thumbnail commands' own source and is absent from slot_commands.h.
// RegisterSaveSlotCommands calls it last, so one call registers both sets.
void RegisterThumbnailCommands();

// The hooks are built at the first call, so a caller that runs during static initialisation still
// finds them ready with every pointer null.
TSlotHooks& SlotHooks() {
    static TSlotHooks hooks;
    return hooks;
}

namespace {

using engine::library::ArgInt;
using engine::library::ArgText;

// Arguments count from 1, so k <= n tests that the script passed this one. save_to_slot without
// arguments therefore acts on slot 0.
int Int(int k, int32_t n, int32_t fallback = 0) { return k <= n ? ArgInt(k) : fallback; }
// The script gets its value through the stack. The returned 0 is separate from it and stays 0 even
// for Result(-1).
int Result(int32_t value) {
    engine::PushInt(value);
    return 0;
}
int Text(const std::string& text) {
    engine::PushString(text);
    return 0;
}

void RefreshMenu() {
    if (engine::EngineCommandHooks.refresh_menu) engine::EngineCommandHooks.refresh_menu();
}

// The first of id 0 in the thread list.
bool OnMainThread() {
    engine::TScriptThread* t = engine::CurrentThread();
    return t && t == engine::FindThreadById(0);
}

// The title is set even while saving is switched off; only the snapshot depends on both switches.
// The command ends through FinishWithZero, which is handed n and discard, instead of pushing by
// Result.
int SavePoint(int32_t n, int discard) {
    if (n >= 1) SetSaveTitle(ArgText(1));
    // Off the main thread only the title is set: the main thread's top frame
    // is at no save_point call, so a load would resume inside an instruction.
    if (SaveAllowed && SavePointsEnabled && OnMainThread()) TakeSnapshot();
    return engine::FinishWithZero(n, discard);
}

// Without a snapshot no save file is written, as when saving is not allowed;
// the system file still is.
bool WriteSnapshotTo(const std::optional<std::string>& path) {
    // False covers both a missing snapshot or path and a failed save file; the outcome of
    // WriteSystemFile is not passed on.
    if (!SnapshotValid || !path) {
        WriteSystemFile();
        return false;
    }
    return WriteSaveFile(*path);
}

// The first save to the last-save slot after a load is skipped, because the load left JustLoaded
// at 1. This call clears the flag, so the next one writes; a call for another slot writes at once
// and clears it too. With saving off it returns earlier and the flag stays. The script gets 0 in
// every case, so it cannot tell a skipped or failed write from a good one.
int SaveToSlot(int32_t n, int) {
    const int32_t slot = Int(1, n);
    if (!SaveAllowed) return Result(0);
    if (!(IsLastSaveSlot(slot) && JustLoaded)) WriteSnapshotTo(SlotFileOnDisk(slot, true));
    JustLoaded = 0;
    return Result(0);
}

// Nothing is read here: LoadPath names the file and the VM state kVmLoad asks for the load.
// LoadPath changes even when the answer is -1. Only readability is tested, not the contents.
int LoadFromSlot(int32_t n, int) {
    auto path = SlotFileOnDisk(Int(1, n));
    LoadPath = path ? *path : std::string();
    if (!path || access(path->c_str(), R_OK) != 0) return Result(-1);
    engine::SetVmState(engine::kVmLoad);
    // Both save switches come back on, whatever the script had set before the load.
    JustLoaded = SaveAllowed = SavePointsEnabled = 1;
    // A nonzero SystemMenuCode would keep DispatchSystemRequest from handling anything after the
    // load, so the menu state ends here.
    SystemMenuCode = ActiveSystemRequest = 0;
    if (SlotHooks().free_parked_hit_areas) SlotHooks().free_parked_hit_areas();
    if (engine::RunHooks.close_movie) engine::RunHooks.close_movie();
    return Result(0);
}

// A numbered file: no last-save or quick-save mapping.
std::optional<std::string> NumberedFile(int32_t number, bool create) {
    char name[32];
    // Four digits are a minimum width: 7 gives sorvek_0007.sav and 12345 gives sorvek_12345.sav.
    // Even the longest int32_t, 11 characters with its sign, needs 23 bytes with the NUL.
    std::snprintf(name, sizeof name, "sorvek_%04d.sav", number);
    return SaveDataPathOnDisk(name, create);
}

// The answer is -1 whether or not a file was there to delete.
int SaveDelete(int32_t n, int) {
    if (auto path = NumberedFile(Int(1, n), false)) unlink(path->c_str());
    return Result(-1);
}

// Sets access and modification time alike. A failure is ignored and leaves the file with the time
// of its writing.
void SetWriteTime(const std::string& path, const struct timespec& when) {
    struct timespec times[2] = {when, when};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

// Copies the file's bytes and its modification time, so the copy keeps the date of the original
// save. Every outcome answers -1. Equal numbers return first, before the failure branch could
// delete the only file.
int SaveCopy(int32_t n, int) {
    const int32_t from = Int(1, n), to = Int(2, n);
    if (from == to) return Result(-1);
    auto source = NumberedFile(from, false);
    auto dest = NumberedFile(to, true);
    if (!source || !dest) return Result(-1);
    struct stat st;
    std::vector<uint8_t> bytes;
    if (stat(source->c_str(), &st) != 0 || ReadWholeFile(*source, bytes) != TFileRead::kRead) {
        // A source that is missing or unreadable leaves no destination either: copying an empty
        // slot empties the target.
        unlink(dest->c_str());
        return Result(-1);
    }
    // Through the atomic writer: the old destination stays whole until the
    // copy is.
    if (engine::WriteFileAtomically(*dest, std::span<const uint8_t>(bytes))) SetWriteTime(*dest, st.st_mtim);
    return Result(-1);
}

int SaveGetTitle(int32_t n, int) { return Text(ReadSaveTitle(Int(1, n))); }

int SaveSetTitle(int32_t n, int) {
    auto path = SlotFileOnDisk(Int(1, n));
    std::string title(n >= 2 ? ArgText(2) : std::string_view());
    struct stat st;
    std::vector<uint8_t> bytes;
    // The size is tested before the magic is compared and before the title is copied in at byte
    // 16, so neither access passes the end of the buffer. The time is taken here because the
    // rewrite changes it.
    if (!path || stat(path->c_str(), &st) != 0 || ReadWholeFile(*path, bytes) != TFileRead::kRead ||
        bytes.size() < 16 + kSaveTitleSize || std::memcmp(bytes.data(), kSaveFileMagic, sizeof kSaveFileMagic) != 0)
        return Result(0);
    char field[kSaveTitleSize];
    CutSaveTitle(title, field);
    std::memcpy(bytes.data() + 16, field, kSaveTitleSize);
    // Rewritten whole through the writer, then the date of saving is put back.
    if (engine::WriteFileAtomically(*path, std::span<const uint8_t>(bytes))) SetWriteTime(*path, st.st_mtim);
    return Result(0);
}

int SaveGetDate(int32_t n, int) { return Text(ReadSaveDate(Int(1, n))); }

int GetDatetimeString(int32_t, int) {
    time_t now = time(nullptr);
    struct tm tm;
    if (!localtime_r(&now, &tm)) return Text("");
    char text[64];
    // tm_mon counts from 0 and tm_year from 1900. For 5 March 2024, 14:07:09, they are 2 and 124,
    // which gives "03/05/24 14:07:09".
    std::snprintf(text, sizeof text, "%02d/%02d/%02d %02d:%02d:%02d", tm.tm_mon + 1, tm.tm_mday, tm.tm_year % 100,
                  tm.tm_hour, tm.tm_min, tm.tm_sec);
    return Text(text);
}

int SavePointGetTitle(int32_t, int) {
    // strnlen stops at the field's size, so a title that fills it without a NUL is not read past
    // its end.
    return Text(std::string(SaveHeader.title, strnlen(SaveHeader.title, sizeof SaveHeader.title)));
}

int SaveAsDialog(int32_t, int) {
    // Without a snapshot there is nothing to save: no dialog.
    if (!SnapshotValid || !SlotHooks().run_save_file_dialog) return Result(-1);
    std::string path = SlotHooks().run_save_file_dialog(
        std::string(SaveHeader.title, strnlen(SaveHeader.title, sizeof SaveHeader.title)));
    if (path.empty()) return Result(-1);
    const bool wrote = WriteSaveFile(path);
    // Cleared after a failed write too, so the next save to the last-save slot is no longer
    // skipped.
    JustLoaded = 0;
    return Result(wrote ? 0 : -1);
}

// A missing dialog hook counts as a cancelled dialog. LoadPath is set before the magic is tested,
// so a refused file still replaces the earlier path. A file under 16 bytes is refused as well.
int LoadDialog(int32_t, int) {
    std::string path = SlotHooks().run_open_file_dialog ? SlotHooks().run_open_file_dialog() : std::string();
    if (path.empty()) return Result(-1);
    LoadPath = path;
    char magic[16] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    const bool read = f && std::fread(magic, 1, sizeof magic, f) == sizeof magic;
    if (f) std::fclose(f);
    if (!read || std::memcmp(magic, kSaveFileMagic, sizeof kSaveFileMagic) != 0) return Result(-1);
    engine::SetVmState(engine::kVmLoad);
    JustLoaded = 1;
    return Result(0);
}

// Answers the old switch value, so a script can put the state back later. save_point still sets
// the title while this is off.
int SavePointDisable(int32_t, int) {
    const int previous = SavePointsEnabled;
    SavePointsEnabled = 0;
    return Result(previous);
}
int SavePointEnable(int32_t, int) {
    SavePointsEnabled = 1;
    return Result(0);
}
// SaveAllowed changes before the refresh, so a hook that asks CanSaveNow gets the new answer.
int SaveDisable(int32_t, int) {
    const int previous = SaveAllowed;
    SaveAllowed = 0;
    RefreshMenu();
    return Result(previous);
}
int SaveEnable(int32_t, int) {
    SaveAllowed = 1;
    RefreshMenu();
    return Result(0);
}
int SaveIsDisabled(int32_t, int) { return Result(SaveAllowed == 0 ? 1 : 0); }

}  // namespace

void RegisterSaveSlotCommands() {
    using K = engine::TBuiltinKind;
    static const engine::TBuiltinRow rows[] = {
        {0xf8004993, "save_point", K::kStackManaging, SavePoint},
        {0x89018dd1, "save_to_slot", K::kOrdinary, SaveToSlot},
        {0x3a3ca0f1, "load_from_slot", K::kOrdinary, LoadFromSlot},
        {0x168efcb7, "save_delete", K::kOrdinary, SaveDelete},
        {0x490d6b50, "save_copy", K::kOrdinary, SaveCopy},
        {0x65075141, "save_get_title", K::kOrdinary, SaveGetTitle},
        {0x3474d65b, "save_set_title", K::kOrdinary, SaveSetTitle},
        {0xa549e852, "save_get_date", K::kOrdinary, SaveGetDate},
        {0x8cd709f9, "get_datetime_string", K::kOrdinary, GetDatetimeString},
        {0x4c99b0ea, "save_point_get_title", K::kOrdinary, SavePointGetTitle},
        {0x8f874e29, "save_as_dialog", K::kOrdinary, SaveAsDialog},
        {0x3cba6309, "load_dialog", K::kOrdinary, LoadDialog},
        {0x7c3b36c5, "save_point_disable", K::kOrdinary, SavePointDisable},
        {0x1bb47604, "save_point_enable", K::kOrdinary, SavePointEnable},
        {0x44b5c4ed, "save_disable", K::kOrdinary, SaveDisable},
        {0x4d849aa6, "save_enable", K::kOrdinary, SaveEnable},
        {0x4ffab7c4, "save_is_disabled", K::kOrdinary, SaveIsDisabled},
    };
    engine::RegisterBuiltinRows(rows);
    RegisterThumbnailCommands();
}

}  // namespace save
