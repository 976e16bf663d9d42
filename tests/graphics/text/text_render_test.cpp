// The renderer's filter, scales, measures, shadow kinds, bold, serif draws
// and glyph-cache use.
#include "tests/graphics/text/text_fixture.h"

#include <algorithm>
#include <set>

namespace texttest {
namespace {

using graphics::RenderText;
using graphics::MeasureText;

// The four inner pixels of the 4 by 4 block weigh 2 and the twelve at the border weigh 1, 20 in
// all, and the mean is cut down to a whole number. With the inner four inked it is 12 * 255 / 20 =
// 153; with one border pixel inked 19 * 255 / 20 = 242; with one border pixel blank 255 / 20 = 12.
TEST(TextFilter, WeightedMeanOfABlock) {
    struct Row { const char* name; std::vector<uint8_t> block; int mean; };
    // The copies inner and corner are taken here, before either is changed, so each differs from
    // its source only by the pixels set below.
    std::vector<uint8_t> white(16, 255), ink(16, 0), inner = white, corner = ink;
    // In a block stored row after row these are the middle two columns of the middle two rows.
    for (int i : {5, 6, 9, 10}) inner[i] = 0;
    corner[0] = 255;
    std::vector<uint8_t> oneBorder = ink;
    for (int i = 0; i < 16; ++i) oneBorder[i] = 255;
    oneBorder[3] = 0;
    const Row rows[] = {
        {"all ink", ink, 0},
        {"all white", white, 255},
        {"inner four inked", inner, 153},
        {"one border pixel inked", oneBorder, 242},
        {"one border pixel blank", corner, 12},
    };
    for (const auto& row : rows) EXPECT_EQ(graphics::WeightedBlockMean(row.block.data(), 4), row.mean) << row.name;
}

TEST_F(TextTest, AdvancesOfTheDefaultStyle) {
    struct Row { const char* text; std::vector<int> advances; int64_t total; };
    const Row rows[] = {
        {"あいう", {20, 20, 20}, 60},
        {"ABC", {9, 9, 9}, 27},
        {"あA", {20, 9}, 29},
        {"", {}, 0},
    };
    TTextStyle s = graphics::DefaultTextStyle();
    for (const auto& row : rows) {
        auto m = MeasureText(s, Sjis(row.text), 1);
        EXPECT_EQ(m.total, row.total) << row.text;
        EXPECT_EQ(m.height, 20);
        // TextAdvances tells of the latest measuring, so it has to be read before the next
        // MeasureText. Empty text leaves it empty, though the measured height is still 20.
        EXPECT_EQ(graphics::TextAdvances(), row.advances) << row.text;
    }
    // At scale 1 the half-width letter advances 10 instead of the 9 found at scale 4, which makes
    // 20 + 10 = 30 in place of 29.
    graphics::AntialiasMode = 0;
    auto m = MeasureText(s, Sjis("あA"), 1);
    EXPECT_EQ(graphics::TextAdvances(), (std::vector<int>{20, 10})) << "scale 1 takes the extent as it is";
    EXPECT_EQ(m.total, 30);
}

TEST_F(TextTest, ScaleFourMakesTwentyOneLevelsScaleOneTwo) {
    std::set<int> levels;
    // The weights of a block add up to 20, so pixels of pure black and white can give 21 different
    // means, from 0 for k = 0 to 255 for k = 20.
    for (int k = 0; k <= 20; ++k) levels.insert(255 * k / 20);
    for (int mode : {1, 0}) {
        graphics::AntialiasMode = mode;
        TPage* page = Canvas(320, 40, 0);
        TTextStyle s = graphics::DefaultTextStyle();
        TRect out;
        // Three full-width characters give 60, and the A adds 9 at scale 4 or 10 at scale 1.
        ASSERT_EQ(RenderText(&s, page, Sjis("漢字あA"), &out, 1), mode ? 69 : 70);
        const TPage* g = graphics::GetGlyphPage();
        ASSERT_NE(g, nullptr);
        int greys = 0;
        for (int y = 0; y < g->height; ++y)
            for (int x = 0; x < 70; ++x) {
                int v = g->Row(y)[x];
                if (mode) {
                    ASSERT_TRUE(levels.count(v)) << v;
                } else {
                    // At scale 1 no block is averaged, so a pixel is either full ink or blank.
                    ASSERT_TRUE(v == 0 || v == 255) << v;
                }
                greys += v != 0 && v != 255;
            }
        // The level check alone would also pass on a page of pure black and white, so a number of
        // real greys is asked for.
        if (mode) EXPECT_GT(greys, 20);
    }
}

// Mode 2 draws at scale 4 until skip_all is set and then at scale 1. Mode 0 stays at 1 without
// skipping, and 7, a value beyond the named modes, gives 4.
TEST_F(TextTest, AntialiasTwoFollowsSkipping) {
    graphics::AntialiasMode = 2;
    EXPECT_EQ(graphics::TextScale(), 4);
    engine::RunModeFlags.skip_all = 1;
    EXPECT_EQ(graphics::TextScale(), 1);
    // Cleared first, so that the 1 expected for mode 0 comes from the mode and not from skipping.
    engine::RunModeFlags.skip_all = 0;
    graphics::AntialiasMode = 0;
    EXPECT_EQ(graphics::TextScale(), 1);
    graphics::AntialiasMode = 7;
    EXPECT_EQ(graphics::TextScale(), 4);
}

TEST_F(TextTest, EmptyTextDrawsNothing) {
    TPage* page = Canvas(64, 32, 0x123456);
    auto before = Bytes(page);
    TTextStyle s = graphics::DefaultTextStyle();
    s.cursor_x = 5;
    // Filled with other numbers beforehand, so that the check shows the rectangle is written even
    // for empty text: it stands at the cursor with no size.
    TRect out{1, 2, 3, 4};
    EXPECT_EQ(RenderText(&s, page, "", &out, 1), 0);
    EXPECT_EQ(Bytes(page), before);
    EXPECT_EQ(out, (TRect{5, 0, 0, 0}));
}

// What a style's draws must paint: the glyph page through each listed draw
// (offset, colour) in order, then the text colour.
std::vector<uint8_t> Expected(const TPage* glyphs, int w, int h, TRect at, int32_t background,
                              const std::vector<graphics::TShadowDraw>& draws, int32_t colour) {
    // Must have the size of the page under test, 200 by 100, since the two are compared byte for
    // byte.
    TPage* p = TextTest::Canvas(200, 100, background);
    auto paint = [&](int dx, int dy, int32_t c) {
        // Only the position of the given rectangle is used; the size comes from w and h. A nonzero
        // result of the clipping means nothing is left to draw, and the copy is left out.
        TRect s{0, 0, w, h}, d{at.x + dx, at.y + dy, w, h};
        if (!graphics::ClipRectPair(glyphs, &s, p, &d)) graphics::GrpFillMasked(glyphs, s, p, d, c);
    };
    for (const auto& d : draws) paint(d.dx, d.dy, d.colour);
    paint(0, 0, colour);
    auto bytes = TextTest::Bytes(p);
    graphics::FreePage(p, 1);
    return bytes;
}

TEST_F(TextTest, ShadowKindsDrawInOrderAndGrowTheRectangle) {
    // Height 36: d = 2, s = 4.
    const int d = 2, s = 4;
    const int32_t green = 0x00C000, red = 0x0000FF, blue = 0xFF0000;
    // The eight neighbours at distance d, corners first and then the sides. The order counts,
    // because the list is compared with the plan element by element.
    auto outline = [&](int32_t c) {
        return std::vector<graphics::TShadowDraw>{{d, d, c}, {-d, d, c}, {d, -d, c}, {-d, -d, c},
                                                  {d, 0, c}, {-d, 0, c}, {0, -d, c}, {0, d, c}};
    };
    // The first list is taken by value, so appending to it does not change the caller's.
    auto join = [](std::vector<graphics::TShadowDraw> a, const std::vector<graphics::TShadowDraw>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    using Draws = std::vector<graphics::TShadowDraw>;
    struct Row { int kind; int shadowOn, outlineOn; Draws draws; int growW, growH; };
    // The colour is lightened by setting bits in each byte: 0xC0 | 0x50 is 0xD0, so g5 is
    // 0x50D050, and g8 is 0x80C080.
    const int32_t g5 = green | 0x505050, g8 = green | 0x808080;
    // Kinds 0 and 1 widen the 72 by 36 text to 77 by 38, kinds 2 to 7 to 81 by 40. The growth
    // depends on the kind and not on the switches: kind 4 with shadow and outline both off draws
    // nothing extra but still grows. Kinds outside 0 to 7 draw and grow nothing.
    const Row rows[] = {
        {0, 1, 1, {{s, d, green}}, s + 1, d},
        {1, 1, 1, outline(green), s + 1, d},
        {2, 1, 1, join(outline(green), {{2 * d, 2 * d, green}, {2 * d, d, green}}), 2 * s + 1, 2 * d},
        {3, 1, 1, join({{2 * d, 2 * d, g8}, {2 * d, d, g8}}, outline(green)), 2 * s + 1, 2 * d},
        {4, 1, 1, join({{2 * d, 2 * d, g5}, {2 * d, 2 * d, g5}}, outline(green)), 2 * s + 1, 2 * d},
        {4, 0, 1, outline(green), 2 * s + 1, 2 * d},
        {4, 1, 0, {{2 * d, 2 * d, g5}, {2 * d, 2 * d, g5}}, 2 * s + 1, 2 * d},
        {4, 0, 0, {}, 2 * s + 1, 2 * d},
        {5, 1, 1, join({{2 * d + 1, 2 * d, g5}, {2 * d + 1, 2 * d, g5}}, outline(green)), 2 * s + 1, 2 * d},
        {6, 1, 1, join({{2 * d, 2 * d, green}, {2 * d, 2 * d, green}}, outline(green)), 2 * s + 1, 2 * d},
        {7, 1, 0, {{2 * d, 2 * d, green}, {2 * d, 2 * d, green}}, 2 * s + 1, 2 * d},
        {-1, 1, 1, {}, 0, 0},
        {9, 1, 1, {}, 0, 0},
    };
    // The hook lambdas capture nothing, so the values they return must be static to be reached
    // from inside them.
    static int shadowOn, outlineOn;
    for (const auto& row : rows) {
        shadowOn = row.shadowOn;
        outlineOn = row.outlineOn;
        graphics::TTextSettingsHooks hooks;
        hooks.get_font_shadow = [] { return shadowOn; };
        hooks.get_fuchidori = [] { return outlineOn; };
        graphics::SetTextSettingsHooks(hooks);
        TTextStyle st = Style("ＭＳ ゴシック", 36, 18);
        st.colour = red;
        // The kind sits in the top byte and the colour in the lower three; a style without shadow
        // holds -1.
        st.shadow = row.kind < 0 ? -1 : (row.kind << 24) | green;
        st.cursor_x = 20;
        st.cursor_y = 30;
        TPage* page = Canvas(200, 100, blue);
        TRect out;
        const std::string text = Sjis("■■");
        const int64_t total = RenderText(&st, page, text, &out, 1);
        ASSERT_EQ(total, 72);
        EXPECT_EQ(out, (TRect{20, 30, 72 + row.growW, 36 + row.growH})) << "kind " << row.kind;
        // The plan is checked apart from the pixels, because two lists could paint the same
        // picture. Kind 4, for one, draws the same offset twice.
        EXPECT_EQ(graphics::PlanShadow(st.shadow, 36).draws, row.draws) << "kind " << row.kind;
        // The glyph page still holds the glyphs of the draw just made, so the expected picture is
        // painted from the very same ink. It must be built before the next RenderText.
        EXPECT_EQ(Bytes(page), Expected(graphics::GetGlyphPage(), 72, 36, TRect{20, 30, 0, 0}, blue, row.draws, red))
            << "kind " << row.kind << " shadow " << row.shadowOn << " outline " << row.outlineOn;
        graphics::FreePage(page, 1);
    }
}

TEST_F(TextTest, EdgeCaseShadowsAtHeightTwenty) {
    // At height 20 the distances are half of those at height 36: one pixel down and two across.
    EXPECT_EQ(graphics::PlanShadow(0, 20).draws, (std::vector<graphics::TShadowDraw>{{2, 1, 0}}));
    auto eight = graphics::PlanShadow(0x01000000, 20).draws;
    ASSERT_EQ(eight.size(), 8u);
    // Each draw lies exactly one pixel away, straight or diagonal, so the glyph's own place is not
    // among them.
    for (const auto& d : eight) {
        EXPECT_EQ(std::max(std::abs(d.dx), std::abs(d.dy)), 1);
        EXPECT_EQ(d.colour, 0);
    }
}

TEST_F(TextTest, OutlineLeftAndAboveIsMarked) {
    TPage* page = Canvas(200, 100, 0);
    // The watch has to be set before the draw whose marks it is to collect.
    auto* grid = Watch(page);
    TTextStyle st = graphics::DefaultTextStyle();
    st.shadow = 0x01000000 | 0x00FF00;
    st.cursor_x = 40;
    st.cursor_y = 40;
    TRect out;
    RenderText(&st, page, Sjis("あ"), &out, 1);
    // The rectangle starts at the cursor although the outline also reaches one pixel to its left
    // and above. The width grows by 2 + 1 and the height by 1.
    EXPECT_EQ(out, (TRect{40, 40, 20 + 3, 21}));
    // Cells are client-width / 16 = 40 pixels wide, 71 high; x 39 lies in
    // the first column, which only the outline reaches.
    TRect marked = Marked(grid);
    EXPECT_EQ(marked.x, 0);
}

TEST_F(TextTest, BoldGrowsInkOnePixelLeftAndUp) {
    TTextStyle st = graphics::DefaultTextStyle();
    TPage* page = Canvas(100, 40, 0);
    TRect out;
    RenderText(&st, page, Sjis("十"), &out, 1);
    const TPage* g = graphics::GetGlyphPage();
    std::vector<std::vector<uint8_t>> plain(g->height);
    // Copied out now, because the bold draw below puts its glyphs on the glyph page in turn.
    for (int y = 0; y < g->height; ++y) plain[y].assign(g->Row(y), g->Row(y) + 20);
    graphics::TTextSettingsHooks hooks;
    hooks.get_font_bold = [] { return 1; };
    graphics::SetTextSettingsHooks(hooks);
    RenderText(&st, page, Sjis("十"), &out, 1);
    auto expected = plain;
    // Ink is 0, so the minimum with the right, lower and diagonal neighbours spreads it left and
    // up. Going from the top left, the cells read have not been changed yet, so working in place
    // gives the same result as reading from the plain glyph. The last row and column stay as they
    // are.
    for (int y = 0; y + 1 < 20; ++y)
        for (int x = 0; x + 1 < 20; ++x)
            expected[y][x] = std::min({expected[y][x], expected[y][x + 1], expected[y + 1][x], expected[y + 1][x + 1]});
    for (int y = 0; y < 20; ++y) EXPECT_EQ(std::vector<uint8_t>(g->Row(y), g->Row(y) + 20), expected[y]) << y;
}

// Adds up how far each pixel is from blank, 255, so a larger sum means more ink.
int InkSum(const TPage* g, int w) {
    int sum = 0;
    for (int y = 0; y < g->height; ++y)
        for (int x = 0; x < w; ++x) sum += 255 - g->Row(y)[x];
    return sum;
}

TEST_F(TextTest, SerifFacesAreThickenedUnlessTheCacheIsSmart) {
    TPage* page = Canvas(100, 40, 0);
    TRect out;
    TTextStyle serif = Style("ＭＳ 明朝");
    ASSERT_EQ(serif.serif, 1);
    // The same face with only the flag changed, so that any difference in ink comes from the
    // thickening and not from another font.
    TTextStyle plain = serif;
    plain.serif = 0;
    RenderText(&plain, page, Sjis("永"), &out, 1);
    const int thin = InkSum(graphics::GetGlyphPage(), 20);
    RenderText(&serif, page, Sjis("永"), &out, 1);
    const int thick = InkSum(graphics::GetGlyphPage(), 20);
    EXPECT_GT(thick, thin + 200);
    // With this definition the serif flag no longer adds ink: the sum must equal that of the plain
    // draw exactly.
    Definitions("FONTCACHESMART 1\nCLIENT_WIDTH 640\n");
    RenderText(&serif, page, Sjis("永"), &out, 1);
    EXPECT_EQ(InkSum(graphics::GetGlyphPage(), 20), thin);
}

TEST_F(TextTest, NarrowProportionalFaceStaysInsideItsPages) {
    TPage* page = Canvas(640, 100, 0);
    TRect out;
    // Widths of 0 and below are included: the text must still get a positive length, with a shadow
    // that needs extra room around it.
    for (int width : {5, 1, 0, -3}) {
        TTextStyle st = Style("ＭＳ Ｐゴシック", 40, width);
        st.proportional = 1;
        st.shadow = 0x04000000;
        EXPECT_GT(RenderText(&st, page, Sjis("あいう漢字ＡＢＣ…―"), &out, 1), 0) << width;
    }
    // For these heights, among them a negative and a very large one, no result is checked; the
    // draw only has to come back.
    for (int height : {1, 2, 511, 512, 100000, -5}) {
        TTextStyle st = Style("ＭＳ ゴシック", height, 7);
        RenderText(&st, page, Sjis("あA"), &out, 1);
    }
}

TEST_F(TextTest, CachedGlyphsComeBackUnchanged) {
    TTextStyle st = graphics::DefaultTextStyle();
    st.cache_match = 1;
    // The cache is set up in the measures of scale 4: four times the width 10 and four times the
    // height 20. Face and size have to fit the style for the cache to be used.
    graphics::ResetGlyphCache(&graphics::SelectedGlyphCache(), st.face, 40, 80);
    ASSERT_TRUE(graphics::UsesGlyphCache(st, 4));
    TPage* page = Canvas(200, 40, 0);
    TRect out;
    const std::string text = Sjis("あ漢A");
    RenderText(&st, page, text, &out, 1);
    auto drawnPage = Bytes(page);
    const TPage* g = graphics::GetGlyphPage();
    std::vector<uint8_t> drawn;
    // The three glyphs cover 20 + 20 + 9 = 49 columns of the glyph page.
    for (int y = 0; y < 20; ++y) drawn.insert(drawn.end(), g->Row(y), g->Row(y) + 49);
    auto& cache = graphics::SelectedGlyphCache();
    // The index of a two-byte character has its first byte in the low half and its second in the
    // high half; あ is 0x82 0xA0. A one-byte character is its own index.
    EXPECT_EQ(graphics::CachedGlyphAdvance(cache, 0x82 + 256 * 0xA0), 20);
    EXPECT_EQ(graphics::CachedGlyphAdvance(cache, 'A'), 9);
    EXPECT_EQ(cache.modified, 1);
    const uint32_t used = cache.header->used;
    // Glyph data starts behind 4 bytes, and each glyph takes advance times height: 4 + 400 + 400 +
    // 180 = 984.
    EXPECT_EQ(used, 4u + 20 * 20 * 2 + 9 * 20);
    // The second time every glyph comes from the cache, nothing is added.
    graphics::FreePage(page, 1);
    // A fresh page, so that the pixels compared below can only come from the second draw.
    page = Canvas(200, 40, 0);
    RenderText(&st, page, text, &out, 1);
    EXPECT_EQ(cache.header->used, used);
    std::vector<uint8_t> fetched;
    for (int y = 0; y < 20; ++y) fetched.insert(fetched.end(), g->Row(y), g->Row(y) + 49);
    EXPECT_EQ(fetched, drawn);
    EXPECT_EQ(Bytes(page), drawnPage);
    // Another height than the cache's: not used.
    st.height = 24;
    EXPECT_FALSE(graphics::UsesGlyphCache(st, 4));
    st.height = 20;
    EXPECT_FALSE(graphics::UsesGlyphCache(st, 1));
}

TEST_F(TextTest, ThreadResetFreesTheStyles) {
    engine::TScriptThread* t = engine::CreateScriptThread(-1);
    // ResetThread belongs to the engine, so the hooks are installed first to let it reach the text
    // styles.
    graphics::InstallTextStyleHooks();
    graphics::PushThreadTextStyle(t);
    graphics::PushThreadTextStyle(t);
    // A height other than the default, so that the 20 read after the reset cannot be this old
    // style.
    graphics::ThreadTextStyle(t)->height = 33;
    EXPECT_EQ(graphics::CountThreadTextStyles(t), 2);
    engine::ResetThread(t);
    EXPECT_EQ(graphics::CountThreadTextStyles(t), 0);
    EXPECT_EQ(graphics::ThreadTextStyle(t)->height, 20) << "an empty stack gets a default style";
    engine::DestroyThread(t);
}

}  // namespace
}  // namespace texttest
