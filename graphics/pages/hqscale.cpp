// The smooth scaler: bilinear filtering in fixed point (2.14 for positions
// and horizontal weights, 8 bits for the vertical weight), split into bands
// of destination rows that run on short-lived threads.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "engine/system/sysinfo.h"
#include "graphics/pages/modify.h"
#include "graphics/pages/rows.h"

namespace graphics {

namespace {

constexpr int64_t kOne = 16384;  // 1.0 in 2.14

// Everything a band reads; set before the threads start and shared read-only.
struct Job {
    const TPage* sp;
    TPage* dp;
    int bpp;
    int64_t F, P;  // horizontal step and the first column's source position
    int64_t L, Q;  // vertical step and the first row's source position
    int dx0, dy0, dw;
    // Per destination column: the byte offset of its left source pixel in a
    // row, and the weight of the right one (the 14-bit fraction).
    std::vector<int32_t> col_offset;
    std::vector<int32_t> col_weight;
};

// The step 16384 / scale truncated, or false for a scale that gives no
// usable step (not positive, NaN, or a step beyond 32 bits).
bool Step(double scale, int64_t* step) {
    if (!(scale > 0)) return false;
    double f = static_cast<double>(kOne) / scale;
    if (!(f < 2147483648.0)) return false;
    *step = static_cast<int64_t>(f);
    return true;
}

// a * b + c in 64 bits; false on overflow.
bool MulAdd(int64_t a, int64_t b, int64_t c, int64_t* out) {
    int64_t m;
    return !__builtin_mul_overflow(a, b, &m) && !__builtin_add_overflow(m, c, out);
}

// Positions along one axis: the first destination position and count are
// narrowed so that every sample lies from the clipped source's first pixel
// up to, not including, its last one (the filter reads the next pixel).
// false when nothing is left.
bool FitAxis(int64_t centre_src, int64_t centre_dst, int64_t step, int src0, int src_len, int* dst0, int* dst_len,
             int64_t* pos) {
    int64_t p;
    if (!MulAdd(-step, centre_dst - *dst0, centre_src * kOne + step / 2 - kOne / 2, &p)) return false;
    const int64_t lo = int64_t{src0} * kOne, hi = (int64_t{src0} + src_len - 1) * kOne;
    while (p < lo) {
        ++*dst0;
        --*dst_len;
        p += step;
        if (*dst_len <= 0) return false;
    }
    for (;;) {
        int64_t last;
        if (MulAdd(step, *dst_len - 1, p, &last) && last < hi) break;
        --*dst_len;
        if (*dst_len <= 0) return false;
    }
    *pos = p;
    return true;
}

// One source row resampled horizontally into out (dw pixels).
void Resample(const Job& j, const uint8_t* row, uint8_t* out) {
    const int32_t* off = j.col_offset.data();
    const int32_t* wt = j.col_weight.data();
    if (j.bpp == 3) {
        for (int k = 0; k < j.dw; ++k) {
            const uint8_t* s = row + off[k];
            const int f = wt[k], g = static_cast<int>(kOne) - f;
            out[3 * k] = static_cast<uint8_t>((s[0] * g + s[3] * f) >> 14);
            out[3 * k + 1] = static_cast<uint8_t>((s[1] * g + s[4] * f) >> 14);
            out[3 * k + 2] = static_cast<uint8_t>((s[2] * g + s[5] * f) >> 14);
        }
    } else {
        for (int k = 0; k < j.dw; ++k) {
            const uint8_t* s = row + off[k];
            const int f = wt[k];
            out[k] = static_cast<uint8_t>((s[0] * (static_cast<int>(kOne) - f) + s[1] * f) >> 14);
        }
    }
}

// out = ((v + 1) lower + (256 - v) upper) >> 8 over n bytes (the blend of
// the constant-level copy, which fits 16 bits).
void BlendRows(const uint8_t* upper, const uint8_t* lower, int v, uint8_t* out, size_t n) {
    const int a = v + 1, b = 256 - v;
    std::memcpy(out, upper, n);
#if defined(__SSE2__)
    const __m128i va = _mm_set1_epi16(static_cast<short>(a)), vb = _mm_set1_epi16(static_cast<short>(b));
#endif
    rows::ByteRow(out, lower, n, SORVEK_VEC([&](__m128i u, __m128i l) {
                      return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(l, va), _mm_mullo_epi16(u, vb)), 8);
                  }),
                  [&](int u, int l) { return (a * l + b * u) >> 8; });
}

