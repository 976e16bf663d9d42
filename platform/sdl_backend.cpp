// The SDL2 backend: each top-level window record gets a real window with a
// renderer; the client surface is uploaded to a streaming texture on
// EndPaint and presented with the ImGui layer on top.
#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "platform/clock.h"
#include "platform/core.h"
#include "platform/cursor_file.h"
#include "platform/display.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/sdl_internal.h"
#include "platform/sdl_test.h"
#include "platform/sjis.h"
#include "platform/textinput.h"
#include "platform/window.h"

namespace platform {
namespace sdl {

namespace {

// Owns the native windows. They are held by pointer so that their addresses stay fixed while the
// vector grows, which the records' backendData relies on.
std::vector<std::unique_ptr<SdlWindow>> g_windows;
Uint32 g_wakeEvent = 0;
bool g_sdlStarted = false;
std::vector<std::string> g_dropped;  // between SDL_DROPBEGIN and SDL_DROPCOMPLETE
// Cursors by the id MakeCursor hands out. Ids start at 1, which leaves 0 to report failure.
std::map<uint32_t, SDL_Cursor*> g_cursors;
uint32_t g_nextCursor = 1;
// The display the main window is shown as in full screen (0 x 0: none).
int g_displayW = 0, g_displayH = 0;

// While this holds, the native window covers the desktop and its placement says nothing about the
// record's. ApplyPlacement and NoteSdlPlacement therefore return at once, and pointer positions
// are converted through a DisplayView.
bool ShownAsDisplay(const SdlWindow* sw) { return g_displayW > 0 && sw == MainSdlWindow(); }

// Where the display of the chosen size lies in a window (or renderer output)
// of width x height: its top-left corner and its scales.
struct DisplayView {
    float x = 0, y = 0, sx = 1, sy = 1;
};

// An 800 x 600 display in a 1920 x 1080 window has scales 2.4 and 1.8. Stretched, both are used
// from the corner (0, 0); otherwise the smaller, 1.8, serves both ways, and the 1440 pixel wide
// picture starts at x = (1920 - 1440) / 2 = 240. A size of zero or less gives the plain 1:1 view,
// so callers can divide by the scales.
DisplayView ViewIn(int width, int height) {
    DisplayView v;
    if (g_displayW <= 0 || g_displayH <= 0 || width <= 0 || height <= 0) return v;
    v.sx = static_cast<float>(width) / g_displayW;
    v.sy = static_cast<float>(height) / g_displayH;
    if (!IsDisplayStretched()) {
        v.sx = v.sy = std::min(v.sx, v.sy);
        v.x = std::floor((width - g_displayW * v.sx) / 2);
        v.y = std::floor((height - g_displayH * v.sy) / 2);
    }
    return v;
}

DisplayView WindowView(SdlWindow* sw) {
    int width = 0, height = 0;
    SDL_GetWindowSize(sw->window, &width, &height);
    return ViewIn(width, height);
}

// A point of the SDL window to the client area.
void ToClient(SdlWindow* sw, int* x, int* y) {
    // The view is undone first, then the client's place on the display is taken off. With an 800 x
    // 600 display at scale 1.8 and x = 240, and the client at (0, 0), the window point (1140, 540)
    // becomes (500, 300). floor keeps points just left of or above the picture negative, where a
    // plain cast would turn them into 0.
    if (ShownAsDisplay(sw)) {
        const DisplayView v = WindowView(sw);
        RECT c = core::ClientScreenRect(sw->record);
        *x = static_cast<int>(std::floor((*x - v.x) / v.sx)) - c.left;
        *y = static_cast<int>(std::floor((*y - v.y) / v.sy)) - c.top;
        return;
    }
    *y -= MenuBand(sw->record);
}

// Carries the record's placement to SDL, the opposite way to NoteSdlPlacement. Both use the copies
// in sw of what SDL was last told or last reported: SDL is called only on a difference, and the
// events these calls cause then match the copies and are not taken for a move by the user.
void ApplyPlacement(SdlWindow* sw) {
    Window* w = sw->record;
    // Over the whole desktop the placement is the display's.
    if (ShownAsDisplay(sw)) return;
    RECT c = core::ClientScreenRect(w);
    int band = MenuBand(w);
    // The native window holds the menu band above the client area: with a client top of 100 and a
    // band of 20, it starts at 80 and is 20 taller than the client.
    int x = c.left, y = c.top - band;
    int width = std::max(1, w->clientWidth), height = std::max(1, w->clientHeight + band);
    // A minimised or maximised window keeps the place the window system gave it.
    if (!w->minimized && !w->maximized) {
        if (width != sw->width || height != sw->height) {
            SDL_SetWindowSize(sw->window, width, height);
            sw->width = width, sw->height = height;
        }
        if (x != sw->x || y != sw->y) {
            SDL_SetWindowPosition(sw->window, x, y);
            sw->x = x, sw->y = y;
        }
    }
    SDL_SetWindowResizable(sw->window, (w->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
}

// Compares the record with the copies kept in sw and passes on only what differs. The copies are
// updated before the SDL calls, so a repeated notice with the same record calls neither the show,
// the state nor the title functions again.
void WindowChanged(Window* w) {
    SdlWindow* sw = Find(w);
    if (!sw) return;
    sw->framePending = true;  // the menu band may have changed
    if (w->title != sw->title) {
        sw->title = w->title;
        SDL_SetWindowTitle(sw->window, Cp932ToUtf8(w->title).c_str());
    }
    // Placed before it is shown, so that a window does not appear at its old position and then
    // jump.
    ApplyPlacement(sw);
    if (w->visible != sw->visible) {
        sw->visible = w->visible;
        if (w->visible) SDL_ShowWindow(sw->window);
        else SDL_HideWindow(sw->window);
    }
    if (w->minimized != sw->minimized || w->maximized != sw->maximized) {
        sw->minimized = w->minimized;
        sw->maximized = w->maximized;
        if (w->minimized) SDL_MinimizeWindow(sw->window);
        else if (w->maximized) SDL_MaximizeWindow(sw->window);
        else SDL_RestoreWindow(sw->window);
    }
    if (w->topmost != sw->topmost) {
        sw->topmost = w->topmost;
        SDL_SetWindowAlwaysOnTop(sw->window, w->topmost ? SDL_TRUE : SDL_FALSE);
    }
    sw->framePending = true;
}

void WindowCreated(Window* w) {
    // Child and owned windows get no native window. Find returns null for them, which the
    // functions taking a record have to allow for.
    if (w->parent || (w->style & WS_CHILD)) return;
    // A dialog without an owner is drawn in the window that has ImGui; only
    // before there is one does it get a small window of its own.
    if (w->className == "#32770" && ImGuiActive()) return;
    auto sw = std::make_unique<SdlWindow>();
    sw->record = w;
    RECT c = core::ClientScreenRect(w);
    int band = MenuBand(w);
    sw->x = c.left, sw->y = c.top - band;
    sw->width = std::max(1, w->clientWidth), sw->height = std::max(1, w->clientHeight + band);
    sw->title = w->title;
    // Created hidden; WindowChanged shows the window when its record becomes visible.
    Uint32 flags = SDL_WINDOW_HIDDEN | ((w->style & WS_THICKFRAME) ? SDL_WINDOW_RESIZABLE : 0);
    sw->window = SDL_CreateWindow(Cp932ToUtf8(w->title).c_str(), sw->x, sw->y, sw->width, sw->height, flags);
    // If the window or both renderers fail, nothing has been added to g_windows and backendData is
    // not set: the record goes on without a native window.
    if (!sw->window) {
        std::fprintf(stderr, "SDL_CreateWindow: %s\n", SDL_GetError());
        return;
    }
    sw->renderer = SDL_CreateRenderer(sw->window, -1, SDL_RENDERER_ACCELERATED);
    // Without usable graphics hardware the software renderer still draws the same picture.
    if (!sw->renderer) sw->renderer = SDL_CreateRenderer(sw->window, -1, SDL_RENDERER_SOFTWARE);
    if (!sw->renderer) {
        std::fprintf(stderr, "SDL_CreateRenderer: %s\n", SDL_GetError());
        SDL_DestroyWindow(sw->window);
        return;
    }
    w->backendData = sw.get();
    SdlWindow* raw = sw.get();
    g_windows.push_back(std::move(sw));
    // The window whose StartImGui succeeds owns the ImGui layer, and MainSdlWindow prefers it over
    // the others. Message boxes, the save dialog and the full-screen display all go to that
    // window.
    if (!ImGuiActive()) raw->ownsImGui = StartImGui(raw);
    if (w->topmost) {
        raw->topmost = true;
        SDL_SetWindowAlwaysOnTop(raw->window, SDL_TRUE);
    }
}

// Everything is taken down before what it depends on: ImGui while its renderer still exists, then
// the textures, the renderer and the window. SDL_DestroyRenderer frees the textures it still has,
// so destroying one after it would free it twice.
void WindowDestroyed(Window* w) {
    auto it = std::find_if(g_windows.begin(), g_windows.end(), [&](auto& p) { return p->record == w; });
    if (it == g_windows.end()) return;
    SdlWindow* sw = it->get();
    if (sw->ownsImGui) StopImGui();
    for (auto& [id, t] : sw->movieTextures) SDL_DestroyTexture(t.texture);
    if (sw->texture) SDL_DestroyTexture(sw->texture);
    SDL_DestroyRenderer(sw->renderer);
    SDL_DestroyWindow(sw->window);
    // erase deletes the SdlWindow, so the record must let go of its pointer first.
    w->backendData = nullptr;
    g_windows.erase(it);
}

// Uploads the painted part of the surface into the window's texture.
void Present(Window* w, const RECT& painted) {
    SdlWindow* sw = Find(w);
    if (!sw) return;
    const Surface& s = w->surface;
    if (s.width <= 0 || s.height <= 0) return;
    RECT r = painted;
    if (!sw->texture || sw->textureWidth != s.width || sw->textureHeight != s.height) {
        if (sw->texture) SDL_DestroyTexture(sw->texture);
        // If this fails, the texture stays null, the upload below is skipped and the next Present
        // tries again.
        sw->texture =
            SDL_CreateTexture(sw->renderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING, s.width, s.height);
        sw->textureWidth = s.width;
        sw->textureHeight = s.height;
        r = RECT{0, 0, s.width, s.height};  // a new texture needs everything
    }
    // The painted rectangle may reach past the surface, but the upload reads straight from pixels,
    // so its corners are brought inside first.
    r.left = std::clamp(r.left, 0, s.width);
    r.right = std::clamp(r.right, 0, s.width);
    r.top = std::clamp(r.top, 0, s.height);
    r.bottom = std::clamp(r.bottom, 0, s.height);
    if (sw->texture && !r.Empty()) {
        SDL_Rect sr{r.left, r.top, r.Width(), r.Height()};
        // The address is that of the rectangle's top-left pixel: with a stride of 1920, left 10
        // and top 2 start at byte 2 * 1920 + 10 * 3 = 3870. SDL steps by the full stride from row
        // to row.
        SDL_UpdateTexture(sw->texture, &sr, &s.pixels[static_cast<size_t>(r.top) * s.stride + r.left * 3], s.stride);
    }
    // Nothing is drawn here. PollEvents renders later, so several paints between two polls cost
    // one frame.
    sw->framePending = true;
}

// Tells the core of placements made outside the program, such as a drag or a maximise by the user.
void NoteSdlPlacement(SdlWindow* sw) {
    if (ShownAsDisplay(sw)) return;
    Window* w = sw->record;
    Uint32 f = SDL_GetWindowFlags(sw->window);
    bool minimized = (f & SDL_WINDOW_MINIMIZED) != 0;
    bool maximized = (f & SDL_WINDOW_MAXIMIZED) != 0;
    int x, y, width, height;
    SDL_GetWindowPosition(sw->window, &x, &y);
    SDL_GetWindowSize(sw->window, &width, &height);
    // Compared before the copies are overwritten below; the other way round, every placement would
    // look unchanged.
    bool same = minimized == sw->minimized && maximized == sw->maximized && x == sw->x && y == sw->y &&
                width == sw->width && height == sw->height;
    sw->minimized = minimized, sw->maximized = maximized;
    // The position and size of a minimised window are not kept, so the copies still describe the
    // window as it was before.
    if (!minimized) sw->x = x, sw->y = y, sw->width = width, sw->height = height;
    if (same) return;
    // A minimised window reports its old outer rectangle again, with only the state changed.
    RECT outer = w->outer;
    if (!minimized) {
        int band = MenuBand(w);
        RECT client{x, y + band, x + width, y + height};
        RECT frame{0, 0, 0, 0};
        AdjustWindowRectEx(&frame, w->style, w->hasMenu, w->exStyle);
        outer = RECT{client.left + frame.left, client.top + frame.top + band, client.right + frame.right,
                     client.bottom + frame.bottom};
    }
    core::NoteUserPlacement(w, outer, minimized, maximized);
}

void WindowEvent(const SDL_WindowEvent& e) {
    SdlWindow* sw = FindById(e.windowID);
    if (!sw) return;
    Window* w = sw->record;
    switch (e.event) {
        // Closing is queued as the system command and not done here, so the program's window
        // procedure can still ask or refuse.
        case SDL_WINDOWEVENT_CLOSE: core::QueueInput(MSG{w, WM_SYSCOMMAND, SC_CLOSE, 0, 0, {}}); break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MINIMIZED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: NoteSdlPlacement(sw); break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            // The action runs when the queue reaches it, later than this event. The window may
            // have been destroyed by then, so the captured pointer is checked before it is used.
            core::QueueInputAction([w] {
                if (IsWindow(w)) core::NoteActivation(w, true);
            });
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            core::QueueInputAction([w] {
                if (IsWindow(w)) core::NoteActivation(w, false);
            });
            break;
        case SDL_WINDOWEVENT_LEAVE: core::QueueMouseLeave(w); break;
        case SDL_WINDOWEVENT_EXPOSED: sw->framePending = true; break;
        default: break;
    }
}

int ButtonIndex(Uint8 b) {
    switch (b) {
        case SDL_BUTTON_LEFT: return 0;
        case SDL_BUTTON_RIGHT: return 1;
        case SDL_BUTTON_MIDDLE: return 2;
        default: return -1;
    }
}

void InputEvent(const SDL_Event& e) {
    switch (e.type) {
        case SDL_KEYDOWN:
        case SDL_KEYUP: {
            bool extended = false;
            UINT vk = VirtualKey(e.key.keysym.scancode, (e.key.keysym.mod & KMOD_NUM) != 0, &extended);
            // A key for which VirtualKey gives 0 has no counterpart and is dropped.
            if (vk) core::QueueKey(vk, e.type == SDL_KEYDOWN, 0, extended);
            break;
        }
        case SDL_MOUSEMOTION: {
            SdlWindow* sw = FindById(e.motion.windowID);
            if (!sw) break;
            int x = e.motion.x, y = e.motion.y;
            ToClient(sw, &x, &y);
            core::QueueMouseMove(sw->record, x, y);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            // A release is passed on even at a negative y: a press made in the client area and let
            // go over the menu band would otherwise leave the button held down. A press there is
            // not.
            SdlWindow* sw = FindById(e.button.windowID);
            int b = ButtonIndex(e.button.button);
            int x = e.button.x, y = e.button.y;
            if (sw) ToClient(sw, &x, &y);
            // Clicks on the menu band belong to the menu, not the client area.
            if (sw && b >= 0 && (y >= 0 || e.type == SDL_MOUSEBUTTONUP))
                core::QueueMouseButton(sw->record, b, e.type == SDL_MOUSEBUTTONDOWN, x, y);
            break;
        }
        case SDL_MOUSEWHEEL: {
            SdlWindow* sw = FindById(e.wheel.windowID);
            if (!sw || e.wheel.y == 0) break;
            int mx, my;
            // The position is not read from the wheel event but asked from SDL, and then converted
            // like that of any other mouse event.
            SDL_GetMouseState(&mx, &my);
            ToClient(sw, &mx, &my);
            // With reversed scrolling SDL flips the sign; it is flipped back so that a positive
            // value keeps one meaning. Two notches become 2 * WHEEL_DELTA = 240.
            int dy = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
            core::QueueWheel(sw->record, dy * WHEEL_DELTA, mx, my);
            break;
        }
        case SDL_DROPBEGIN: g_dropped.clear(); break;
        case SDL_DROPFILE:
            if (e.drop.file) {
                // A path the code page cannot carry arrives empty, never cut or mangled.
                g_dropped.push_back(Utf8ToCp932Strict(e.drop.file).value_or(std::string()));
                // SDL hands the string over with the event, so whoever takes the event from the
                // queue must free it. PollEvents does the same for drops it withholds.
                SDL_free(e.drop.file);
            }
            break;
        case SDL_DROPCOMPLETE: {
            SdlWindow* sw = FindById(e.drop.windowID);
            // A drop that names no known window goes to the main one.
            if (!sw) sw = MainSdlWindow();
            int mx = 0, my = 0;
            SDL_GetMouseState(&mx, &my);
            if (sw) ToClient(sw, &mx, &my);
            if (sw) core::QueueDrop(sw->record, std::move(g_dropped), mx, my);
            // After the move the vector's content is unspecified, and without a window it was not
            // moved at all; clearing leaves it empty either way.
            g_dropped.clear();
            break;
        }
        default: break;
    }
}

// Text events are listed although InputEvent has no case for them: ImGui gets them in PollEvents
// before this test.
bool IsInput(Uint32 type) {
    switch (type) {
        case SDL_KEYDOWN: case SDL_KEYUP: case SDL_TEXTINPUT: case SDL_TEXTEDITING: case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN: case SDL_MOUSEBUTTONUP: case SDL_MOUSEWHEEL: case SDL_DROPBEGIN:
        case SDL_DROPFILE: case SDL_DROPCOMPLETE: return true;
        default: return false;
    }
}

// One round of the backend: take all waiting events, note which windows need a new frame, then
// render those. Handlers mostly queue messages or set framePending, so the drawing happens once at
// the end however many events came in.
void PollEvents() {
    SDL_Event e;
    // SDL follows the last window's close event with an SDL_QUIT of its own:
    // both are one click of the close button, and a second SC_CLOSE would ask
    // the close question again after the user answered No.
    bool window_closed = false;
    while (SDL_PollEvent(&e)) {
        // ImGui sees the event before the menu or an open box can take it away, since boxes are
        // drawn and answered through ImGui.
        if (ImGuiActive()) ImGuiEvent(e);
        if (e.type == SDL_WINDOWEVENT) {
            if (e.window.event == SDL_WINDOWEVENT_CLOSE) window_closed = true;
            WindowEvent(e.window);
        } else if (e.type == SDL_QUIT) {
            // A request to end from outside (a signal, the session): the
            // main window is asked to close, as its close button would.
            if (std::exchange(window_closed, false)) continue;
            if (SdlWindow* sw = MainSdlWindow()) core::QueueInput(MSG{sw->record, WM_SYSCOMMAND, SC_CLOSE, 0, 0, {}});
        } else if (IsInput(e.type)) {
            // The menu takes the mouse over its band and, while it is open,
            // every click; its keys go through the queue to the menu loop.
            if (!BoxOpen() && (e.type == SDL_MOUSEMOTION || e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP)) {
                // Motion and button events keep the window id in different members of the union.
                Uint32 id = e.type == SDL_MOUSEMOTION ? e.motion.windowID : e.button.windowID;
                SdlWindow* target = FindById(id);
                if (target && MenuMouse(target, e)) continue;
            }
            // A box withholds input from the windows; ImGui has had it.
            if (BoxOpen()) {
                // InputEvent, which normally frees the dropped path, is not reached while a box is
                // open.
                if (e.type == SDL_DROPFILE && e.drop.file) SDL_free(e.drop.file);
                continue;
            }
            InputEvent(e);
        }
    }
    if (MenuNeedsFrames())
        if (SdlWindow* sw = MainSdlWindow()) sw->framePending = true;
    // Every new movie frame is presented; so is an area that went away.
    for (auto& sw : g_windows) {
        // Only ids and serials are compared here; DrawMovieAreas does the upload. An area that is
        // new or has a new frame is found in the loop, one that went away by the differing counts.
        // If one went while another came, the counts agree but the new id is not found.
        const auto areas = core::MovieAreasOf(sw->record);
        bool changed = areas.size() != sw->movieTextures.size();
        for (const core::MovieAreaView& a : areas) {
            auto it = sw->movieTextures.find(a.id);
            changed = changed || it == sw->movieTextures.end() || it->second.serial != a.serial;
        }
        if (changed) sw->framePending = true;
    }
    // A hidden or minimised window keeps its mark, so it is drawn in the first round after it can
    // be seen again.
    for (auto& sw : g_windows)
        if (sw->framePending && sw->record->visible && !sw->record->minimized) Render(sw.get(), true);
}

void WaitEvents(uint32_t timeoutMs) {
    // Capped before the cast: an endless wait of 0xFFFFFFFF would turn into -1, while here it
    // becomes 100. The caller therefore gets control back at least about ten times a second.
    int ms = timeoutMs > 100 ? 100 : static_cast<int>(timeoutMs);
    // With a null event SDL only waits and leaves the event in its queue for PollEvents.
    SDL_WaitEventTimeout(nullptr, ms);
}

void Wake() {
    // The event serves only to end the wait in WaitEvents; PollEvents has no branch for its type.
    // SDL_PushEvent may be called from other threads.
    SDL_Event e{};
    e.type = g_wakeEvent;
    SDL_PushEvent(&e);
}

bool SetClip(const std::string& utf8) { return SDL_SetClipboardText(utf8.c_str()) == 0; }

std::optional<std::string> GetClip() {
    if (!SDL_HasClipboardText()) return std::nullopt;
    char* t = SDL_GetClipboardText();
    if (!t) return std::nullopt;
    // SDL's text must be given back with SDL_free, so it is copied first.
    std::string s(t);
    SDL_free(t);
    return s;
}

int NativeBox(const std::string& text, const std::string& caption, UINT flags) {
    std::vector<SDL_MessageBoxButtonData> buttons;
    auto add = [&](int id, const char* label) { buttons.push_back(SDL_MessageBoxButtonData{0, id, label}); };
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL: add(IDOK, "OK"); add(IDCANCEL, "Cancel"); break;
        case MB_YESNO: add(IDYES, "Yes"); add(IDNO, "No"); break;
        case MB_YESNOCANCEL: add(IDYES, "Yes"); add(IDNO, "No"); add(IDCANCEL, "Cancel"); break;
        case MB_RETRYCANCEL: add(IDRETRY, "Retry"); add(IDCANCEL, "Cancel"); break;
        case MB_ABORTRETRYIGNORE: add(IDABORT, "Abort"); add(IDRETRY, "Retry"); add(IDIGNORE, "Ignore"); break;
        default: add(IDOK, "OK"); break;
    }
    // Every case above adds a button, so front() exists. Return picks the first button, Escape the
    // one whose id equals the fallback answer.
    buttons.front().flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
    int fallback = DefaultBoxAnswer(flags);
    for (auto& b : buttons)
        if (b.buttonid == fallback) b.flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
    Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
    if ((flags & MB_ICONMASK) == MB_ICONERROR) kind = SDL_MESSAGEBOX_ERROR;
    if ((flags & MB_ICONMASK) == MB_ICONWARNING) kind = SDL_MESSAGEBOX_WARNING;
    // The box data holds bare pointers into these strings and into buttons, so all of them have to
    // live until the box is closed.
    std::string t = Cp932ToUtf8(text), c = Cp932ToUtf8(caption);
    SDL_MessageBoxData data{kind, nullptr, c.c_str(), t.c_str(), static_cast<int>(buttons.size()), buttons.data(),
                            nullptr};
    // Stays -1 when the box is closed without a button, which is then answered like a box that
    // could not be shown.
    int answer = -1;
    if (SDL_ShowMessageBox(&data, &answer) != 0 || answer < 0) {
        // No way to ask anyone (no display): say it on stderr and take the
        // answer that ends retry loops.
        std::fprintf(stderr, "%s: %s\n", c.c_str(), t.c_str());
        return fallback;
    }
    return answer;
}

int Box(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
    // The owner may be null, already destroyed, or a child without a native window; each of these
    // ends at the main window.
    SdlWindow* sw = IsWindow(owner) ? Find(owner) : nullptr;
    if (!sw) sw = MainSdlWindow();
    // Before there is a window (or ImGui) the system's own box is used; so it
    // is while the window is hidden or minimised (start-up shows boxes, the
    // sound device's among them, before the window is shown), where a box
    // drawn inside it could be neither seen nor answered.
    if (!sw || !ImGuiActive() || !sw->ownsImGui || !sw->record->visible || sw->record->minimized) {
        return NativeBox(text, caption, flags);
    }
    return ImGuiMessageBox(sw, text, caption, flags);
}

TSaveFileResult SaveDialog(HWND owner, const TSaveFileRequest& request) {
    SdlWindow* sw = IsWindow(owner) ? Find(owner) : nullptr;
    if (!sw) sw = MainSdlWindow();
    // Unlike Box, there is no system dialog to fall back on: without the ImGui window the request
    // ends as an error.
    if (!sw || !ImGuiActive() || !sw->ownsImGui) return {TSaveFileOutcome::kError, {}};
    return SaveFileDialog(sw, request);
}

std::vector<DEVMODE> ListDisplayModes() {
    std::vector<DEVMODE> modes;
    const int n = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < n; ++i) {
        SDL_DisplayMode m;
        if (SDL_GetDisplayMode(0, i, &m) != 0) continue;
        DEVMODE d;
        d.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
        d.dmPelsWidth = static_cast<DWORD>(m.w);
        d.dmPelsHeight = static_cast<DWORD>(m.h);
        // SDL counts the colour bits; Windows counts the pixel's bytes.
        const int bits = SDL_BITSPERPIXEL(m.format);
        // A 24-bit colour format stored in 4 bytes is reported as 32; packed 3-byte pixels stay 24
        // and a 16-bit format stays 16.
        d.dmBitsPerPel = static_cast<DWORD>(bits == 24 && SDL_BYTESPERPIXEL(m.format) == 4 ? 32 : bits);
        d.dmDisplayFrequency = static_cast<DWORD>(m.refresh_rate);
        modes.push_back(d);
    }
    // Some video drivers list no modes. The desktop's own mode then stands in, so that a caller
    // looking for a mode has one to find.
    if (modes.empty()) {
        SDL_DisplayMode m;
        if (SDL_GetDesktopDisplayMode(0, &m) == 0) {
            DEVMODE d;
            d.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
            d.dmPelsWidth = static_cast<DWORD>(m.w);
            d.dmPelsHeight = static_cast<DWORD>(m.h);
            d.dmBitsPerPel = 32;
            d.dmDisplayFrequency = static_cast<DWORD>(m.refresh_rate);
            modes.push_back(d);
        }
    }
    return modes;
}

void ShowDisplay(int w, int h) {
    // If either side is zero or less, both become 0. ShownAsDisplay can therefore test the width
    // alone.
    g_displayW = w > 0 && h > 0 ? w : 0;
    g_displayH = g_displayW ? h : 0;
    SdlWindow* sw = MainSdlWindow();
    if (!sw) return;
    if (g_displayW) {
        // A borderless window over the desktop's bounds: SDL's own desktop
        // full screen needs a window manager that honours it, and then
        // ignores the size it is given.
        SDL_Rect b;
        if (SDL_GetDisplayBounds(0, &b) == 0) {
            SDL_SetWindowBordered(sw->window, SDL_FALSE);
            SDL_SetWindowPosition(sw->window, b.x, b.y);
            SDL_SetWindowSize(sw->window, b.w, b.h);
            SDL_RaiseWindow(sw->window);
        }
    } else {
        // Back on the desktop: the window takes its record's place again.
        SDL_SetWindowBordered(sw->window, SDL_TRUE);
        // A size is at least 1, so -1 cannot match it and ApplyPlacement sends the size again; the
        // native window still has the desktop's. g_displayW must already be 0 here, or
        // ApplyPlacement would return at once.
        sw->width = sw->height = sw->x = sw->y = -1;
        ApplyPlacement(sw);
    }
    sw->framePending = true;
}

RECT WorkArea() {
    SDL_Rect r;
    // Without usable bounds the whole screen serves as the work area.
    if (SDL_GetDisplayUsableBounds(0, &r) != 0) return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    return RECT{r.x, r.y, r.x + r.w, r.y + r.h};
}

void ScreenSize(int* width, int* height) {
    SDL_DisplayMode mode;
    // On failure the caller's values are left as they were.
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) *width = mode.w, *height = mode.h;
}

void WarpCursor(int screenX, int screenY) {
    SdlWindow* sw = MainSdlWindow();
    if (!sw) return;
    if (ShownAsDisplay(sw)) {
        // The screen is the chosen display, shown scaled over the desktop.
        const DisplayView v = WindowView(sw);
        // Aims at the middle of the scaled pixel, so that rounding down here and again in ToClient
        // gives the same pixel back. With scale 1.8 and x = 240, screen x 500 goes to 240 + 500.5
        // * 1.8 = 1140.9, cut to 1140, and (1140 - 240) / 1.8 is 500 again.
        SDL_WarpMouseInWindow(sw->window, static_cast<int>(std::floor(v.x + (screenX + 0.5f) * v.sx)),
                              static_cast<int>(std::floor(v.y + (screenY + 0.5f) * v.sy)));
        return;
    }
    int x, y;
    SDL_GetWindowPosition(sw->window, &x, &y);
    // SDL counts from the native window's corner, so the window's position is taken off.
    SDL_WarpMouseInWindow(sw->window, screenX - x, screenY - y);
}

void CursorVisible(bool visible) { SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE); }

void ClipCursorTo(const RECT* rect) {
    SdlWindow* sw = MainSdlWindow();
    if (!sw) return;
    if (!rect) {
        SDL_SetWindowMouseRect(sw->window, nullptr);
        return;
    }
    int x, y;
    SDL_GetWindowPosition(sw->window, &x, &y);
    SDL_Rect r{rect->left - x, rect->top - y, rect->right - rect->left, rect->bottom - rect->top};
    SDL_SetWindowMouseRect(sw->window, &r);
}

void CaptureMouse(bool on) { SDL_CaptureMouse(on ? SDL_TRUE : SDL_FALSE); }

uint32_t MakeCursor(const CursorImage& img) {
    // The surface made below borrows this buffer instead of copying it, so the buffer must outlive
    // the surface. The cursor keeps its own image, and both can go once it is made.
    std::vector<uint32_t> pixels = img.argb;
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels.data(), img.width, img.height, 32, img.width * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (!s) return 0;
    SDL_Cursor* c = SDL_CreateColorCursor(s, img.hotX, img.hotY);
    SDL_FreeSurface(s);
    if (!c) return 0;
    uint32_t id = g_nextCursor++;
    g_cursors[id] = c;
    return id;
}

uint32_t LoadCursorFile(const std::string& path) {
    // Reading stops once 4 MiB (1u << 22 bytes) are held, so a huge file is not loaded whole; what
    // was read is then decoded.
    std::vector<uint8_t> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < (1u << 22)) bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    auto img = DecodeCursorFile(bytes);
    return img ? MakeCursor(*img) : 0;
}

