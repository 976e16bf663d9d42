// Pixel rates of the page primitives at the common screen sizes and at a
// glyph cell, each beside memcpy of the same rows (the physical limit) and
// beside pixman doing the same operation on the same memory (r8g8b8, and
// x8r8g8b8 on pages of its own). Pixels per second are the comparable
// figure; bytes per second are those of the 24-bit destination.
#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <time.h>

#include "graphics/pages/pixels.h"

#if SORVEK_HAVE_PIXMAN
#include <pixman.h>
#endif

using namespace graphics;

namespace {

// Passed by value to every benchmark. The name is used only as the last part of the registered
// name, as in pixels/copy/640x480.
struct Size {
    const char* name;
    int w, h;
};
const Size kSizes[] = {{"640x480", 640, 480}, {"1280x720", 1280, 720}, {"1920x1080", 1920, 1080}, {"cell40x72", 40, 72}};

// Three pages of one size, with r covering them whole. The mask is attached to src as its alpha
// page, because GrpCopyThroughAlpha is given no mask of its own; the glyph fill and pixman take
// the same mask directly.
struct Scene {
    TPage* src;
    TPage* dst;
    TPage* mask;
    TRect r;
    Scene(int w, int h) {
        src = CreatePage24(w, h, 0);
        dst = CreatePage24(w, h, 0);
        mask = CreatePage8(w, h, 0);
        src->alphaPage = mask;
        // The loops run over stride * h, so row padding is filled too. The cast keeps the low
        // byte: i = 37 gives 259, stored as 3. The factors 7, 13 and 3 are odd, so each pattern
        // goes through all 256 values before it repeats.
        for (int i = 0; i < src->stride * h; ++i) src->bits[i] = static_cast<uint8_t>(i * 7);
        for (int i = 0; i < dst->stride * h; ++i) dst->bits[i] = static_cast<uint8_t>(i * 13);
        for (int i = 0; i < mask->stride * h; ++i) mask->bits[i] = static_cast<uint8_t>(i * 3);
        r = TRect{0, 0, w, h};
    }
    // The call names no page, so it is not limited to these three. Keep one Scene alive at a time,
    // as each benchmark here does.
    ~Scene() { FreeAllPages(); }
};

// Three bytes a pixel are counted even for the x8r8g8b8 runs, whose pixels take four, so that byte
// rates stay comparable. One pass at 640x480 counts 307,200 pixels and 921,600 bytes.
void Count(benchmark::State& st, int w, int h) {
    st.SetItemsProcessed(st.iterations() * int64_t{w} * h);
    st.SetBytesProcessed(st.iterations() * int64_t{w} * h * 3);
}

using Op = std::function<void(Scene&)>;

// The scene is built before the loop and not restored between passes, so an operation that reads
// dst works on its own earlier result. The call through std::function is timed too, once for a
// whole page.
void RunOp(benchmark::State& st, Size sz, Op op) {
    Scene sc(sz.w, sz.h);
    for (auto _ : st) {
        op(sc);
        // Makes the compiler assume the page memory is read here, so the stores of a pass can't be
        // dropped.
        benchmark::ClobberMemory();
    }
    Count(st, sz.w, sz.h);
}

void Memcpy(benchmark::State& st, Size sz) {
    Scene sc(sz.w, sz.h);
    for (auto _ : st) {
        // Goes row by row to leave out any padding: the 40x72 cell copies 72 runs of 120 bytes.
        for (int y = 0; y < sz.h; ++y) std::memcpy(sc.dst->Row(y), sc.src->Row(y), static_cast<size_t>(sz.w) * 3);
        benchmark::ClobberMemory();
    }
    Count(st, sz.w, sz.h);
}

#if SORVEK_HAVE_PIXMAN
// One value for each entry of the table in Registrar; the switch in Pixman turns it into the
// matching pixman call.
enum class PixOp { kCopy, kFill, kBlend, kAlpha, kAdd, kMultiply, kLighten, kGlyph };

void Pixman(benchmark::State& st, Size sz, PixOp op, bool x8) {
    Scene sc(sz.w, sz.h);
    // Pixman uses the caller's memory without copying it, so these vectors are declared outside
    // the branch and must live until the images are released.
    std::vector<uint32_t> s32, d32;
    pixman_image_t *src, *dst;
    if (x8) {
        s32.assign(static_cast<size_t>(sz.w) * sz.h, 0x00808080u);
        d32.assign(static_cast<size_t>(sz.w) * sz.h, 0x00404040u);
        src = pixman_image_create_bits(PIXMAN_x8r8g8b8, sz.w, sz.h, s32.data(), sz.w * 4);
        dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, sz.w, sz.h, d32.data(), sz.w * 4);
    } else {
        // Pixman takes the row stride in bytes and wants a multiple of four, so this relies on the
        // page strides being so.
        src = pixman_image_create_bits(PIXMAN_r8g8b8, sz.w, sz.h, reinterpret_cast<uint32_t*>(sc.src->bits), sc.src->stride);
        dst = pixman_image_create_bits(PIXMAN_r8g8b8, sz.w, sz.h, reinterpret_cast<uint32_t*>(sc.dst->bits), sc.dst->stride);
    }
    pixman_image_t* a8 = pixman_image_create_bits(PIXMAN_a8, sz.w, sz.h, reinterpret_cast<uint32_t*>(sc.mask->bits), sc.mask->stride);
    // Pixman colours have 16 bits a channel. 0x8000 is about one half, the counterpart of the 128
    // given to GrpBlendCopy; the high bytes 0x20, 0x40 and 0x80 are the ones packed in the
    // 0x00804020 of the page fills.
    pixman_color_t half{0, 0, 0, 0x8000}, colour{0x2000, 0x4000, 0x8000, 0xFFFF};
    pixman_image_t* level = pixman_image_create_solid_fill(&half);
    pixman_image_t* ink = pixman_image_create_solid_fill(&colour);
    pixman_box32_t box{0, 0, sz.w, sz.h};
    for (auto _ : st) {
        switch (op) {
        case PixOp::kCopy: pixman_image_composite32(PIXMAN_OP_SRC, src, nullptr, dst, 0, 0, 0, 0, 0, 0, sz.w, sz.h); break;
        case PixOp::kFill: pixman_image_fill_boxes(PIXMAN_OP_SRC, dst, &colour, 1, &box); break;
        // The source format has no alpha and counts as opaque, so the solid mask alone sets the
        // weights: about half source and half destination.
        case PixOp::kBlend: pixman_image_composite32(PIXMAN_OP_OVER, src, level, dst, 0, 0, 0, 0, 0, 0, sz.w, sz.h); break;
        case PixOp::kAlpha: pixman_image_composite32(PIXMAN_OP_OVER, src, a8, dst, 0, 0, 0, 0, 0, 0, sz.w, sz.h); break;
        case PixOp::kAdd: pixman_image_composite32(PIXMAN_OP_ADD, src, nullptr, dst, 0, 0, 0, 0, 0, 0, sz.w, sz.h); break;
        case PixOp::kMultiply: pixman_image_composite32(PIXMAN_OP_MULTIPLY, src, nullptr, dst, 0, 0, 0, 0, 0, 0, sz.w, sz.h); break;
        case PixOp::kLighten: pixman_image_composite32(PIXMAN_OP_LIGHTEN, src, nullptr, dst, 0, 0, 0, 0, 0, 0, sz.w, sz.h); break;
        // Here the roles change: the solid ink is the source and the a8 page is its coverage.
        case PixOp::kGlyph: pixman_image_composite32(PIXMAN_OP_OVER, ink, a8, dst, 0, 0, 0, 0, 0, 0, sz.w, sz.h); break;
        }
        benchmark::ClobberMemory();
    }
    // Releases the images only; the pixels still belong to the vectors and the Scene, which go at
    // the end of the function.
    for (pixman_image_t* im : {src, dst, a8, level, ink}) pixman_image_unref(im);
    Count(st, sz.w, sz.h);
}

