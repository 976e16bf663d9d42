// Vertical writing (TATEGAKI 1) in the renderer and the glyph caches: the
// text rectangle hanging left of the cursor, the draw always at scale 4,
// vertical glyphs through the cache, the "@" added once wherever a face is
// named, and the builders' vertical glyphs equal to the renderer's own.
#include "tests/graphics/text/text_fixture.h"

#include <filesystem>

#include "engine/debug/save_path.h"
#include "graphics/text/console.h"
#include "graphics/text/glyph_cache_build.h"
#include "graphics/text/glyph_cache_file.h"

namespace texttest {
namespace {

using graphics::TGlyphCache;
namespace fs = std::filesystem;

// Keys that Call takes to run font_cache_select and console_font.
constexpr uint32_t kFontCacheSelect = 0x098399f2, kConsoleFont = 0x06b3c8ac;

class VerticalTextTest : public TextTest {
public:
    // The vertical setting is filled in first, because the base SetUp loads the definitions. After
    // a skip in the base this function would go on, so it leaves by itself.
    void SetUp() override {
        extra_definitions = "TATEGAKI 1\n";
        TextTest::SetUp();
        if (IsSkipped()) return;
        graphics::ResetConsoleForTests();
        graphics::RegisterMessageWindowCommands();
        graphics::RegisterGlyphCacheCommands();
    }
    void TearDown() override {
        graphics::ResetConsoleForTests();
        TextTest::TearDown();
    }
    static std::string Face() { return Sjis("ＭＳ ゴシック"); }
    static std::string AtFace() { return "@" + Face(); }
    // A definition line separates key and value by a space, so spaces inside a face are written as
    // a bar. Working byte by byte does not split characters, as a space cannot be the second byte
    // of a CP932 character.
    static std::string Value(std::string face) {
        for (char& c : face)
            if (c == ' ') c = '|';
        return face;
    }
    fs::path SaveData() const { return fs::path(engine::GetSaveRoot()) / "savedata"; }
    // The serif flag comes from the face without the "@", since Style sets it before the face is
    // replaced.
    TTextStyle AtStyle(int height = 20, int width = 10) {
        TTextStyle s = Style("ＭＳ ゴシック", height, width);
        graphics::SetStyleFace(&s, AtFace());
        return s;
    }
    // Draws a text onto a black page; the page's bytes and the rectangle.
    std::vector<uint8_t> Draw(const TTextStyle& st, const std::string& text, TRect* out = nullptr) {
        // The size of 640 by 480 is what the callers count on when they index the returned bytes.
        // The page is freed here, and only the copy goes out.
        TPage* page = Canvas(640, 480, 0);
        TRect r;
        graphics::RenderText(&st, page, text, &r, 1);
        if (out) *out = r;
        auto bytes = Bytes(page);
        graphics::FreePage(page, 1);
        return bytes;
    }
};

TEST_F(VerticalTextTest, TextHangsLeftOfTheCursorAndRunsDown) {
    struct Row { const char* text; int height, width; int32_t shadow; int grow_w, grow_h; };
    const Row rows[] = {
        {"縦書き、", 20, 10, -1, 0, 0},
        {"縦ab", 24, 12, -1, 0, 0},
        {"「あ」", 20, 10, 0x00000000, 3, 1},  // kind 0: w + s + 1, h + d
    };
    // The left edge is the cursor less the height, and a shadow does not move it; it adds to the
    // right and below. For the third row the rectangle runs from x 280 to 303 and is one pixel
    // longer than the text.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        TTextStyle st = AtStyle(row.height, row.width);
        st.cursor_x = 300, st.cursor_y = 50, st.shadow = row.shadow;
        const std::string text = Sjis(row.text);
        const graphics::TTextMeasure m = graphics::MeasureText(st, text, 0);
        TRect r;
        const auto bytes = Draw(st, text, &r);
        EXPECT_EQ(r.x, 300 - row.height);
        EXPECT_EQ(r.y, 50);
        EXPECT_EQ(r.w, row.height + row.grow_w);
        EXPECT_EQ(r.h, m.total + row.grow_h);
        int ink = 0, outside = 0;
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x) {
                // Looks at the first of a pixel's three bytes. The third row's shadow is black on
                // a black page, so only the glyphs themselves count as ink.
                if (bytes[(static_cast<size_t>(y) * 640 + x) * 3] == 0) continue;
                ++ink;
                outside += x < r.x || x >= r.x + r.w || y < r.y || y >= r.y + r.h;
            }
        // Without some ink the check for pixels outside would pass on an empty page.
        EXPECT_GT(ink, 30);
        EXPECT_EQ(outside, 0);
    }
}

