// The sprite commands on existing sprites: the shown rectangle, release,
// hiding, the stacking order, queries.
#include "graphics/sprites/sprite_commands.h"

#include "engine/debug/error.h"
#include "engine/vm/builtin.h"
#include "graphics/pages/command_args.h"
#include "graphics/screen/dirty.h"
#include "graphics/screen/present.h"
#include "graphics/sprites/sprite.h"
#include "graphics/sprites/sprite_anim.h"
#include "graphics/sprites/sprite_texts.h"

namespace graphics {

using engine::ReportScriptError;

namespace {

// The sprite of argument k, or null after "<prefix>スプライトが存在しません".
TSprite* SpriteArg(const TCommandArgs& a, int k, const char* prefix) {
    // Testing Has first makes a missing argument fail like a dead handle. The prefix names the
    // command in the report, and the callers that get null do nothing but answer 0.
    TSprite* s = a.Has(k) ? SpriteFromHandle(a.Handle(k)) : nullptr;
    if (!s) ReportScriptError("%s" SPRITE_TEXT_NO_SPRITE, prefix);
    return s;
}

// Swaps the shown rectangle in a fixed order: the old place is marked while src still describes
// it, then src changes, then whatever was built from the old rectangle is renewed or declared
// stale.
int SpriteClip(int32_t argc, int) {
    TCommandArgs a{argc};
    TSprite* s = SpriteArg(a, 1, "sprite_clip: ");
    if (!s) return Result(0);
    const TRect r{a.Int(2), a.Int(3), a.Int(4), a.Int(5)};
    if (r.w <= 0 || r.h <= 0) ReportScriptError("sprite_create : " SPRITE_TEXT_ZERO_SIZE);
    // The old rectangle's place is redrawn too, so a smaller one leaves
    // nothing of the old picture behind.
    if (!s->transform.on) MarkDirtyRect(s->source, s->src);
    // Compared before src is overwritten. A clip that only moves the origin keeps the cross-fade
    // page, as that page depends on the size alone.
    const bool resized = r.w != s->src.w || r.h != s->src.h;
    s->src = r;
    // The cross-fade's page follows the rectangle's size.
    if (s->smooth.on && resized) MakeSmoothPage(s);
    // Another rectangle is another picture for the transform's work page.
    s->transform.stamp = 0;
    MarkSpriteArea(s);
    return Result(0);
}

// Nothing shows, draws onto or draws from the page, and it is not on screen.
bool PageFree(const TPage* page) {
    // A null page counts as not free, so a caller may pass one without a check of its own.
    if (!page || page == GetFrontPage() || IsSpriteSourcePage(page) || IsSpriteDestPage(page)) return false;
    // A page also stays in use as the alpha page of some sprite's source, even when no sprite
    // shows it directly.
    for (TSprite* s = SpriteList; s; s = s->next)
        if (s->source && s->source->alphaPage == page) return false;
    return true;
}

// Marks the area while the sprite still exists, frees the sprite, and only then decides about its
// pages, because PageFree walks the sprite list and would otherwise find this sprite still using
// them.
int SpriteRelease(int32_t argc, int) {
    TCommandArgs a{argc};
    TSprite* s = SpriteArg(a, 1, "sprite_release : ");
    if (!s) return Result(0);
    MarkSpriteArea(s);
    // Taken before FreeSprite, since s may not be read afterwards. It stays null unless
    // auto_release is set, and then no page is freed here.
    TPage* source = s->auto_release ? s->source : nullptr;
    // The sprite goes first: another sprite, or this one when permanent, may
    // still draw the page, which then stays.
    FreeSprite(s);
    if (source) {
        // The alpha page is read and tested while the source still exists. If another sprite shows
        // the same source, PageFree refuses both pages: the alpha through that sprite's source,
        // the source directly. A page that is its own alpha is left to the second test, so it is
        // freed once.
        TPage* alpha = source->alphaPage;
        if (alpha && alpha != source && PageFree(alpha)) FreePage(alpha, 0);
        if (PageFree(source)) FreePage(source, 0);
    }
    return Result(0);
}

// Sets a flag that SpriteRelease reads later; nothing is freed at this point.
int SpritePageAutoRelease(int32_t argc, int) {
    TCommandArgs a{argc};
    if (TSprite* s = SpriteArg(a, 1, "sprite_page_auto_release : ")) s->auto_release = 1;
    return Result(0);
}

// hide counts downwards, so pushes nest: two pushes take it from 0 to -2, and two pops are needed
// before it is 0 again. Without an argument each sprite in the list is counted down.
int SpritePush(int32_t argc, int) {
    TCommandArgs a{argc};
    if (argc < 1) {
        for (TSprite* s = SpriteList; s; s = s->next) --s->hide;
    } else if (TSprite* s = SpriteArg(a, 1, "sprite_push: ")) {
        --s->hide;
    }
    return Result(0);
}

// Counts up no further than 0, so surplus pops do not build up credit against a later push. The
// picture is marked only once the count is 0; after the first of two pops it is still -1 and
// nothing is marked.
void Pop(TSprite* s) {
    if (s->hide < 0) ++s->hide;
    if (s->hide == 0) MarkDirtyRect(s->source, s->src);
}

int SpritePop(int32_t argc, int) {
    TCommandArgs a{argc};
    if (argc < 1) {
        for (TSprite* s = SpriteList; s; s = s->next) Pop(s);
    } else if (TSprite* s = SpriteArg(a, 1, "sprite_pop: ")) {
        Pop(s);
    }
    return Result(0);
}

// The direction of the walk and the side of the insertion go together: kTail follows next and uses
// InsertSpriteBelow, kHead follows prev and uses InsertSpriteAbove.
enum class Toward { kTail, kHead };

// The last sprite of the run of o's group, walking from o.
TSprite* EndOfRun(TSprite* o, Toward toward) {
    // Stops before the first neighbour of another group or at the list's end, so the answer is in
    // o's group and is o itself when it has no such neighbour.
    for (;;) {
        TSprite* n = toward == Toward::kTail ? o->next : o->prev;
        if (!n || n->group != o->group) return o;
        o = n;
    }
}

// Shared body of the four stacking commands. Both handles are checked before the list is touched,
// so a failed call leaves the order as it was.
int Priority(int32_t argc, const char* name, Toward toward, bool single) {
    TCommandArgs a{argc};
    TSprite* s = a.Has(1) ? SpriteFromHandle(a.Handle(1)) : nullptr;
    if (!s) {
        ReportScriptError("%s : " SPRITE_TEXT_NO_FIRST, name);
        return Result(0);
    }
    // With one argument there is no sprite to stand beside, so the insertion gets null and the
    // group of s is kept.
    if (argc < 2) {
        UnlinkSprite(s);
        if (toward == Toward::kTail) InsertSpriteBelow(s, nullptr);
        else InsertSpriteAbove(s, nullptr);
        MarkSpriteArea(s);
        return Result(0);
    }
    TSprite* o = SpriteFromHandle(a.Handle(2));
    if (!o) {
        ReportScriptError("%s : " SPRITE_TEXT_NO_SECOND, name);
        return Result(0);
    }
    const uint32_t group = o->group;
    // For a run o, p, q of one group walked towards the tail, the plain command places s beside q,
    // past the whole run, while the single form places it beside o.
    TSprite* at = single ? o : EndOfRun(o, toward);
    // Ending on s itself: it already stands there.
    if (at != s) {
        UnlinkSprite(s);
        if (toward == Toward::kTail) InsertSpriteBelow(s, at);
        else InsertSpriteAbove(s, at);
    }
    // s joins the group even when it did not have to move, so later walks by EndOfRun count it as
    // part of the run.
    s->group = group;
    MarkSpriteArea(s);
    return Result(0);
}

int PriorityLow(int32_t argc, int) { return Priority(argc, "sprite_priority_low", Toward::kTail, false); }
int PriorityHigh(int32_t argc, int) { return Priority(argc, "sprite_priority_high", Toward::kHead, false); }
int PriorityLowSingle(int32_t argc, int) {
    return Priority(argc, "sprite_priority_low_single", Toward::kTail, true);
}
int PriorityHighSingle(int32_t argc, int) {
    return Priority(argc, "sprite_priority_high_single", Toward::kHead, true);
}

// A missing argument or a dead handle answers 0 without a report, so a script can use this to test
// a handle.
int IsSprite(int32_t argc, int) {
    TCommandArgs a{argc};
    return Result(a.Has(1) && SpriteFromHandle(a.Handle(1)) ? 1 : 0);
}

int SpriteGetPage(int32_t argc, int) {
    TCommandArgs a{argc};
    TSprite* s = SpriteArg(a, 1, "ps_sprite_get_page: ");
    return Result(s ? HandleResult(s->source) : 0);
}

// The width of the shown rectangle, which sprite_clip changes, not that of the source page.
int SpriteLenX(int32_t argc, int) {
    TCommandArgs a{argc};
    TSprite* s = SpriteArg(a, 1, "sprite_len_x : ");
    return Result(s ? s->src.w : 0);
}

// Reports under the width query's name.
int SpriteLenY(int32_t argc, int) {
    TCommandArgs a{argc};
    TSprite* s = SpriteArg(a, 1, "sprite_len_x : ");
    return Result(s ? s->src.h : 0);
}

}  // namespace

void RegisterSpriteListCommands() {
    using engine::RegisterBuiltin;
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    RegisterBuiltin(0x7b0e970d, "sprite_clip", O, SpriteClip);
    RegisterBuiltin(0x58b31737, "sprite_release", O, SpriteRelease);
    RegisterBuiltin(0x8838fd56, "sprite_page_auto_release", O, SpritePageAutoRelease);
    RegisterBuiltin(0x721fa5b7, "sprite_push", O, SpritePush);
    RegisterBuiltin(0x63c341b1, "sprite_pop", O, SpritePop);
    RegisterBuiltin(0x69073588, "sprite_priority_low", O, PriorityLow);
    RegisterBuiltin(0x4a02d664, "sprite_priority_high", O, PriorityHigh);
    RegisterBuiltin(0x7bffc5b1, "sprite_priority_low_single", O, PriorityLowSingle);
    RegisterBuiltin(0x5548ef5e, "sprite_priority_high_single", O, PriorityHighSingle);
    RegisterBuiltin(0xdcc706ef, "is_sprite", O, IsSprite);
    RegisterBuiltin(0x265e07d7, "ps_sprite_get_page", O, SpriteGetPage);
    RegisterBuiltin(0x63f660a2, "sprite_len_x", O, SpriteLenX);
    RegisterBuiltin(0xfef981d4, "sprite_len_y", O, SpriteLenY);
}

// Each family registers its own commands; a new family needs a call here for its names to reach
// scripts through this function.
void RegisterSpriteCommands() {
    RegisterSpriteCreateCommands();
    RegisterSpriteListCommands();
    RegisterSpritePasteCommand();
    RegisterSpriteMoveCommands();
    RegisterSpriteTableCommands();
    RegisterSpriteTransformCommands();
}

}  // namespace graphics