void SetCursorImage(uint32_t id) {
    auto it = g_cursors.find(id);
    // An unknown id, 0 included, shows the system's default cursor.
    SDL_SetCursor(it != g_cursors.end() ? it->second : SDL_GetDefaultCursor());
}

void SetIcon(Window* w, const uint32_t* argb, int width, int height) {
    SdlWindow* sw = Find(w);
    if (!sw) return;
    // The cast is needed only because SDL takes a plain pointer. The surface does not own the
    // pixels, and SDL copies the icon, so the caller may free argb afterwards.
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(argb), width, height, 32, width * 4,
                                                        SDL_PIXELFORMAT_ARGB8888);
    if (!s) return;
    SDL_SetWindowIcon(sw->window, s);
    SDL_FreeSurface(s);
}

std::optional<Surface> ReadBack(Window* w) {
    SdlWindow* sw = Find(w);
    if (!sw || w->clientWidth <= 0 || w->clientHeight <= 0) return std::nullopt;
    // Drawn without presenting: after SDL_RenderPresent the back buffer's content is undefined, so
    // the pixels must be read before it.
    Render(sw, false);
    Surface s;
    s.width = w->clientWidth;
    s.height = w->clientHeight;
    // Rounds the row up to a multiple of 4: 641 pixels take 1923 bytes, and (1923 + 3) & ~3 =
    // 1924.
    s.stride = (s.width * 3 + 3) & ~3;
    s.pixels.assign(static_cast<size_t>(s.stride) * s.height, 0);
    SDL_Rect r{0, MenuBand(w), s.width, s.height};
    bool ok = SDL_RenderReadPixels(sw->renderer, &r, SDL_PIXELFORMAT_BGR24, s.pixels.data(), s.stride) == 0;
    // Render has already cleared framePending, so the frame is presented here even when the read
    // failed; otherwise it would not reach the screen until the next change.
    SDL_RenderPresent(sw->renderer);
    if (!ok) return std::nullopt;
    return s;
}

}  // namespace

