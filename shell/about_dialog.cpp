// The about box and the user-support box, with the link label they share.
#include <cstdio>
#include <cstring>

#include "engine/config/deffile.h"
#include "engine/config/registry.h"
#include "engine/config/settings_globals.h"
#include "engine/debug/devtools.h"
#include "engine/files/archive.h"
#include "engine/system/windowutil.h"
#include "engine/vm/thread.h"
#include "graphics/images/image_cache.h"
#include "graphics/pages/page.h"
#include "graphics/screen/dirty.h"
#include "graphics/sprites/sprite.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "shell/dialog_texts.h"
#include "shell/menu_shell.h"
#include "shell/shell_dialogs.h"

namespace shell {

using namespace platform;

namespace {

const char* G() { return engine::GetRegGlobalKey(); }
const char* L() { return engine::GetRegLocalKey(); }
std::string Sjis(const char8_t* utf8) { return Utf8ToCp932(reinterpret_cast<const char*>(utf8)); }

constexpr int kText = 1007;
constexpr int kLink = 1012;

// The buffer starts as NULs and is cut at the first one left after the call, so the result carries
// no padding. The fallback is handed to GetDefString for a key that has no value.
std::string DefText(const char* key, size_t size, const std::string& fallback) {
    std::string buffer(size, '\0');
    engine::GetDefString(key, buffer.data(), size, fallback.c_str());
    buffer.resize(std::strlen(buffer.c_str()));
    return buffer;
}

// The link label shows the address, or nothing when there is none.
void SetUpLink(HWND dialog, const char* key) {
    SetDlgItemText(dialog, kLink, DefText(key, 2048, ""));
}

// Common to both boxes: OK, Cancel, the link and a right click.
bool CommonMessage(HWND dialog, UINT message, WPARAM wParam) {
    // Returns true when the message was used. IDOK is not handled, as each box does its own work
    // on it; 2 is the result of a cancelled box.
    if (message == WM_RBUTTONDOWN) {
        EndDialog(dialog, 2);
        return true;
    }
    if (message != WM_COMMAND) return false;
    if (LOWORD(wParam) == kLink && HIWORD(wParam) == STN_CLICKED) {
        // The address is read back from the label, so what opens is what the user sees. An empty
        // label does nothing.
        std::string text = GetDlgItemText(dialog, kLink, 2048);
        if (!text.empty()) OpenLink(text);
        return true;
    }
    if (LOWORD(wParam) == IDCANCEL) {
        EndDialog(dialog, 2);
        return true;
    }
    return false;
}

int Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0; }
void Check(HWND dialog, int id, int on) { CheckDlgButton(dialog, id, on ? BST_CHECKED : BST_UNCHECKED); }

// Runs on OK. Each switch goes both to the running engine and to the registry. An id listed here
// must also be filled in by AboutDialogProc on WM_INITDIALOG, or OK would store the box's blank
// state over the setting.
void TakeSwitches(HWND dialog) {
    struct Switch {
        int id;
        const char* name;
        void (*set)(int);
    };
    const Switch switches[] = {
        {1004, "ReprotNoVoice", engine::SetReprotNoVoice}, {1005, "ReprotNoPic", engine::SetReprotNoPic},
        {1006, "AutoOpenErrorLine", engine::SetAutoOpenErrorLine}, {1013, "LogNoVoice", engine::SetLogNoVoice},
        {1014, "LogNoPic", engine::SetLogNoPic},
    };
    for (const Switch& s : switches) {
        int value = Checked(dialog, s.id);
        s.set(value);
        engine::WriteRegInt(G(), L(), s.name, value);
    }
    // Release mode has no such box: the setting stays as it was.
    if (engine::GetReleaseMode() != 1) {
        int fast = Checked(dialog, 1008);
        engine::SetFastVoicePlay(fast);
        engine::WriteRegInt(G(), L(), "FastVoicePlay", fast);
    }
    std::string watch = GetDlgItemText(dialog, 1011, 260);
    std::string editor = GetDlgItemText(dialog, 1010, 260);
    engine::SetWatchList(watch);
    engine::WriteRegString(G(), L(), "WatchList", watch.c_str());
    engine::SetEditorTemplate(editor);
    engine::WriteRegString(G(), L(), "Editor", editor.c_str());
}

int RealSprites() { return graphics::CountSprites(); }
int RealPages() { return graphics::CountPages(); }
int RealCacheEntries() { return graphics::CountImageCacheEntries(); }
int RealDirtyGrids() { return graphics::CountDirtyGrids(); }
int64_t RealBudget() { return graphics::GetImageCacheBudget(); }
int RealHitRate() { return graphics::GetImageCacheHitRate(); }
int RealThreads() { return engine::GetThreadCount(); }
// Filled by position: the order must follow the fields of TAboutCounters.
constexpr TAboutCounters kRealCounters = {RealSprites,    RealPages,   RealCacheEntries, RealDirtyGrids,
                                          RealBudget,     RealHitRate, RealThreads};

}  // namespace