// Counts only the time this thread spends on a processor, so waiting while others run is left out.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The glyph fill's goal in one figure: pixman's x8r8g8b8 time for the same
// masked fill over ours, the two taken in turns so that a busy machine slows
// both alike (thread CPU time; at least 1 is pixman's rate or better).
void GlyphOverPixman(benchmark::State& st, Size sz) {
    Scene sc(sz.w, sz.h);
    std::vector<uint32_t> d32(static_cast<size_t>(sz.w) * sz.h, 0x00404040u);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, sz.w, sz.h, d32.data(), sz.w * 4);
    pixman_image_t* a8 = pixman_image_create_bits(PIXMAN_a8, sz.w, sz.h, reinterpret_cast<uint32_t*>(sc.mask->bits), sc.mask->stride);
    pixman_color_t colour{0x2000, 0x4000, 0x8000, 0xFFFF};
    pixman_image_t* ink = pixman_image_create_solid_fill(&colour);
    double ours = 0, theirs = 0;
    for (auto _ : st) {
        // Three readings bound the two fills, with t1 ending one and starting the other. The
        // clobber before each later reading keeps the stores inside their own interval.
        double t0 = ThreadSeconds();
        GrpFillMasked(sc.mask, sc.r, sc.dst, sc.r, 0x00804020);
        benchmark::ClobberMemory();
        double t1 = ThreadSeconds();
        pixman_image_composite32(PIXMAN_OP_OVER, ink, a8, dst, 0, 0, 0, 0, 0, 0, sz.w, sz.h);
        benchmark::ClobberMemory();
        double t2 = ThreadSeconds();
        ours += t1 - t0;
        theirs += t2 - t1;
    }
    for (pixman_image_t* im : {dst, a8, ink}) pixman_image_unref(im);
    // A ratio of the summed times, not a mean of ratios: 3 s for pixman against 2 s here gives
    // 1.5. It stays 0 if no time was measured, which avoids dividing by zero.
    st.counters["ratio"] = ours > 0 ? theirs / ours : 0;
}
#endif

