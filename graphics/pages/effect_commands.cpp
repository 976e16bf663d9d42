// Table-driven alpha, mosaic and outline effects.
#include <algorithm>
#include <cstdint>

#include "engine/debug/error.h"
#include "engine/library/random.h"
#include "engine/vm/builtin.h"
#include "graphics/pages/command_args.h"
#include "graphics/pages/page_commands.h"
#include "graphics/pages/page_texts.h"
#include "graphics/pages/pixels.h"
#include "graphics/screen/dirty.h"

namespace graphics {

using engine::ReportScriptError;

namespace {

// Draws sp onto dp through a temporary alpha page made from base and the table, leaving base and
// the source's own alpha unchanged. The checks run as one chain, so the first failure is the only
// one reported and nothing is drawn after it.
int AlfaTabledCopy(int32_t argc, int) {
    TCommandArgs a{argc};
    TPage* sp = a.Page(1);
    TPage* dp = a.Page(6);
    TPage* base = a.Page(9);
    uint8_t table[256];
    if (!sp) {
        ReportScriptError("grp_alfa_tabled_copy : " PAGE_TEXT_NO_SOURCE);
    } else if (!dp) {
        ReportScriptError("grp_alfa_tabled_copy : " PAGE_TEXT_NO_DEST);
    } else if (!base) {
        ReportScriptError("grp_alfa_tabled_copy : " PAGE_TEXT_NO_ALPHA_BASE);
    } else if (!base->is8bit) {
        ReportScriptError("grp_alfa_tabled_copy : " PAGE_TEXT_ALPHA_BASE_NOT_8);
    } else if (!sp->is8bit && dp->is8bit) {
        ReportScriptError("grp_alfa_tabled_copy : " PAGE_TEXT_24_TO_8);
    } else if (dp->is8bit) {
        // Copies through alpha draw onto 24-bit pages only.
        ReportScriptError("grp_alfa_tabled_copy : " PAGE_TEXT_NO_8_DEST);
    } else if (base->width < sp->width || base->height < sp->height) {
        // The alpha must cover every source pixel; a larger base is fine.
        ReportScriptError("grp_alfa_tabled_copy : " PAGE_TEXT_ALPHA_BASE_SMALL);
    } else if (!a.ByteTable(10, table)) {
        ReportScriptError("grp_alfa_tabled_copy : " PAGE_TEXT_SHORT_TABLE);
    } else {
        // Unlike the plain copies, a missing dx or dy means 0 here, not the source position.
        TRect s{a.Int(2), a.Int(3), a.Int(4), a.Int(5)}, d{a.Int(7), a.Int(8), 0, 0};
        if (ClipRectPair(sp, &s, dp, &d) == 0) {
            // When no page could be made, the drawing is skipped but the rect is still marked.
            if (TPage* tabled = MakeTabledAlphaPage(base, table)) {
                // GrpCopyThroughAlpha finds its alpha through the source page, so the temporary
                // one is hung there for the call. The page's own alpha must be put back before the
                // temporary is freed, or sp would keep a pointer to a freed page.
                TPage* own = sp->alphaPage;
                sp->alphaPage = tabled;
                // At level 0 the table's output alone decides: 0 and 1 take the source, 254 and
                // 255 keep the destination, and 128 weighs the destination 129 and the source 128.
                GrpCopyThroughAlpha(sp, s, dp, d, 0);
                sp->alphaPage = own;
                FreePage(tabled, 1);
            }
            MarkDirtyRect(dp, d);
        }
    }
    return Result(0);
}

// Works on whole pages and takes no rects. Both must be 8-bit, as their bytes are used as alpha
// values and not as colours.
int MakeAlfaTable(int32_t argc, int) {
    TCommandArgs a{argc};
    TPage* sp = a.Page(1);
    TPage* dp = a.Page(2);
    uint8_t table[256];
    if (!sp) {
        ReportScriptError("make_alfa_table : " PAGE_TEXT_NO_SOURCE);
    } else if (!dp) {
        ReportScriptError("make_alfa_table : " PAGE_TEXT_NO_DEST);
    } else if (!sp->is8bit) {
        ReportScriptError("make_alfa_table : " PAGE_TEXT_SRC_ALPHA_NOT_8);
    } else if (!dp->is8bit) {
        ReportScriptError("make_alfa_table : " PAGE_TEXT_DST_ALPHA_NOT_8);
    } else if (!a.ByteTable(3, table)) {
        ReportScriptError("make_alfa_table : " PAGE_TEXT_SHORT_TABLE);
    } else {
        MapThroughTable(sp, dp, table);
        MarkDirtyRect(dp, TRect{0, 0, dp->width, dp->height});
    }
    return Result(0);
}

// One mosaic cell: the average of three source pixels picked at random
// (six draws: row, column, row, column, row, column) fills the cell.
void MosaicCell(const TPage* sp, int sx, int sy, TPage* dp, int ox, int oy, int cw, int ch) {
    // cw and ch must be at least 1, since they divide the random numbers. Each sum is at most 3 *
    // 255 = 765. All three samples are read before the cell is written, so its own pixels may be
    // the source.
    int sum[3] = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        // The row is drawn before the column; swapping the two would change the picture for a
        // given random sequence.
        const int row = engine::NextRandom() % ch;
        const int col = engine::NextRandom() % cw;
        const uint8_t* p = sp->Row(sy + row) + 3 * static_cast<ptrdiff_t>(sx + col);
        for (int c = 0; c < 3; ++c) sum[c] += p[c];
    }
    // One row is filled with the average, then copied to the rows below it.
    uint8_t* first = dp->Row(oy) + 3 * static_cast<ptrdiff_t>(ox);
    for (int x = 0; x < cw; ++x)
        for (int c = 0; c < 3; ++c) first[3 * x + c] = static_cast<uint8_t>(sum[c] / 3);
    for (int y = 1; y < ch; ++y) std::copy(first, first + 3 * cw, dp->Row(oy + y) + 3 * static_cast<ptrdiff_t>(ox));
}

int MakeMosaic(int32_t argc, int) {
    TCommandArgs a{argc};
    TPage* sp = a.Page(1);
    TPage* dp = a.Page(6);
    // A call without the cell size gets 0 and ends in the cell size error.
    const int32_t cell = a.Int(9);
    if (!sp) {
        ReportScriptError("make_mosaic : " PAGE_TEXT_NO_SOURCE);
        return Result(0);
    }
    if (!dp) {
        ReportScriptError("make_mosaic : " PAGE_TEXT_NO_DEST);
        return Result(0);
    }
    if (sp->is8bit || dp->is8bit) {
        ReportScriptError("make_mosaic : " PAGE_TEXT_MOSAIC_8);
        return Result(0);
    }
    if (cell <= 0) {
        ReportScriptError("make_mosaic : " PAGE_TEXT_MOSAIC_CELL);
        return Result(0);
    }
    // A width or height below 1 becomes 1, so such a call still treats one pixel.
    TRect s{a.Int(2), a.Int(3), std::max(a.Int(4), 1), std::max(a.Int(5), 1)}, d{a.Int(7), a.Int(8), 0, 0};
    if (ClipRectPair(sp, &s, dp, &d) != 0) return Result(0);
    // The grid is centred on the rect; cells are clipped to it. The sums stay
    // in 64 bits: the cell may be as large as any int.
    const int64_t d64 = cell;
    const int64_t right = int64_t{d.x} + d.w, bottom = int64_t{d.y} + d.h;
    // Starts one cell before the centred grid to cover the leading remainder. Height 10 with cell
    // 4 starts at -3 from the top, giving rows of 1, 4, 4 and 1. A cell larger than the rect
    // halves it: height 10 with cell 100 starts at -95 and gives 5 and 5.
    for (int64_t cy = d.y + (d.h % d64) / 2 - d64; cy < bottom; cy += d64) {
        const int64_t top = std::max<int64_t>(cy, d.y), low = std::min<int64_t>(cy + d64, bottom);
        // When the size is an exact multiple of the cell, the first cell ends right at the edge
        // and is empty; it must not reach MosaicCell, which would divide by zero.
        if (low <= top) continue;
        for (int64_t cx = d.x + (d.w % d64) / 2 - d64; cx < right; cx += d64) {
            const int64_t left = std::max<int64_t>(cx, d.x), end = std::min<int64_t>(cx + d64, right);
            if (end <= left) continue;
            const int ox = static_cast<int>(left), oy = static_cast<int>(top);
            // The source cell lies at the same offset inside its rect as the destination cell,
            // which holds because clipping gave both rects one size.
            MosaicCell(sp, s.x + (ox - d.x), s.y + (oy - d.y), dp, ox, oy, static_cast<int>(end - left),
                       static_cast<int>(low - top));
        }
    }
    MarkDirtyRect(dp, d);
    return Result(0);
}

int FuchidoriCopy(int32_t argc, int) {
    TCommandArgs a{argc};
    TPage* sp = a.Page(1);
    TPage* dp = a.Page(2);
    TPage* tp = a.Page(3);
    // Full 32-bit entries, read with Table, because ByteTable would clamp them to 0..255.
    int32_t table[256];
    if (!sp) {
        ReportScriptError("fuchidori_copy : " PAGE_TEXT_NO_SOURCE);
    } else if (!dp) {
        ReportScriptError("fuchidori_copy : " PAGE_TEXT_NO_DEST);
    } else if (!tp) {
        ReportScriptError("fuchidori_copy : " PAGE_TEXT_NO_TABLE_PAGE);
    } else if (!tp->is8bit) {
        ReportScriptError("fuchidori_copy : " PAGE_TEXT_TABLE_PAGE_NOT_8);
    } else if (sp->is8bit || dp->is8bit) {
        ReportScriptError("fuchidori_copy : " PAGE_TEXT_OUTLINE_8);
    } else if (!a.Table(6, table)) {
        // Entries carry a mode byte and a colour, so they are passed whole.
        ReportScriptError("fuchidori_copy : " PAGE_TEXT_SHORT_TABLE);
    } else {
        // The source rect always starts at the page's origin and is cut to the smaller of sp and
        // tp, so one rect is valid on both pages. ClipRectPair alone would check it only against
        // sp and dp.
        TRect s{0, 0, std::min(sp->width, tp->width), std::min(sp->height, tp->height)};
        TRect d{a.Int(4), a.Int(5), 0, 0};
        if (ClipRectPair(sp, &s, dp, &d) == 0) {
            GrpOutlineCopy(sp, dp, tp, s, d, table);
            MarkDirtyRect(dp, d);
        }
    }
    return Result(0);
}

}  // namespace

void RegisterEffectCommands() {
    using engine::RegisterBuiltin;
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    RegisterBuiltin(0xe5e4e2ff, "grp_alfa_tabled_copy", O, AlfaTabledCopy);
    RegisterBuiltin(0x3cad3884, "make_alfa_table", O, MakeAlfaTable);
    RegisterBuiltin(0x9ac11f47, "make_mosaic", O, MakeMosaic);
    RegisterBuiltin(0x4afc5c07, "fuchidori_copy", O, FuchidoriCopy);
}

}  // namespace graphics
