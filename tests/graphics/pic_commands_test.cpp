// The picture commands through CallBuiltin, on PNG files made by libpng.
#include <gtest/gtest.h>

#include "engine/files/archive.h"
#include "graphics/images/picture_lookup.h"
#include "graphics/pages/pixels.h"
#include "platform/sjis.h"
#include "tests/graphics/images/image_fixtures.h"
#include "tests/graphics/page_command_fixture.h"

using namespace graphics;
using namespace pagetest;

namespace {

// The commands report errors in code page 932, so the expected texts are converted from the UTF-8
// of this source before they are compared.
std::string Sjis(const char* utf8) { return platform::Utf8ToCp932(utf8); }

class PicCommands : public PageCommandTest {
public:
    // Into the folder the screen fixture reads named files from.
    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        // Files appear in the middle of a test, so the remembered folder contents are dropped
        // after each write; otherwise a name looked up earlier could still count as absent.
        testsupport::WriteFileBytes(dir / name, bytes);
        platform::ForgetFolderCache();
    }

    // An RGB picture of solid colour (r, g, b).
    void Rgb(const std::string& name, int w, int h, uint8_t r, uint8_t g, uint8_t b) {
        // Colour type 2 is PNG truecolour, three bytes per pixel in the order red, green, blue.
        imagetest::PngRecipe png;
        png.width = w, png.height = h, png.colorType = 2;
        for (int i = 0; i < w * h; ++i) png.pixels.insert(png.pixels.end(), {r, g, b});
        Write(name, imagetest::EncodePng(png));
        ForgetImageFileQuery();
    }
    // An 8-bit picture: an uncompressed 8-bit BMP with the grey palette,
    // index = (x == 0 ? left : right).
    void Grey(const std::string& name, int w, int h, uint8_t left, uint8_t right) {
        // BMP rows are padded to 4 bytes, so a picture 2 wide stores 4 bytes per row, the last two
        // zero.
        const int stride = (w + 3) & ~3;
        std::vector<uint8_t> b;
        // BMP fields are little-endian: the low byte goes first, and u32 sends its low half before
        // its high half.
        auto u16 = [&](uint32_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
        auto u32 = [&](uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
        // The pixels start after the 14-byte file header, the 40-byte info header and 256 palette
        // entries of 4 bytes, at offset 1078.
        const uint32_t offset = 14 + 40 + 1024;
        b.insert(b.end(), {'B', 'M'});
        u32(offset + stride * h), u32(0), u32(offset);
        u32(40), u32(w), u32(h), u16(1), u16(8), u32(0), u32(stride * h), u32(0), u32(0), u32(256), u32(0);
        for (int i = 0; i < 256; ++i) b.insert(b.end(), {uint8_t(i), uint8_t(i), uint8_t(i), 0});
        // The height in the header is positive, which means bottom-up storage, so the last row is
        // written first.
        for (int y = h - 1; y >= 0; --y)
            for (int x = 0; x < stride; ++x) b.push_back(x >= w ? 0 : x == 0 ? left : right);
        Write(name, b);
        ForgetImageFileQuery();
    }
    // Commands return handles as signed values while the page lookup takes unsigned ones; the cast
    // keeps the bits.
    TPage* Page(int32_t handle) { return PageFromHandle(static_cast<uint32_t>(handle)); }
};

TEST_F(PicCommands, PageCreateFile) {
    Rgb("bg.png", 3, 2, 10, 20, 30);
    TPage* page = Page(Call(kPageCreateFile, {S("bg")}));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(page->width, 3);
    EXPECT_EQ(page->keep, 0);
    // The expected value has red in its low byte: 10, 20, 30 gives 0x1E140A.
    EXPECT_EQ(Pixel(page, 2, 1), 10 | 20 << 8 | 30 << 16);
    EXPECT_EQ(page->alphaPage, nullptr);

    // A missing file still yields a valid 1 x 1 page besides the report. A name that ends in an
    // underscore, the form used for alpha pictures, gives an 8-bit page, other names a 24-bit one.
    struct Row {
        const char* name;
        int is8;
    } missing[] = {{"nothing", 0}, {"nothing_", 1}};
    for (auto& r : missing) {
        SCOPED_TRACE(r.name);
        TPage* p = Page(Call(kPageCreateFile, {S(r.name)}));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(Error(), Sjis("page_create_file : ファイル[") + r.name + Sjis("]が存在しません"));
        EXPECT_EQ(p->width, 1);
        EXPECT_EQ(p->height, 1);
        EXPECT_EQ(p->is8bit, r.is8);
    }
    // A file that resolves but decodes to nothing counts as missing.
    Write("broken.png", {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0});
    ForgetImageFileQuery();
    // The empty handler takes a message box that may come up while the damaged file is read, so
    // that it does not count against the test.
    platform::headless::SetUnexpectedBoxHandler([](const platform::headless::ShownBox&) {});
    TPage* b = Page(Call(kPageCreateFile, {S("broken")}));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->width, 1);
}

TEST_F(PicCommands, PageCreateFileWithAlfa) {
    Rgb("face.png", 2, 2, 255, 0, 0);
    Grey("face_.bmp", 2, 2, 0, 255);  // inverted alpha as stored
    TPage* page = Page(Call(kPageCreateFileWithAlfa, {S("face")}));
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(errors.empty());
    ASSERT_NE(page->alphaPage, nullptr);
    EXPECT_EQ(page->ownsAlpha, 1);
    EXPECT_EQ(page->alphaPage->is8bit, 1);
    // Just the difference between the columns is checked, which shows that the stored picture was
    // loaded and not replaced by a uniform page.
    const uint8_t right = page->alphaPage->Row(0)[1], left = page->alphaPage->Row(0)[0];
    EXPECT_NE(left, right);

    // No alpha picture: a new opaque alpha page.
    Rgb("plain.png", 4, 3, 1, 2, 3);
    page = Page(Call(kPageCreateFileWithAlfa, {S("plain")}));
    ASSERT_NE(page->alphaPage, nullptr);
    EXPECT_EQ(page->alphaPage->width, 4);
    // Alpha 0 means opaque here, so a new page of zeros draws the whole picture.
    EXPECT_EQ(page->alphaPage->bits[0], 0);

    // An alpha picture of another size or a 24-bit one: reported, opaque.
    Rgb("odd.png", 4, 3, 1, 2, 3);
    Grey("odd_.bmp", 2, 2, 9, 9);
    page = Page(Call(kPageCreateFileWithAlfa, {S("odd")}));
    EXPECT_EQ(Error(), Sjis("page_create_file_withalfa : ページの大きさをそろえる必要が有ります。"));
    ASSERT_NE(page->alphaPage, nullptr);
    EXPECT_EQ(page->alphaPage->width, 4);
    // Row 2, column 3 is the last pixel of the 4 x 3 picture and lies outside the 2 x 2 alpha
    // file, so the rejected alpha was replaced by one of full size.
    EXPECT_EQ(page->alphaPage->Row(2)[3], 0);
    Rgb("col.png", 2, 2, 1, 2, 3);
    Rgb("col_.png", 2, 2, 1, 2, 3);
    page = Page(Call(kPageCreateFileWithAlfa, {S("col")}));
    EXPECT_EQ(Error(), Sjis("page_create_file_withalfa : ファイル[col_]は8ビットでは有りません"));
    EXPECT_EQ(page->alphaPage->is8bit, 1);

    // Missing picture: the page_create_file message, 1 x 1, no alpha.
    page = Page(Call(kPageCreateFileWithAlfa, {S("none")}));
    // The message carries the name of page_create_file although the other command was called; the
    // wording is part of what is checked.
    EXPECT_EQ(Error(), Sjis("page_create_file : ファイル[none]が存在しません"));
    EXPECT_EQ(page->alphaPage, nullptr);

    // Releasing frees the owned alpha page.
    const int pages = CountPages();
    // The inner call adds a picture page and its alpha page. Releasing the picture must remove
    // both for the count to return to its earlier value.
    Call(kPageRelease, {P(Page(Call(kPageCreateFileWithAlfa, {S("face")})))});
    EXPECT_EQ(CountPages(), pages);
}

TEST_F(PicCommands, ExistsAndSizes) {
    Rgb("wide.png", 7, 5, 0, 0, 0);
    EXPECT_EQ(Call(kPicExists, {S("wide")}), 1);
    EXPECT_EQ(Call(kPicExists, {S("narrow")}), 0);
    EXPECT_EQ(Call(kPicLenX, {S("wide")}), 7);
    EXPECT_EQ(Call(kPicLenY, {S("wide")}), 5);
    EXPECT_TRUE(errors.empty());
    // Missing: one report (nobody answers a box here), then 1; both queries
    // use the width query's name.
    EXPECT_EQ(Call(kPicLenX, {S("gone")}), 1);
    EXPECT_EQ(Error(), Sjis("pic_len_x : ファイル[gone]が存在しません"));
    EXPECT_EQ(Call(kPicLenY, {S("gone")}), 1);
    EXPECT_EQ(Error(), Sjis("pic_len_x : ファイル[gone]が存在しません"));
    engine::SetReleaseMode(1);
    // Release mode does not change the value: a missing picture still measures 1.
    EXPECT_EQ(Call(kPicLenY, {S("gone")}), 1);
    EXPECT_EQ(Call(kPicKeySet, {S("key")}), 0);
}

TEST_F(PicCommands, UnpackDrawsThroughTheAlphaPicture) {
    Rgb("chara.png", 2, 2, 200, 100, 50);
    Grey("chara_.bmp", 2, 2, 0, 255);  // left column opaque, right transparent
    TPage* page = CreatePage24(4, 4, 0);
    // A fill of 0x010101 differs from both the drawn colour and a fresh page's zeros, so an
    // untouched pixel can be recognised.
    GrpFillRect(page, TRect{0, 0, 4, 4}, 0x010101);
    TDirtyGrid* g = Watch(page);
    EXPECT_EQ(Call(kPicUnpack, {P(page), S("chara"), I(1), I(1)}), 0);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Pixel(page, 1, 1), 200 | 100 << 8 | 50 << 16);
    EXPECT_EQ(Pixel(page, 2, 1), 0x010101) << "transparent part left";
    // The marked area is the full 2 x 2 rectangle of the picture, even though just its left column
    // changed any pixels.
    EXPECT_EQ(Marked(g), (TRect{1, 1, 2, 2}));
    // Defaults x = y = 0, and the cached picture keeps no alpha link.
    Call(kPicUnpack, {P(page), S("chara")});
    EXPECT_EQ(Pixel(page, 0, 0), 200 | 100 << 8 | 50 << 16);
    // At x = -5 a picture 2 wide ends at -3, left of the page. The expected mark therefore still
    // belongs to the draw at (0, 0); joined with the earlier {1, 1, 2, 2} it would be {0, 0, 3,
    // 3}.
    for (int i = 0; i < 2; ++i) Call(kPicUnpack, {P(page), S("chara"), I(-5), I(0)});
    EXPECT_EQ(Marked(g), (TRect{0, 0, 2, 2})) << "off the page: nothing more";

