// The "fonts" command family through CallBuiltin, as scripts call it.
#include "tests/graphics/text/text_fixture.h"

#include <filesystem>

namespace texttest {
namespace {

using graphics::ThreadTextStyle;

// Sets a front page before each test, because the fontout commands use it when the script has
// named no page or one that does not exist.
class FontCommands : public TextTest {
public:
    TPage* front = nullptr;
    void SetUp() override {
        TextTest::SetUp();
        if (IsSkipped()) return;
        front = Canvas(640, 480, 0);
        graphics::SetFrontPage(front);
    }
    // Looks the style up at each call, since push and pop change which one is on top; a reference
    // kept across them could be the wrong style.
    TTextStyle& Top() { return *ThreadTextStyle(thread); }
};

// The first command on an empty stack puts one default style there and then applies to it, so the
// colour is the new one while face and sizes are the defaults.
TEST_F(FontCommands, AnEmptyStackStartsWithTheDefaultOnTheFrontPage) {
    EXPECT_EQ(Call(kFontoutColor, {I(0x123456)}), 0);
    EXPECT_EQ(graphics::CountThreadTextStyles(thread), 1);
    EXPECT_EQ(Top().page, graphics::PageHandle(front));
    EXPECT_EQ(Top().colour, 0x123456);
    EXPECT_EQ(Top().shadow, -1) << "no shadow when not given";
    EXPECT_EQ(std::string(Top().face), Sjis("ＭＳ ゴシック"));
    EXPECT_EQ(Top().height, 20);
    EXPECT_EQ(Top().width, 10);
    EXPECT_EQ(Top().pitch, 25);
    Call(kFontoutColor, {I(1), I(0x04000000)});
    EXPECT_EQ(Top().shadow, 0x04000000);
}

// A push adds a default style, not a copy of the one below: the colour is 0x00FFFFFF, not 7, until
// the pop uncovers the 7 again. The third pop meets an empty stack and reports nothing.
TEST_F(FontCommands, PushAndPop) {
    Call(kFontoutPush, {});
    Call(kFontoutColor, {I(7)});
    Call(kFontoutPush, {});
    EXPECT_EQ(graphics::CountThreadTextStyles(thread), 2);
    EXPECT_EQ(Top().colour, 0x00FFFFFF);
    Call(kFontoutPop, {});
    EXPECT_EQ(Top().colour, 7);
    Call(kFontoutPop, {});
    Call(kFontoutPop, {});
    EXPECT_EQ(graphics::CountThreadTextStyles(thread), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(FontCommands, LocateFallsBackToTheFrontPage) {
    TPage* other = Canvas(100, 100, 0);
    Call(kFontoutLocate, {P(other), I(3), I(4)});
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Top().page, graphics::PageHandle(other));
    EXPECT_EQ(Top().cursor_x, 3);
    EXPECT_EQ(Top().cursor_y, 4);
    // A bad page is reported, yet the command goes on: the style moves to the front page and the
    // cursor is still set to 5.
    Call(kFontoutLocate, {I(999999), I(5), I(6)});
    EXPECT_EQ(Error(), "fontout_locate: " + Sjis("出力先ページが存在しません"));
    EXPECT_EQ(Top().page, graphics::PageHandle(front));
    EXPECT_EQ(Top().cursor_x, 5);
}

TEST_F(FontCommands, FontSetsFaceSizesAndSerif) {
    Call(kFontoutFont, {S(Sjis("ＭＳ 明朝"))});
    EXPECT_EQ(Top().height, 20);
    EXPECT_EQ(Top().width, 10) << "kept";
    EXPECT_EQ(Top().serif, 1);
    EXPECT_EQ(Top().proportional, 0);
    // The order is face, height, width, pitch, proportional. The Gothic face takes back the serif
    // that the Mincho one had set.
    Call(kFontoutFont, {S(Sjis("ＭＳ ゴシック")), I(30), I(15), I(40), I(1)});
    EXPECT_EQ(Top().height, 30);
    EXPECT_EQ(Top().width, 15);
    EXPECT_EQ(Top().pitch, 40);
    EXPECT_EQ(Top().proportional, 1);
    EXPECT_EQ(Top().serif, 0);
    graphics::TTextSettingsHooks hooks;
    // Asked when the command gives no proportional argument, as in the next call. That call gives
    // a height alone, so the width stays 15.
    hooks.is_proportional_font = [] { return 1; };
    graphics::SetTextSettingsHooks(hooks);
    Call(kFontoutFont, {S("x"), I(24)});
    EXPECT_EQ(Top().proportional, 1) << "the user's choice";
    EXPECT_EQ(Top().width, 15);
    // A long face is cut at a character boundary: 15 two-byte characters
    // fill 30 bytes, the 16th would pass 31.
    std::string longFace;
    for (int i = 0; i < 20; ++i) longFace += Sjis("あ");
    Call(kFontoutFont, {S("A" + longFace)});
    EXPECT_EQ(std::string(Top().face), "A" + longFace.substr(0, 30));
}

TEST_F(FontCommands, FontMatchesTheSelectedCache) {
    // The cache is made with four times the width and height, so 40 by 80 serves a font of width
    // 10 and height 20. Height 24 would need 96 and does not match.
    graphics::ResetGlyphCache(&graphics::SelectedGlyphCache(), Sjis("ＭＳ ゴシック"), 40, 80);
    Call(kFontoutFont, {S(Sjis("ＭＳ ゴシック")), I(20), I(10)});
    EXPECT_EQ(Top().cache_match, 1);
    Call(kFontoutFont, {S(Sjis("ＭＳ ゴシック")), I(24), I(10)});
    EXPECT_EQ(Top().cache_match, 0);
    Call(kFontAntialias, {I(0)});
    Call(kFontoutFont, {S(Sjis("ＭＳ ゴシック")), I(20), I(10)});
    EXPECT_EQ(Top().cache_match, 0) << "scale 1 never uses the 4x cache";
}

// Three full-width characters of 20 move x from 10 to 70. A and B advance 9 each, so x ends at 70
// + 18 = 88.
TEST_F(FontCommands, PlainFontoutAdvancesTheCursor) {
    Call(kFontoutLocate, {P(front), I(10), I(20)});
    Call(kFontout, {S(Sjis("あいう"))});
    EXPECT_EQ(Top().cursor_x, 70);
    EXPECT_EQ(Top().cursor_y, 20);
    Call(kFontout, {S(Sjis("AB")), I(99)});
    EXPECT_EQ(Top().cursor_x, 88) << "two arguments draw plainly";
    EXPECT_TRUE(errors.empty());
}

TEST_F(FontCommands, BoxFormAlignsAndRestoresY) {
    const std::string text = Sjis("あいA");  // 49 wide
    // The extra arguments are box width, y and alignment. A box of 200 leaves 200 - 49 = 151 free:
    // -2 puts it all in front, -1 none, and no value or another one such as 3 puts half, 75 after
    // integer division.
    struct Row { std::vector<engine::TScriptValue> extra; int drawX; int endX; };
    const Row rows[] = {
        {{I(200), I(40), I(-2)}, 100 + 151, 100 + 200},
        {{I(200), I(40), I(-1)}, 100, 149},
        {{I(200), I(40)}, 100 + 75, 100 + 75 + 49},
        {{I(200), I(40), I(3)}, 100 + 75, 100 + 75 + 49},
    };
    for (const auto& row : rows) {
        TPage* page = Canvas(640, 100, 0);
        TPage* expected = Canvas(640, 100, 0);
        Call(kFontoutLocate, {P(page), I(100), I(30)});
        std::vector<engine::TScriptValue> args{S(text)};
        args.insert(args.end(), row.extra.begin(), row.extra.end());
        Call(kFontout, args);
        EXPECT_EQ(Top().cursor_x, row.endX);
        EXPECT_EQ(Top().cursor_y, 30) << "restored";
        // The reference is drawn straight through RenderText at the expected place, with y 40 from
        // the box arguments, so equal page bytes prove position and glyphs together.
        TTextStyle st = graphics::DefaultTextStyle();
        st.cursor_x = row.drawX;
        st.cursor_y = 40;
        TRect out;
        graphics::RenderText(&st, expected, text, &out, 1);
        EXPECT_EQ(Bytes(page), Bytes(expected)) << row.drawX;
    }
}

// The style still holds the handle of the freed page, so fontout has to check it when it draws and
// not just when fontout_locate sets it.
TEST_F(FontCommands, FontoutOnAFreedPageReports) {
    TPage* page = Canvas(64, 64, 0);
    Call(kFontoutLocate, {P(page), I(0), I(0)});
    graphics::FreePage(page, 1);
    Call(kFontout, {S("A")});
    EXPECT_EQ(Error(), "fontout: " + Sjis("出力先ページが存在しません"));
}

TEST_F(FontCommands, LoadFontFromTheGameFolder) {
    std::filesystem::create_directories(dir / "font");
    std::filesystem::copy_file(testsupport::kIpaMincho, dir / "font" / "Extra.TTF");
    std::filesystem::copy_file(testsupport::kIpaPMincho, dir / "given.ttf");
    // Leaves the Gothic font alone as an installed one, so the Mincho faces looked up at the end
    // can come only from load_font. The names given differ in case from the files, and extra.ttf
    // is found in the font folder.
    platform::UseOnlyFontFiles({testsupport::kIpaGothic});
    Call(kLoadFont, {S("extra.ttf")});
    EXPECT_TRUE(errors.empty()) << Error();
    Call(kLoadFont, {S("GIVEN.ttf")});
    EXPECT_TRUE(errors.empty()) << Error();
    Call(kLoadFont, {S("none.ttf")});
    EXPECT_EQ(Error(), "load_font: " + Sjis("ファイル[none.ttf]が存在しません"));
    Call(kLoadFont, {S("font")});
    EXPECT_EQ(Error(), "load_font: " + Sjis("ファイル[font]が存在しません")) << "a folder is not a font";
    platform::LOGFONTA lf;
    lf.lfHeight = 20;
    std::strcpy(lf.lfFaceName, "IPAMincho");
    // Asking for the font by its face name and comparing the path shows that the loaded file
    // itself serves it, not a substitute.
    platform::HFONT f = platform::CreateFontIndirectA(&lf);
    EXPECT_EQ(platform::GetFontFile(f).path, (dir / "font" / "Extra.TTF").string());
    platform::DeleteObject(f);
    std::strcpy(lf.lfFaceName, "IPAPMincho");
    f = platform::CreateFontIndirectA(&lf);
    EXPECT_EQ(platform::GetFontFile(f).path, (dir / "given.ttf").string());
    platform::DeleteObject(f);
}

TEST_F(FontCommands, AntialiasSetsTheMode) {
    Call(kFontAntialias, {I(0)});
    EXPECT_EQ(graphics::AntialiasMode, 0);
    Call(kFontAntialias, {I(2)});
    EXPECT_EQ(graphics::AntialiasMode, 2);
}

}  // namespace
}  // namespace texttest
