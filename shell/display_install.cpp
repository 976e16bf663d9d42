// The display manager's place in the program: the services it gives the
// shell, the engine commands, the run loop, the presentation and the
// settings, and its part of start-up.
#include "engine/config/deffile.h"
#include "engine/config/settings.h"
#include "engine/config/settings_globals.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/run_hooks.h"
#include "graphics/screen/present.h"
#include "graphics/screen/screen_commands.h"
#include "platform/cursor.h"
#include "platform/window.h"
#include "shell/display_state.h"
#include "shell/shell_seams.h"

namespace shell {

using namespace platform;

namespace {

// Converts the cursor's screen position to client coordinates, because TrackFullScreenMenu
// compares y with rows counted from the client area's top. In window mode, or with no window or
// cursor position, the menu stays as it is.
void TrackPointerForMenu() {
    if (!DisplayState.full_screen) return;
    HWND w = engine::GetMainWindow();
    POINT p{};
    if (!IsWindow(w) || !GetCursorPos(&p)) return;
    ScreenToClient(w, &p);
    TrackFullScreenMenu(p.x, p.y);
}

// A positive extra_height means the status bar is showing, so passing that on keeps it through a
// script's size change. SetClientSize must come first: it computes the rectangles that
// LayoutMainWindow then moves the window to.
void ResizeForScript(int w, int h) {
    SetClientSize(w, h, DisplayState.extra_height > 0);
    LayoutMainWindow();
    UpdateMenuRevealHeight();
}

}  // namespace

void InstallDisplayManager() {
    ShellServices.set_full_screen = SetFullScreen;
    ShellServices.get_full_screen_state = GetFullScreenState;
    ShellServices.set_full_screen_state = SetFullScreenState;
    ShellServices.reapply_display_mode = ReapplyDisplayMode;
    engine::EngineCommandHooks.set_full_screen = SetFullScreen;
    // This answers from full_screen, the mode really in use, while get_full_screen_state above
    // reads the remembered state saved at exit.
    engine::EngineCommandHooks.is_full_screen = IsFullScreen;
    engine::RunHooks.track_full_screen_menu = TrackPointerForMenu;
    graphics::SetScreenSizeHook(ResizeForScript);
    graphics::SetFullScreenSizeHooks(GetFullScreenWidth, GetFullScreenHeight);
    graphics::SetMenuRevealOffsetSource([] { return DisplayState.reveal_offset; });
    engine::SettingsHooks hooks;
    hooks.apply_full_screen_fit = SetFitMode;
    engine::AddSettingsHooks(hooks);
}

// The preferences and stored sizes must be set before SetClientSize, which runs the mode search at
// once and copies its result into the chosen size.
void SetUpDisplay(bool development) {
    SetFreeSizing(engine::GetDefInt("FREEFIXCLIENTAREA", 0) != 0);
    engine::SetFullScreenFit(-1);
    SetWideFallback(engine::GetRegSyukusyou());
    SetAspectPreference(engine::GetDetectWideMonitor() ? engine::GetScreenAspectClass() : 0);
    // A stored 0 leaves that side open for the search. With width 1280 and height 0 stored, 1280
    // stays and just the height is searched for.
    if (const int w = engine::GetRegWidth3()) SetFullScreenWidth(w);
    if (const int h = engine::GetRegHeight3()) SetFullScreenHeight(h);
    SetClientSize(engine::GetClientWidth(), engine::GetClientHeight(), development ? 1 : 0);
    SetFullScreenFormat(engine::GetFullScreenRate(), engine::GetFullScreenDepth());
    if (engine::GetDefInt("ROSMENU", 0) != 0) SetExtraFullScreenToggleKey(VK_F2);
    UpdateMenuRevealHeight();
}

}  // namespace shell