    // Without an alpha picture a plain copy; a 24-bit "_" picture is unused.
    Rgb("box.png", 1, 1, 9, 8, 7);
    Rgb("box_.png", 1, 1, 255, 255, 255);
    Call(kPicUnpack, {P(page), S("box"), I(3), I(3)});
    EXPECT_EQ(Pixel(page, 3, 3), 9 | 8 << 8 | 7 << 16);
}

TEST_F(PicCommands, UnpackRefusals) {
    Rgb("pic.png", 2, 2, 1, 1, 1);
    Grey("grey.bmp", 2, 2, 5, 5);
    Grey("grey_.bmp", 2, 2, 0, 0);
    Rgb("odd.png", 2, 2, 1, 1, 1);
    Grey("odd_.bmp", 3, 2, 0, 0);
    TPage* p24 = CreatePage24(4, 4, 0);
    TPage* p8 = CreatePage8(4, 4, 0);
    TPage* gone = CreatePage24(1, 1, 0);
    // The handle is read before the page is freed. Since handles are not reused, it stays a number
    // that names no page.
    const int32_t dead = static_cast<int32_t>(PageHandle(gone));
    FreePage(gone, 1);
    // The fixtures differ in one respect per row: pic has 24 bits and no alpha, grey has 8 bits
    // with an alpha of equal size, and the alpha of odd is 3 wide against a picture 2 wide.
    struct Row {
        const char* name;
        std::vector<engine::TScriptValue> args;
        const char* message;
    } rows[] = {
        {"no page", {I(dead), S("pic")}, "pic_unpack : ページが存在しません"},
        {"no file", {P(p24), S("nofile")}, "pic_unpack : ファイル[nofile]が存在しません"},
        {"24 onto 8", {P(p8), S("pic")}, "pic_unpack : ファイル[pic]を8bitページに転送しています"},
        {"alpha onto 8", {P(p8), S("grey")}, "pic_unpack : ファイル[grey]はαつきなので8bitページには転送できません"},
        {"alpha size", {P(p24), S("odd")}, "pic_unpack : ページの大きさをそろえる必要が有ります。"},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        // The command returns 0 after a successful draw too, so a refusal shows in the message and
        // in the untouched pages. The pictures have nonzero pixels and would land at (0, 0), so a
        // wrong draw would change bits[0].
        EXPECT_EQ(Call(kPicUnpack, r.args), 0);
        EXPECT_EQ(Error(), Sjis(r.message));
        EXPECT_EQ(p24->bits[0], 0);
        EXPECT_EQ(p8->bits[0], 0);
    }
    // An 8-bit picture without alpha goes onto an 8-bit page.
    Grey("solo.bmp", 2, 2, 77, 77);
    Call(kPicUnpack, {P(p8), S("solo")});
    EXPECT_TRUE(errors.empty());
    // The colour is compared through the page's palette, so the test does not depend on which
    // index the draw stored.
    EXPECT_EQ(p8->palette[p8->bits[0]].green, 77);
}

}  // namespace