// Destination rows [first, end) of the job.
void RunBand(const Job& j, int first, int end) {
    if (first >= end) return;
    const size_t n = static_cast<size_t>(j.dw) * j.bpp;
    std::vector<uint8_t> up(n + 256), low(n + 256);
    int64_t have_up = -1, have_low = -1;  // source rows held in the buffers
    for (int r = first; r < end; ++r) {
        const int64_t Y = j.Q + r * j.L;
        const int64_t y0 = Y / kOne;
        const int v = static_cast<int>((Y >> 6) & 255);
        uint8_t* out = j.dp->Row(j.dy0 + r) + static_cast<ptrdiff_t>(j.dx0) * j.bpp;
        const uint8_t* su = j.sp->Row(static_cast<int>(y0));
        const uint8_t* sl = j.sp->Row(static_cast<int>(y0 + 1));
        if (j.F == kOne) {
            const ptrdiff_t off = (j.P / kOne) * j.bpp;
            BlendRows(su + off, sl + off, v, out, n);
            continue;
        }
        // Each source row is resampled once per band: the previous lower row
        // becomes the new upper one by swapping the buffers.
        if (have_low == y0) {
            std::swap(up, low);
            std::swap(have_up, have_low);
        }
        if (have_up != y0) {
            Resample(j, su, up.data());
            have_up = y0;
        }
        if (have_low != y0 + 1) {
            Resample(j, sl, low.data());
            have_low = y0 + 1;
        }
        BlendRows(up.data(), low.data(), v, out, n);
    }
}

}  // namespace

int ScalerBandCount(int sh, int processors) {
    if (sh < 100) return 1;
    if (processors > 7) return 8;
    if (processors > 3) return 4;
    if (processors > 1) return 2;
    return 1;
}

void HQGrpModifyCopyInBands(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, double xs, double ys,
                            int bands) {
    if (!sp || !dp) return;
    if (sp->is8bit != dp->is8bit) {
        std::fputs("HQGrpModifyCopy NotSupportFormat\n", stderr);
        return;
    }
    const int64_t scx = int64_t{sr.x} + sr.w / 2, scy = int64_t{sr.y} + sr.h / 2;
    const int64_t dcx = int64_t{dr.x} + dr.w / 2, dcy = int64_t{dr.y} + dr.h / 2;
    TRect s = sr, d = dr;
    if (ClipRect(sp, &s) || ClipRect(dp, &d)) return;
    Job j{sp, dp, sp->BytesPerPixel(), 0, 0, 0, 0, 0, 0, 0, {}, {}};
    if (!Step(xs, &j.F) || !Step(ys, &j.L)) return;
    int dx0 = d.x, dw = d.w, dy0 = d.y, dh = d.h;
    if (!FitAxis(scx, dcx, j.F, s.x, s.w, &dx0, &dw, &j.P)) return;
    if (!FitAxis(scy, dcy, j.L, s.y, s.h, &dy0, &dh, &j.Q)) return;
    j.dx0 = dx0, j.dy0 = dy0, j.dw = dw;
    if (j.F != kOne) {
        j.col_offset.resize(static_cast<size_t>(dw));
        j.col_weight.resize(static_cast<size_t>(dw));
        for (int k = 0; k < dw; ++k) {
            const int64_t p = j.P + k * j.F;
            j.col_offset[static_cast<size_t>(k)] = static_cast<int32_t>((p / kOne) * j.bpp);
            j.col_weight[static_cast<size_t>(k)] = static_cast<int32_t>(p & (kOne - 1));
        }
    }
    // Rows are counted from the first written destination row.
    bands = std::max(1, std::min(bands, dh));
    if (bands == 1) {
        RunBand(j, 0, dh);
        return;
    }
    const int q = dh / bands;
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(bands));
    std::vector<std::pair<int, int>> on_caller;
    for (int k = 0; k < bands; ++k) {
        int first = k * q, end = k == bands - 1 ? dh : (k + 1) * q;
        try {
            threads.emplace_back(RunBand, std::cref(j), first, end);
        } catch (const std::system_error&) {
            on_caller.emplace_back(first, end);  // no thread: the caller does it
        }
    }
    for (auto [first, end] : on_caller) RunBand(j, first, end);
    for (std::thread& t : threads) t.join();
}

void HQGrpModifyCopy(const TPage* sp, const TRect& sr, TPage* dp, const TRect& dr, double xs, double ys) {
    TRect s = sr;
    int sh = sp && !ClipRect(sp, &s) ? s.h : 0;
    HQGrpModifyCopyInBands(sp, sr, dp, dr, xs, ys, ScalerBandCount(sh, engine::GetProcessorCount()));
}

}  // namespace graphics
