// The screen page of the combined dialog: window or full screen, always on
// top, the full-screen display mode and fit, the window position at exit
// and the reduction level of large pictures.
#include <cstdio>

#include "engine/config/deffile.h"
#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/config/settings_globals.h"
#include "engine/config/user_settings.h"
#include "engine/vm/run_modes.h"
#include "platform/display.h"
#include "platform/sjis.h"
#include "shell/display_state.h"
#include "shell/menu_shell.h"
#include "shell/settings_controls.h"

namespace shell {

namespace {

// Fills the screen page from the stored settings and the display's modes, and on confirmation
// writes the choices back and applies them. OpenScreenControls builds the mode list and picks the
// stored entry; the selection is an index into that list, so the two must stay together.
// ResetScreenControls changes the page's values alone, and ConfirmScreenControls does the storing
// and switching. Changes to the full-screen mode are made from window mode, and the wanted screen
// state is restored at the end.
int ReadUser(const char* value, int def) {
    return engine::ReadRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), value, def);
}
void WriteUser(const char* value, int number) {
    engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), value, number);
}

// The text and the kind are left out, so modes that differ in these alone count as the same.
bool SameMode(const TScreenMode& a, const TScreenMode& b) {
    return a.rate == b.rate && a.bits == b.bits && a.width == b.width && a.height == b.height;
}

// Both entries carry a size but no rate or depth. Kind 3 is offered for both aspect classes that
// reach here, kind 4 for class 1 alone.
void AddWideMeasures(std::vector<TScreenMode>& modes, int w, int h, int aspect) {
    modes.push_back({platform::Utf8ToCp932("ワイド対策 - 最適化拡大/やや高速"), 0, 0, 3, w, h});
    if (aspect == 1) modes.push_back({platform::Utf8ToCp932("ワイド対策 - 最適化拡大２/中速"), 0, 0, 4, w, h});
}

int FitToScreenKey() { return engine::GetDefInt("FITTOSCREEN", 0); }

}  // namespace

std::vector<TScreenMode> BuildScreenPageModes() {
    const bool detect = engine::GetDetectWideMonitor() != 0;
    const int pw = engine::GetClientWidth(), ph = engine::GetClientHeight();
    const int aspect = engine::GetScreenAspectClass();
    const int sw = engine::GetScreenWidth(), sh = engine::GetScreenHeight();
    std::vector<TScreenMode> modes;
    // This entry of kind 0 is always added first, so index 0 is valid and StoredSelection can fall
    // back to it.
    modes.push_back({platform::Utf8ToCp932(detect ? "標準(4:3優先)" : "標準"), 0, 0, 0, 0, 0});
    if (detect && (aspect == 1 || aspect == 2)) {
        modes.push_back({platform::Utf8ToCp932("標準(16:10優先)/高速"), 0, 0, 1, 0, 0});
        modes.push_back({platform::Utf8ToCp932("標準(16:9優先)/高速"), 0, 0, 2, 0, 0});
        // A page 800 wide on a 1280x800 screen gets the 1024x768 entries. The screen must hold the
        // enlarged size in both directions.
        if (pw == 800 && sw >= 1024 && sh >= 768) AddWideMeasures(modes, 1024, 768, aspect);
        else if (pw == 1024 && sw >= 1280 && sh >= 1024) AddWideMeasures(modes, 1280, 1024, aspect);
    }
    platform::DEVMODE dm;
    for (platform::DWORD i = 0; platform::EnumDisplaySettings(i, &dm); ++i) {
        const int w = static_cast<int>(dm.dmPelsWidth), h = static_cast<int>(dm.dmPelsHeight);
        const int bits = static_cast<int>(dm.dmBitsPerPel), rate = static_cast<int>(dm.dmDisplayFrequency);
        if (bits < 15) continue;
        // With detection on, a mode may be larger than the page but not smaller; otherwise it must
        // match exactly. For an 800x600 page, 1024x768 is listed in the first case and skipped in
        // the second.
        if (detect ? (w < pw || h < ph) : (w != pw || h != ph)) continue;
        TScreenMode m{"", rate, bits, engine::AspectClassOf(w, h), w, h};
        bool listed = false;
        // Entries with 0 bits are the fixed choices above, not real modes, so they never hide one.
        for (const TScreenMode& other : modes) listed = listed || (other.bits != 0 && SameMode(other, m));
        if (listed) continue;
        char text[64];
        // A rate of 0 means that none is known, so the text leaves out the Hz part.
        if (rate) std::snprintf(text, sizeof text, "%dx%d %dBit %dHz", w, h, bits, rate);
        else std::snprintf(text, sizeof text, "%dx%d %dBit", w, h, bits);
        m.text = text;
        modes.push_back(m);
    }
    return modes;
}

