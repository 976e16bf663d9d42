// The text renderer and font commands over the IPA fonts only, on a
// headless machine with a 640-pixel client (the glyph page's width), a
// script thread to call commands on, and the renderer's state put back
// after each test.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/vm/run_modes.h"
#include "graphics/pages/pixels.h"
#include "graphics/screen/present.h"
#include "graphics/text/font_commands.h"
#include "graphics/text/glyph_cache.h"
#include "graphics/text/text_composite.h"
#include "graphics/text/text_render.h"
#include "graphics/text/text_settings.h"
#include "graphics/text/text_style.h"
#include "platform/sjis.h"
#include "tests/graphics/page_command_fixture.h"
#include "tests/support/font_files.h"

namespace texttest {

using graphics::TPage;
using graphics::TRect;
using graphics::TTextStyle;

// Keys that tests hand to Call to run a font command with its arguments.
constexpr uint32_t kFontAntialias = 0x7d8b2c41, kLoadFont = 0x877445ce, kFontoutPush = 0xb75c3b5f,
                   kFontoutPop = 0x9a661709, kFontoutLocate = 0x57f6310d, kFontoutColor = 0x90816c6e,
                   kFontoutFont = 0xe186d19a, kFontout = 0x35a89417;

// Test texts are written in UTF-8, while the renderer and the style faces take CP932 bytes.
inline std::string Sjis(const char* utf8) { return platform::Utf8ToCp932(utf8); }

// Puts shared renderer state into a known condition before each test and back afterwards. Settings
// hooks, antialias mode and the selected glyph cache are global, so what one test leaves there
// would change the pixels of the next.
class TextTest : public pagetest::PageCommandTest {
public:
    void SetUp() override {
        PageCommandTest::SetUp();
        // The skip returns from this SetUp only. A derived SetUp goes on after the call and has to
        // ask IsSkipped itself, and TearDown still runs.
        if (!testsupport::HaveIpaFonts()) GTEST_SKIP() << "IPA fonts not installed";
        testsupport::UseIpaFontsOnly();
        Definitions(extra_definitions + "CLIENT_WIDTH 640\nCLIENT_HEIGHT 480\n");
        graphics::RegisterFontCommands();
        graphics::AntialiasMode = 1;
        graphics::SetTextSettingsHooks({});
        graphics::ResetGlyphCache(&graphics::SelectedGlyphCache(), "", 0, 0);
    }
    void TearDown() override {
        graphics::FreeTextPages(true);
        graphics::AntialiasMode = 1;
        graphics::SetTextSettingsHooks({});
        graphics::ResetGlyphCache(&graphics::SelectedGlyphCache(), "", 0, 0);
        // Tests may end with the flag still set, as AlwaysDrawnAtScaleFour does, so it is put back
        // here.
        engine::RunModeFlags.skip_all = 0;
        platform::UseOnlyFontFiles({});
        PageCommandTest::TearDown();
    }

    // Read once during SetUp, so a derived fixture must fill it before calling TextTest::SetUp.
    // Each entry needs its own newline, since the client size is appended directly.
    std::string extra_definitions;

    // A 24-bit page filled with one colour.
    static TPage* Canvas(int w, int h, int32_t colour) {
        TPage* p = graphics::CreatePage24(w, h, 0);
        graphics::GrpFillRect(p, TRect{0, 0, w, h}, colour);
        return p;
    }
    // Copies row by row and takes only width times bytes per pixel from each, so that two pages
    // compare by their pixels and not by anything that may lie behind a row. The copy stays valid
    // after the page is freed.
    static std::vector<uint8_t> Bytes(const TPage* p) {
        std::vector<uint8_t> out;
        for (int y = 0; y < p->height; ++y) out.insert(out.end(), p->Row(y), p->Row(y) + p->width * p->BytesPerPixel());
        return out;
    }
    // Starts from the default style and changes only face and size. The serif flag is worked out
    // from the face here, because the renderer goes by the flag in the style; a test that sets
    // another face has to work it out again.
    static TTextStyle Style(const char* face = "ＭＳ ゴシック", int height = 20, int width = 10) {
        TTextStyle s = graphics::DefaultTextStyle();
        graphics::SetStyleFace(&s, Sjis(face));
        s.height = height;
        s.width = width;
        s.serif = graphics::IsSerifFace(s.face);
        return s;
    }
};

}  // namespace texttest
