// Creating, querying and releasing pages from scripts, and the sprite
// questions those commands ask.
#include "graphics/pages/page_commands.h"

#include "engine/debug/error.h"
#include "engine/vm/builtin.h"
#include "engine/vm/value.h"
#include "graphics/pages/command_args.h"
#include "graphics/pages/page_texts.h"
#include "graphics/screen/dirty.h"
#include "graphics/screen/present.h"
#include "graphics/screen/sprite_view.h"

namespace graphics {

using engine::ReportScriptError;

namespace {

// All three pointers start null, and each use tests its own pointer, so a set of queries that
// fills only some of them still works.
TSpritePageQueries sprite_queries;

// Folds a test over the sprite views. EachSprite gets no stop signal from the callback, so after
// the first hit the remaining views are still visited but match is no longer called. match is a
// plain function pointer and can't capture, which is why page is handed through as an argument.
bool AnySpriteView(bool (*match)(const TSpriteView&, const TPage*), const TPage* page) {
    bool found = false;
    EachSprite(false, [&](const TSpriteView& s) { found = found || match(s, page); });
    return found;
}

// A fresh page of at least 1 x 1; a size beyond the page limits is reported
// and gives 1 x 1, so later commands on the handle still work.
TPage* CreateScriptPage(const char* command, int32_t w, int32_t h, bool is24) {
    // Sides are raised to 1 separately, so -5 x 20 is reported and becomes 1 x 20. This also keeps
    // a negative height away from CreatePage, which would take its magnitude.
    if (w <= 0 || h <= 0) ReportScriptError("%s : " PAGE_TEXT_ZERO_SIZE, command);
    if (w < 1) w = 1;
    if (h < 1) h = 1;
    TPage* page = is24 ? CreatePage24(w, h, 0) : CreatePage8(w, h, 0);
    // The limit depends on the format: 30000 x 30000 needs 900,000,000 bytes at 8 bits and fits
    // under 1 << 30, but 2,700,000,000 at 24 bits and is refused. The 1 x 1 retry is within every
    // limit, so the result is never null and callers use it unchecked.
    if (!page) {
        ReportScriptError("%s : " PAGE_TEXT_TOO_LARGE, command);
        page = is24 ? CreatePage24(1, 1, 0) : CreatePage8(1, 1, 0);
    }
    return page;
}

int PageCreate(int32_t argc, int) {
    TCommandArgs a{argc};
    return Result(HandleResult(CreateScriptPage("page_create", a.Int(1), a.Int(2), a.Int(3, 1) != 0)));
}

int PageCreateWithAlfa(int32_t argc, int) {
    TCommandArgs a{argc};
    TPage* page = CreateScriptPage("page_create_withalfa", a.Int(1), a.Int(2), a.Int(3, 1) != 0);
    // Sized from the page, not from the arguments, because CreateScriptPage may have changed the
    // size. An 8-bit page of a size that was just accepted is within the limits too.
    page->alphaPage = CreatePage8(page->width, page->height, 0);
    page->ownsAlpha = 1;
    return Result(HandleResult(page));
}

// A page that something still draws from or onto is not freed under it.
bool PageInUse(const TPage* page) {
    return page == GetFrontPage() || PageShownBySprite(page) || PageUnderSprite(page);
}

int PageRelease(int32_t argc, int) {
    TCommandArgs a{argc};
    TPage* page = a.Page(1);
    if (!page) {
        ReportScriptError("page_release : " PAGE_TEXT_NO_PAGE);
        return Result(0);
    }
    // The conditions of PageInUse, tested one by one so that each has its own message. Their order
    // around the keep test matters: a kept page that a sprite shows is reported, while a kept page
    // that is on screen or under a sprite returns quietly.
    if (PageShownBySprite(page)) {
        ReportScriptError("page_release : " PAGE_TEXT_SPRITE_SOURCE);
        return Result(0);
    }
    // A kept page stays, and so does the alpha page it owns.
    if (page->keep) return Result(0);
    if (page == GetFrontPage()) {
        ReportScriptError("page_release : " PAGE_TEXT_FRONT_PAGE);
        return Result(0);
    }
    if (PageUnderSprite(page)) {
        ReportScriptError("page_release : " PAGE_TEXT_SPRITE_DEST);
        return Result(0);
    }
    // Must come before FreePage, which leaves the alpha page alive and destroys the only record of
    // who owns it.
    ReleaseOwnedAlpha(page);
    FreePage(page, 0);
    return Result(0);
}

int PageDrawMode(int32_t argc, int) {
    TCommandArgs a{argc};
    TPage* page = a.Page(1);
    if (!page) {
        ReportScriptError("page_drawmode : " PAGE_TEXT_NO_PAGE);
    } else if (page->is8bit) {
        ReportScriptError("page_drawmode : " PAGE_TEXT_DRAWMODE_8);
    } else if (page->drawMode != a.Int(2)) {
        // Only a real change marks the page dirty; setting the same mode again causes no redraw.
        // The value is stored as given, since unknown modes draw normally.
        page->drawMode = a.Int(2);
        MarkDirtyRect(page, TRect{0, 0, page->width, page->height});
    }
    return Result(0);
}

int PageSetAntidata(int32_t argc, int) {
    TCommandArgs a{argc};
    TPage* page = a.Page(1);
    if (!page) {
        ReportScriptError("set_antidata : " PAGE_TEXT_NO_PARENT);
        return Result(0);
    }
    TPage* alpha = nullptr;
    // A zero second argument skips the checks and detaches the current alpha page. Every check
    // returns before the page is touched, so a refused call leaves the old link and its ownership
    // as they were.
    if (a.Int(2) != 0) {
        alpha = a.Page(2);
        if (!alpha) {
            ReportScriptError("set_antidata : " PAGE_TEXT_NO_ALPHA);
            return Result(0);
        }
        if (!alpha->is8bit) {
            ReportScriptError("page_set_antidata : " PAGE_TEXT_ALPHA_NOT_8);
            return Result(0);
        }
        if (alpha->width != page->width || alpha->height != page->height) {
            ReportScriptError("page_set_antidata : " PAGE_TEXT_SIZE_DIFFERS);
            return Result(0);
        }
    }
    // Setting the owned alpha page again keeps it alive, no longer owned.
    if (page->alphaPage != alpha) ReleaseOwnedAlpha(page);
    // An alpha page set by a script is borrowed: page_release will not free it, and the script has
    // to release it itself.
    page->ownsAlpha = 0;
    page->alphaPage = alpha;
    return Result(0);
}

int GetAlfaPage(int32_t argc, int) {
    TCommandArgs a{argc};
    // The handle is tried as a sprite first, and as a page only when that finds no live source
    // page.
    TPage* page = SpriteSourcePage(a.Handle(1));
    if (!page) page = a.Page(1);
    if (!page) {
        ReportScriptError("get_alfapage : " PAGE_TEXT_NAMED_NO_PAGE);
        return Result(0);
    }
    return Result(HandleResult(page->alphaPage));
}

int PageLenX(int32_t argc, int) {
    TPage* page = TCommandArgs{argc}.Page(1);
    if (!page) ReportScriptError("page_len_x : " PAGE_TEXT_NO_PAGE);
    // A live page has sides of at least 1, so 0 can only mean that there was no page.
    return Result(page ? page->width : 0);
}

int PageLenY(int32_t argc, int) {
    TPage* page = TCommandArgs{argc}.Page(1);
    if (!page) ReportScriptError("page_len_y : " PAGE_TEXT_NO_PAGE);
    return Result(page ? page->height : 0);
}

// Reports nothing for a dead handle, so scripts can use it to probe.
int IsPage(int32_t argc, int) { return Result(TCommandArgs{argc}.Page(1) ? 1 : 0); }

}  // namespace

void ReleaseOwnedAlpha(TPage* page) {
    TPage* alpha = page->alphaPage;
    // IsLivePage also turns away a null link. A page that is its own alpha page is left alone,
    // otherwise the caller would go on using freed memory.
    if (!page->ownsAlpha || !IsLivePage(alpha) || alpha == page) return;
    page->ownsAlpha = 0;
    if (PageInUse(alpha)) return;  // left alive, no longer owned
    // FreePage also clears page->alphaPage. If the alpha page is kept it stays alive and linked,
    // with the flag already cleared above.
    FreePage(alpha, 0);
}

bool TCommandArgs::Table(int k, int32_t out[256]) const {
    // Fails without writing to out; the values are copied only after both the first dimension and
    // the element count are known to reach 256.
    if (!Has(k)) return false;
    engine::TScriptArray* array = engine::library::ArgArray(k, engine::kTypeIntArray);
    if (!array || array->dim1 < 256 || engine::ArrayElementCount(array) < 256) return false;
    const int32_t* values = engine::ArrayInts(array);
    for (int i = 0; i < 256; ++i) out[i] = values[i];
    return true;
}

bool TCommandArgs::ByteTable(int k, uint8_t out[256]) const {
    int32_t values[256];
    if (!Table(k, values)) return false;
    // Clamped before narrowing, because the cast alone would wrap: 300 would become 44.
    for (int i = 0; i < 256; ++i) out[i] = static_cast<uint8_t>(ClampByte(values[i]));
    return true;
}

// Replaces the whole set, so a member left null puts its question back on the fallback.
void SetSpritePageQueries(const TSpritePageQueries& queries) { sprite_queries = queries; }

bool PageShownBySprite(const TPage* page) {
    if (sprite_queries.shows_page) return sprite_queries.shows_page(page);
    return AnySpriteView([](const TSpriteView& s, const TPage* p) { return s.source == p; }, page);
}

bool PageUnderSprite(const TPage* page) {
    if (sprite_queries.draws_onto_page) return sprite_queries.draws_onto_page(page);
    return AnySpriteView([](const TSpriteView& s, const TPage* p) { return s.dest == p; }, page);
}

TPage* SpriteSourcePage(uint32_t handle) {
    if (!sprite_queries.source_of_sprite || handle == 0) return nullptr;
    TPage* page = sprite_queries.source_of_sprite(handle);
    // The answer is checked by address against the live pages, so a pointer to a page already
    // freed becomes null without being read.
    return IsLivePage(page) ? page : nullptr;
}

// The handlers are local to this file and reach scripts only through this table, so a new one
// needs a row here.
void RegisterPageLifeCommands() {
    using engine::RegisterBuiltin;
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    RegisterBuiltin(0x83d81f59, "page_create", O, PageCreate);
    RegisterBuiltin(0xf94b3586, "page_create_withalfa", O, PageCreateWithAlfa);
    RegisterBuiltin(0xc50dfd06, "page_release", O, PageRelease);
    RegisterBuiltin(0x5e4e3063, "page_drawmode", O, PageDrawMode);
    RegisterBuiltin(0xf9705332, "page_set_antidata", O, PageSetAntidata);
    RegisterBuiltin(0x70612db5, "get_alfapage", O, GetAlfaPage);
    RegisterBuiltin(0xf8fd08f6, "page_len_x", O, PageLenX);
    RegisterBuiltin(0x65f2e980, "page_len_y", O, PageLenY);
    RegisterBuiltin(0x8d84b83f, "is_page", O, IsPage);
}

void RegisterPageCommands() {
    RegisterPageLifeCommands();
    RegisterPictureCommands();
    RegisterFillCommands();
    RegisterCopyCommands();
    RegisterEffectCommands();
}

}  // namespace graphics