TEST_F(VerticalTextTest, AlwaysDrawnAtScaleFour) {
    const TTextStyle st = AtStyle();
    const std::string text = Sjis("縦の字");
    graphics::AntialiasMode = 1;
    const auto four = Draw(st, text);
    for (int mode : {0, 2}) {
        graphics::AntialiasMode = mode;
        // With skipping on, both modes would give scale 1 in horizontal writing; here the scale
        // must stay 4. TearDown clears the flag.
        engine::RunModeFlags.skip_all = 1;
        EXPECT_EQ(graphics::TextScale(), 4);
        // Compared inside EXPECT_TRUE, so that a mismatch does not print two buffers of 640 * 480
        // * 3 bytes.
        EXPECT_TRUE(Draw(st, text) == four) << mode;
    }
}

// A vertical glyph goes to the cache as advance rows of h bytes and comes
// back the same; a second draw from the cache looks as the first.
TEST_F(VerticalTextTest, GlyphsThroughTheCache) {
    // The face is given without "@", and the cache must carry it with one; otherwise it would not
    // match the style drawn with below.
    Call(kFontCacheSelect, {S(Face()), I(20), I(10)});
    EXPECT_EQ(std::string(graphics::SelectedGlyphCache().header->face), AtFace());
    TTextStyle st = AtStyle();
    st.cache_match = 1;
    st.cursor_x = 200, st.cursor_y = 10;
    const std::string text = Sjis("縦ー。");
    const auto first = Draw(st, text);
    const TGlyphCache& cache = graphics::SelectedGlyphCache();
    const graphics::TPage* glyphs = graphics::GetGlyphPage();
    ASSERT_NE(glyphs, nullptr);
    // In vertical writing the glyph page is a strip as wide as the text height, with the glyphs
    // one below the other down the 480 rows.
    EXPECT_EQ(glyphs->width, 20);
    EXPECT_EQ(glyphs->height, 480);
    int pos = 0;
    // The text holds two-byte characters only, hence the step of 2.
    for (size_t i = 0; i < text.size(); i += 2) {
        const uint32_t index = graphics::GlyphIndexAt(text, i, 2);
        const int adv = graphics::CachedGlyphAdvance(cache, index);
        ASSERT_EQ(adv, 20);
        std::vector<uint8_t> back(static_cast<size_t>(adv) * 20);
        EXPECT_EQ(graphics::FetchGlyphVertical(cache, index, back.data(), 20), adv);
        // Row r of a fetched glyph lies on page row pos + r, where pos is the sum of the advances
        // before it. The second glyph thus starts at row 20.
        for (int r = 0; r < adv; ++r)
            EXPECT_TRUE(std::equal(back.begin() + r * 20, back.begin() + r * 20 + 20, glyphs->Row(pos + r))) << i << " " << r;
        pos += adv;
    }
    EXPECT_TRUE(Draw(st, text) == first) << "from the cache";
}

