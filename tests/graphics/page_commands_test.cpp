// The page commands' refusals, defaults and effects through CallBuiltin.
#include <gtest/gtest.h>

#include <functional>

#include "engine/library/random.h"
#include "engine/vm/command_index.h"
#include "graphics/pages/pixels.h"
#include "graphics/screen/present.h"
#include "platform/sjis.h"
#include "tests/graphics/page_command_fixture.h"

using namespace graphics;
using namespace pagetest;
using engine::TScriptValue;

namespace {

// The expected messages are written here as UTF-8 and turned into CP932 before comparing, because
// the text that Error() returns is held in that encoding. Comparing a literal directly would fail
// on the first Japanese character.
std::string Sjis(const char* utf8) { return platform::Utf8ToCp932(utf8); }

// Each test starts with exactly four live pages: p24, p8, pa and pa's alpha page. A fifth is made
// and freed at once, so that its handle is one that used to be valid. The page counts checked
// further down depend on this number, so adding a page here means changing them too.
class PageCommands : public PageCommandTest {
public:
    TPage* p24 = nullptr;   // 24-bit 8 x 8
    TPage* p8 = nullptr;    // 8-bit 8 x 8
    TPage* pa = nullptr;    // 24-bit 8 x 8 with an alpha page
    int32_t dead = 0;       // the handle of a released page
    void SetUp() override {
        PageCommandTest::SetUp();
        p24 = CreatePage24(8, 8, 0);
        p8 = CreatePage8(8, 8, 0);
        pa = CreatePage24(8, 8, 0);
        pa->alphaPage = CreatePage8(8, 8, 0);
        TPage* gone = CreatePage24(4, 4, 0);
        // The handle has to be taken before the page is freed, since PageHandle needs the live
        // object.
        dead = static_cast<int32_t>(PageHandle(gone));
        FreePage(gone, 1);
    }
};

// One row is one call that must be refused. The arguments are a function of the fixture rather
// than plain values, because the table is built before any test has run SetUp and the page handles
// do not exist yet.
struct Refusal {
    const char* name;
    uint32_t id;
    std::function<std::vector<TScriptValue>(const PageCommands&)> args;
    const char* message;  // UTF-8
};

// Gives the braced list a concrete type. A lambda cannot deduce its return type from a bare braced
// list, so ARGS goes through this function.
std::vector<TScriptValue> V(std::initializer_list<TScriptValue> v) { return v; }
// The parameter t is the name that the rows use to reach the running test's pages. The lambda
// captures nothing, so a row can be kept in a static table and evaluated later against whichever
// fixture is current.
#define ARGS(...) [](const PageCommands& t) { (void)t; return V({__VA_ARGS__}); }
using T = PageCommands;
TScriptValue I(int32_t v) { return engine::MakeInt(v); }
// Script integers are signed 32-bit, so the unsigned handle is cast on the way in, and results are
// cast back before PageFromHandle.
TScriptValue P(const TPage* p) { return I(static_cast<int32_t>(PageHandle(p))); }
// A table of n zeros. The refusal rows care about its length and not about its contents.
TScriptValue Tab(int n) { return PageCommandTest::Table(std::vector<int32_t>(static_cast<size_t>(n), 0)); }

// The rows also fix the order of the checks. With several bad arguments the source is reported
// before the destination: copy_src passes a dead page for both and expects the source message.
// Page checks come before the table length: tabled_24_8 passes a table of one entry and still
// expects the 24-to-8-bit message. The length limit is 256, and tabled_table sits just under it
// with 255. The overlay fill reports under the name grp_mulboxfill.
const Refusal kRefusals[] = {
    {"release_dead", kPageRelease, ARGS(I(t.dead)), "page_release : ページが存在しません"},
    {"drawmode_dead", kPageDrawMode, ARGS(I(t.dead), I(1)), "page_drawmode : ページが存在しません"},
    {"drawmode_8", kPageDrawMode, ARGS(P(t.p8), I(1)), "page_drawmode : ８ビットページは変更できません"},
    {"antidata_parent", kPageSetAntidata, ARGS(I(t.dead), I(0)), "set_antidata : 設定の親ページが存在しません"},
    {"antidata_alpha", kPageSetAntidata, ARGS(P(t.p24), I(t.dead)), "set_antidata : αページが存在しません"},
    {"antidata_not8", kPageSetAntidata, ARGS(P(t.p8), P(t.p24)),
     "page_set_antidata : αデータのページは８ビットで無いといけません"},
    {"alfapage_dead", kGetAlfaPage, ARGS(I(t.dead)), "get_alfapage : 指定ページが存在しません"},
    {"len_x_dead", kPageLenX, ARGS(I(t.dead)), "page_len_x : ページが存在しません"},
    {"len_y_dead", kPageLenY, ARGS(I(t.dead)), "page_len_y : ページが存在しません"},
    {"point_get", kPointGet, ARGS(I(t.dead), I(0), I(0)), "grp_point_get : ページが存在しません"},
    {"point_set", kPointSet, ARGS(I(t.dead), I(0), I(0), I(0)), "grp_point_set : ページが存在しません"},
    {"boxfill", kBoxFill, ARGS(I(t.dead), I(0), I(0), I(1), I(1), I(0)), "grp_boxfill : ページが存在しません"},
    {"extboxfill", kExtBoxFill, ARGS(I(t.dead), I(0), I(0), I(1), I(1), I(0), I(0)),
     "grp_extboxfill : ページが存在しません"},
    {"mulboxfill", kMulBoxFill, ARGS(I(t.dead), I(0), I(0), I(1), I(1), I(0)), "grp_mulboxfill : ページが存在しません"},
    {"mulboxfill_8", kMulBoxFill, ARGS(P(t.p8), I(0), I(0), I(1), I(1), I(0)),
     "grp_mulboxfill : 256色には対応していません。"},
    {"overlay_8", kOverlayBoxFill, ARGS(P(t.p8), I(0), I(0), I(1), I(1), I(0)),
     "grp_mulboxfill : 256色には対応していません。"},
    {"reverse", kReverse, ARGS(I(t.dead), I(0), I(0), I(1), I(1)), "grp_reverse : ページが存在しません"},
    {"reverse_8", kReverse, ARGS(P(t.p8), I(0), I(0), I(1), I(1)), "grp_reverse : 256色には対応していません。"},
    {"sepia", kSepia, ARGS(I(t.dead), I(0), I(0), I(1), I(1), I(0), I(0)), "grp_sepia : ページが存在しません"},
    {"copy_src", kCopy, ARGS(I(t.dead), I(0), I(0), I(1), I(1), I(t.dead)), "grp_copy : 転送元ページが存在しません"},
    {"copy_dst", kCopy, ARGS(P(t.p24), I(0), I(0), I(1), I(1), I(t.dead)), "grp_copy : 転送先ページが存在しません"},
    {"copy_24_8", kCopy, ARGS(P(t.p24), I(0), I(0), I(1), I(1), P(t.p8)), "grp_copy : 24Bit->8Bitのコピーです"},
    {"swap_src", kSwap, ARGS(I(t.dead), I(0), I(0), I(1), I(1), P(t.p8)), "grp_swap : 転送元ページが存在しません"},
    {"swap_dst", kSwap, ARGS(P(t.p8), I(0), I(0), I(1), I(1), I(t.dead)), "grp_swap : 転送先ページが存在しません"},
    {"swap_24_8", kSwap, ARGS(P(t.p24), I(0), I(0), I(1), I(1), P(t.p8)), "grp_swap : 24Bit->8Bitのコピーです"},
    {"swap_8_24", kSwap, ARGS(P(t.p8), I(0), I(0), I(1), I(1), P(t.p24)), "grp_swap : 8Bit->24Bitのコピーです"},
    {"extcopy_src", kExtCopy, ARGS(I(t.dead), I(0), I(0), I(1), I(1), P(t.p8)), "grp_extcopy : 転送元ページが存在しません"},
    {"extcopy_dst", kExtCopy, ARGS(P(t.p8), I(0), I(0), I(1), I(1), I(t.dead)), "grp_extcopy : 転送先ページが存在しません"},
    {"extcopy_24_8", kExtCopy, ARGS(P(t.p24), I(0), I(0), I(1), I(1), P(t.p8)),
     "grp_extcopy : 転送先に8ビットは指定できません"},
    {"mulcopy_src", kMulCopy, ARGS(I(t.dead), I(0), I(0), I(1), I(1), P(t.p8)), "grp_mulcopy : 転送元ページが存在しません"},
    {"mulcopy_dst", kMulCopy, ARGS(P(t.p8), I(0), I(0), I(1), I(1), I(t.dead)), "grp_mulcopy : 転送先ページが存在しません"},
    {"mulcopy_24", kMulCopy, ARGS(P(t.p8), I(0), I(0), I(1), I(1), P(t.p24)),
     "grp_mulcopy : 転送元、転送先共にに8ビットしか指定できません"},
    {"revmulcopy_src", kRevMulCopy, ARGS(I(t.dead), I(0), I(0), I(1), I(1), P(t.p8)),
     "grp_revmulcopy : 転送元ページが存在しません"},
    {"revmulcopy_dst", kRevMulCopy, ARGS(P(t.p8), I(0), I(0), I(1), I(1), I(t.dead)),
     "grp_revmulcopy : 転送先ページが存在しません"},
    {"revmulcopy_24", kRevMulCopy, ARGS(P(t.p24), I(0), I(0), I(1), I(1), P(t.p8)),
     "grp_revmulcopy : 転送元、転送先共にに8ビットしか指定できません"},
    {"tabled_src", kAlfaTabledCopy, ARGS(I(t.dead), I(0), I(0), I(1), I(1), I(t.dead), I(0), I(0), I(t.dead), Tab(1)),
     "grp_alfa_tabled_copy : 転送元ページが存在しません"},
    {"tabled_dst", kAlfaTabledCopy, ARGS(P(t.p24), I(0), I(0), I(1), I(1), I(t.dead), I(0), I(0), I(t.dead), Tab(1)),
     "grp_alfa_tabled_copy : 転送先ページが存在しません"},
    {"tabled_base", kAlfaTabledCopy, ARGS(P(t.p24), I(0), I(0), I(1), I(1), P(t.p8), I(0), I(0), I(t.dead), Tab(1)),
     "grp_alfa_tabled_copy : αのベースページが存在しません"},
    {"tabled_base_24", kAlfaTabledCopy, ARGS(P(t.p24), I(0), I(0), I(1), I(1), P(t.p8), I(0), I(0), P(t.p24), Tab(1)),
     "grp_alfa_tabled_copy : αのページが８ビットでは有りません"},
    {"tabled_24_8", kAlfaTabledCopy, ARGS(P(t.p24), I(0), I(0), I(1), I(1), P(t.p8), I(0), I(0), P(t.p8), Tab(1)),
     "grp_alfa_tabled_copy : 24Bit->8Bitのコピーです"},
    {"tabled_8_8", kAlfaTabledCopy, ARGS(P(t.p8), I(0), I(0), I(1), I(1), P(t.p8), I(0), I(0), P(t.p8), Tab(256)),
     "grp_alfa_tabled_copy : 転送先に8ビットは指定できません"},
    {"tabled_table", kAlfaTabledCopy, ARGS(P(t.p24), I(0), I(0), I(1), I(1), P(t.p24), I(0), I(0), P(t.p8), Tab(255)),
     "grp_alfa_tabled_copy : 配列の要素が不足しています。"},
    {"tabled_not_array", kAlfaTabledCopy, ARGS(P(t.p24), I(0), I(0), I(1), I(1), P(t.p24), I(0), I(0), P(t.p8), I(0)),
     "grp_alfa_tabled_copy : 配列の要素が不足しています。"},
    {"alfa_table_src", kMakeAlfaTable, ARGS(I(t.dead), I(t.dead), Tab(256)), "make_alfa_table : 転送元ページが存在しません"},
    {"alfa_table_dst", kMakeAlfaTable, ARGS(P(t.p8), I(t.dead), Tab(256)), "make_alfa_table : 転送先ページが存在しません"},
    {"alfa_table_src24", kMakeAlfaTable, ARGS(P(t.p24), P(t.p24), Tab(256)),
     "make_alfa_table : 転送元αのページが８ビットでは有りません"},
    {"alfa_table_dst24", kMakeAlfaTable, ARGS(P(t.p8), P(t.p24), Tab(256)),
     "make_alfa_table : 転送先αのページが８ビットでは有りません"},
    {"alfa_table_short", kMakeAlfaTable, ARGS(P(t.p8), P(t.p8), Tab(100)), "make_alfa_table : 配列の要素が不足しています。"},
    {"modify_src", kModifyCopy, ARGS(I(t.dead), I(0), I(0), I(1), I(1), P(t.p24)), "grp_modify_copy : 転送元ページが存在しません"},
    {"modify_dst", kModifyCopy, ARGS(P(t.p24), I(0), I(0), I(1), I(1), I(t.dead)), "grp_modify_copy : 転送先ページが存在しません"},
    {"modcopy_src", kModCopy, ARGS(I(t.dead), I(0), I(0), I(1), I(1), P(t.p24)), "grp_modcopy : 転送元ページが存在しません"},
    {"modcopy_dst", kModCopy, ARGS(P(t.p24), I(0), I(0), I(1), I(1), I(t.dead)), "grp_modcopy : 転送先ページが存在しません"},
    {"mosaic_src", kMakeMosaic, ARGS(I(t.dead), I(0), I(0), I(1), I(1), P(t.p24), I(0), I(0), I(2)),
     "make_mosaic : 転送元ページが存在しません"},
    {"mosaic_dst", kMakeMosaic, ARGS(P(t.p24), I(0), I(0), I(1), I(1), I(t.dead), I(0), I(0), I(2)),
     "make_mosaic : 転送先ページが存在しません"},
    {"mosaic_8", kMakeMosaic, ARGS(P(t.p24), I(0), I(0), I(1), I(1), P(t.p8), I(0), I(0), I(2)),
     "make_mosaic : 8Bitには対応していません"},
    {"mosaic_cell", kMakeMosaic, ARGS(P(t.p24), I(0), I(0), I(4), I(4), P(t.p24), I(0), I(0), I(0)),
     "make_mosaic : モザイクの大きさが０以下です"},
    {"fuchidori_src", kFuchidoriCopy, ARGS(I(t.dead), I(t.dead), I(t.dead), I(0), I(0), Tab(256)),
     "fuchidori_copy : 転送元ページが存在しません"},
    {"fuchidori_dst", kFuchidoriCopy, ARGS(P(t.p24), I(t.dead), I(t.dead), I(0), I(0), Tab(256)),
     "fuchidori_copy : 転送先ページが存在しません"},
    {"fuchidori_table_page", kFuchidoriCopy, ARGS(P(t.p24), P(t.p24), I(t.dead), I(0), I(0), Tab(256)),
     "fuchidori_copy : αテーブルページが存在しません"},
    {"fuchidori_table_page_24", kFuchidoriCopy, ARGS(P(t.p24), P(t.p24), P(t.p24), I(0), I(0), Tab(256)),
     "fuchidori_copy : αテーブルページが８ビットでは有りません"},
    {"fuchidori_8", kFuchidoriCopy, ARGS(P(t.p8), P(t.p24), P(t.p8), I(0), I(0), Tab(256)),
     "fuchidori_copy : 8bitには対応していません"},
    {"fuchidori_short", kFuchidoriCopy, ARGS(P(t.p24), P(t.p24), P(t.p8), I(0), I(0), Tab(2)),
     "fuchidori_copy : 配列の要素が不足しています。"},
};

// Runs the table against one set of pages. This works because a refused command must leave them
// untouched, so a row cannot disturb the rows after it.
TEST_F(PageCommands, RefusalsReportTheirMessageAndPushZero) {
    for (const Refusal& r : kRefusals) {
        SCOPED_TRACE(r.name);
        // The bytes are copied afresh for each row, so that a stray write is reported under the
        // name of the row that caused it. The length is stride times height, which takes in any
        // padding at the end of the rows.
        std::vector<uint8_t> before24(p24->bits, p24->bits + p24->stride * p24->height);
        std::vector<uint8_t> before8(p8->bits, p8->bits + p8->stride * p8->height);
        EXPECT_EQ(Call(r.id, r.args(*this)), 0);
        EXPECT_EQ(Error(), Sjis(r.message));
        EXPECT_EQ(std::vector<uint8_t>(p24->bits, p24->bits + p24->stride * p24->height), before24);
        EXPECT_EQ(std::vector<uint8_t>(p8->bits, p8->bits + p8->stride * p8->height), before8);
    }
    // These are the four pages of SetUp. A command that made a temporary page before refusing, or
    // released one by mistake, would change the count.
    EXPECT_EQ(CountPages(), 4) << "no page made or freed";
}

TEST_F(PageCommands, CreateSizesAndFormats) {
    // A bad size does not stop the creation: it is reported, and a usable page still comes back. A
    // side of zero or less becomes 1, so 0 x 100 gives 1 x 100. A side over the cap brings both
    // down to 1, so 70000 x 2 gives 1 x 1. The optional third argument selects the depth: 0 gives
    // 8 bits, and leaving it out gives 24.
    struct Row {
        const char* name;
        uint32_t id;
        std::vector<TScriptValue> args;
        int w, h, is8;
        bool reported, alpha;
    } rows[] = {
        {"zero width", kPageCreate, {I(0), I(100)}, 1, 100, 0, true, false},
        {"negative both", kPageCreate, {I(-3), I(-1)}, 1, 1, 0, true, false},
        {"8-bit", kPageCreate, {I(100), I(100), I(0)}, 100, 100, 1, false, false},
        {"24-bit default", kPageCreate, {I(3), I(2)}, 3, 2, 0, false, false},
        {"over the cap", kPageCreate, {I(70000), I(2)}, 1, 1, 0, true, false},
        {"with alpha", kPageCreateWithAlfa, {I(5), I(0)}, 5, 1, 0, true, true},
        {"with alpha 8", kPageCreateWithAlfa, {I(5), I(6), I(0)}, 5, 6, 1, false, true},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        TPage* page = PageFromHandle(static_cast<uint32_t>(Call(r.id, r.args)));
        // Fatal on null, because the checks that follow read through the pointer.
        ASSERT_NE(page, nullptr);
        // The list holds the errors of the latest call only, which is why each row can expect one
        // or none without clearing it.
        EXPECT_EQ(errors.size(), r.reported ? 1u : 0u);
        EXPECT_EQ(page->width, r.w);
        EXPECT_EQ(page->height, r.h);
        EXPECT_EQ(page->is8bit, r.is8);
        EXPECT_EQ(page->keep, 0);
        EXPECT_EQ(page->bits[0], 0);
        // In the default palette entry i is grey level i, so entry 200 must have green 200. The
        // sepia test relies on the same palette.
        if (r.is8) EXPECT_EQ(page->palette[200].green, 200) << "grey palette";
        EXPECT_EQ(page->alphaPage != nullptr, r.alpha);
        // The alpha page made along with a page is 8-bit even when the page is 24-bit, has the
        // same width, and belongs to it. Alpha runs the other way from the common convention: 0 is
        // opaque and 255 transparent.
        if (r.alpha) {
            EXPECT_EQ(page->ownsAlpha, 1);
            EXPECT_EQ(page->alphaPage->is8bit, 1);
            EXPECT_EQ(page->alphaPage->width, r.w);
            EXPECT_EQ(page->alphaPage->bits[0], 0) << "opaque";
        }
    }
    // The loop above counts errors without reading them. These calls check the texts, in which
    // each command gives its own name.
    Call(kPageCreate, {I(0), I(100)});
    EXPECT_EQ(Error(), Sjis("page_create : 大きさが０以下のページは作成できません"));
    Call(kPageCreateWithAlfa, {I(1), I(-100)});
    EXPECT_EQ(Error(), Sjis("page_create_withalfa : 大きさが０以下のページは作成できません"));
}

TEST_F(PageCommands, QueriesAndHandles) {
    const int32_t h = Call(kPageCreate, {I(7), I(9)});
    EXPECT_EQ(Call(kPageLenX, {I(h)}), 7);
    EXPECT_EQ(Call(kPageLenY, {I(h)}), 9);
    EXPECT_EQ(Call(kIsPage, {I(h)}), 1);
    // A page without an alpha page answers 0 and reports no error, so a script can use this to ask
    // whether there is one.
    EXPECT_EQ(Call(kGetAlfaPage, {I(h)}), 0);
    EXPECT_EQ(Call(kGetAlfaPage, {P(pa)}), static_cast<int32_t>(PageHandle(pa->alphaPage)));
    // A successful release returns 0, just as a refused one does. Only the error list tells the
    // two apart.
    EXPECT_EQ(Call(kPageRelease, {I(h)}), 0);
    EXPECT_TRUE(errors.empty());
    // The released handle is dead for good: every command refuses it.
    EXPECT_EQ(Call(kIsPage, {I(h)}), 0);
    // 0 is never a page handle, which lets scripts and the alpha commands use it for no page.
    EXPECT_EQ(Call(kIsPage, {I(0)}), 0);
    EXPECT_EQ(Call(kIsPage, {S("x")}), 0) << "a string is no handle";
    EXPECT_EQ(Call(kPageLenX, {I(h)}), 0);
    EXPECT_EQ(Error(), Sjis("page_len_x : ページが存在しません"));
    EXPECT_EQ(Call(kBoxFill, {I(h), I(0), I(0), I(5), I(5), I(0xffffff)}), 0);
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_EQ(Call(kPageRelease, {I(h)}), 0);
    EXPECT_EQ(Error(), Sjis("page_release : ページが存在しません"));
    // Too few arguments read nothing below the call's own.
    EXPECT_EQ(Call(kPageLenX, {}), 0);
    // Only the source is given. It passes its check, and the missing destination then counts as no
    // page, so the destination message shows that the absent argument was not taken from whatever
    // lay on the stack.
    EXPECT_EQ(Call(kCopy, {P(p24)}), 0);
    EXPECT_EQ(Error(), Sjis("grp_copy : 転送先ページが存在しません"));
}

// Follows ownsAlpha through release, replacement and detaching. An alpha page dies with its page,
// or when replaced, only while the flag is set. One attached by the script has the flag clear and
// stays the script's to release.
TEST_F(PageCommands, ReleaseFreesTheOwnedAlphaOnly) {
    const int32_t h = Call(kPageCreateWithAlfa, {I(4), I(4)});
    TPage* alpha = PageFromHandle(static_cast<uint32_t>(h))->alphaPage;
    // Read before the release, because afterwards the alpha page is gone and only its number can
    // be asked about.
    const uint32_t alpha_id = PageHandle(alpha);
    Call(kPageRelease, {I(h)});
    EXPECT_EQ(Call(kIsPage, {I(static_cast<int32_t>(alpha_id))}), 0) << "owned alpha freed with its page";

    // An alpha page given with page_set_antidata is not owned and survives.
    TPage* mine = CreatePage8(8, 8, 0);
    Call(kPageSetAntidata, {P(p24), P(mine)});
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(p24->alphaPage, mine);
    EXPECT_EQ(p24->ownsAlpha, 0);
    // p24 is a dead pointer after this call and must not be used in the rest of the test.
    Call(kPageRelease, {P(p24)});
    EXPECT_TRUE(IsLivePage(mine));

    // Setting an alpha frees the owned one; setting the owned one again
    // keeps it (no longer owned); 0 takes the alpha away.
    const int32_t o = Call(kPageCreateWithAlfa, {I(8), I(8)});
    TPage* owner = PageFromHandle(static_cast<uint32_t>(o));
    TPage* first = owner->alphaPage;
    // The new alpha page is the same one that the page already owns. Freeing the old one without
    // comparing first would leave the page linked to freed memory, so this case gives up ownership
    // and frees nothing.
    Call(kPageSetAntidata, {I(o), P(first)});
    EXPECT_TRUE(IsLivePage(first));
    EXPECT_EQ(owner->ownsAlpha, 0);
    // Passing 0 detaches the alpha page. It survives here because the call before already cleared
    // the ownership.
    Call(kPageSetAntidata, {I(o), I(0)});
    EXPECT_EQ(owner->alphaPage, nullptr);
    EXPECT_TRUE(IsLivePage(first));
    const int32_t o2 = Call(kPageCreateWithAlfa, {I(8), I(8)});
    TPage* second = PageFromHandle(static_cast<uint32_t>(o2))->alphaPage;
    Call(kPageSetAntidata, {I(o2), P(mine)});
    // Here the flag was still set when another page took its place, so the old alpha page had no
    // other owner and had to go.
    EXPECT_FALSE(IsLivePage(second)) << "the owned alpha page is freed";

    // Wrong size.
    TPage* small = CreatePage8(4, 8, 0);
    // The alpha page is 4 x 8 and the page 8 x 8. One differing side is enough for the refusal.
    Call(kPageSetAntidata, {P(pa), P(small)});
    EXPECT_EQ(Error(), Sjis("page_set_antidata : ページの大きさをそろえる必要が有ります。"));

    // Freeing a page that is another's alpha leaves no dangling link.
    Call(kPageRelease, {P(mine)});
    // The release of mine has to look for pages that use it as alpha and clear their link. The
    // page at o2 was still using it, and get_alfapage must now answer 0.
    EXPECT_EQ(PageFromHandle(static_cast<uint32_t>(o2))->alphaPage, nullptr);
    EXPECT_EQ(Call(kGetAlfaPage, {I(o2)}), 0);
}

// Three things hold a page back: its keep mark, being on the screen, and being used by a sprite.
// The first is silent, while the other two report an error.
TEST_F(PageCommands, ReleaseLeavesPagesInUse) {
    // Kept: silently stays, with its owned alpha.
    const int32_t k = Call(kPageCreateWithAlfa, {I(4), I(4)});
    TPage* kept = PageFromHandle(static_cast<uint32_t>(k));
    kept->keep = 1;
    Call(kPageRelease, {I(k)});
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(IsLivePage(kept));
    EXPECT_TRUE(IsLivePage(kept->alphaPage));

    // An unkept front page and a sprite's pages are refused.
    TPage* front = CreatePage24(8, 8, 0);
    // Being the front page blocks the release here by itself, since keep was not set on this page.
    SetFrontPage(front);
    Call(kPageRelease, {P(front)});
    EXPECT_EQ(Error(), Sjis("page_release : 指定されたページは画面に表示されています"));
    EXPECT_TRUE(IsLivePage(front));
    // The front page is shared state outside the fixture's pages, so it is reset before going on
    // to the sprite cases.
    SetFrontPage(nullptr);

    TPage* src = CreatePage24(4, 4, 0);
    TPage* dst = CreatePage24(4, 4, 0);
    // Stands in for the sprite module with one sprite. The page code walks the views that this
    // callback offers and compares source and dest with the page being released, so each of the
    // two gets its own message.
    SetSpriteSource({[src, dst](bool, const std::function<void(const TSpriteView&)>& visit) {
                         TSpriteView v;
                         v.source = src;
                         v.dest = dst;
                         visit(v);
                     },
                     nullptr});
    Call(kPageRelease, {P(src)});
    EXPECT_EQ(Error(), Sjis("page_release : 指定されたページはスプライトに参照されています\n先にスプライトを解放してください"));
    Call(kPageRelease, {P(dst)});
    EXPECT_EQ(Error(), Sjis("page_release : 指定されたページはスプライトの転送先になっています\n先にスプライトを解放してください"));
    EXPECT_TRUE(IsLivePage(src));
    EXPECT_TRUE(IsLivePage(dst));
    SetSpriteSource({});

    // The sprite module's own answers win; get_alfapage takes a sprite's
    // source page.
    static TPage* shown;
    // Set here and not at its declaration, because a static is initialised once while pa differs
    // from run to run. It is static so that the captureless lambdas below can read it.
    shown = pa;
    SetSpritePageQueries({[](const TPage* p) { return p == shown; }, nullptr,
                          [](uint32_t h) -> TPage* { return h == 777777 ? shown : nullptr; }});
    Call(kPageRelease, {P(pa)});
    EXPECT_EQ(errors.size(), 1u);
    // 777777 is not a page's handle. The third query maps it to pa, so get_alfapage must ask the
    // sprite side and then return the alpha page of what it gets.
    EXPECT_EQ(Call(kGetAlfaPage, {I(777777)}), static_cast<int32_t>(PageHandle(pa->alphaPage)));
}

// The draw mode affects how the whole page is shown, so a change marks all 8 x 8 pixels although
// no pixel was written.
TEST_F(PageCommands, DrawModeMarksTheWholePageOnChange) {
    TDirtyGrid* g = Watch(p24);
    Call(kPageDrawMode, {P(p24), I(3)});
    EXPECT_EQ(p24->drawMode, 3);
    EXPECT_EQ(Marked(g), (TRect{0, 0, 8, 8}));
    // Repeats the same mode. Each Marked check sees only what was marked since the last one, so an
    // empty rect here means that this call added nothing.
    Call(kPageDrawMode, {P(p24), I(3)});
    EXPECT_EQ(Marked(g), TRect{}) << "unchanged mode marks nothing";
}

TEST_F(PageCommands, Colours) {
    // Red is in the low byte, then green, then blue. Each channel is clamped to 0..255 first: 300
    // becomes 0xFF, -5 becomes 0 and 128 is 0x80, which gives 0x8000FF. Masking instead of
    // clamping would turn 300 into 44.
    EXPECT_EQ(Call(kMakeRgb, {I(300), I(-5), I(128)}), 0x008000FF);
    EXPECT_EQ(Call(kMakeRgb, {I(1), I(2), I(3)}), 0x030201);
    // Alpha takes the top byte, so 999 clamped to 255 makes the script integer negative. The cast
    // allows comparison with the unsigned literal.
    EXPECT_EQ(static_cast<uint32_t>(Call(kMakeRgba, {I(1), I(2), I(3), I(999)})), 0xFF030201u);
    EXPECT_EQ(Call(kMakeRgba, {I(-1), I(256), I(0), I(-7)}), 0x0000FF00);
}

TEST_F(PageCommands, Points) {
    TDirtyGrid* g = Watch(p24);
    Call(kPointSet, {P(p24), I(2), I(3), I(0x123456)});
    // Rects are x, y, width and height.
    EXPECT_EQ(Marked(g), (TRect{2, 3, 1, 1}));
    // Pixel 2 starts at byte 2 * 3 = 6, and the first byte is blue, the high byte of the colour:
    // 0x12 of 0x123456.
    EXPECT_EQ(p24->Row(3)[6], 0x12) << "blue first";
    EXPECT_EQ(Call(kPointGet, {P(p24), I(2), I(3)}), 0x123456);
    // x = 8 is the first column past an 8-pixel page. Points off the page answer -1, which no
    // colour can be, and this is not an error.
    EXPECT_EQ(Call(kPointGet, {P(p24), I(8), I(0)}), -1);
    EXPECT_EQ(Call(kPointGet, {P(p24), I(0), I(-1)}), -1);
    // Setting a point off the page is dropped quietly: nothing is marked and nothing reported.
    Call(kPointSet, {P(p24), I(8), I(0), I(1)});
    EXPECT_EQ(Marked(g), TRect{});
    EXPECT_TRUE(errors.empty());
    p8->palette[9] = RgbQuad{1, 2, 3, 0};
    // On an 8-bit page only the low byte of the colour is stored, as the palette index: 0x777709
    // writes 9. Reading the point gives the palette colour instead, so entry 9 with blue 1, green
    // 2 and red 3 comes back as 0x010203.
    Call(kPointSet, {P(p8), I(1), I(1), I(0x777709)});
    EXPECT_EQ(p8->Row(1)[1], 9);
    EXPECT_EQ(Call(kPointGet, {P(p8), I(1), I(1)}), 0x010203);
}

TEST_F(PageCommands, Fills) {
    TDirtyGrid* g = Watch(p24);
    // The box starts at x = -2 and is 4 wide, so only columns 0 and 1 lie on the page. The mark is
    // cut to match, and covers 2 columns and not 4.
    Call(kBoxFill, {P(p24), I(-2), I(1), I(4), I(2), I(0x0000FF)});
    EXPECT_EQ(Marked(g), (TRect{0, 1, 2, 2}));
    EXPECT_EQ(Pixel(p24, 1, 2), 0xFF);
    SetPixel(p24, 5, 5, 0x806040);
    Call(kExtBoxFill, {P(p24), I(5), I(5), I(1), I(1), I(0xFFFFFF), I(255)});
    EXPECT_EQ(Pixel(p24, 5, 5), 0x806040) << "alpha 255 leaves the page";
    Call(kExtBoxFill, {P(p24), I(5), I(5), I(1), I(1), I(0xFFFFFF), I(-100)});
    EXPECT_EQ(Pixel(p24, 5, 5), 0xFFFFFF) << "weight raised to 1 paints the colour";
    EXPECT_EQ(Marked(g), (TRect{5, 5, 1, 1}));

    SetPixel(p24, 0, 0, 0x80FF10);
    // The results fit p * (c + 1) >> 8 for each channel: blue 128 * 128 >> 8 = 64, green 255 * 1
    // >> 8 = 0, and red 16 * 256 >> 8 = 16. With the added 1, a colour channel of 255 leaves the
    // page's value as it was.
    Call(kMulBoxFill, {P(p24), I(0), I(0), I(1), I(1), I(0x7F00FF)});
    EXPECT_EQ(Pixel(p24, 0, 0), (0x40 << 16) | (0 << 8) | 0x10);
    SetPixel(p24, 0, 0, 0x80FF10);
    // Each channel becomes 255 - p: 0x80 to 0x7F, 0xFF to 0 and 0x10 to 0xEF.
    Call(kReverse, {P(p24), I(0), I(0), I(1), I(1)});
    EXPECT_EQ(Pixel(p24, 0, 0), 0x7F00EF);
    EXPECT_EQ(Marked(g), (TRect{0, 0, 1, 1}));

    // Overlay with colour 0: channels below 128 to 0, p >= 128 to 2p - 255.
    SetPixel(p24, 0, 0, 0x80FF7F);
    // Blue 0x80 is 128 and gives 2 * 128 - 255 = 1, green 255 stays 255, and red 0x7F is 127, just
    // under the limit, and gives 0. The two sides of the threshold are tested in one pixel.
    Call(kOverlayBoxFill, {P(p24), I(0), I(0), I(1), I(1), I(0)});
    EXPECT_EQ(Pixel(p24, 0, 0), (1 << 16) | (255 << 8) | 0);
    SetPixel(p24, 0, 0, 0x64C832);  // p 100, 200, 50 with c 255, 100, 10
    Call(kOverlayBoxFill, {P(p24), I(0), I(0), I(1), I(1), I(0xFF640A)});
    // Blue and red are below 128 and take the multiplying branch: 200 and 1000 / 255 = 3. Green is
    // 200 and takes the other: 200 * 100 / 255 = 78, 200 - 78 + 100 = 222, and 2 * 222 + 1 - 256 =
    // 189. The integer divisions must stay in this order, as each one drops its remainder.
    const int blue = 2 * 100 * 255 / 255, green = 2 * (200 - 200 * 100 / 255 + 100) + 1 - 256, red = 2 * 50 * 10 / 255;
    EXPECT_EQ(Pixel(p24, 0, 0), blue << 16 | green << 8 | red);
}

TEST_F(PageCommands, Sepia) {
    // Works out the expected value of one channel. l is a brightness weighted 1, 4 and 2 for blue,
    // green and red, and k is the rest up to 2049, so the result moves from dark towards light as
    // l grows. For 0x204060, l is 32 + 256 + 192 + 1 = 481 and k is 1568. Red is then (1568 * 48 +
    // 481 * 255) >> 11 = 96.
    auto sepia = [](int b, int g, int r, int32_t dark, int32_t light, int c) {
        int l = b + 4 * g + 2 * r + 1, k = 2049 - l;
        return (k * ((dark >> (8 * c)) & 255) + l * ((light >> (8 * c)) & 255)) >> 11;  // c: 0 red, 2 blue
    };
    const int32_t dark = 0x102030, light = 0xE0F0FF;
    SetPixel(p24, 1, 1, 0x204060);
    TDirtyGrid* g = Watch(p24);
    Call(kSepia, {P(p24), I(1), I(1), I(1), I(1), I(dark), I(light)});
    EXPECT_EQ(Marked(g), (TRect{1, 1, 1, 1}));
    const int expect = sepia(0x20, 0x40, 0x60, dark, light, 0) | sepia(0x20, 0x40, 0x60, dark, light, 1) << 8 |
                       sepia(0x20, 0x40, 0x60, dark, light, 2) << 16;
    EXPECT_EQ(Pixel(p24, 1, 1), expect);
    // With a strength (clamped to 255: h = 256 keeps the old pixel).
    SetPixel(p24, 2, 2, 0x204060);
    // A strength of 1000 is clamped to 255, which weights the old pixel with 256. The sepia value
    // is at most 255, so dividing by 256 drops its share entirely and the pixel stays 0x204060.
    Call(kSepia, {P(p24), I(2), I(2), I(1), I(1), I(dark), I(light), I(1000)});
    EXPECT_EQ(Pixel(p24, 2, 2), (256 * 0x20 + sepia(0x20, 0x40, 0x60, dark, light, 2)) / 256 << 16 |
                                    (256 * 0x40 + sepia(0x20, 0x40, 0x60, dark, light, 1)) / 256 << 8 |
                                    (256 * 0x60 + sepia(0x20, 0x40, 0x60, dark, light, 0)) / 256);
    // 8-bit: the palette changes, not the pixels.
    Call(kSepia, {P(p8), I(0), I(0), I(1), I(1), I(dark), I(light)});
    // No pixel of p8 uses entry 10 and the box covers a single pixel, yet the entry changes. On an
    // 8-bit page the effect therefore reaches the whole page, whatever the box. For grey 10, l is
    // 7 * 10 + 1 = 71 and red comes out as 55.
    EXPECT_EQ(p8->palette[10].red, sepia(10, 10, 10, dark, light, 0));
    EXPECT_EQ(p8->palette[10].blue, sepia(10, 10, 10, dark, light, 2));
    EXPECT_EQ(p8->bits[0], 0);
}

TEST_F(PageCommands, CopyDefaultsAndAlpha) {
    TPage* src = CreatePage24(8, 8, 0);
    Pattern(src);
    TDirtyGrid* g = Watch(p24);
    // Six arguments: to the same place.
    Call(kCopy, {P(src), I(2), I(3), I(2), I(2), P(p24)});
    EXPECT_EQ(Marked(g), (TRect{2, 3, 2, 2}));
    EXPECT_EQ(Pixel(p24, 3, 4), Pixel(src, 3, 4));
    // Just left of the copied box, so it must still be black.
    EXPECT_EQ(Pixel(p24, 1, 4), 0);
    Call(kCopy, {P(src), I(0), I(0), I(4), I(4), P(p24), I(6), I(-1)});
    // The box is placed at (6, -1). Two columns and three rows of it are on the page, and the
    // source start moves with the cut: source row 1 lands on row 0.
    EXPECT_EQ(Marked(g), (TRect{6, 0, 2, 3}));
    EXPECT_EQ(Pixel(p24, 6, 0), Pixel(src, 0, 1));
    // Alpha pages go along when both have one.
    TPage* sa = CreatePage24(8, 8, 0);
    sa->alphaPage = CreatePage8(8, 8, 0);
    sa->alphaPage->Row(0)[0] = 99;
    // One pixel is copied and its alpha value of 99 goes with it. Both pages need an alpha page
    // for this.
    Call(kCopy, {P(sa), I(0), I(0), I(1), I(1), P(pa)});
    EXPECT_EQ(pa->alphaPage->Row(0)[0], 99);
}

TEST_F(PageCommands, SwapMarksBothRects) {
    TPage* a = CreatePage24(8, 8, 0);
    Pattern(a);
    // A different second argument gives this page other contents than a, so an exchange can be
    // told from a plain copy.
    Pattern(p24, 3);
    // Both values have to be read before the swap overwrites them.
    const int32_t a11 = Pixel(a, 1, 1), b33 = Pixel(p24, 3, 3);
    TDirtyGrid* ga = Watch(a);
    TDirtyGrid* gb = Watch(p24);
    Call(kSwap, {P(a), I(1), I(1), I(2), I(2), P(p24), I(3), I(3)});
    EXPECT_EQ(Pixel(p24, 3, 3), a11);
    EXPECT_EQ(Pixel(a, 1, 1), b33);
    EXPECT_EQ(Marked(ga), (TRect{1, 1, 2, 2}));
    EXPECT_EQ(Marked(gb), (TRect{3, 3, 2, 2}));
}

TEST_F(PageCommands, ExtCopyLevels) {
    TPage* src = CreatePage24(4, 4, 0);
    // White over black makes the two ends of the blend plain to see: 0xFFFFFF is the source and 0
    // the untouched page.
    GrpFillRect(src, TRect{0, 0, 4, 4}, 0xFFFFFF);
    struct Row {
        const char* name;
        int32_t level;
        int32_t expect;
    } rows[] = {
        {"default 0 draws the source", 0, 0xFFFFFF},
        {"negative clamps to 0", -500, 0xFFFFFF},
        {"over 255 clamps to 255", 9999, 0},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.name);
        GrpFillRect(p24, TRect{0, 0, 8, 8}, 0);
        // The row with level 0 leaves out the destination position and the level, so it tests the
        // defaults. The other rows pass all three.
        if (r.level == 0) Call(kExtCopy, {P(src), I(0), I(0), I(1), I(1), P(p24)});
        else Call(kExtCopy, {P(src), I(0), I(0), I(1), I(1), P(p24), I(0), I(0), I(r.level)});
        EXPECT_EQ(Pixel(p24, 0, 0), r.expect);
    }
    // Through the source's alpha page: a level over 255 leaves the colours.
    src->alphaPage = CreatePage8(4, 4, 0);
    // The new alpha page is all zeros, which means opaque. The outcome therefore depends on the
    // level alone.
    GrpFillRect(p24, TRect{0, 0, 8, 8}, 0);
    Call(kExtCopy, {P(src), I(0), I(0), I(1), I(1), P(p24), I(0), I(0), I(300)});
    EXPECT_EQ(Pixel(p24, 0, 0), 0);
    Call(kExtCopy, {P(src), I(0), I(0), I(1), I(1), P(p24), I(0), I(0), I(0)});
    EXPECT_EQ(Pixel(p24, 0, 0), 0xFFFFFF);
    // An 8-bit source with an alpha page cannot go onto an 8-bit page.
    TPage* s8 = CreatePage8(4, 4, 0);
    // With an alpha page attached the copy has to blend, which needs a 24-bit destination. Once
    // the alpha page is taken off, the same pair of 8-bit pages is accepted.
    s8->alphaPage = CreatePage8(4, 4, 0);
    Call(kExtCopy, {P(s8), I(0), I(0), I(1), I(1), P(p8)});
    EXPECT_EQ(Error(), Sjis("grp_extcopy : 転送先に8ビットは指定できません"));
    s8->alphaPage = nullptr;
    Call(kExtCopy, {P(s8), I(0), I(0), I(1), I(1), P(p8)});
    EXPECT_TRUE(errors.empty());
}

