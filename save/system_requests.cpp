/*
 * Carries system requests, small integer codes, from where they are posted to the script events,
 * loads and saves they stand for, and keeps the set of registered names. A posted code waits in
 * PendingSystemRequest until DispatchSystemRequest handles it, which it does not do while
 * SystemMenuCode is nonzero. The code then becomes ActiveSystemRequest, which system_menu_enter
 * takes over as the open menu's code. Loads are only prepared here, through LoadPath and the VM
 * state. The names live in SystemFileHeader, so they are stored with the system file.
 */
#include "save/system_requests.h"

#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "engine/config/registry.h"
#include "engine/config/user_settings.h"
#include "engine/files/crc.h"
#include "engine/system/msgbox.h"
#include "engine/vm/builtin.h"
#include "engine/vm/hooks.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "platform/sjis.h"
#include "save/save_file.h"
#include "save/save_paths.h"
#include "save/save_point.h"
#include "save/save_state.h"
#include "save/slot_hooks.h"
#include "save/system_file.h"

namespace save {

namespace {

// "クイックロードします。よろしいですか？"
constexpr const char* kAskQuickLoad =
    "\x83N\x83" "C\x83" "b\x83N\x83\x8D\x81[\x83h\x82\xB5\x82\xDC\x82\xB7\x81" "B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5"
    "\x82\xB7\x82\xA9\x81H";
// "クイックセーブされていません"
constexpr const char* kNoQuickSave =
    "\x83N\x83" "C\x83" "b\x83N\x83Z\x81[\x83u\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1";
// "ロードに失敗しました"
constexpr const char* kLoadFailed = "\x83\x8D\x81[\x83h\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// "クイックセーブします。よろしいですか？"
constexpr const char* kAskQuickSave =
    "\x83N\x83" "C\x83" "b\x83N\x83Z\x81[\x83u\x82\xB5\x82\xDC\x82\xB7\x81" "B\x82\xE6\x82\xEB\x82\xB5\x82\xA2\x82\xC5"
    "\x82\xB7\x82\xA9\x81H";
// "クイックセーブしました"
constexpr const char* kQuickSaved = "\x83N\x83" "C\x83" "b\x83N\x83Z\x81[\x83u\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

// Stands for a menu opened without a request. It must not be 0, as SystemMenuCode 0 means that no
// menu is open.
constexpr int kNoRequestMenu = 9999;

TSystemRequestHooks Hooks;

const char* G() { return engine::GetRegGlobalKey(); }
const char* L() { return engine::GetRegLocalKey(); }

// Without a hook, input counts as not blocked.
bool IsInputBlocked() { return Hooks.is_input_blocked && Hooks.is_input_blocked(); }

std::string QuickFileName(int index) {
    char name[64];
    std::snprintf(name, sizeof name, "sorvek_quick%d.sav", index);
    return name;
}

// Only the first 16 bytes are judged, so damage further on is not noticed here. A missing or
// shorter file answers false.
bool HasSaveMagicAt(const std::string& path) {
    char magic[16] = {};
    FILE* f = std::fopen(path.c_str(), "rb");
    const bool read = f && std::fread(magic, 1, sizeof magic, f) == sizeof magic;
    if (f) std::fclose(f);
    return read && std::memcmp(magic, kSaveFileMagic, sizeof kSaveFileMagic) == 0;
}

// Events are raised on the main thread, which the last turn may not have
// left current.
void RaiseOnMainThread(uint32_t key, bool withWideMode) {
    engine::TScriptThread* main = engine::FindThreadById(0);
    if (!main) return;
    engine::TScriptThread* previous = engine::SelectThread(main);
    int32_t n = 0;
    if (withWideMode) {
        // Pushed after SelectThread, so the argument goes to the thread the event fires on.
        engine::PushInt(engine::ReadRegInt(G(), L(), "WideMode", 0));
        n = 1;
    }
    engine::FireHook(key, n, 0);
    // The hook may have ended the previous thread, so it is looked up before it is selected again.
    // If it is gone, the main thread stays current.
    if (previous && engine::FindThreadByPointer(previous)) engine::SelectThread(previous);
}

// Answers 1 only when a load was prepared. LoadPath already holds the chosen file when the magic
// test refuses it.
int OpenFileRequest() {
    std::string path = SlotHooks().run_open_file_dialog ? SlotHooks().run_open_file_dialog() : std::string();
    if (path.empty()) return 0;
    LoadPath = path;
    if (!HasSaveMagicAt(path)) return 0;
    engine::SetVmState(engine::kVmLoad);
    JustLoaded = 1;
    return 1;
}

void SaveFileRequest() {
    if (!SlotHooks().run_save_file_dialog) return;
    std::string path =
        SlotHooks().run_save_file_dialog(std::string(SaveHeader.title, strnlen(SaveHeader.title, sizeof SaveHeader.title)));
    if (path.empty()) return;
    WriteSaveFile(path);
    // Cleared whether or not the write succeeded.
    JustLoaded = 0;
}

// Loads the newest quick save, the one QuickNum points at. The question comes before the file is
// looked for, so a player may agree and then be told that there is no quick save.
int QuickLoad() {
    auto path = SaveDataPathOnDisk(QuickFileName(ReadQuickNum()), false);
    LoadPath = path ? *path : std::string();
    if (engine::GetQuickloadFailsafe() != 0 && !engine::AskYesNo("%s", kAskQuickLoad)) return 0;
    struct stat st;
    if (!path || stat(path->c_str(), &st) != 0) {
        engine::ShowInfoBox("%s", kNoQuickSave);
        return 0;
    }
    // The file exists at this point, so the message is that loading failed, not that nothing was
    // saved.
    if (!HasSaveMagicAt(*path)) {
        engine::ShowInfoBox("%s", kLoadFailed);
        return 0;
    }
    engine::SetVmState(engine::kVmLoad);
    JustLoaded = 1;
    return 1;
}

void QuickSave() {
    if (engine::GetQuicksaveFailsafe() != 0 && !engine::AskYesNo("%s", kAskQuickSave)) return;
    // The eight files form a ring: after index 7 comes (7 + 1) % 8 = 0, which overwrites the
    // oldest. With no QuickNum stored yet, the first quick save goes to index 1.
    const int index = (ReadQuickNum() + 1) % 8;
    auto path = SaveDataPathOnDisk(QuickFileName(index), true);
    // The ring moves on only once the file is there; a failed write has
    // shown its box and leaves the newest quick save where it was.
    if (!path || !SnapshotValid || !WriteSaveFile(*path)) return;
    JustLoaded = 0;
    engine::WriteRegInt(G(), L(), "QuickNum", index);
    engine::ShowInfoBox("%s", kQuickSaved);
}

// An empty stack or a top value of another type gives an empty name. The callers finish with the
// view before they push their result.
std::string_view ArgName() {
    const engine::TScriptValue* top = engine::GetStackTop();
    return top && top->type == engine::kTypeString ? engine::StringView(top->str) : std::string_view();
}

// The active code is taken over before it is cleared: after request 94 SystemMenuCode is 94, and
// CanPostSystemRequest(94) then refuses to open the same menu twice. A request still pending is
// dropped.
int SystemMenuEnter(int32_t, int) {
    SystemMenuCode = ActiveSystemRequest ? ActiveSystemRequest : kNoRequestMenu;
    ActiveSystemRequest = PendingSystemRequest = RequestDuringMenu = 0;
    if (Hooks.hide_movie) Hooks.hide_movie();
    if (Hooks.park_hit_areas) Hooks.park_hit_areas();
    engine::PushInt(0);
    return 0;
}

// PendingSystemRequest is left alone, so a request posted while the menu was open is dispatched
// after it closes.
int SystemMenuLeave(int32_t, int) {
    SystemMenuCode = 0;
    if (Hooks.show_movie) Hooks.show_movie();
    ActiveSystemRequest = 0;
    if (Hooks.restore_hit_areas) Hooks.restore_hit_areas();
    engine::PushInt(0);
    return 0;
}

// Pushes 0 when the name is in the registry afterwards, new or old, and -1 when there is no room.
int NameRegister(int32_t, int) {
    engine::PushInt(RegisterName(ArgName()));
    return 0;
}

int NameIsRegistered(int32_t, int) {
    engine::PushInt(IsNameRegistered(ArgName()) ? 1 : 0);
    return 0;
}

const engine::TBuiltinRow kRows[] = {
    {0xc438ba98, "system_menu_enter", engine::TBuiltinKind::kOrdinary, SystemMenuEnter},
    {0x3378635d, "system_menu_leave", engine::TBuiltinKind::kOrdinary, SystemMenuLeave},
    {0xeb5cc468, "name_register", engine::TBuiltinKind::kOrdinary, NameRegister},
    {0x99a5de25, "name_is_registered", engine::TBuiltinKind::kOrdinary, NameIsRegistered},
};

}  // namespace

TSystemRequestHooks& SystemRequestHooks() { return Hooks; }

// Codes 92 to 95 pass even while input is blocked; another code, such as 5, is then dropped. There
// is one pending place, so a later post replaces an earlier one.
void PostSystemRequest(int code) {
    if ((code >= 92 && code <= 95) || !IsInputBlocked()) PendingSystemRequest = code;
}

// More than a test: a yes also sets RequestDuringMenu, even with no menu open.
// NotifyRequestDuringMenu sorts that out later.
bool CanPostSystemRequest(int code) {
    if (SystemMenuCode == code) return false;
    RequestDuringMenu = 1;
    return true;
}

void ClearSystemRequest() {
    PendingSystemRequest = 0;
    RequestDuringMenu = 0;
}

int GetActiveSystemRequest() { return ActiveSystemRequest; }

// SavePointsEnabled plays no part: a snapshot taken before save_point_disable can still be saved.
bool CanSaveNow() { return SnapshotValid && SaveAllowed; }

void NotifyRequestDuringMenu() {
    if (RequestDuringMenu && SystemMenuCode != 0) RaiseOnMainThread(kRequestDuringMenuEvent, false);
    // Cleared even when no menu was open, so the flag does not carry over to a menu opened later.
    RequestDuringMenu = 0;
}

// 0 means that the code has no script event; DispatchSystemRequest then handles 2, 4, 5 and 6
// itself.
uint32_t SystemRequestEvent(int code) {
    switch (code) {
    case 1: return 0xaaf02220;
    case 3: return 0x7ce76169;
    case 91: return 0x5399d3af;
    case 92: return 0x57b19bf8;
    case 93: return 0xad050bff;
    case 94: return 0xedf9f4f1;
    case 95: return 0x4a6bf175;
    case 96: return 0x5cf65741;
    case 97: return 0x2bf167d7;
    case 98: return 0xca908215;
    case 99: return 0x24b05f59;
    default: return 0;
    }
}

// Handles at most one request a call. The answer is 1 only when a load was prepared, by code 2 or
// 5.
int DispatchSystemRequest() {
    if (SystemMenuCode != 0 || PendingSystemRequest == 0) return 0;
    const int code = PendingSystemRequest;
    int load = 0;
    if (uint32_t event = SystemRequestEvent(code)) {
        // Only code 94 hands its event the WideMode setting as an argument.
        RaiseOnMainThread(event, code == 94);
    } else if (code == 2) {
        load = OpenFileRequest();
    } else if (code == 4) {
        // Alt+F2 posts without the test the menu makes, and the state may
        // have changed since the post.
        if (CanSaveNow()) SaveFileRequest();
    } else if (code == 5) {
        load = QuickLoad();
    } else if (code == 6) {
        if (CanSaveNow()) QuickSave();
    }
    // Codes that matched no branch arrive here too. They do nothing else but become active, and
    // are cleared so that they cannot stay pending.
    ActiveSystemRequest = code;
    PendingSystemRequest = 0;
    return load;
}

int ReadQuickNum() {
    // The remainder keeps the sign of a stored negative number: -3 % 8 is -3, which becomes 5. The
    // result is always 0 to 7, whatever the registry holds.
    int q = engine::ReadRegInt(G(), L(), "QuickNum", 0) % 8;
    return q < 0 ? q + 8 : q;
}

// The key ignores the extension and the case of ASCII letters, so "BG01.png" and "bg01" share one
// entry. Text beyond 259 bytes does not count.
uint32_t NameRegistryKey(std::string_view name) {
    std::string_view cut = name.substr(0, 259);
    // The first "." of the text, at a character boundary.
    for (size_t i = 0; i < cut.size(); i += platform::CharLength(cut, i)) {
        if (cut[i] == '.') {
            cut = cut.substr(0, i);
            break;
        }
    }
    return engine::CalcCrc32(platform::FoldLower(cut, platform::Fold::AsciiAndWide));
}

// Entries fill from the front and are not removed here, so the first 0 proves that the key is
// absent and is also the place for it. A known name adds nothing.
int RegisterName(std::string_view name) {
    const uint32_t key = NameRegistryKey(name);
    for (uint32_t& entry : SystemFileHeader.NameRegistry) {
        if (entry == key) return 0;
        if (entry == 0) {
            entry = key;
            return 0;
        }
    }
    return -1;
}

bool IsNameRegistered(std::string_view name) {
    const uint32_t key = NameRegistryKey(name);
    for (uint32_t entry : SystemFileHeader.NameRegistry) {
        if (entry == key) return true;
        // Relies on RegisterName leaving no gaps: a 0 in the middle would hide each name after it.
        if (entry == 0) return false;
    }
    return false;
}

void InstallSystemRequests() {
    engine::RunHooks.notify_request_during_menu = NotifyRequestDuringMenu;
    engine::RunHooks.dispatch_system_request = DispatchSystemRequest;
    // The hook answers an int, so the bool is turned into 1 or 0.
    engine::RunModeHooks.can_post_system_request = [](int code) { return CanPostSystemRequest(code) ? 1 : 0; };
    engine::RunModeHooks.post_system_request = PostSystemRequest;
}

void RegisterSystemRequestCommands() { engine::RegisterBuiltinRows(kRows); }

}  // namespace save
