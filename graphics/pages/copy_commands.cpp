// Rectangle copies between pages: plain, exchange, blended, 8-bit multiply,
// stretched, and scaled or rotated.
#include <algorithm>
#include <cstdint>

#include "engine/debug/error.h"
#include "engine/vm/builtin.h"
#include "graphics/pages/command_args.h"
#include "graphics/pages/modify.h"
#include "graphics/pages/page_commands.h"
#include "graphics/pages/page_texts.h"
#include "graphics/pages/pixels.h"
#include "graphics/screen/dirty.h"

namespace graphics {

using engine::ReportScriptError;

namespace {

// The shared shape of the copies: source, x, y, w, h, destination
// [, dx = x, dy = y]; both pages checked in that order.
struct TCopyArgs {
    TPage* sp = nullptr;
    TPage* dp = nullptr;
    // The source and destination rects as passed by the script, until ClipRectPair or the drawing
    // call cuts them to the pages.
    TRect s, d;
};

// Returns false after reporting a missing page, and the rects are then left unset, so a handler
// must stop at once.
bool ReadCopy(const TCommandArgs& a, const char* command, TCopyArgs* c) {
    c->sp = a.Page(1);
    c->dp = a.Page(6);
    if (!c->sp) {
        ReportScriptError("%s : " PAGE_TEXT_NO_SOURCE, command);
        return false;
    }
    if (!c->dp) {
        ReportScriptError("%s : " PAGE_TEXT_NO_DEST, command);
        return false;
    }
    c->s = TRect{a.Int(2), a.Int(3), a.Int(4), a.Int(5)};
    // Only the position is read. The size stays zero because ClipRectPair overwrites it with the
    // clipped source size. A missing dx or dy takes the source position as passed, before any
    // clipping.
    c->d = TRect{a.Int(7, c->s.x), a.Int(8, c->s.y), 0, 0};
    return true;
}

// Alpha follows the colours only when both pages carry it; otherwise the destination's alpha is
// left as it was.
bool BothAlpha(const TPage* a, const TPage* b) { return a->alphaPage && b->alphaPage; }

int Copy(int32_t argc, int) {
    TCopyArgs c;
    if (!ReadCopy(TCommandArgs{argc}, "grp_copy", &c)) return Result(0);
    if (!c.sp->is8bit && c.dp->is8bit) {
        ReportScriptError("grp_copy : " PAGE_TEXT_24_TO_8);
        return Result(0);
    }
    // Zero means some pixels remain. Both rects then have one size and lie inside their pages, so
    // a cut at either page has shifted the other rect too: sx = -5 with dx = 10 becomes sx = 0
    // with dx = 15.
    if (ClipRectPair(c.sp, &c.s, c.dp, &c.d) == 0) {
        GrpCopy(c.sp, c.s, c.dp, c.d);
        // The alpha page is copied with the same clipped rects as the colours, so both stay in
        // step.
        if (BothAlpha(c.sp, c.dp)) GrpCopy(c.sp->alphaPage, c.s, c.dp->alphaPage, c.d);
        MarkDirtyRect(c.dp, c.d);
    }
    return Result(0);
}

int Swap(int32_t argc, int) {
    TCopyArgs c;
    if (!ReadCopy(TCommandArgs{argc}, "grp_swap", &c)) return Result(0);
    if (!c.sp->is8bit && c.dp->is8bit) {
        ReportScriptError("grp_swap : " PAGE_TEXT_24_TO_8);
        return Result(0);
    }
    if (c.sp->is8bit && !c.dp->is8bit) {
        ReportScriptError("grp_swap : " PAGE_TEXT_8_TO_24);
        return Result(0);
    }
    if (ClipRectPair(c.sp, &c.s, c.dp, &c.d) == 0) {
        GrpSwap(c.sp, c.s, c.dp, c.d);
        if (BothAlpha(c.sp, c.dp)) GrpSwap(c.sp->alphaPage, c.s, c.dp->alphaPage, c.d);
        // Both rects are marked, since an exchange writes to the source page as well.
        MarkDirtyRect(c.sp, c.s);
        MarkDirtyRect(c.dp, c.d);
    }
    return Result(0);
}

int ExtCopy(int32_t argc, int) {
    TCommandArgs a{argc};
    TCopyArgs c;
    if (!ReadCopy(a, "grp_extcopy", &c)) return Result(0);
    // An 8-bit destination works only with an 8-bit source that has no alpha page. The two drawing
    // calls below return silently for the other combinations, so they are reported here.
    if (c.dp->is8bit && (!c.sp->is8bit || c.sp->alphaPage)) {
        ReportScriptError("grp_extcopy : " PAGE_TEXT_NO_8_DEST);
        return Result(0);
    }
    const int32_t level = a.Int(9);
    if (ClipRectPair(c.sp, &c.s, c.dp, &c.d) == 0) {
        // A negative level is kept for the alpha route because it is added to each alpha value:
        // alpha 100 at level -100 gives 1, which takes the source whole. At 255 the colours stay
        // and only the destination's alpha is multiplied. The plain blend has no such use for
        // negatives and gets 0 to 255, where 0 is a full copy and 255 keeps the destination.
        if (c.sp->alphaPage) GrpCopyThroughAlpha(c.sp, c.s, c.dp, c.d, std::min(level, 255));
        else GrpBlendCopy(c.sp, c.s, c.dp, c.d, ClampByte(level));
        MarkDirtyRect(c.dp, c.d);
    }
    return Result(0);
}

// Both multiply commands differ only in the row operation, passed as op. Alpha pages are not
// touched.
int MulCopyCommon(int32_t argc, const char* command, void (*op)(const TPage*, const TRect&, TPage*, const TRect&)) {
    TCopyArgs c;
    if (!ReadCopy(TCommandArgs{argc}, command, &c)) return Result(0);
    if (!c.sp->is8bit || !c.dp->is8bit) {
        ReportScriptError("%s : " PAGE_TEXT_ONLY_8, command);
        return Result(0);
    }
    if (ClipRectPair(c.sp, &c.s, c.dp, &c.d) == 0) {
        op(c.sp, c.s, c.dp, c.d);
        MarkDirtyRect(c.dp, c.d);
    }
    return Result(0);
}
int MulCopy(int32_t argc, int) { return MulCopyCommon(argc, "grp_mulcopy", GrpMulCopy); }
int RevMulCopy(int32_t argc, int) { return MulCopyCommon(argc, "grp_revmulcopy", GrpRevMulCopy); }

// source, sx, sy, sw, sh, destination, dx, dy, dw, dh: both rects whole.
bool ReadScaled(const TCommandArgs& a, const char* command, TCopyArgs* c) {
    if (!ReadCopy(a, command, c)) return false;
    // Replaces the position-only rect from ReadCopy. Nothing is defaulted to the source here: a
    // missing size is 0.
    c->d = TRect{a.Int(7), a.Int(8), a.Int(9), a.Int(10)};
    return true;
}

int ModifyCopy(int32_t argc, int) {
    TCommandArgs a{argc};
    TCopyArgs c;
    if (!ReadScaled(a, "grp_modify_copy", &c)) return Result(0);
    GrpModifyCopy(c.sp, c.s, c.dp, c.d, a.Float(11), a.Float(12), a.Float(13));
    MarkDirtyRect(c.dp, c.d);
    return Result(0);
}

int ModCopy(int32_t argc, int) {
    TCopyArgs c;
    if (!ReadScaled(TCommandArgs{argc}, "grp_modcopy", &c)) return Result(0);
    // Unclipped rects go in on purpose, because the stretch needs the full sizes to keep its scale
    // while it clips. It works on copies, so c.d is still the whole requested rect when marked
    // below.
    GrpStretchCopy(c.sp, c.s, c.dp, c.d);
    if (BothAlpha(c.sp, c.dp)) GrpStretchCopy(c.sp->alphaPage, c.s, c.dp->alphaPage, c.d);
    MarkDirtyRect(c.dp, c.d);
    return Result(0);
}

}  // namespace

void RegisterCopyCommands() {
    using engine::RegisterBuiltin;
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    RegisterBuiltin(0x56bbba3a, "grp_copy", O, Copy);
    RegisterBuiltin(0x87113971, "grp_swap", O, Swap);
    RegisterBuiltin(0x30636d6e, "grp_extcopy", O, ExtCopy);
    RegisterBuiltin(0xa361d9f7, "grp_mulcopy", O, MulCopy);
    RegisterBuiltin(0x4697d2dd, "grp_revmulcopy", O, RevMulCopy);
    RegisterBuiltin(0xac796720, "grp_modify_copy", O, ModifyCopy);
    RegisterBuiltin(0xda675785, "grp_modcopy", O, ModCopy);
}

}  // namespace graphics
