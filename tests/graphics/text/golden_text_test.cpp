// Whole lines against golden pictures in tests/graphics/text/golden/, drawn
// with the IPA fonts of the versions pinned below (other versions draw other
// outlines: the test then says so and skips).
//
// Regenerating: SORVEK_REGENERATE_GOLDEN=1 ctest -R GoldenText (or run
// test_graphics --gtest_filter='*GoldenText*' with it) rewrites the files
// in the source tree from what the renderer draws now.
#include "tests/graphics/text/text_fixture.h"

#include <cstdlib>
#include <filesystem>

#include "engine/files/crc.h"
#include "graphics/images/png.h"
#include "tests/graphics/images/image_fixtures.h"

namespace texttest {
namespace {

namespace fs = std::filesystem;

// CRC-32 of the font files the pictures were made with (Debian
// fonts-ipafont-gothic / -mincho 00303).
constexpr uint32_t kGothicCrc = 0xe98a36a7, kPGothicCrc = 0x37b2bd90, kMinchoCrc = 0x3d05119e;

uint32_t FileCrc(const std::string& path) {
    auto bytes = testsupport::ReadFileBytes(path);
    return engine::CalcCrc32(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

fs::path GoldenDir() {
    const char* source = std::getenv("SORVEK_SOURCE");
    return fs::path(source ? source : ".") / "tests/graphics/text/golden";
}

struct Case {
    const char* name;
    const char* face;
    int height, width, proportional;
    int32_t shadow;
    const char* text;
};

const Case kCases[] = {
    {"gothic20_plain", "ＭＳ ゴシック", 20, 10, 0, -1, "あいう漢字ABC、。「」"},
    {"gothic24_kind4", "ＭＳ ゴシック", 24, 12, 0, 0x04000000, "吾輩は猫である。Text"},
    {"pgothic20_kind0", "ＭＳ Ｐゴシック", 20, 10, 1, 0x00000000, "プロポーショナル ABC"},
    {"mincho30_outline", "ＭＳ 明朝", 30, 15, 0, 0x01FF0000, "明朝の太さ"},
};

class GoldenText : public TextTest {};

TEST_F(GoldenText, LinesEqualTheirPictures) {
    if (FileCrc(testsupport::kIpaGothic) != kGothicCrc || FileCrc(testsupport::kIpaPGothic) != kPGothicCrc ||
        FileCrc(testsupport::kIpaMincho) != kMinchoCrc)
        GTEST_SKIP() << "the IPA fonts are not the pinned version; regenerate with SORVEK_REGENERATE_GOLDEN=1";
    const bool regenerate = std::getenv("SORVEK_REGENERATE_GOLDEN") != nullptr;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        TTextStyle st = Style(c.face, c.height, c.width);
        st.proportional = c.proportional;
        st.shadow = c.shadow;
        st.colour = 0x00FFFFFF;
        st.cursor_x = 4;
        st.cursor_y = 4;
        TPage* page = Canvas(400, c.height + 12, 0x00603010);
        TRect out;
        graphics::RenderText(&st, page, Sjis(c.text), &out, 1);
        const std::string file = std::string(c.name) + ".png";
        if (regenerate) {
            imagetest::PngRecipe r;
            r.width = page->width;
            r.height = page->height;
            r.colorType = 2;
            for (int y = 0; y < page->height; ++y)
                for (int x = 0; x < page->width; ++x)
                    for (int k : {2, 1, 0}) r.pixels.push_back(page->Row(y)[3 * x + k]);
            fs::create_directories(GoldenDir());
            testsupport::WriteFileBytes(GoldenDir() / file, imagetest::EncodePng(r));
            continue;
        }
        ASSERT_TRUE(fs::exists(GoldenDir() / file)) << "missing golden " << file;
        fs::copy_file(GoldenDir() / file, dir / file, fs::copy_options::overwrite_existing);
        platform::ForgetFolderCache();
        TPage* golden = graphics::LoadPng(file.c_str());
        ASSERT_NE(golden, nullptr);
        ASSERT_EQ(golden->width, page->width);
        ASSERT_EQ(golden->height, page->height);
        EXPECT_TRUE(Bytes(golden) == Bytes(page)) << "drawn line differs from " << file;
        graphics::FreePage(golden, 1);
    }
}

}  // namespace
}  // namespace texttest