SdlWindow* Find(Window* w) {
    for (auto& sw : g_windows)
        if (sw->record == w) return sw.get();
    return nullptr;
}

SdlWindow* FindById(Uint32 id) {
    // An event can still name a window that has been destroyed since; the result is then null and
    // callers drop the event or choose another window.
    for (auto& sw : g_windows)
        if (SDL_GetWindowID(sw->window) == id) return sw.get();
    return nullptr;
}

SdlWindow* MainSdlWindow() {
    for (auto& sw : g_windows)
        if (sw->ownsImGui) return sw.get();
    // Without an owner of the ImGui layer, the window created first among those still open is
    // taken.
    return g_windows.empty() ? nullptr : g_windows.front().get();
}

bool MainShownAsDisplay(const SdlWindow* sw) { return ShownAsDisplay(sw); }

int MenuBand(const Window* w) { return w->hasMenu ? GetSystemMetrics(SM_CYMENU) : 0; }

// The window's movie areas as textures (a new frame uploaded, an area gone
// freed), drawn over the client texture: `origin` is where the client
// area's (0, 0) lies in the output, `sx`, `sy` its scales, `clip` the
// client area there.
void DrawMovieAreas(SdlWindow* sw, float ox, float oy, float sx, float sy, const SDL_Rect& clip) {
    const auto areas = core::MovieAreasOf(sw->record);
    // Done before the return for an empty list, so the last area's texture is freed too.
    // PollEvents compares the number of textures with the number of areas, and a leftover would
    // make it redraw at every poll.
    for (auto it = sw->movieTextures.begin(); it != sw->movieTextures.end();) {
        const bool live = std::any_of(areas.begin(), areas.end(), [&](const auto& a) { return a.id == it->first; });
        if (live) {
            ++it;
            continue;
        }
        SDL_DestroyTexture(it->second.texture);
        it = sw->movieTextures.erase(it);
    }
    if (areas.empty()) return;
    SDL_Renderer* r = sw->renderer;
    // An area may reach past the client area; the clip keeps it off the menu band and the bars
    // beside the picture.
    SDL_RenderSetClipRect(r, &clip);
    for (const core::MovieAreaView& a : areas) {
        SdlWindow::MovieTexture& t = sw->movieTextures[a.id];
        if (!t.texture || t.width != a.width || t.height != a.height) {
            if (t.texture) SDL_DestroyTexture(t.texture);
            t.texture = SDL_CreateTexture(r, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING, a.width, a.height);
            if (t.texture) SDL_SetTextureScaleMode(t.texture, SDL_ScaleModeLinear);
            t.width = a.width;
            t.height = a.height;
            // Any serial other than the area's would do: it makes the test below upload the
            // current frame into the new, still empty texture.
            t.serial = a.serial - 1;
        }
        if (!t.texture) continue;
        if (t.serial != a.serial) {
            // The frame's rows are packed without padding, width * 3 bytes each, unlike those of a
            // Surface.
            SDL_UpdateTexture(t.texture, nullptr, a.bgr->data(), a.width * 3);
            t.serial = a.serial;
        }
        SDL_FRect dst{ox + a.rect.left * sx, oy + a.rect.top * sy, a.rect.Width() * sx, a.rect.Height() * sy};
        SDL_RenderCopyF(r, t.texture, nullptr, &dst);
    }
    // Lifted again, or the menu and ImGui would be cut to the client area.
    SDL_RenderSetClipRect(r, nullptr);
}

