// thumbnail_capture, save_draw_thumbnail, thumbnail_draw, make_thumbnail.
#include <cstring>
#include <vector>

#include "engine/debug/error.h"
#include "engine/library/args.h"
#include "engine/vm/builtin.h"
#include "graphics/pages/command_args.h"
#include "graphics/pages/page.h"
#include "graphics/pages/pixels.h"
#include "graphics/screen/dirty.h"
#include "graphics/screen/present.h"
#include "platform/sjis.h"
#include "save/save_file.h"
#include "save/save_paths.h"
#include "save/save_point.h"
#include "save/slot_commands.h"

namespace save {

using graphics::TCommandArgs;
using graphics::TPage;
using graphics::TRect;

// Shrinks by averaging four samples from each cell of the source, not every pixel. Each sample has
// its own row and its own column of the cell: for 1280x720 to 320x180 a cell is 4x4 and the
// offsets (dx, dy) are (0,0), (3,1), (1,2) and (2,3). out must hold w * h * 3 bytes and rect must
// lie on the page, since nothing here clips it. An empty size or rectangle leaves out untouched.
void SampleThumbnail(const TPage& source, const TRect& rect, int w, int h, uint8_t* out) {
    if (w <= 0 || h <= 0 || rect.w <= 0 || rect.h <= 0) return;
    const int64_t sw = rect.w, sh = rect.h;
    // When enlarging, the cell size is 0 and so are the offsets: the four samples are then one
    // pixel, and their mean is that pixel.
    const int64_t cw = sw / w, ch = sh / h;
    const int64_t dx[4] = {cw / 5, 4 * cw / 5, 2 * cw / 5, 3 * cw / 5};
    const int64_t dy[4] = {ch / 5, 2 * ch / 5, 3 * ch / 5, 4 * ch / 5};
    // The byte offsets of every column's four samples, worked out once.
    std::vector<size_t> columns(static_cast<size_t>(w) * 4);
    for (int j = 0; j < w; ++j) {
        // Multiplying before dividing spreads the remainder over the columns: 100 pixels into 30
        // make a cell of 3, the last column starts at 2900 / 30 = 96 and its farthest sample is
        // 98, still inside the rectangle.
        const int64_t x0 = rect.x + (int64_t{j} * sw) / w;
        for (int k = 0; k < 4; ++k) columns[size_t(j) * 4 + k] = static_cast<size_t>(3 * (x0 + dx[k]));
    }
    for (int i = 0; i < h; ++i) {
        const int64_t y0 = rect.y + (int64_t{i} * sh) / h;
        const uint8_t* rows[4];
        for (int k = 0; k < 4; ++k) rows[k] = source.Row(static_cast<int>(y0 + dy[k]));
        uint8_t* row = out + static_cast<size_t>(i) * static_cast<size_t>(w) * 3;
        for (int j = 0; j < w; ++j) {
            const size_t* at = &columns[size_t(j) * 4];
            for (int c = 0; c < 3; ++c) {
                const int sum = rows[0][at[0] + c] + rows[1][at[1] + c] + rows[2][at[2] + c] + rows[3][at[3] + c];
                // The sum is at most 4 * 255 = 1020, which shifts down to 255; the fraction is
                // dropped.
                row[3 * j + c] = static_cast<uint8_t>(sum >> 2);
            }
        }
    }
}

namespace {

// A 24-bit page of w x h holding rows of w * 3 bytes; null when the size
// cannot be a page.
TPage* PageOfPixels(int w, int h, const uint8_t* pixels) {
    TPage* page = graphics::CreatePage24(w, h, 0);
    if (!page) return nullptr;
    for (int y = 0; y < h; ++y) std::memcpy(page->Row(y), pixels + static_cast<size_t>(y) * w * 3, size_t(w) * 3);
    return page;
}

// Copies a whole page to (x, y) of another, clipped, and marks what changed;
// false when nothing is left.
bool DrawAt(TPage* from, TPage* to, int x, int y, bool mark) {
    // Both rectangles are cut together, so d afterwards is just the area drawn, and that is what
    // gets marked.
    TRect s{0, 0, from->width, from->height}, d{x, y, from->width, from->height};
    if (graphics::ClipRectPair(from, &s, to, &d)) return false;
    graphics::GrpCopy(from, s, to, d);
    if (mark) graphics::MarkDirtyRect(to, d);
    return true;
}

// Takes 64-bit sizes and bounds each side before the product is formed, so large values read from
// a file cannot overflow w * h * 3.
bool SizeFits(int64_t w, int64_t h) {
    return w > 0 && h > 0 && w <= graphics::kMaxPageSide && h <= graphics::kMaxPageSide &&
           w * h * 3 <= graphics::kMaxPageBytes;
}

}  // namespace

// Returns a new page that the caller frees with FreePage, or null when the slot has no file, the
// file cannot be read, its header does not parse or the size is not usable.
TPage* ReadSlotThumbnail(int32_t slot) {
    auto path = SlotFileOnDisk(slot);
    std::vector<uint8_t> bytes;
    TSaveHeader header;
    if (!path || ReadWholeFile(*path, bytes) != TFileRead::kRead || !ParseSaveHeader(bytes, header)) return nullptr;
    const int64_t w = header.thumbnail_width, h = header.thumbnail_height;
    // Checked as the loader checks it: the pixels must be in the file.
    if (!SizeFits(w, h) || uint64_t(w * h * 3) > bytes.size() - kSaveHeaderSize) return nullptr;
    return PageOfPixels(static_cast<int>(w), static_cast<int>(h), bytes.data() + kSaveHeaderSize);
}

namespace {

// The result is 0 on every path. A missing or 8-bit page, or a size too large, leaves the earlier
// thumbnail as it was; a size of 0 or less clears it.
int ThumbnailCapture(int32_t n, int) {
    TCommandArgs a{n};
    const int w = a.Int(1), h = a.Int(2);
    TPage* page = a.Has(3) ? a.Page(3) : graphics::GetFrontPage();
    if (w <= 0 || h <= 0) {
        // No sampling of an empty thumbnail: the pixels go, the size is 0.
        ThumbnailPixels.clear();
        SaveHeader.thumbnail_width = SaveHeader.thumbnail_height = 0;
        return graphics::Result(0);
    }
    if (!page || page->is8bit || !SizeFits(w, h)) return graphics::Result(0);
    // The buffer and the header's size change together, since ThumbnailDraw refuses a pair that
    // does not agree.
    ThumbnailPixels.assign(static_cast<size_t>(w) * h * 3, 0);
    SaveHeader.thumbnail_width = w;
    SaveHeader.thumbnail_height = h;
    SampleThumbnail(*page, TRect{0, 0, page->width, page->height}, w, h, ThumbnailPixels.data());
    return graphics::Result(0);
}

int SaveDrawThumbnail(int32_t n, int) {
    TCommandArgs a{n};
    TPage* page = a.Page(2);
    if (!page || page->is8bit) return graphics::Result(-1);
    TPage* thumb = ReadSlotThumbnail(a.Int(1));
    if (!thumb) return graphics::Result(-1);
    const bool drawn = DrawAt(thumb, page, a.Int(3), a.Int(4), true);
    graphics::FreePage(thumb, 1);
    return graphics::Result(drawn ? 0 : -1);
}

// The pixels and their size are separate globals, so they are compared before PageOfPixels reads w
// * h * 3 bytes from the buffer.
int ThumbnailDraw(int32_t n, int) {
    TCommandArgs a{n};
    TPage* page = a.Page(1);
    const int64_t w = SaveHeader.thumbnail_width, h = SaveHeader.thumbnail_height;
    if (!page || page->is8bit || ThumbnailPixels.empty() || !SizeFits(w, h) ||
        ThumbnailPixels.size() != static_cast<size_t>(w * h * 3))
        return graphics::Result(-1);
    TPage* thumb = PageOfPixels(static_cast<int>(w), static_cast<int>(h), ThumbnailPixels.data());
    if (!thumb) return graphics::Result(-1);
    const bool drawn = DrawAt(thumb, page, a.Int(2), a.Int(3), true);
    graphics::FreePage(thumb, 1);
    return graphics::Result(drawn ? 0 : -1);
}

// Arguments: 1 the source page, 2 to 5 the source rectangle, 6 the destination page, 7 and 8 the
// position, 9 and 10 the size.
int MakeThumbnail(int32_t n, int) {
    TCommandArgs a{n};
    TPage* source = a.Page(1);
    TPage* dest = a.Page(6);
    if (!source || !dest) {
        engine::ReportScriptError("%s", platform::Utf8ToCp932("make_thumbnail: 作成元ページが存在しません").c_str());
        return graphics::Result(0);
    }
    if (source->is8bit || dest->is8bit) {
        engine::ReportScriptError("%s", platform::Utf8ToCp932("make_thumbnail: 24Bitのみのサポートです").c_str());
        return graphics::Result(0);
    }
    TRect s{a.Int(2), a.Int(3), a.Int(4), a.Int(5)};
    const int dw = a.Int(9), dh = a.Int(10);
    // The source rectangle is clipped to its page, so every sample is on it.
    if (graphics::ClipRect(source, &s) || !SizeFits(dw, dh)) return graphics::Result(0);
    // Sampling into a buffer first lets source and destination be the same page: nothing is drawn
    // until the last sample has been read.
    std::vector<uint8_t> pixels(static_cast<size_t>(dw) * dh * 3);
    SampleThumbnail(*source, s, dw, dh, pixels.data());
    TPage* thumb = PageOfPixels(dw, dh, pixels.data());
    if (!thumb) return graphics::Result(0);
    TRect ts{0, 0, dw, dh}, d{a.Int(7), a.Int(8), dw, dh};
    if (!graphics::ClipRectPair(thumb, &ts, dest, &d)) {
        graphics::GrpCopy(thumb, ts, dest, d);
        // The destination's alpha is set to 0 over the same clipped area, so the old alpha does
        // not stay with the new picture.
        if (dest->alphaPage) graphics::GrpFillRect(dest->alphaPage, d, 0);
    }
    graphics::FreePage(thumb, 1);
    return graphics::Result(0);
}

}  // namespace

void RegisterThumbnailCommands() {
    static const engine::TBuiltinRow rows[] = {
        {0x9143dc9e, "thumbnail_capture", engine::TBuiltinKind::kOrdinary, ThumbnailCapture},
        {0x78a6a112, "save_draw_thumbnail", engine::TBuiltinKind::kOrdinary, SaveDrawThumbnail},
        {0x89ce8c53, "thumbnail_draw", engine::TBuiltinKind::kOrdinary, ThumbnailDraw},
        {0xe91b0504, "make_thumbnail", engine::TBuiltinKind::kOrdinary, MakeThumbnail},
    };
    engine::RegisterBuiltinRows(rows);
}

}  // namespace save