// The static object at the end of this struct runs the constructor before main, so the benchmarks
// are registered by the time the library looks for them.
struct Registrar {
    Registrar() {
        struct Entry {
            const char* name;
            Op op;
#if SORVEK_HAVE_PIXMAN
            PixOp pix;
#endif
        };
#if SORVEK_HAVE_PIXMAN
// The comma is part of the macro, so without pixman both the value and its separator vanish and
// the entries still match the shorter Entry.
#define PIX(x) , PixOp::x
#else
#define PIX(x)
#endif
        const Entry entries[] = {
            {"copy", [](Scene& s) { GrpCopy(s.src, s.r, s.dst, s.r); } PIX(kCopy)},
            {"fill", [](Scene& s) { GrpFillRect(s.dst, s.r, 0x00804020); } PIX(kFill)},
            {"blend", [](Scene& s) { GrpBlendCopy(s.src, s.r, s.dst, s.r, 128); } PIX(kBlend)},
            {"alpha", [](Scene& s) { GrpCopyThroughAlpha(s.src, s.r, s.dst, s.r, 0); } PIX(kAlpha)},
            {"add", [](Scene& s) { GrpAddCopy(s.src, s.r, s.dst, s.r, 0); } PIX(kAdd)},
            {"multiply", [](Scene& s) { GrpMultiplyCopy(s.src, s.r, s.dst, s.r, 0); } PIX(kMultiply)},
            {"lighten", [](Scene& s) { GrpLightenCopy(s.src, s.r, s.dst, s.r, 0); } PIX(kLighten)},
            {"glyph", [](Scene& s) { GrpFillMasked(s.mask, s.r, s.dst, s.r, 0x00804020); } PIX(kGlyph)},
        };
#undef PIX
        for (const Size& sz : kSizes) {
            benchmark::RegisterBenchmark((std::string("pixels/memcpy/") + sz.name).c_str(), Memcpy, sz);
            for (const Entry& e : entries) {
                // The library copies the name and the arguments, so the temporary string and the
                // local entries table may go once the constructor returns.
                benchmark::RegisterBenchmark((std::string("pixels/") + e.name + "/" + sz.name).c_str(), RunOp, sz, e.op);
#if SORVEK_HAVE_PIXMAN
                benchmark::RegisterBenchmark((std::string("pixels/") + e.name + "/pixman_r8g8b8/" + sz.name).c_str(), Pixman,
                                             sz, e.pix, false);
                benchmark::RegisterBenchmark((std::string("pixels/") + e.name + "/pixman_x8r8g8b8/" + sz.name).c_str(),
                                             Pixman, sz, e.pix, true);
#endif
            }
#if SORVEK_HAVE_PIXMAN
            benchmark::RegisterBenchmark((std::string("pixels/glyph/over_pixman_x8r8g8b8/") + sz.name).c_str(), GlyphOverPixman,
                                         sz);
#endif
        }
    }
} registrar;

}  // namespace
