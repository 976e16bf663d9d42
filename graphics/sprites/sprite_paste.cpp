// sprite_paste: a sprite drawn once onto a page by the script, as the
// composition would draw it.
#include <algorithm>

#include "engine/debug/error.h"
#include "engine/vm/builtin.h"
#include "graphics/pages/command_args.h"
#include "graphics/screen/dirty.h"
#include "graphics/sprites/sprite.h"
#include "graphics/sprites/sprite_commands.h"
#include "graphics/sprites/sprite_texts.h"

namespace graphics {

using engine::ReportScriptError;

namespace {

int ClampInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

int SpritePaste(int32_t argc, int) {
    TCommandArgs a{argc};
    TSprite* s = a.Has(1) ? SpriteFromHandle(a.Handle(1)) : nullptr;
    if (!s) {
        ReportScriptError("sprite_paste : " SPRITE_TEXT_NO_SPRITE);
        return Result(0);
    }
    TPage* target = a.Page(2);
    if (!target) {
        ReportScriptError("sprite_paste : " SPRITE_TEXT_NO_TARGET);
        return Result(0);
    }
    const int64_t ax = a.Int(3), ay = a.Int(4);
    // 1: the move to now; a transformed sprite's work page made current.
    StepSpriteMove(s);
    const TSpriteTransform& t = s->transform;
    if (t.on && t.stamp == 0) UpdateSprite(s);
    // 2: where it lands.
    int64_t x, y;
    if (argc >= 4) {
        x = t.on ? ax - t.work_w / 2 : ax;
        y = t.on ? ay - t.work_h / 2 : ay;
    } else {
        x = t.on ? t.work_x : s->x;
        y = t.on ? t.work_y : s->y;
    }
    // 3: hidden or invisible.
    if (s->hide != 0 || s->alpha == 255) return Result(0);
    // 4: what it shows (a smooth sprite from its source page).
    const TPage* from;
    TRect sr;
    if (t.on) {
        if (!t.work) return Result(0);
        from = t.work;
        sr = TRect{0, 0, t.work_w, t.work_h};
    } else {
        from = s->source;
        sr = s->src;
        if (!from || ClipRect(from, &sr)) return Result(0);
    }
    // 5: clipped to the target page.
    if (x < 0) sr.x = ClampInt(sr.x - x), sr.w = ClampInt(sr.w + x), x = 0;
    if (y < 0) sr.y = ClampInt(sr.y - y), sr.h = ClampInt(sr.h + y), y = 0;
    TRect dr{ClampInt(x), ClampInt(y), sr.w, sr.h};
    if (sr.w <= 0 || sr.h <= 0 || ClipRectPair(from, &sr, target, &dr)) return Result(0);
    // 6: drawn and marked.
    BlitSpriteRect(from, sr, target, dr, s->alpha);
    MarkDirtyRect(target, dr);
    return Result(0);
}

}  // namespace

void RegisterSpritePasteCommand() {
    engine::RegisterBuiltin(0x4ab0caef, "sprite_paste", engine::TBuiltinKind::kOrdinary, SpritePaste);
}

}  // namespace graphics