// Draws from back to front: black, the client texture, the movie areas, the ImGui layer. The
// client texture is kept between frames, so a redraw needs no new paint from the program. Before
// the first Present there is no texture and the client area stays black.
void Render(SdlWindow* sw, bool present) {
    Window* w = sw->record;
    SDL_Renderer* r = sw->renderer;
    SDL_SetRenderDrawColor(r, 0, 0, 0, 255);
    // Needed for each frame: a picture with its aspect kept does not cover the output, and the
    // bars beside it would show old content.
    SDL_RenderClear(r);
    if (ShownAsDisplay(sw)) {
        // The display of the chosen size, scaled to the desktop (aspect kept
        // or stretched); ToClient maps the pointer back to it.
        int ow = 0, oh = 0;
        SDL_GetRendererOutputSize(r, &ow, &oh);
        const DisplayView v = ViewIn(ow, oh);
        RECT c = core::ClientScreenRect(w);
        if (sw->texture) {
            SDL_FRect dst{v.x + c.left * v.sx, v.y + c.top * v.sy, sw->textureWidth * v.sx, sw->textureHeight * v.sy};
            SDL_RenderCopyF(r, sw->texture, nullptr, &dst);
        }
        const SDL_Rect clip{static_cast<int>(v.x + c.left * v.sx), static_cast<int>(v.y + c.top * v.sy),
                            static_cast<int>(w->clientWidth * v.sx), static_cast<int>(w->clientHeight * v.sy)};
        DrawMovieAreas(sw, v.x + c.left * v.sx, v.y + c.top * v.sy, v.sx, v.sy, clip);
        // Here the band is drawn after the picture and covers its top rows, since the display has
        // no extra space for it; in a window the picture starts below the band.
        if (w->hasMenu && w->menuOverPicture) {
            SDL_SetRenderDrawColor(r, 240, 240, 240, 255);
            SDL_FRect b{v.x, v.y, g_displayW * v.sx, GetSystemMetrics(SM_CYMENU) * v.sy};
            SDL_RenderFillRectF(r, &b);
        }
    } else {
        const int band = MenuBand(w);
        if (band > 0) {
            SDL_SetRenderDrawColor(r, 240, 240, 240, 255);
            SDL_Rect b{0, 0, w->clientWidth, band};
            SDL_RenderFillRect(r, &b);
        }
        if (sw->texture) {
            SDL_Rect dst{0, band, sw->textureWidth, sw->textureHeight};
            SDL_RenderCopy(r, sw->texture, nullptr, &dst);
        }
        DrawMovieAreas(sw, 0, static_cast<float>(band), 1, 1, SDL_Rect{0, band, w->clientWidth, w->clientHeight});
    }
    if (sw->ownsImGui) DrawImGui(sw);
    if (present) SDL_RenderPresent(r);
    sw->framePending = false;
}

}  // namespace sdl