namespace {

// The stored full-screen choice: the listed mode of the stored rate, depth,
// preference and size, else the mode-less entry of the stored preference.
int StoredSelection(const std::vector<TScreenMode>& modes) {
    const int kind = engine::GetFullScWide5();
    const int rate = ReadUser("FullScFreq", 0), bits = ReadUser("FullScBits", 0);
    // A stored size of 0 is searched as 640x480. Entries without a size cannot match in the first
    // loop, and the second finds them by kind.
    const int w = engine::GetRegWidth3() ? engine::GetRegWidth3() : 640;
    const int h = engine::GetRegHeight3() ? engine::GetRegHeight3() : 480;
    for (size_t i = 0; i < modes.size(); ++i) {
        const TScreenMode& m = modes[i];
        if (m.width && m.rate == rate && m.bits == bits && m.kind == kind && m.width == w && m.height == h)
            return static_cast<int>(i);
    }
    for (size_t i = 0; i < modes.size(); ++i)
        if (modes[i].width == 0 && modes[i].kind == kind) return static_cast<int>(i);
    // A stored mode that the display no longer offers, with no sizeless entry of its kind, ends at
    // the standard entry.
    return 0;
}

}  // namespace

TScreenControls OpenScreenControls() {
    TScreenControls c;
    c.modes = BuildScreenPageModes();
    c.selected = StoredSelection(c.modes);
    c.full_screen = IsFullScreen() ? 1 : 0;
    c.topmost = GetTopmost() ? 1 : 0;
    c.save_screenpos = engine::GetSaveScreenpos() != 0;
    c.has_fit_box = FitToScreenKey() != 0;
    // The stored fit counts only when the definition offers the box; otherwise the page shows it
    // off.
    c.fit_box = c.has_fit_box && ReadUser("FullScreenFit", 0) != 0;
    c.has_reduction = engine::GetClientWidth() >= 1280;
    c.reduction = engine::GetRegSyukusyou();
    return c;
}

// Nothing is stored or applied until the page is confirmed. The mode and the full-screen choice
// return to what is in force, always on top goes off and saving the position goes on; the fit box
// and the reduction keep their values.
void ResetScreenControls(TScreenControls& c) {
    c.selected = StoredSelection(c.modes);
    c.full_screen = IsFullScreen() ? 1 : 0;
    c.topmost = 0;
    c.save_screenpos = 1;
}

void ConfirmScreenControls(const TScreenControls& c) {
    SetTopmost(c.topmost ? 1 : 0);
    WriteUser("SaveScreenpos", c.save_screenpos ? 1 : 0);
    // A selection outside the list yields a default entry rather than a read past its end.
    const TScreenMode entry = c.selected >= 0 && c.selected < static_cast<int>(c.modes.size()) ? c.modes[c.selected]
                                                                                               : TScreenMode{};
    const int aspect = engine::GetScreenAspectClass();
    // The wide entries decide the fit themselves and override the fit box: kind 3 gives 2 for
    // aspect class 1 and 3 for class 2, kind 4 gives 4.
    if (entry.kind == 3) {
        engine::SetFullScreenFit(aspect + 1);
    } else if (entry.kind == 4) {
        engine::SetFullScreenFit(4);
    } else if (c.has_fit_box) {
        if (c.fit_box != ReadUser("FullScreenFit", 0)) engine::SwitchScreenMode(0);
        engine::SetFullScreenFit(c.fit_box);
    }
    // The size is compared as stored, without the 640x480 fallback, so a sizeless entry with width
    // 0 equals a stored 0 and causes no needless switch.
    const bool same = entry.rate == ReadUser("FullScFreq", 0) && entry.bits == ReadUser("FullScBits", 0) &&
                      entry.kind == engine::GetFullScWide5() && entry.width == ReadUser("RegWidth3", 0) &&
                      entry.height == ReadUser("RegHeight3", 0);
    if (!same) {
        WriteUser("FullScFreq", entry.rate);
        WriteUser("FullScBits", entry.bits);
        WriteUser("FullScWide5", entry.kind);
        WriteUser("RegWidth3", entry.width);
        WriteUser("RegHeight3", entry.height);
        engine::SetFullScreenRate(entry.rate);
        engine::SetFullScreenDepth(entry.bits);
        // The window comes back before the size and format change, so the new values do not meet a
        // running full screen.
        engine::SwitchScreenMode(0);
        const int pw = engine::GetClientWidth(), ph = engine::GetClientHeight();
        if (engine::GetDetectWideMonitor() != 0) {
            SetAspectPreference(entry.kind);
            SetFullScreenWidth(engine::GetRegWidth3());
            SetFullScreenHeight(engine::GetRegHeight3());
        } else {
            // Without detection the listed modes have the page's own size, so that is used and no
            // aspect is preferred.
            SetAspectPreference(0);
            SetFullScreenWidth(pw);
            SetFullScreenHeight(ph);
        }
        SetClientSize(pw, ph, DisplayState.extra_height != 0 ? 1 : 0);
        SetFullScreenFormat(entry.rate, entry.bits);
        UpdateMenuRevealHeight();
    }
    // Narrower pages do not offer the level, and the stored one is then left as it is.
    if (c.has_reduction) {
        WriteUser("RegSyukusyou", c.reduction);
        SetWideFallback(engine::GetRegSyukusyou());
    }
    ReapplyDisplayMode();
    // The state is asked again because the steps above may have left full screen. A player who was
    // in full screen and keeps that choice is thus switched back, now with the new mode.
    if ((IsFullScreen() ? 1 : 0) != c.full_screen) engine::SwitchScreenMode(c.full_screen);
}

}  // namespace shell
