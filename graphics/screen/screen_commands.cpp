/*
 * Script commands that control how the front page reaches the window. Each handler reads its
 * arguments by position from 1, substitutes a default for missing ones, passes the work to the
 * dirty-marking or presentation code, then pushes one int and returns 0. The view commands share a
 * remembered view: screen_set_view writes it and screen_set_size reads it, so the order in which a
 * script calls them matters. Display-mode work goes through optional hooks, and
 * RegisterScreenCommands binds the handlers to their script names and clears the remembered view.
 */
#include "graphics/screen/screen_commands.h"

#include <cmath>
#include <cstdint>

#include "engine/config/settings.h"
#include "engine/debug/error.h"
#include "engine/library/args.h"
#include "engine/vm/builtin.h"
#include "engine/vm/thread.h"
#include "graphics/screen/dirty.h"
#include "graphics/screen/present.h"

namespace graphics {

using engine::PushInt;
using engine::library::ArgFloat;
using engine::library::ArgInt;

namespace {

ScreenSizeHook screen_size_hook = nullptr;
FullScreenSizeHook full_width_hook = nullptr;
FullScreenSizeHook full_height_hook = nullptr;

// The view screen_set_view remembers for screen_set_size.
struct RememberedView {
    // Tells a view remembered as 0 by 0 from no view at all; screen_set_size picks its display
    // size by it.
    bool set = false;
    int x = 0, y = 0, w = 0, h = 0;
} remembered;

// The commands' scales are per mille (1000 = unscaled); the view's are factors.
double PerMille(int64_t v) { return static_cast<double>(v) / 1000.0; }

int ScreenLock(int32_t, int) {
    LockScreen();
    PushInt(0);
    return 0;
}

int ScreenUnlock(int32_t, int) {
    UnlockScreen();
    PushInt(0);
    return 0;
}

int InvalidateRectCommand(int32_t argc, int) {
    // The script's int is reinterpreted as an unsigned handle, so a missing argument and an
    // unknown handle both end in the error branch.
    TPage* page = argc >= 1 ? PageFromHandle(static_cast<uint32_t>(ArgInt(1))) : nullptr;
    if (!page) {
        // "invalidate_rect : ページが存在しません"
        engine::ReportScriptError("invalidate_rect : \x83\x79\x81\x5b\x83\x57\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1");
    } else if (argc >= 5) {
        MarkDirtyRect(page, TRect{ArgInt(2), ArgInt(3), ArgInt(4), ArgInt(5)});
    } else {
        MarkDirtyRect(page, TRect{0, 0, page->width, page->height});
    }
    PushInt(0);
    return 0;
}

int ScreenShake(int32_t argc, int) {
    int x = argc >= 1 ? ArgInt(1) : 0, y = argc >= 2 ? ArgInt(2) : 0;
    SetScreenShake(x, y);
    PushInt(0);
    return 0;
}

int ScreenZoom(int32_t argc, int) {
    double f = argc >= 1 ? ArgFloat(1) : 1.0;
    double t = std::trunc(f * 1000);
    // NaN, infinity and magnitudes from 1e15 up fall back to 1000, unscaled, because casting a
    // double outside the integer's range is undefined.
    int64_t v = std::isfinite(t) && std::fabs(t) < 1e15 ? static_cast<int64_t>(t) : 1000;
    if (v % 2 != 0) --v;  // even, toward minus infinity
    const int cw = engine::GetClientWidth(), ch = engine::GetClientHeight();
    // With 1.5 and an 800 by 600 client, v is 1500 and the point is (350, 450).
    const int x = static_cast<int>((v - cw) / 2), y = static_cast<int>((v - ch) / 2);
    // The origin formula mixes per mille and pixels; the view ends at (0, 0)
    // as the scale's reset leaves it.
    SetScreenView(x, y, cw, ch, PerMille(v), PerMille(v), false);
    PushInt(0);
    return 0;
}

int ScreenSetView(int32_t argc, int) {
    // Size comes first in the arguments and position second. The values stay remembered until the
    // next screen_set_view or registration.
    remembered.set = true;
    remembered.w = argc >= 1 ? ArgInt(1) : 0;
    remembered.h = argc >= 2 ? ArgInt(2) : 0;
    remembered.x = argc >= 3 ? ArgInt(3) : 0;
    remembered.y = argc >= 4 ? ArgInt(4) : 0;
    // A scale of -1 selects the unscaled view, and the origin is kept.
    SetScreenView(remembered.x, remembered.y, remembered.w, remembered.h, -1.0, -1.0, true);
    ClearFrontPage();
    PushInt(0);
    return 0;
}

int ScreenSetSize(int32_t argc, int) {
    int w = argc >= 1 ? ArgInt(1) : 0, h = argc >= 2 ? ArgInt(2) : 0;
    int zx = argc >= 3 ? ArgInt(3) : 1000, zy = argc >= 4 ? ArgInt(4) : 1000;
    // The display keeps the remembered view's size; only while no view was
    // set does the window's new size give it.
    const int dw = remembered.set ? remembered.w : w, dh = remembered.set ? remembered.h : h;
    // After a view of 800 by 600, a call with 1600, 1200, 2000, 2000 keeps the display at 800 by
    // 600 with factors of 2.0, while the hook below still receives 1600 by 1200. The origin is (0,
    // 0) if no view was set.
    SetScreenView(remembered.x, remembered.y, dw, dh, PerMille(zx), PerMille(zy), true);
    ClearFrontPage();
    if (screen_size_hook) screen_size_hook(w, h);
    PushInt(0);
    return 0;
}

int FullScreenWidth(int32_t argc, int) {
    int w = argc >= 1 ? ArgInt(1) : 0, h = argc >= 2 ? ArgInt(2) : 0;
    PushInt(full_width_hook ? full_width_hook(w, h) : w);
    return 0;
}

int FullScreenHeight(int32_t argc, int) {
    int w = argc >= 1 ? ArgInt(1) : 0, h = argc >= 2 ? ArgInt(2) : 0;
    PushInt(full_height_hook ? full_height_hook(w, h) : h);
    return 0;
}

}  // namespace

void SetScreenSizeHook(ScreenSizeHook hook) { screen_size_hook = hook; }

void SetFullScreenSizeHooks(FullScreenSizeHook width, FullScreenSizeHook height) {
    full_width_hook = width;
    full_height_hook = height;
}

void RegisterScreenCommands() {
    constexpr engine::TBuiltinKind k = engine::TBuiltinKind::kOrdinary;
    // Registering again starts without a view; the hooks are left as they are.
    remembered = RememberedView{};
    engine::RegisterBuiltin(0xcf2b1e50, "screen_lock", k, ScreenLock);
    engine::RegisterBuiltin(0x6de6cdfc, "screen_unlock", k, ScreenUnlock);
    engine::RegisterBuiltin(0xdfd5599e, "invalidate_rect", k, InvalidateRectCommand);
    engine::RegisterBuiltin(0x171aee22, "screen_shake", k, ScreenShake);
    engine::RegisterBuiltin(0x4fa8483f, "screen_zoom", k, ScreenZoom);
    engine::RegisterBuiltin(0x09c43040, "screen_set_view", k, ScreenSetView);
    engine::RegisterBuiltin(0x29098ec0, "screen_set_size", k, ScreenSetSize);
    engine::RegisterBuiltin(0xf63ed9ae, "get_fullscreen_width", k, FullScreenWidth);
    engine::RegisterBuiltin(0x2159ebe0, "get_fullscreen_height", k, FullScreenHeight);
}

}  // namespace graphics