TEST_F(PageCommands, MulCopies) {
    TPage* s8 = CreatePage8(4, 4, 0);
    s8->Row(0)[0] = 127;
    p8->Row(0)[0] = 200;
    Call(kMulCopy, {P(s8), I(0), I(0), I(1), I(1), P(p8)});
    // Source 127 counts as 128: 200 * 128 >> 8 = 100. The added 1 lets a source of 255 leave the
    // destination unchanged.
    EXPECT_EQ(p8->Row(0)[0], (200 * 128) >> 8);
    p8->Row(0)[0] = 200;
    Call(kRevMulCopy, {P(s8), I(0), I(0), I(1), I(1), P(p8)});
    // The same multiplication on inverted values, so it brightens: 55 * 129 = 7095, shifted down
    // to 27, and 255 - 27 = 228.
    EXPECT_EQ(p8->Row(0)[0], 255 - (((255 - 200) * (256 - 127)) >> 8));
}

TEST_F(PageCommands, ScaledCopiesMarkTheWholeDestinationRect) {
    TPage* src = CreatePage24(4, 4, 0);
    Pattern(src);
    TDirtyGrid* g = Watch(p24);
    // Four columns shrink to two. Each result takes the second column of its pair, 1 and 3, with
    // no averaging, so the expected pixels match the source exactly.
    Call(kModCopy, {P(src), I(0), I(0), I(4), I(1), P(p24), I(0), I(0), I(2), I(1)});
    EXPECT_EQ(Pixel(p24, 0, 0), Pixel(src, 1, 0));
    EXPECT_EQ(Pixel(p24, 1, 0), Pixel(src, 3, 0));
    EXPECT_EQ(Marked(g), (TRect{0, 0, 2, 1}));
    // With 0, 1 and 1 as the last three values the copy is a plain shift by (4, 4), so source (1,
    // 2) appears at (5, 6).
    Call(kModifyCopy, {P(src), I(0), I(0), I(4), I(4), P(p24), I(4), I(4), I(4), I(4), F(0.0f), F(1.0f), F(1.0f)});
    EXPECT_EQ(Pixel(p24, 5, 6), Pixel(src, 1, 2));
    Call(kModifyCopy, {P(src), I(0), I(0), I(4), I(4), P(p24), I(6), I(6), I(4), I(4), F(0.0f), F(1.0f), F(1.0f)});
    // The marks have not been read since the copy to (4, 4), so this rect joins both calls. The
    // second box reaches from 6 to 10 and is cut at the page edge, which keeps the union within
    // columns and rows 4 to 7.
    EXPECT_EQ(Marked(g), (TRect{4, 4, 4, 4})) << "marks reach the page edge";
}