// A variable, not a constant, so the figures can come from other functions; ResetAboutCounters
// puts the real ones back.
TAboutCounters AboutCounters = kRealCounters;
void ResetAboutCounters() { AboutCounters = kRealCounters; }

std::string AboutText(bool ctrlHeld) {
    const std::string engineTitle = Sjis(u8"ＳＯＲＶＥＫ　スクリプトエンジン");
    const std::string build = "Build Mon Aug  5 09:07:14 2013";
    if (ctrlHeld) {
        const TAboutCounters& c = AboutCounters;
        char counters[160], threads[32];
        // Pages that belong to the image cache are taken off: 40 pages with 12 cache entries print
        // PAGE(28). The budget is cut to whole megabytes: 67108864 >> 20 prints 64M.
        std::snprintf(counters, sizeof counters, "SPR(%d) PAGE(%d) EXTPAGE(%d) CACHE(%dM/%d%%)", c.sprites(),
                      c.pages() - c.image_cache_entries(), c.dirty_grids(),
                      static_cast<int>(c.image_cache_budget() >> 20), c.image_cache_hit_rate());
        std::snprintf(threads, sizeof threads, "Thread(%d)", static_cast<int>(c.threads()));
        return "\n" + engineTitle + "\n" + build + "\nThe sorvek project\n" + counters + "\n" + threads;
    }
    return "\n" + DefText("APPNAME", 128, engineTitle) + "\n" + DefText("VERSION", 128, build) + "\n\n" +
           DefText("COPYRIGHT", 128, "");
}

intptr_t AboutDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            engine::CenterWindow(dialog, GetParent(dialog));
            // A negative GetAsyncKeyState means that the key is down now; it is read once, as the
            // box opens.
            SetDlgItemText(dialog, kText, AboutText(GetAsyncKeyState(VK_CONTROL) < 0));
            Check(dialog, 1004, engine::GetReprotNoVoice());
            Check(dialog, 1005, engine::GetReprotNoPic());
            Check(dialog, 1006, engine::GetAutoOpenErrorLine());
            // Release mode shows the box cleared whatever the setting is; TakeSwitches then leaves
            // the setting alone, so this 0 is not stored.
            Check(dialog, 1008, engine::GetReleaseMode() == 1 ? 0 : engine::GetFastVoicePlay());
            Check(dialog, 1013, engine::GetLogNoVoice());
            Check(dialog, 1014, engine::GetLogNoPic());
            SetDlgItemText(dialog, 1011, engine::GetWatchList());
            SetDlgItemText(dialog, 1010, engine::GetEditorTemplate());
            SetUpLink(dialog, "URL");
            return 1;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                TakeSwitches(dialog);
                EndDialog(dialog, 1);
                return 1;
            }
            return CommonMessage(dialog, message, wParam) ? 1 : 0;
        default: return CommonMessage(dialog, message, wParam) ? 1 : 0;
    }
}

// This box holds no settings, so OK just closes it with 1; the link and the ways to cancel work as
// in the about box.
intptr_t UserSupportDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            engine::CenterWindow(dialog, GetParent(dialog));
            SetUpLink(dialog, "SUPPORTURL");
            SetDlgItemText(dialog, 1060, SupportText(DefText("SUPPORTSTR", 2048, "")));
            return 1;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK) {
                EndDialog(dialog, 1);
                return 1;
            }
            return CommonMessage(dialog, message, wParam) ? 1 : 0;
        default: return CommonMessage(dialog, message, wParam) ? 1 : 0;
    }
}

// A null template name opens the standard "ABOUTDIALOG". Another template needs the same control
// ids, as the procedure is the same.
void ShowAboutDialog(HWND owner, const char* templateName) {
    DialogBoxParam(templateName ? templateName : "ABOUTDIALOG", owner, AboutDialogProc, 0);
}

void ShowUserSupportDialog(HWND owner) { DialogBoxParam("USERSUPPORT", owner, UserSupportDialogProc, 0); }

// The menu opens the boxes through these pointers, so this has to run before a menu command can
// show one.
void InstallShellDialogs() {
    MenuServices.show_about = ShowAboutDialog;
    MenuServices.show_user_support = ShowUserSupportDialog;
    MenuServices.show_screen_option = ShowScreenOptionDialog;
}

}  // namespace shell