TEST(VerticalGlyphCache, StoreAndFetchTable) {
    struct Row { int height, advance; };
    // The advance may be smaller or larger than the height; a single row and 30 rows of 5 bytes
    // are both covered.
    const Row rows[] = {{20, 20}, {20, 9}, {24, 1}, {5, 30}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.height * 1000 + row.advance);
        TGlyphCache cache;
        graphics::ResetGlyphCache(&cache, "@F", 40, 4 * row.height);
        // Seven bytes more than a glyph row holds, so that mixing up stride and height would show.
        const int stride = row.height + 7;
        // The filler stays in the gap behind each row and must not turn up in the stored block.
        std::vector<uint8_t> src(static_cast<size_t>(row.advance) * stride, 0xEE);
        // Neighbouring rows begin 31 apart, so a swapped or shifted row is noticed. The values
        // wrap at 256.
        for (int r = 0; r < row.advance; ++r)
            for (int c = 0; c < row.height; ++c) src[static_cast<size_t>(r) * stride + c] = static_cast<uint8_t>(r * 31 + c);
        ASSERT_EQ(graphics::StoreGlyphVertical(&cache, 0x4181, row.advance, src.data(), stride), 1);
        // For height 20 and advance 9 that is 4 + 180 = 184; the gaps of the source are not
        // counted.
        EXPECT_EQ(cache.header->used, 4u + static_cast<uint32_t>(row.advance * row.height));
        // Stored row after row of h bytes.
        for (int r = 0; r < row.advance; ++r)
            for (int c = 0; c < row.height; ++c)
                EXPECT_EQ(cache.block[4 + r * row.height + c], static_cast<uint8_t>(r * 31 + c));
        // Filled with another value than the source gap, so that a fetch copying whole strides
        // would overwrite it and be caught.
        std::vector<uint8_t> dst(src.size(), 0x11);
        EXPECT_EQ(graphics::FetchGlyphVertical(cache, 0x4181, dst.data(), stride), row.advance);
        for (int r = 0; r < row.advance; ++r) {
            EXPECT_TRUE(std::equal(dst.begin() + r * stride, dst.begin() + r * stride + row.height, src.begin() + r * stride));
            EXPECT_EQ(dst[static_cast<size_t>(r) * stride + row.height], 0x11) << "nothing past h bytes";
        }
        // Through a file's bytes and back.
        TGlyphCache read;
        graphics::ParseGlyphCache(graphics::SerializeGlyphCache(cache), "@F", 40, 4 * row.height, &read);
        std::vector<uint8_t> again(src.size(), 0x11);
        EXPECT_EQ(graphics::FetchGlyphVertical(read, 0x4181, again.data(), stride), row.advance);
        // Compares whole buffers, gaps included, so the fetch after the file round trip must also
        // leave the bytes between the rows alone.
        EXPECT_EQ(again, dst);
        EXPECT_EQ(graphics::FetchGlyphVertical(read, 0x4281, again.data(), stride), 0) << "no such glyph";
    }
}

// The "@" is added once where a face is named, never to an empty face and
// never to one that has it already.
TEST_F(VerticalTextTest, OneAtWhereverAFaceIsNamed) {
    struct Row { std::string given, face; };
    // A plain face, one that already has the mark, and a name of single-byte letters. Each goes
    // through the helper and three commands, which must agree.
    const Row rows[] = {{Face(), AtFace()}, {AtFace(), AtFace()}, {"Face", "@Face"}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.given);
        EXPECT_EQ(graphics::WritingFace(row.given), row.face);
        Call(kFontoutFont, {S(row.given), I(20), I(10)});
        EXPECT_EQ(std::string(graphics::ThreadTextStyle(thread)->face), row.face) << "fontout_font";
        Call(kFontCacheSelect, {S(row.given), I(20), I(10)});
        EXPECT_EQ(std::string(graphics::SelectedGlyphCache().header->face), row.face) << "font_cache_select";
        Call(kConsoleFont, {S(row.given), I(20)});
        EXPECT_EQ(std::string(graphics::Console().style.face), row.face) << "console_font";
    }
    EXPECT_EQ(graphics::WritingFace(""), "");
    // console_font with an empty face keeps the face; the control takes its
    // face text as it is.
    Call(kConsoleFont, {S(""), I(24)});
    EXPECT_EQ(std::string(graphics::Console().style.face), "@Face");
    EXPECT_EQ(graphics::Console().style.height, 24);
    graphics::RunTextControl("f0xffffffff0xffffffff0xffffffff0xffffffff@X", 1);
    EXPECT_EQ(std::string(graphics::Console().style.face), "@X");
    // The 0x842 builder: the face comes off the stack.
    for (const std::string& face : {Face(), std::string()}) {
        // The builder takes its values from the script stack, so they are pushed again for each
        // pass. The first pass replaces "@X" by the named face; the second, with an empty face,
        // must still end with that one.
        engine::PushInt(30);
        engine::PushInt(15);
        engine::PushInt(35);
        engine::PushValue(engine::MakeString(face));
        engine::PushInt(0);
        const std::string op = "f";
        graphics::BuildTextControl(std::span(reinterpret_cast<const uint8_t*>(op.data()), op.size()));
        EXPECT_EQ(std::string(graphics::Console().style.face), AtFace()) << "face '" << face << "'";
    }
    // Width and height are padded to three digits, so 40 and 80 become 040x080.
    EXPECT_EQ(graphics::GlyphCacheFileName(AtFace(), 40, 80), "fc_" + AtFace() + "_040x080.fcd");
}

