// The demo's vertical-writing variant (build/demo_tate, TATEGAKI 1) on a
// real X server: a screenshot of its window holds, pixel for pixel, the
// vertical message window as the renderer and the message layout draw it
// in-process: the name in its box, the speech in columns from right to
// left, a column handing its last character on with a lone "。".
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/config/deffile.h"
#include "engine/config/settings.h"
#include "engine/files/archive.h"
#include "graphics/pages/pixels.h"
#include "graphics/text/console.h"
#include "graphics/text/message.h"
#include "graphics/text/text_render.h"
#include "platform/pathmap.h"
#include "platform/sjis.h"
#include "tests/shell/demo_text_support.h"
#include "tests/shell/demo_xvfb.h"

namespace {

namespace fs = std::filesystem;
constexpr const char* kMarker = "SORVEK_DEMO_TATE_INNER";

// The part's region: the window box and the name box right of it.
constexpr int kLeft = 352, kTop = 40, kRight = 640, kBottom = 440;

TEST(DemoTateOuter, InnerTestPassesOnARealXServer) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoTateInner.*", "500");
}

std::string Sj(const char* utf8) { return platform::Utf8ToCp932(utf8); }

// What demo/start.kasm's tate_demo draws, drawn here with vertical writing
// on: rows of RGB of the region.
std::vector<uint8_t> ExpectedRegion(std::vector<std::string>* columns) {
    testsupport::TempDir dir;
    testsupport::WriteFileText(dir / "sorvek.env", "CLIENT_WIDTH 640\nCLIENT_HEIGHT 480\nTATEGAKI 1\n");
    engine::SetArchiveBaseDirOnDisk(dir.path.string());
    platform::ForgetFolderCache();
    engine::ReadDefFile("sorvek.env");
    engine::ResetSettingsCaches();
    EXPECT_TRUE(graphics::IsVerticalWriting());

    graphics::TPage* page = graphics::CreatePage24(640, 480, 0);
    graphics::GrpFillRect(page, graphics::TRect{0, 0, 640, 480}, 0x00603010);
    graphics::GrpFillRect(page, graphics::TRect{352, 40, 232, 400}, 0x00402818);
    graphics::GrpFillRect(page, graphics::TRect{592, 40, 36, 96}, 0x00585858);
    graphics::TTextStyle name = graphics::DefaultTextStyle();
    graphics::SetStyleFace(&name, graphics::WritingFace(Sj("ＭＳ ゴシック")));
    name.height = 24, name.width = 12, name.pitch = 36;
    name.cursor_x = 622, name.cursor_y = 52;
    name.colour = 0x0000E0FF;
    name.shadow = -1;
    graphics::TRect changed;
    graphics::RenderText(&name, page, Sj("縦書き"), &changed, 1);

    graphics::ResetConsoleForTests();
    static std::vector<std::string>* drawn = nullptr;
    drawn = columns;
    graphics::TMessageHooks hooks;
    hooks.fire_event = [](uint32_t, std::span<const engine::TScriptValue>) {};
    graphics::SetMessageHooks(hooks);
    graphics::TTextStyle& st = graphics::Console().style;
    st = graphics::ZeroTextStyle();
    st.page = graphics::PageHandle(page);
    st.origin_x = 360, st.origin_y = 56, st.limit_w = 216, st.limit_h = 360;
    st.cursor_x = 576, st.cursor_y = 56;
    graphics::SetStyleFace(&st, graphics::WritingFace(Sj("ＭＳ ゴシック")));
    st.height = 24, st.width = 12, st.pitch = 36;
    st.colour = 0x00FFFFFF, st.shadow = -1, st.speed = -1;
    graphics::Console().console_open = 1;
    graphics::AppendTextChunk(
        Sj("縦書き「これは縦書きの台詞の見本です。行の末に句読点が来るときは、前の字と一緒に次の行へ送ります。」"));
    for (int i = 0; i < 20 && graphics::Message(2); ++i)
        if (drawn) drawn->push_back(platform::Cp932ToUtf8(graphics::Console().line_text));

    std::vector<uint8_t> rgb;
    for (int y = kTop; y < kBottom; ++y)
        for (int x = kLeft; x < kRight; ++x)
            for (int c = 0; c < 3; ++c) rgb.push_back(page->Row(y)[3 * x + (2 - c)]);
    graphics::FreePage(page, 1);
    graphics::SetMessageHooks({});
    graphics::ResetConsoleForTests();
    graphics::FreeTextPages(true);
    engine::FreeDefFile();
    engine::ResetSettingsCaches();
    engine::SetArchiveBaseDirOnDisk("");
    return rgb;
}

// The in-process expectation itself: columns right to left, the name split
// off, "す" carried down with "。".
TEST(DemoTateExpected, ColumnsAndKinsoku) {
    std::vector<std::string> lines;
    const auto rgb = ExpectedRegion(&lines);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "",  // the name split off
                         "「これは縦書きの台詞の見本で",
                         "「これは縦書きの台詞の見本です。行の末に句読点が来るとき",
                         "「これは縦書きの台詞の見本です。行の末に句読点が来るときは、前の字と一緒に次の行へ送",
                         "「これは縦書きの台詞の見本です。行の末に句読点が来るときは、前の字と一緒に次の行へ送ります。」",
                     }));
    int white = 0;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) white += rgb[i] == 255 && rgb[i + 1] == 255 && rgb[i + 2] == 255;
    EXPECT_GT(white, 500);
}

TEST(DemoTateInner, ScreenshotHoldsTheVerticalWindow) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only (see DemoTateOuter)";
    const auto want = ExpectedRegion(nullptr);
    demoxvfb::DemoGame game;
    game.game_folder = (fs::path(testsupport::BuildFolder()) / "demo_tate").string();
    ASSERT_TRUE(game.Start());
    long differ = -1;
    for (int i = 0; i < 10 && differ != 0; ++i) {
        const demotext::Shot shot = demotext::TakeShot(game, "tate");
        if (shot.rgb.empty() || shot.width < kRight || shot.height < game.ClientTop() + kBottom) continue;
        differ = 0;
        size_t k = 0;
        for (int y = kTop; y < kBottom; ++y)
            for (int x = kLeft; x < kRight; ++x, k += 3) {
                const uint8_t* p = &shot.rgb[(static_cast<size_t>(y + game.ClientTop()) * shot.width + x) * 3];
                differ += p[0] != want[k] || p[1] != want[k + 1] || p[2] != want[k + 2];
            }
    }
    EXPECT_EQ(differ, 0) << "pixels of the vertical window that differ from the in-process drawing";
}

}  // namespace