TEST_F(PageCommands, AlphaTables) {
    TPage* base = CreatePage8(8, 8, 0);
    // The base page supplies the indexes into the table. The first two pixels select entries 0 and
    // 1, one opaque and one transparent.
    base->Row(0)[0] = 0, base->Row(0)[1] = 1;
    TPage* src = CreatePage24(8, 8, 0);
    GrpFillRect(src, TRect{0, 0, 8, 8}, 0xFFFFFF);
    // Table: 0 -> 0 (opaque), 1 -> 255 after clamping (transparent).
    std::vector<int32_t> t(256, 0);
    // Far above 255 on purpose. Storing the low byte without clamping would give 160 and a
    // half-blended pixel instead of black.
    t[1] = 4000;
    TDirtyGrid* g = Watch(p24);
    Call(kAlfaTabledCopy, {P(src), I(0), I(0), I(2), I(1), P(p24), I(0), I(0), P(base), Table(t)});
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Pixel(p24, 0, 0), 0xFFFFFF);
    EXPECT_EQ(Pixel(p24, 1, 0), 0);
    EXPECT_EQ(Marked(g), (TRect{0, 0, 2, 1}));
    EXPECT_EQ(src->alphaPage, nullptr) << "the source's own alpha page is put back";
    // Four pages from SetUp, plus base and src. The copy needs an alpha page for its mapped values
    // and has to free it before returning.
    EXPECT_EQ(CountPages(), 6) << "the temporary alpha page is freed";
    // A base narrower than the source is refused; a larger one is fine.
    TPage* narrow = CreatePage8(7, 8, 0);
    // The base is 7 wide against a source of 8. The copied box would fit, but the check compares
    // the whole pages.
    Call(kAlfaTabledCopy, {P(src), I(0), I(0), I(2), I(1), P(p24), I(0), I(0), P(narrow), Table(t)});
    EXPECT_EQ(Error(), Sjis("grp_alfa_tabled_copy : αのベースページが転送元ページより小さいです"));
    TPage* wide = CreatePage8(9, 9, 0);
    Call(kAlfaTabledCopy, {P(src), I(0), I(0), I(2), I(1), P(p24), I(0), I(0), P(wide), Table(t)});
    EXPECT_TRUE(errors.empty());
    // A table in a two-dimensional array counts its innermost dimension.
    Call(kAlfaTabledCopy, {P(src), I(0), I(0), I(2), I(1), P(p24), I(0), I(0), P(wide),
                           Table(std::vector<int32_t>(512, 0), 4)});
    // The array holds 512 values, twice what is needed, and is still refused, because the total is
    // not what counts.
    EXPECT_EQ(Error(), Sjis("grp_alfa_tabled_copy : 配列の要素が不足しています。"));

    // make_alfa_table maps the whole page through the clamped table.
    TPage* out = CreatePage8(8, 8, 0);
    TDirtyGrid* go = Watch(out);
    // The last pixel of the page, so the check on it shows that the mapping runs to the far
    // corner.
    base->Row(7)[7] = 3;
    Call(kMakeAlfaTable, {P(base), P(out), Table(Ramp([](int i) { return i * 100 - 50; }))});
    // The table gives i * 100 - 50. Entry 0 is -50 and is clamped to 0, entry 1 is 50, and entry 3
    // is 250.
    EXPECT_EQ(out->Row(0)[0], 0);
    EXPECT_EQ(out->Row(0)[1], 50);
    EXPECT_EQ(out->Row(7)[7], 250);
    EXPECT_EQ(Marked(go), (TRect{0, 0, 8, 8}));
}