bool StartSdlBackend() {
    using namespace sdl;
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "0");
    // The program's own handlers take SIGTERM and SIGINT (platform/signals.h).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Leaving full screen on focus loss is the display manager's business,
    // not a reason to minimise.
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    // The close button is answered by the close question, not by an end.
    SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
    // The hints above must be set before this call, as some of them are read only while SDL
    // starts.
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        std::fprintf(stderr, "SDL_Init: %s\n", SDL_GetError());
        return false;
    }
    // Set only after SDL_Init succeeded, so StopSdlBackend calls SDL_Quit only for a start that
    // worked.
    g_sdlStarted = true;
    g_wakeEvent = SDL_RegisterEvents(1);
    // The input method follows the program's switch (off while the game runs).
    SetTextInputSwitch([](bool on) {
        if (on) SDL_StartTextInput();
        else SDL_StopTextInput();
    });
    // SDL may switch text input on by itself when video starts, so the off state has to be set
    // too.
    if (IsTextInputEnabled()) SDL_StartTextInput();
    else SDL_StopTextInput();
    SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
    Backend b;
    b.name = "sdl";
    b.pollEvents = PollEvents;
    b.waitEvents = WaitEvents;
    b.wake = Wake;
    b.windowCreated = WindowCreated;
    b.windowDestroyed = WindowDestroyed;
    b.windowChanged = WindowChanged;
    b.present = Present;
    b.setClipboard = SetClip;
    b.getClipboard = GetClip;
    b.messageBox = Box;
    b.saveFileDialog = SaveDialog;
    b.runDialog = RunDialog;
    b.screenSize = ScreenSize;
    b.warpCursor = WarpCursor;
    b.cursorVisible = CursorVisible;
    b.clipCursor = ClipCursorTo;
    b.captureMouse = CaptureMouse;
    b.loadCursor = LoadCursorFile;
    b.makeCursor = MakeCursor;
    b.setCursor = SetCursorImage;
    b.destroyCursor = [](uint32_t id) {
        auto it = g_cursors.find(id);
        if (it == g_cursors.end()) return;
        SDL_FreeCursor(it->second);
        g_cursors.erase(it);
    };
    b.readBack = ReadBack;
    b.setIcon = SetIcon;
    b.readJoystick = ReadJoystick;
    b.listDisplayModes = ListDisplayModes;
    b.showDisplay = ShowDisplay;
    b.workArea = WorkArea;
    core::SetBackend(b);
    SetClockSource(nullptr, nullptr);
    // The locks may have been on before the program started, when no key event told of them.
    // Without this, the core's toggle state could be the reverse of the keyboard's.
    SDL_Keymod mod = SDL_GetModState();
    core::SetKeyToggled(VK_CAPITAL, (mod & KMOD_CAPS) != 0);
    core::SetKeyToggled(VK_NUMLOCK, (mod & KMOD_NUM) != 0);
    return true;
}

