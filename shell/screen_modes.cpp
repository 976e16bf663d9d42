/*
 * Builds the list of full-screen choices in two steps: one function gathers the settings, desktop
 * size and display modes into a query, and the other turns that query into entries using only what
 * the query holds. The standard entries and wide-monitor measures go in first, then the display
 * modes that pass the depth and size tests. The selected index starts from the desktop's shape and
 * is overwritten when an entry matches the stored choice. Callers use that index by position, so
 * the order of the entries is part of the result.
 */
#include "shell/screen_modes.h"

#include <algorithm>
#include <cstdio>

#include "engine/config/deffile.h"
#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/config/settings_globals.h"
#include "platform/sjis.h"

namespace shell {

namespace {

// A u8 literal has type char8_t, hence the cast; the labels must end up as CP932 because the
// drop-down takes them in that form.
std::string Sjis(const char8_t* utf8) { return platform::Utf8ToCp932(reinterpret_cast<const char*>(utf8)); }

// Rate and bits stay 0, so a standard entry can never equal a listed display mode, whose depth is
// at least 15.
TScreenModeEntry Standard(const char8_t* label, int kind, int w = 0, int h = 0) {
    TScreenModeEntry e;
    e.kind = kind;
    e.width = w;
    e.height = h;
    e.label = Sjis(label);
    return e;
}

// The kind is left out of the comparison; a caller that cares about it tests it separately.
bool SameMode(const TScreenModeEntry& a, int rate, int bits, int w, int h) {
    return a.rate == rate && a.bits == bits && a.width == w && a.height == h;
}

}  // namespace

TScreenModeList BuildScreenModeList(const TScreenModeQuery& q) {
    TScreenModeList list;
    auto& entries = list.entries;
    entries.push_back(Standard(q.detect_wide ? u8"標準(4:3優先)/高速" : u8"標準", 0));
    const int desktopClass = engine::AspectClassOf(q.desktop_w, q.desktop_h);
    if (q.detect_wide && desktopClass != 0) {
        entries.push_back(Standard(u8"標準(16:10優先)/高速", 1));
        entries.push_back(Standard(u8"標準(16:9優先)/高速", 2));
        // Works because the three standard entries sit at the indexes equal to their kinds: class
        // 2 selects the third entry.
        list.selected = desktopClass;
        int mw = 0, mh = 0;
        // A measure is offered for two picture sizes only, and only if the next size up fits the
        // desktop: an 800x600 picture on a 1280x800 desktop gets 1024x768. Otherwise mw stays 0
        // and no measure is added.
        if (q.picture_w == 800 && q.picture_h == 600 && q.desktop_w >= 1024 && q.desktop_h >= 768) mw = 1024, mh = 768;
        if (q.picture_w == 1024 && q.picture_h == 768 && q.desktop_w >= 1280 && q.desktop_h >= 1024)
            mw = 1280, mh = 1024;
        if (mw) {
            entries.push_back(Standard(u8"ワイド対策 - 最適化拡大/やや高速", 3, mw, mh));
            if (desktopClass == 1) entries.push_back(Standard(u8"ワイド対策 - 最適化拡大２/中速", 4, mw, mh));
        }
    }
    // The stored choice of a standard entry or a wide measure shows as
    // that entry, so OK on an untouched list keeps it.
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].kind == q.stored_kind && SameMode(entries[i], q.stored_rate, q.stored_bits, q.stored_w, q.stored_h))
            list.selected = static_cast<int>(i);
    // The smallest mode worth listing. It never exceeds the desktop, and the reduction level can
    // only lower it: a 1280x720 picture on a 1920x1080 desktop at level 1 gives 1024x512.
    int minW = std::min(q.picture_w, q.desktop_w);
    int minH = std::min(q.desktop_h, q.wide_mode ? q.picture_h * 3 / 4 : q.picture_h);
    if (q.reduction == 1) minW = std::min(minW, 1024), minH = std::min(minH, 512);
    if (q.reduction == 2) minW = std::min(minW, 800), minH = std::min(minH, 450);
    // An unset stored size counts as 640x480, but only when matching display modes below.
    const int wantW = q.stored_w ? q.stored_w : 640, wantH = q.stored_h ? q.stored_h : 480;
    for (const platform::DEVMODE& m : q.modes) {
        const int w = static_cast<int>(m.dmPelsWidth), h = static_cast<int>(m.dmPelsHeight);
        const int bits = static_cast<int>(m.dmBitsPerPel), rate = static_cast<int>(m.dmDisplayFrequency);
        if (bits < 15 || w <= 0 || h <= 0) continue;
        // Without wide detection a mode must equal the picture size exactly; with it, anything at
        // or above the minimum passes.
        if (!q.detect_wide ? (w != q.picture_w || h != q.picture_h) : (w < minW || h < minH)) continue;
        // The system may report the same mode more than once; the first one is kept.
        if (std::any_of(entries.begin(), entries.end(), [&](auto& e) { return SameMode(e, rate, bits, w, h); }))
            continue;
        TScreenModeEntry e;
        e.rate = rate;
        e.bits = bits;
        e.width = w;
        e.height = h;
        e.kind = engine::AspectClassOf(w, h);
        char text[64];
        if (rate) std::snprintf(text, sizeof text, "%dx%d %dBit %dHz", w, h, bits, rate);
        else std::snprintf(text, sizeof text, "%dx%d %dBit", w, h, bits);
        e.label = text;
        entries.push_back(e);
        // Indexes the entry just added, so it has to follow the push_back.
        if (rate == q.stored_rate && bits == q.stored_bits && e.kind == q.stored_kind && w == wantW && h == wantH)
            list.selected = static_cast<int>(entries.size() - 1);
    }
    return list;
}

TScreenModeQuery CurrentScreenModeQuery() {
    TScreenModeQuery q;
    q.detect_wide = engine::GetDetectWideMonitor() != 0;
    q.desktop_w = engine::GetScreenWidth();
    q.desktop_h = engine::GetScreenHeight();
    q.picture_w = engine::GetClientWidth();
    q.picture_h = engine::GetClientHeight();
    q.wide_mode = engine::ReadRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "WideMode", 0) != 0;
    q.reduction = engine::GetRegSyukusyou();
    platform::DEVMODE m;
    // Display modes are numbered from 0, and the first index the call refuses ends the list.
    for (platform::DWORD i = 0; platform::EnumDisplaySettings(i, &m); ++i) q.modes.push_back(m);
    q.stored_rate = engine::GetFullScreenRate();
    q.stored_bits = engine::GetFullScreenDepth();
    q.stored_kind = engine::GetFullScWide5();
    q.stored_w = engine::GetRegWidth3();
    q.stored_h = engine::GetRegHeight3();
    return q;
}

}  // namespace shell
