// The demo's text line as the renderer draws it in-process, and the search
// for it in a screenshot of the running demo, for the text and glyph-cache
// demo tests.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "graphics/pages/page.h"
#include "graphics/pages/pixels.h"
#include "graphics/text/text_render.h"
#include "platform/sjis.h"
#include "tests/shell/demo_xvfb.h"
#include "tests/support/test_support.h"

namespace demotext {

// The line of demo/start.kasm's text part with its shadow, outline and a
// pixel around, drawn on the demo's background: rows of RGB.
struct Patch {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

inline Patch ExpectedLine() {
    graphics::TPage* page = graphics::CreatePage24(640, 480, 0);
    graphics::GrpFillRect(page, graphics::TRect{0, 0, 640, 480}, 0x00603010);
    graphics::TTextStyle style = graphics::DefaultTextStyle();
    style.cursor_x = 40;
    style.cursor_y = 4;
    style.colour = 0x00FFFFFF;
    style.shadow = 0x04000000;
    graphics::TRect changed;
    graphics::RenderText(&style, page,
                         platform::Utf8ToCp932("ＳＯＲＶＥＫ　スクリプトエンジン：文字の表示 Text"), &changed, 1);
    Patch p;
    const int px = changed.x - 3, py = changed.y - 3;
    p.width = changed.w + 6;
    p.height = changed.h + 6;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x)
            for (int c = 0; c < 3; ++c) p.rgb.push_back(page->Row(py + y)[3 * (px + x) + (2 - c)]);
    graphics::FreePage(page, 1);
    return p;
}

struct Shot {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

// A screenshot of the demo's window as RGB rows.
inline Shot TakeShot(demoxvfb::DemoGame& game, const std::string& name) {
    Shot s;
    const std::string png = game.Shot(name);
    std::string size = demoxvfb::Tool({"identify", "-format", "%w %h", png});
    if (std::sscanf(size.c_str(), "%d %d", &s.width, &s.height) != 2) return s;
    const std::string raw = png + ".rgb";
    demoxvfb::Tool({"convert", png, "-depth", "8", "rgb:" + raw});
    s.rgb = testsupport::ReadFileBytes(raw);
    if (s.rgb.size() != static_cast<size_t>(s.width) * s.height * 3) s.rgb.clear();
    return s;
}

// True when the screenshot holds the patch pixel for pixel somewhere.
inline bool Holds(const Shot& shot, const Patch& patch) {
    if (shot.rgb.empty() || patch.width > shot.width || patch.height > shot.height) return false;
    auto at = [&](int x, int y) { return &shot.rgb[(static_cast<size_t>(y) * shot.width + x) * 3]; };
    auto want = [&](int x, int y) { return &patch.rgb[(static_cast<size_t>(y) * patch.width + x) * 3]; };
    // Anchored on the first white pixel of the text.
    int ax = -1, ay = -1;
    for (int y = 0; y < patch.height && ax < 0; ++y)
        for (int x = 0; x < patch.width; ++x)
            if (want(x, y)[0] == 255 && want(x, y)[1] == 255 && want(x, y)[2] == 255) {
                ax = x, ay = y;
                break;
            }
    if (ax < 0) return false;
    for (int oy = 0; oy + patch.height <= shot.height; ++oy)
        for (int ox = 0; ox + patch.width <= shot.width; ++ox) {
            const uint8_t* a = at(ox + ax, oy + ay);
            if (a[0] != 255 || a[1] != 255 || a[2] != 255) continue;
            bool same = true;
            for (int y = 0; y < patch.height && same; ++y)
                same = std::equal(want(0, y), want(0, y) + 3 * patch.width, at(ox, oy + y));
            if (same) return true;
        }
    return false;
}

}  // namespace demotext