TEST_F(PageCommands, MosaicCellsAndDraws) {
    TPage* src = CreatePage24(10, 3, 0);
    Pattern(src);
    TPage* dst = CreatePage24(10, 3, 0);
    TDirtyGrid* g = Watch(dst);
    engine::SeedRandom(1234);
    // Saved so that the test can replay the draws the command made and work out the same samples.
    const uint32_t state = engine::GetRandomState();
    Call(kMakeMosaic, {P(src), I(0), I(0), I(10), I(3), P(dst), I(0), I(0), I(4)});
    EXPECT_EQ(Marked(g), (TRect{0, 0, 10, 3}));
    // Columns 1, 4, 4, 1 wide (start 0 + 2 / 2 - 4 = -3); rows start at
    // 0 + 3 / 2 - 4 = -3: heights 1 and 2.
    struct Cell {
        int x, w, y, h;
    };
    // The cells are listed row by row from left to right. This order matters, because each cell
    // uses the next numbers of the random sequence.
    std::vector<Cell> cells;
    for (int y : {0, 1})
        for (auto [x, w] : {std::pair{0, 1}, {1, 4}, {5, 4}, {9, 1}}) cells.push_back({x, w, y, y == 0 ? 1 : 2});
    // Rewinds the generator to where the command began.
    engine::SetRandomState(state);
    for (const Cell& c : cells) {
        int sum[3] = {0, 0, 0};
        // The cell's colour is the average of three sampled pixels. Each sample draws the row
        // first and the column second, limited to the clipped size of the cell. Changing the
        // order, the count or the limits would shift the sequence, and the later cells would no
        // longer match.
        for (int k = 0; k < 3; ++k) {
            int row = engine::NextRandom() % c.h, col = engine::NextRandom() % c.w;
            for (int ch = 0; ch < 3; ++ch) sum[ch] += src->Row(c.y + row)[3 * (c.x + col) + ch];
        }
        for (int y = c.y; y < c.y + c.h; ++y)
            for (int x = c.x; x < c.x + c.w; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    ASSERT_EQ(dst->Row(y)[3 * x + ch], sum[ch] / 3) << x << "," << y;
    }
    EXPECT_EQ(engine::GetRandomState(), [&] {
        engine::SetRandomState(state);
        for (size_t i = 0; i < 6 * cells.size(); ++i) engine::NextRandom();
        return engine::GetRandomState();
    }()) << "six draws per cell";
    // A huge cell is one clipped cell.
    Call(kMakeMosaic, {P(src), I(0), I(0), I(10), I(3), P(dst), I(0), I(0), I(0x7fffffff)});
    // The cell size is the largest 32-bit integer, which tests the start arithmetic at its
    // extreme. The call must simply be accepted.
    EXPECT_TRUE(errors.empty());
}

TEST_F(PageCommands, FuchidoriPassesWholeEntries) {
    TPage* src = CreatePage24(4, 4, 0);
    TPage* table_page = CreatePage8(2, 3, 0);
    // Index 1 in the first pixel and 0 in the other five, so one pixel selects the entry under
    // test.
    table_page->Row(0)[0] = 1;
    std::vector<int32_t> t(256, 0);
    // The top byte is the mode and the low 24 bits are the colour. The value does not fit a signed
    // integer, hence the cast. Clamping it to 0..255, as the alpha tables are, would lose both
    // parts.
    t[1] = static_cast<int32_t>(0x90123456u);  // mode 0x90: write the colour
    TDirtyGrid* g = Watch(p24);
    Call(kFuchidoriCopy, {P(src), P(p24), P(table_page), I(5), I(5), Table(t)});
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Pixel(p24, 5, 5), 0x123456);
    // The mark is 2 x 3, the size of the table page, and not 4 x 4 like the source.
    EXPECT_EQ(Marked(g), (TRect{5, 5, 2, 3}));
}

}  // namespace

namespace {

// Compares the command index with the registered handlers, so that a command listed but not
// registered, or registered under another name or kind, is caught by name.
TEST_F(PageCommands, EveryIndexedCommandOfTheFamilyHasItsHandler) {
    int count = 0;
    for (size_t i = 0; i < engine::kCommandIndexSize; ++i) {
        const engine::TCommandInfo& info = engine::kCommandIndex[i];
        // The match is on the exact family text. If that text changed, the loop would skip the
        // commands without failing, and the count at the end is what would show it.
        if (std::string_view(info.family) != "pages and pictures") continue;
        ++count;
        const engine::TBuiltinEntry* e = engine::FindBuiltin(info.id);
        // Fatal, because the next checks read through the entry.
        ASSERT_NE(e, nullptr) << info.name;
        EXPECT_STREQ(e->name, info.name);
        EXPECT_EQ(e->kind, info.kind) << info.name;
    }
    // Has to be changed whenever a command joins or leaves this family.
    EXPECT_EQ(count, 37);
}

}  // namespace