void StopSdlBackend() {
    using namespace sdl;
    // Cursors and windows belong to SDL, so they are released before SDL_Quit.
    for (auto& [id, c] : g_cursors) SDL_FreeCursor(c);
    g_cursors.clear();
    while (!g_windows.empty()) WindowDestroyed(g_windows.back()->record);
    // Removes the function set at the start, so that a later switch of text input does not call
    // into SDL after it has ended.
    SetTextInputSwitch(nullptr);
    StopJoysticks();
    g_displayW = g_displayH = 0;
    if (g_sdlStarted) SDL_Quit();
    g_sdlStarted = false;
}

namespace sdltest {

bool PushKey(UINT vk, bool down) {
    SDL_Scancode sc = sdl::ScancodeFor(vk);
    if (sc == SDL_SCANCODE_UNKNOWN) return false;
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.scancode = sc;
    e.key.keysym.sym = SDL_GetKeyFromScancode(sc);
    // Keypad digits are sent as if Num Lock were on, because InputEvent hands that state to
    // VirtualKey to tell them from the arrows and the like on the same keys.
    e.key.keysym.mod = static_cast<Uint16>(SDL_GetModState() | ((vk >= VK_NUMPAD0 && vk <= VK_DECIMAL) ? KMOD_NUM : 0));
    if (sdl::SdlWindow* sw = sdl::MainSdlWindow()) e.key.windowID = SDL_GetWindowID(sw->window);
    // SDL_PushEvent gives 1 when queued, 0 when a filter dropped the event and a negative value on
    // error; only the first counts as sent.
    return SDL_PushEvent(&e) == 1;
}

bool PushMouseButton(HWND hwnd, int button, bool down, int x, int y) {
    sdl::SdlWindow* sw = sdl::Find(hwnd);
    if (!sw || button < 0 || button > 2) return false;
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.windowID = SDL_GetWindowID(sw->window);
    e.button.button = static_cast<Uint8>(button == 0 ? SDL_BUTTON_LEFT : button == 1 ? SDL_BUTTON_RIGHT : SDL_BUTTON_MIDDLE);
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    // Adds the band that ToClient takes off again in a normal window: with a band of 20, client y
    // 50 is sent as 70 and arrives as 50.
    e.button.y = y + sdl::MenuBand(hwnd);
    return SDL_PushEvent(&e) == 1;
}

bool PushMouseMove(HWND hwnd, int x, int y) {
    sdl::SdlWindow* sw = sdl::Find(hwnd);
    if (!sw) return false;
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.windowID = SDL_GetWindowID(sw->window);
    e.motion.x = x;
    e.motion.y = y + sdl::MenuBand(hwnd);
    return SDL_PushEvent(&e) == 1;
}

// The event carries no position; InputEvent takes the pointer's current one.
bool PushWheel(HWND hwnd, int notches) {
    sdl::SdlWindow* sw = sdl::Find(hwnd);
    if (!sw) return false;
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = SDL_GetWindowID(sw->window);
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    return SDL_PushEvent(&e) == 1;
}

// Sends the same run of events as a real drop: begin, one per file, complete. If a push fails
// midway, the begun list stays in g_dropped until the next begin clears it.
bool PushDrop(HWND hwnd, const std::vector<std::string>& utf8_paths) {
    sdl::SdlWindow* sw = sdl::Find(hwnd);
    if (!sw) return false;
    const Uint32 id = SDL_GetWindowID(sw->window);
    SDL_Event e{};
    e.type = SDL_DROPBEGIN;
    e.drop.windowID = id;
    if (SDL_PushEvent(&e) != 1) return false;
    for (const std::string& path : utf8_paths) {
        e = SDL_Event{};
        e.type = SDL_DROPFILE;
        e.drop.windowID = id;
        e.drop.file = SDL_strdup(path.c_str());  // the receiver frees it
        if (SDL_PushEvent(&e) != 1) {
            // A path that was not queued has no receiver, so it is still ours to free.
            SDL_free(e.drop.file);
            return false;
        }
    }
    e = SDL_Event{};
    e.type = SDL_DROPCOMPLETE;
    e.drop.windowID = id;
    return SDL_PushEvent(&e) == 1;
}

bool PushCloseButton(HWND hwnd) {
    sdl::SdlWindow* sw = sdl::Find(hwnd);
    if (!sw) return false;
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_CLOSE;
    e.window.windowID = SDL_GetWindowID(sw->window);
    if (SDL_PushEvent(&e) != 1) return false;
    // What SDL itself adds after the close of its last window.
    return PushQuit();
}

bool PushQuit() {
    SDL_Event e{};
    e.type = SDL_QUIT;
    return SDL_PushEvent(&e) == 1;
}

std::string NativeTitle(HWND hwnd) {
    sdl::SdlWindow* sw = sdl::Find(hwnd);
    return sw ? SDL_GetWindowTitle(sw->window) : "";
}

uint64_t NativeWindowId(HWND hwnd) {
    sdl::SdlWindow* sw = sdl::Find(hwnd);
    if (!sw) return 0;
    SDL_SysWMinfo info;
    // SDL reads this version to know the layout of info and refuses the call when it is not filled
    // in.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(sw->window, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<uint64_t>(info.info.x11.window);
#endif
    return 0;
}

void ResizeNative(HWND hwnd, int width, int height) {
    // Goes past the record, as a user's drag of the border does; the record learns the size when
    // SDL's event reaches NoteSdlPlacement.
    if (sdl::SdlWindow* sw = sdl::Find(hwnd)) SDL_SetWindowSize(sw->window, width, height);
}

bool NativeSize(HWND hwnd, int* width, int* height) {
    sdl::SdlWindow* sw = sdl::Find(hwnd);
    if (!sw) return false;
    SDL_GetWindowSize(sw->window, width, height);
    return true;
}

std::string VideoDriver() {
    const char* d = SDL_GetCurrentVideoDriver();
    // SDL gives null while no video driver is running, and a string cannot be made from null.
    return d ? d : "";
}

}  // namespace sdltest
}  // namespace platform
