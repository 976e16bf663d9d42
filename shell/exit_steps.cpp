/*
 * Ends the program by storing its state in the registry, taking the shell down and posting the
 * quit message. The normal path saves display and game settings first, while the fatal-error path
 * skips them; both clear the abnormal-termination flag and share the same shutdown. The
 * ShellServices pointers must be filled in before either path runs.
 */
#include "shell/exit_steps.h"

#include "engine/config/deffile.h"
#include "engine/config/registry.h"
#include "engine/config/settings_globals.h"
#include "engine/files/archive.h"
#include "engine/system/mainwindow.h"
#include "graphics/pages/page.h"
#include "platform/message.h"
#include "platform/window.h"
#include "shell/shell_seams.h"
#include "shell/shell_state.h"

namespace shell {

using namespace engine;

const char kMciExtensionsPath[] = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\MCI Extensions";

namespace {

const char* G() { return GetRegGlobalKey(); }
const char* L() { return GetRegLocalKey(); }

void SetTitle(const char* text) {
    // The cleaning-up titles are a development aid.
    if (GetReleaseMode() == 1 || ShellServices.is_forced_skip()) return;
    if (platform::IsWindow(GetMainWindow())) platform::SetWindowText(GetMainWindow(), text);
}

}  // namespace

// Writes each kept value back to the machine-wide MCI list, then empties the kept copy, so a
// second run finds nothing to write. An empty copy leaves the machine's entry alone.
void SwapMciExtensions() {
    for (const char* name : {"mpg", "mpeg"}) {
        char kept[512];
        ReadRegString(G(), L(), name, "", kept, sizeof kept);
        if (kept[0]) WriteRegValueAt(RegRoot::LocalMachine, kMciExtensionsPath, name, kept, false);
        WriteRegString(G(), L(), name, "");
    }
}

// Settings are written only while the flag is nonzero. It is set to 0 afterwards, so a repeated
// call does not store them again.
void SaveShellState() {
    if (ReadRegInt(G(), L(), "AbnormalTerminateFlg", 0) != 0) {
        int state = ShellServices.get_full_screen_state();
        WriteRegInt(G(), L(), "WinStat", state);
        WriteRegInt(G(), L(), "NANIDO", GetNanido());
        WriteRegInt(G(), L(), "GameSpeed", GetGameSpeed());
        WriteRegInt(G(), L(), "TOPMOST", Shell.topmost);
        WriteRegInt(G(), L(), "FullScFreq", GetFullScreenRate());
        WriteRegInt(G(), L(), "FullScBits", GetFullScreenDepth());
        platform::RECT r;
        // The position is stored only for window mode, since a full-screen rectangle would be no
        // use as a window place.
        if (state == 0 && platform::GetWindowRect(GetMainWindow(), &r)) {
            WriteRegInt(G(), L(), "WinPosX", r.left);
            WriteRegInt(G(), L(), "WinPosY", r.top);
        }
    }
    WriteRegStringFlush(G(), L(), "AbnormalTerminateFlg", "0");
    SwapMciExtensions();
    // Deletion comes last so that it also removes the values written above.
    if (GetDefInt("DELETEREGISTORYATEXIST", 0) != 0) {
        DeleteRegKey(G(), L());
        DeleteRegKeyHklm(G(), L());
    }
}

void ShutDownShell() {
    ShellServices.save_at_exit();
    SetTitle("KATAZUKE");
    // Leaving full screen clears the remembered state, so it is read first and put back below.
    int state = ShellServices.get_full_screen_state();
    ShellServices.set_full_screen(0);
    ShellServices.set_front_page(nullptr);
    ShellServices.set_full_screen_state(state);
    // Every page goes, kept or not, the front page first (set aside above).
    graphics::FreeAllPages();
    SetTitle("KATAZUKE - END");
}

// Saving comes first because it reads the window position and full-screen state, which the
// shutdown changes.
void RunExitSteps() {
    SaveShellState();
    ShutDownShell();
    platform::PostQuitMessage(0);
}

void ExitOnFatalError() {
    WriteRegStringFlush(G(), L(), "AbnormalTerminateFlg", "0");
    SwapMciExtensions();
    ShutDownShell();
    platform::PostQuitMessage(0);
}

}  // namespace shell