// Both builders write "@" files of vertical glyphs, each equal to what the
// renderer stores for the same character.
TEST_F(VerticalTextTest, BuiltVerticalGlyphsEqualTheRenderersOwn) {
    const std::string mincho = Sjis("ＭＳ 明朝");
    // The first face is given without "@" and the second with it; either way the file must end up
    // with exactly one.
    Definitions("TATEGAKI 1\nCLIENT_WIDTH 640\nCLIENT_HEIGHT 480\nFC_NAME " + Value(Face()) +
                "\nFC_HEIGHT 20\nFC_WIDTH 10\nFC_NAME2 @" + Value(mincho) + "\nFC_HEIGHT2 23\nFC_WIDTH2 11\n");
    graphics::BuildGlyphCache();
    graphics::BuildSecondGlyphCache();
    struct Row { std::string face; int height, width; };
    const Row rows[] = {{AtFace(), 20, 10}, {"@" + mincho, 23, 11}};
    // Space, punctuation, brackets, the long bar, small kana and kanji, each two bytes long.
    const std::string text = Sjis("　、。「」ーあっア縦漢字～");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.height);
        // Files are named by the sizes at scale 4: 10 and 20 give 40 and 80, 11 and 23 give 44 and
        // 92.
        const std::string name = graphics::GlyphCacheFileName(row.face, 4 * row.width, 4 * row.height);
        const fs::path file = SaveData() / platform::Cp932ToUtf8(name);
        ASSERT_TRUE(fs::exists(file)) << platform::Cp932ToUtf8(name);
        TGlyphCache built;
        graphics::ParseGlyphCache(testsupport::ReadFileBytes(file), row.face, 4 * row.width, 4 * row.height, &built);
        // Starts the selected cache empty with the same face and size, so that the draw below
        // stores the renderer's own glyphs instead of finding the built ones.
        graphics::ResetGlyphCache(&graphics::SelectedGlyphCache(), row.face, 4 * row.width, 4 * row.height);
        TTextStyle st = Style("ＭＳ ゴシック", row.height, row.width);
        graphics::SetStyleFace(&st, row.face);
        // Style judged the gothic face, so the flag is worked out again for the row's face; a
        // wrong one would change the thickness of the ink.
        st.serif = graphics::IsSerifFace(st.face);
        st.cache_match = 1;
        // Vertical text hangs left of the cursor, so it needs room on that side.
        st.cursor_x = 300;
        // Drawn only to fill the cache; the returned pixels are not needed.
        Draw(st, text);
        const TGlyphCache& drawn = graphics::SelectedGlyphCache();
        int compared = 0;
        for (size_t i = 0; i < text.size(); i += 2) {
            const uint32_t index = graphics::GlyphIndexAt(text, i, 2);
            const int adv = graphics::CachedGlyphAdvance(built, index);
            ASSERT_EQ(adv, graphics::CachedGlyphAdvance(drawn, index)) << i;
            // The advances agree at this point, so 0 means that neither cache holds the character
            // and there are no bytes to compare.
            if (!adv) continue;
            std::vector<uint8_t> x(static_cast<size_t>(adv) * row.height), y(x.size());
            graphics::FetchGlyphVertical(built, index, x.data(), row.height);
            graphics::FetchGlyphVertical(drawn, index, y.data(), row.height);
            EXPECT_EQ(x, y) << "character at " << i;
            ++compared;
        }
        // The text has 13 characters, so at most one may be missing from the caches; this keeps
        // the loop from passing without comparing.
        EXPECT_GE(compared, 12);
    }
    // The second face came with its "@", and a builder that added another would have left a file
    // under this name.
    EXPECT_FALSE(fs::exists(SaveData() / platform::Cp932ToUtf8(graphics::GlyphCacheFileName("@@" + mincho, 44, 92))));
}

}  // namespace
}  // namespace texttest
