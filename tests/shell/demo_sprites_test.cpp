// The demo's sprite part: its function run headless on a fake clock gives,
// at chosen ticks, the frames that direct pixel-routine calls draw; and the
// real program under Xvfb shows the last of them (a screenshot by
// ImageMagick's import).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include "engine/files/archive.h"
#include "engine/vm/command_index.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/vm_clock.h"
#include "graphics/images/picture_lookup.h"
#include "graphics/pages/modify.h"
#include "graphics/pages/pixels.h"
#include "graphics/screen/frontbuffer_commands.h"
#include "graphics/sprites/sprite_commands.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "tests/graphics/page_command_fixture.h"
#include "tests/shell/demo_xvfb.h"
#include "tests/support/run_program.h"
#include "tools/kvoasm/kvoasm.h"

using namespace graphics;

namespace {

// The stage: 480 x 110 at (80, 185) of the client, over the middle bar.
constexpr int kStageX = 80, kStageY = 185, kStageW = 480, kStageH = 110;
// The rows of the stage above the mahjong part's target bars, which reach
// up to y 276 with heights from the random deal (the stage copies them).
constexpr int kComparedH = 276 - kStageY;
constexpr int kBackground = 0x00603010, kMiddleBar = 0x0020C020;

// What the front page holds there before the part runs: the background
// and the middle bar, as the demo's main paints them.
void PaintUnderTheStage(TPage* page, int x, int y) {
    GrpFillRect(page, TRect{x, y, kStageW, kStageH}, kBackground);
    GrpFillRect(page, TRect{x, y + 210 - kStageY, kStageW, 60}, kMiddleBar);
}

// The sheet and its alpha picture.
struct Sheet {
    TPage* page = nullptr;
    // Through the picture lookup of the named-file layer's base folder.
    Sheet() {
        std::string file, alpha_file;
        if (ResolveImageFile("sheet", file) != 0 || ResolveImageFile("sheet_", alpha_file) != 0) return;
        page = LoadImage(file.c_str());
        if (page) page->alphaPage = LoadImage(alpha_file.c_str());
    }
};

// A transformed cell as the composition shows it: a 100 x 100 work page
// filled with the sheet's first pixel (clear alpha), the cell turned and
// scaled into it, drawn through its alpha centred on (x, y).
void DrawTransformed(const TPage* sheet, int cx, int cy, float angle, float scale, TPage* ref, int x, int y) {
    TPage* work = CreatePage24(100, 100, 0);
    work->alphaPage = CreatePage8(100, 100, 0);
    std::memset(work->alphaPage->bits, 255, static_cast<size_t>(work->alphaPage->stride) * 100);
    GrpFillRect(work, TRect{0, 0, 100, 100}, sheet->bits[0] << 16 | sheet->bits[1] << 8 | sheet->bits[2]);
    GrpModifyCopy(sheet, TRect{cx, cy, 48, 48}, work, TRect{0, 0, 100, 100}, angle, scale, scale);
    TRect s{0, 0, 100, 100}, d{x - 50 - kStageX, y - 50 - kStageY, 100, 100};
    if (!ClipRectPair(work, &s, ref, &d)) GrpCopyThroughAlpha(work, s, ref, d, 0);
    TPage* alpha = work->alphaPage;
    FreePage(work, 1);
    FreePage(alpha, 1);
}

// The cross-fade's page: the current cell, the next one blended over it
// with the level (255: not at all), alpha pages alike, drawn at (x, y).
void DrawCrossFaded(const TPage* sheet, int cur, int next, int level, TPage* ref, int x, int y) {
    auto cell = [](int n) { return TRect{48 * (n % 2), 48 * (n / 2), 48, 48}; };
    TPage* smooth = CreatePage24(48, 48, 0);
    smooth->alphaPage = CreatePage8(48, 48, 0);
    const TRect at{0, 0, 48, 48};
    GrpCopy(sheet, cell(cur), smooth, at);
    GrpCopy(sheet->alphaPage, cell(cur), smooth->alphaPage, at);
    if (level != 255) {
        GrpBlendCopy(sheet, cell(next), smooth, at, level);
        GrpBlendCopy(sheet->alphaPage, cell(next), smooth->alphaPage, at, level);
    }
    TRect s = at, d{x - kStageX, y - kStageY, 48, 48};
    if (!ClipRectPair(smooth, &s, ref, &d)) GrpCopyThroughAlpha(smooth, s, ref, d, 0);
    TPage* alpha = smooth->alphaPage;
    FreePage(smooth, 1);
    FreePage(alpha, 1);
}

// The stage at t ms after the part started, drawn by the pixel routines
// bottom sprite first (B, A, C, D, E, F, G, H) over the stage with A pasted
// on it. Frames are composed only at the ticks asked for, so the
// cross-fade's page is built at each of them.
TPage* ReferenceStage(const TPage* sheet, int64_t t) {
    TPage* ref = CreatePage24(kStageW, kStageH, 0);
    PaintUnderTheStage(ref, 0, 0);
    // x, y in client coordinates.
    auto draw = [&](int cx, int cy, int x, int y, int level) {
        TRect s{cx, cy, 48, 48}, d{x - kStageX, y - kStageY, 48, 48};
        if (!ClipRectPair(sheet, &s, ref, &d)) GrpCopyThroughAlpha(sheet, s, ref, d, level);
    };
    draw(0, 0, kStageX + 60, kStageY + 50, 0);  // the paste onto the stage
    draw(48, 0, 115, 215, 0);                     // B
    draw(0, 0, 90, 195, 0);                       // A
    const double ct = static_cast<double>(std::min<int64_t>(t, 1500));
    draw(0, 48, 200 + static_cast<int>(std::trunc(90.0 * std::sin(ct * 3.1415926535 / 1500.0 * 0.5))), 190, 0);  // C
    const int frame = static_cast<int>(std::min<int64_t>(t / 300, 3));
    draw(48 * (frame % 2), 48 * (frame / 2), 200, 240, 0);  // D
    const int64_t ft = std::min<int64_t>(t, 1200);
    const int level = t >= 1200 ? 96 : static_cast<int>((ft * 96 + (1200 - ft) * 255) / 1200);
    if (level != 255) draw(48, 0, 260, 240, level);  // E
    // F: (end - start) / duration x u + start, in floats.
    const float angle = 90.0f / 1000.0f * static_cast<float>(std::min<int64_t>(t, 1000));
    DrawTransformed(sheet, 0, 0, angle, 1.0f, ref, 380, 240);
    // G: linear from 1.0 to 0.6 over 800 ms.
    const double gt = static_cast<double>(std::min<int64_t>(t, 800));
    const float scale = t >= 800 ? 0.6f : static_cast<float>((1.0 * (800 - gt) + static_cast<double>(0.6f) * gt) / 800);
    DrawTransformed(sheet, 48, 48, 0.0f, scale, ref, 470, 240);
    // H: cells 0 and 1 for 400 ms each, then 2.
    if (t >= 800) {
        DrawCrossFaded(sheet, 2, 0, 255, ref, 510, 195);
    } else {
        const int cur = static_cast<int>(t / 400);
        const int64_t into = t % 400;
        const int fade = static_cast<int>(std::clamp<int64_t>(255 - into * 255 / 400, 0, 255));
        DrawCrossFaded(sheet, cur, cur + 1, fade, ref, 510, 195);
    }
    return ref;
}

// Rows of the stage that differ between the page and the reference.
int DifferingRows(const TPage* page, int x, int y, const TPage* ref) {
    int rows = 0;
    for (int r = 0; r < kStageH; ++r)
        if (std::memcmp(page->Row(y + r) + 3 * x, ref->Row(r), kStageW * 3) != 0) ++rows;
    return rows;
}

std::string DemoSource() {
    const char* root = std::getenv("SORVEK_SOURCE");
    std::ifstream in(std::string(root ? root : ".") + "/demo/start.kasm");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

uint32_t fake_clock = 0;

class DemoSprites : public pagetest::PageCommandTest {
public:
    void SetUp() override {
        PageCommandTest::SetUp();
        Definitions("CLIENT_WIDTH 640\nCLIENT_HEIGHT 480\n");
        engine::RegisterEngineCommands();
        RegisterFrontBufferCommands();
        RegisterSpriteCommands();
        const std::string demo = testsupport::BuildFolder() + "/demo";
        for (const char* f : {"sheet.bmp", "sheet_.bmp"})
            testsupport::WriteFileBytes(dir / f, testsupport::ReadFileBytes(demo + "/" + f));
        engine::VmClock = {};
        fake_clock = 0xFFFFFFFFu - 1000;  // the part runs across the clock's wrap
        engine::SetVmTimeSource([] { return fake_clock; });
        engine::LatchVmTick();
    }
    void TearDown() override {
        engine::SetVmTimeSource(nullptr);
        engine::VmClock = {};
        engine::FreeAllScriptObjects();
        PageCommandTest::TearDown();
    }
};

TEST_F(DemoSprites, HeadlessFramesEqualDirectDrawing) {
    platform::HWND w = MakeMainWindow(640, 480);
    TPage* front = CreatePage24(640, 480, 1);
    PaintUnderTheStage(front, kStageX, kStageY);
    SetFrontPage(front);
    CreateFrontPageGrid(1);
    // The demo's own function, entered from a wrapper that then idles.
    std::string source = DemoSource();
    const size_t entry = source.find(".entry main");
    ASSERT_NE(entry, std::string::npos);
    source.replace(entry, 11, ".entry sprites_test");
    source += "\nsprites_test:\n    call.pop \"sprites_demo\" 0\nidle:\n    push.i 10\n"
              "    builtin.pop time_wait 1\n    jmp idle\n";
    kvoasm::Options options;
    options.builtin_id = engine::FindCommandIdByName;
    kvoasm::Result asm_result = kvoasm::Assemble(source, options);
    ASSERT_TRUE(asm_result.ok()) << asm_result.error;
    testsupport::WriteFileBytes(dir / "spritedemo.kvo", asm_result.bytes);
    engine::TScriptObject* object = engine::OpenScriptObject("spritedemo.kvo");
    ASSERT_NE(object, nullptr);
    thread->frames[0].ip = engine::EntryAddress(*object);
    ::testing::internal::CaptureStderr();
    engine::VmState = engine::kVmRunOn;
    engine::ExecuteTurn();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no script errors";
    ASSERT_EQ(CountSprites(), 9);
    const uint32_t start = fake_clock;

    Sheet sheet;
    ASSERT_NE(sheet.page, nullptr);
    for (int64_t t : {0, 250, 450, 750, 1100, 2000, 3000}) {
        fake_clock = start + static_cast<uint32_t>(t);
        engine::LatchVmTick();
        ComposeFrame();
        TPage* ref = ReferenceStage(sheet.page, t);
        EXPECT_EQ(DifferingRows(front, kStageX, kStageY, ref), 0) << "rows that differ at " << t << " ms";
        FreePage(ref, 1);
    }
    // The window shows the front page.
    platform::UpdateWindow(w);
    Drain();
    auto frame = platform::headless::PresentedFrame(w);
    ASSERT_TRUE(frame.has_value());
    for (int y = kStageY; y < kStageY + kStageH; ++y)
        ASSERT_EQ(0, std::memcmp(&frame->pixels[static_cast<size_t>(y) * frame->stride], front->Row(y), 640 * 3)) << y;
}

constexpr const char* kInner = "SORVEK_DEMO_SPRITES_INNER";

TEST(DemoSpritesOuter, InnerTestPassesUnderXvfb) {
    if (demoxvfb::Inner(kInner)) GTEST_SKIP() << "this is the inner run";
    // Its own server number, apart from the other demo suites.
    demoxvfb::RunInnerUnderXvfb(kInner, "DemoSpritesXvfb.*", "160");
}

TEST(DemoSpritesXvfb, ScreenshotShowsTheLastFrame) {
    if (!demoxvfb::Inner(kInner)) GTEST_SKIP() << "runs under xvfb-run only (see DemoSpritesOuter)";
    // The reference: the part's last frame, drawn directly.
    engine::SetArchiveBaseDirOnDisk(testsupport::BuildFolder() + "/demo");
    Sheet sheet;
    ASSERT_NE(sheet.page, nullptr);
    TPage* ref = ReferenceStage(sheet.page, 3000);
    demoxvfb::DemoGame game;
    ASSERT_TRUE(game.Start());
    // Every animation ends within two seconds of the start; the comparison
    // is tried from three seconds on, and again while a slow (sanitizer)
    // build is still starting.
    std::string why;
    bool equal = false;
    for (int attempt = 0; attempt < 10 && !equal; ++attempt) {
        usleep(attempt == 0 ? 2300000 : 700000);
        const std::string shot = game.Shot("sprites"), raw = (game.config.path / "stage.rgb").string();
        int status = 0;
        demoxvfb::Tool({"convert", shot, "-crop",
                        std::to_string(kStageW) + "x" + std::to_string(kComparedH) + "+" + std::to_string(kStageX) + "+" +
                            std::to_string(game.ClientTop() + kStageY),
                        "+repage", "-depth", "8", "rgb:" + raw},
                       &status);
        const std::vector<uint8_t> rgb = testsupport::ReadFileBytes(raw);
        if (status != 0 || rgb.size() != static_cast<size_t>(kStageW) * kComparedH * 3) {
            why = "no crop of the screenshot";
            continue;
        }
        int mismatches = 0;
        std::string first;
        for (int y = 0; y < kComparedH; ++y)
            for (int x = 0; x < kStageW; ++x) {
                const uint8_t* s = &rgb[(static_cast<size_t>(y) * kStageW + x) * 3];
                const uint8_t* f = ref->Row(y) + 3 * x;
                if (s[0] != f[2] || s[1] != f[1] || s[2] != f[0]) {
                    if (!mismatches++) first = std::to_string(x) + "," + std::to_string(y);
                }
            }
        equal = mismatches == 0;
        why = std::to_string(mismatches) + " pixels differ, the first at " + first;
    }
    EXPECT_TRUE(equal) << why;
}

}  // namespace
