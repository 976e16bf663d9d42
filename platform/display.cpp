/*
 * Answers the Windows display-mode calls from a list the backend gives, without switching the
 * machine's mode. The list is fetched at first use and kept until it is marked unread. A change is
 * checked against it, then recorded in g_changed and g_changes and passed to the backend's
 * showDisplay. The headless calls supply the list, force failures and read back the record, and
 * ResetDisplayState puts all this shared state back to its start.
 */
#include "platform/display.h"

#include "platform/core.h"
#include "platform/window.h"

namespace platform {

namespace {

std::vector<DEVMODE>& HeadlessModes() {
    static std::vector<DEVMODE> modes;
    return modes;
}

bool g_listed = false;
std::vector<DEVMODE> g_modes;
std::optional<std::pair<int, int>> g_changed;
bool g_fail = false;
std::vector<DEVMODE> g_changes;
bool g_stretched = false;

const std::vector<DEVMODE>& Modes() {
    if (!g_listed) {
        // Set even when the backend has no such function; the list then stays empty and a request
        // for a mode is refused.
        g_listed = true;
        if (auto fn = core::CurrentBackend().listDisplayModes) g_modes = fn();
    }
    return g_modes;
}

// A field counts only when its bit is set in want.dmFields: 800 x 600 without a depth matches both
// a 16-bit and a 32-bit entry.
bool Matches(const DEVMODE& want, const DEVMODE& have) {
    if ((want.dmFields & DM_PELSWIDTH) && want.dmPelsWidth != have.dmPelsWidth) return false;
    if ((want.dmFields & DM_PELSHEIGHT) && want.dmPelsHeight != have.dmPelsHeight) return false;
    if ((want.dmFields & DM_BITSPERPEL) && want.dmBitsPerPel != have.dmBitsPerPel) return false;
    if ((want.dmFields & DM_DISPLAYFREQUENCY) && want.dmDisplayFrequency != have.dmDisplayFrequency) return false;
    return true;
}

}  // namespace

bool EnumDisplaySettings(DWORD index, DEVMODE* mode) {
    const auto& modes = Modes();
    if (!mode || index >= modes.size()) return false;
    *mode = modes[index];
    return true;
}

int32_t ChangeDisplaySettings(const DEVMODE* mode, DWORD flags) {
    if (g_fail) return DISP_CHANGE_FAILED;
    if (!mode) {
        if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
        g_changed.reset();
        g_changes.push_back(DEVMODE{});
        if (auto fn = core::CurrentBackend().showDisplay) fn(0, 0);
        return DISP_CHANGE_SUCCESSFUL;
    }
    bool listed = false;
    for (const DEVMODE& m : Modes()) listed = listed || Matches(*mode, m);
    // Both sizes have to be named, as they are what the backend is given; a mode with just a depth
    // is refused even if it matches.
    if (!listed || !(mode->dmFields & DM_PELSWIDTH) || !(mode->dmFields & DM_PELSHEIGHT)) return DISP_CHANGE_BADMODE;
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    const int w = static_cast<int>(mode->dmPelsWidth), h = static_cast<int>(mode->dmPelsHeight);
    // Recorded before the backend is called, so code run by showDisplay already sees the new size.
    g_changed = std::make_pair(w, h);
    g_changes.push_back(*mode);
    if (auto fn = core::CurrentBackend().showDisplay) fn(w, h);
    return DISP_CHANGE_SUCCESSFUL;
}

std::optional<std::pair<int, int>> ChangedDisplaySize() { return g_changed; }

RECT GetWorkArea() {
    if (auto fn = core::CurrentBackend().workArea) return fn();
    return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

void SetDisplayStretched(bool stretched) { g_stretched = stretched; }
bool IsDisplayStretched() { return g_stretched; }

namespace core {

std::vector<DEVMODE> HeadlessDisplayModes() {
    if (!HeadlessModes().empty()) return HeadlessModes();
    std::vector<DEVMODE> modes;
    const int sizes[][2] = {{640, 480},  {800, 600},  {1024, 768}, {1280, 720}, {1280, 800},
                            {1280, 1024}, {1366, 768}, {1600, 900}, {1920, 1080}};
    // The depth is the outer loop: indexes 0 to 8 are the nine sizes at 16 bits, 9 to 17 the same
    // sizes at 32.
    for (DWORD bits : {16u, 32u}) {
        for (const auto& s : sizes) {
            DEVMODE m;
            m.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
            m.dmPelsWidth = static_cast<DWORD>(s[0]);
            m.dmPelsHeight = static_cast<DWORD>(s[1]);
            m.dmBitsPerPel = bits;
            m.dmDisplayFrequency = 60;
            modes.push_back(m);
        }
    }
    return modes;
}

void ResetDisplayState() {
    HeadlessModes().clear();
    g_listed = false;
    g_modes.clear();
    g_changed.reset();
    g_fail = false;
    g_changes.clear();
    g_stretched = false;
}
}  // namespace core

namespace headless {

void SetDisplayModes(std::vector<DEVMODE> modes) {
    HeadlessModes() = std::move(modes);
    g_listed = false;
}

void SetDisplayChangesFail(bool fail) { g_fail = fail; }
const std::vector<DEVMODE>& DisplayChanges() { return g_changes; }

}  // namespace headless
}  // namespace platform
