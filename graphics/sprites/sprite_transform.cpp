// The transform's half of a sprite update: smooth cross-fades, rotation,
// the scale tables and the work page the transformed picture is drawn into.
#include <cmath>
#include <cstring>

#include "engine/config/settings.h"
#include "graphics/pages/modify.h"
#include "graphics/pages/pixels.h"
#include "graphics/screen/dirty.h"
#include "graphics/sprites/sprite_anim.h"

namespace graphics {

namespace {

// A page with an alpha page of 255 (clear) that it owns.
void GiveClearAlpha(TPage* page, int keep) {
    // If the alpha page cannot be made, the page simply stays without one. The fill goes by stride
    // rather than width, so it covers whole rows including any padding.
    TPage* alpha = CreatePage8Raw(page->width, page->height, keep);
    if (!alpha) return;
    std::memset(alpha->bits, 255, static_cast<size_t>(alpha->stride) * alpha->height);
    page->alphaPage = alpha;
    page->ownsAlpha = 1;
}

// The alpha pointer is read before the page goes, as it cannot be read afterwards. A page that is
// its own alpha is freed once.
void FreeWithAlpha(TPage* page) {
    if (!page) return;
    TPage* alpha = page->alphaPage;
    FreePage(page, 1);
    if (alpha && alpha != page) FreePage(alpha, 1);
}

// Keeps NaN and infinity out of the size arithmetic in RebuildSpriteWork; converting a NaN to an
// integer is undefined.
bool FiniteScale(float v) { return std::isfinite(v); }

// Moves one axis's table to the clock and works out the scale between the entry just left and the
// current one. The leave callback keeps the old value as the starting point, and the enter
// callback picks up the easing bits that kTimeMask strips from the duration.
void StepScale(TSprite* s, TScaleAnim& a) {
    if (a.t.state == 0) return;
    int64_t e;
    StepTable(
        a.t, engine::GetVmTick(), kTimeMask, &e, [&](int k) { return a.entries[k].time; },
        [&](int k) { a.previous = a.entries[k].value; },
        [&](int k) { a.easing = static_cast<uint32_t>(a.entries[k].time) & kEasingMask; });
    // No entry has been reached yet, so there is no value to read.
    if (a.t.index < 0) return;
    const double T = a.t.entry_time, v = a.entries[a.t.index].value, p = a.previous;
    // The time can still exceed the entry when StepTable hits its step limit, so it is held to the
    // duration. The inner max keeps the upper bound from falling below the lower one, which clamp
    // does not allow.
    const double t = std::clamp(static_cast<double>(e), 0.0, std::max(T, 0.0));
    double scale = v;
    // A stopped table ends on its last entry's value.
    if (T >= 1 && a.t.state != 0) {
        if (a.easing & kEaseInX) scale = p + (v - p) - (v - p) * std::sin((T - t) * kPi / T * 0.5);
        else if (a.easing & kEaseOutX) scale = p + (v - p) * std::sin(t * kPi / T * 0.5);
        else scale = (p * (T - t) + v * t) / T;
    }
    const float f = static_cast<float>(scale);
    // An unchanged scale leaves the stamp alone, which spares the work page a rebuild.
    if (f == a.current) return;
    a.current = f;
    s->transform.stamp = 0;
}

// The work page of the given size and kind, reused when it matches.
TPage* WorkPage(TSprite* s, int w, int h) {
    TSpriteTransform& t = s->transform;
    const TPage* src = s->source;
    // The cross-fade page is always 24-bit, so an 8-bit source gets an 8-bit work page only while
    // smoothing is off.
    const bool eight = src->is8bit && !s->smooth.on;
    const bool alpha = src->alphaPage != nullptr;
    TPage* work = t.work;
    if (work && work->width == w && work->height == h && (work->is8bit != 0) == eight &&
        (work->alphaPage != nullptr) == alpha) {
        // A reused page still has the alpha of the last picture, so it is reset to clear before
        // the next copy.
        if (alpha) std::memset(work->alphaPage->bits, 255, static_cast<size_t>(work->alphaPage->stride) * h);
        return work;
    }
    // Cleared before the old page is freed, so a failed creation below leaves null and not a
    // pointer to a freed page.
    t.work = nullptr;
    FreeWithAlpha(work);
    work = eight ? CreatePage8Raw(w, h, 0) : CreatePage24Raw(w, h, 0);
    if (!work) return nullptr;
    // 8-bit pixels are palette indexes, so the new page needs the source's colours to show the
    // same picture.
    if (eight) std::memcpy(work->palette, src->palette, sizeof(RgbQuad) * 256);
    if (alpha) GiveClearAlpha(work, 0);
    t.work = work;
    return work;
}

}  // namespace

// m.work stays null unless the new page is complete. StepSmoothAnimation then draws nothing, and
// RebuildSpriteWork falls back to the source page.
void MakeSmoothPage(TSprite* s) {
    TSmoothAnim& m = s->smooth;
    TPage* old = m.work;
    m.work = nullptr;
    FreeWithAlpha(old);
    if (!s->source || s->src.w <= 0 || s->src.h <= 0) return;
    // Kept for a permanent sprite, so a reset never frees it under the sprite.
    TPage* page = CreatePage24(s->src.w, s->src.h, s->permanent);
    if (!page) return;
    if (s->source->alphaPage) GiveClearAlpha(page, s->permanent);
    m.work = page;
    // Makes the next StepSmoothAnimation fill the zeroed page at once, without waiting for its
    // 50-tick interval.
    m.frame_changed = 1;
}

// Draws the current frame into the smooth page and blends the table's next frame over it. A frame
// change is handled immediately; otherwise the blend is renewed at most once in 50 ticks.
void StepSmoothAnimation(TSprite* s) {
    TSmoothAnim& m = s->smooth;
    const uint32_t clock = engine::GetVmTick();
    int64_t since = ClockDiff(clock, m.last_build);
    if (since < 0) since = -since;
    if (!m.frame_changed && since < 50) return;
    m.last_build = clock;
    const TFrameAnim& f = s->frame;
    if (m.frame_changed) {
        m.next_x = s->src.x, m.next_y = s->src.y;
        if (f.t.count > 0) {
            // The frame after the last is the first: with 3 entries, index 2 leads to 0. A table
            // not yet started has index -1 and also leads to 0.
            const int next = f.t.index + 1 >= f.t.count || f.t.index + 1 < 0 ? 0 : f.t.index + 1;
            FrameOrigin(s, f.entries[next].value, &m.next_x, &m.next_y);
        }
        s->transform.stamp = 0;
    }
    // If both frames show the same place there is nothing to fade, but after a frame change the
    // page must still be rewritten once.
    if (!m.frame_changed && m.next_x == s->src.x && m.next_y == s->src.y) return;
    m.frame_changed = 0;
    TPage* work = m.work;
    if (!work || !s->source) return;
    int64_t apart = ClockDiff(clock, f.t.entry_start);
    if (apart < 0) apart = -apart;
    // The current frame's share, falling from 255 to 0 over the entry: 250 ticks into 1000 give
    // 255 - 63 = 192. A duration of 0 is divided as 1.
    const int64_t level = std::clamp<int64_t>(255 - apart * 255 / std::max<int32_t>(f.t.entry_time, 1), 0, 255);
    const TRect at{0, 0, work->width, work->height};
    const TRect cur{s->src.x, s->src.y, s->src.w, s->src.h}, next{m.next_x, m.next_y, s->src.w, s->src.h};
    GrpCopy(s->source, cur, work, at);
    TPage* sa = s->source->alphaPage;
    if (sa && work->alphaPage) GrpCopy(sa, cur, work->alphaPage, at);
    // A stopped table has no next frame to fade to, and at 255 the plain copy is already the
    // result. The alpha pages are blended at the same level, so shape and colour change together.
    if (f.t.state != 0 && level != 255) {
        GrpBlendCopy(s->source, next, work, at, static_cast<int>(level));
        if (sa && work->alphaPage) GrpBlendCopy(sa, next, work->alphaPage, at, static_cast<int>(level));
    }
    MarkSpriteOnce(s);
}

void StepSpriteRotation(TSprite* s) {
    TSpriteRotation& r = s->rotation;
    int64_t u = ClockDiff(engine::GetVmTick(), r.start_time);
    if (u < 0) u = -u;
    // In state 1 the time is capped at the duration, so the final step lands on the end angle. A
    // turn from 0 to 90 over 1000 stands at 45 after 500.
    if (r.state == 1) {
        if (u >= r.duration) r.state = 0;
        u = std::min<int64_t>(u, r.duration);
    }
    // A turn of no duration is at its end at once (no division by 0).
    const float angle = r.duration == 0 ? r.end
                                        : (r.end - r.start) / static_cast<float>(r.duration) * static_cast<float>(u) +
                                              r.start;
    if (angle == r.current) return;
    r.current = angle;
    s->transform.stamp = 0;
}

void StepSpriteScaleX(TSprite* s) { StepScale(s, s->scale_x); }
void StepSpriteScaleY(TSprite* s) { StepScale(s, s->scale_y); }

// Draws the source or cross-fade page, scaled and turned, into a page that covers only the visible
// part of a square centred on s->x, s->y.
void RebuildSpriteWork(TSprite* s) {
    TSpriteTransform& t = s->transform;
    // Marked first, while work_w and work_h still give the old size.
    if (t.work) MarkDirtyRect(t.work, TRect{0, 0, t.work_w, t.work_h});
    const uint32_t clock = engine::GetVmTick();
    // A stamp of 0 means the page is out of date, so a clock of 0 is stored as 1.
    t.stamp = static_cast<int32_t>(clock == 0 ? 1 : clock);
    const float xs = s->scale_x.current, ys = s->scale_y.current;
    const int w = s->src.w, h = s->src.h;
    // Nothing to draw, or no size to draw it at: the sprite shows nothing.
    if (!s->source || w <= 0 || h <= 0 || !FiniteScale(xs) || !FiniteScale(ys)) {
        t.work_w = t.work_h = 0;
        return;
    }
    // Half the diagonal is the furthest a corner gets from the centre, so the square holds the
    // picture at any angle.
    const double E = std::sqrt(static_cast<double>(w / 2) * (w / 2) + static_cast<double>(h / 2) * (h / 2));
    // The square's size only: the copy itself takes any finite scale.
    const double ax = std::min(std::fabs(static_cast<double>(xs)), 1024.0);
    const double ay = std::min(std::fabs(static_cast<double>(ys)), 1024.0);
    // Rounded up in steps of 50 so that small scale changes keep the size and WorkPage can reuse
    // its page. A 60 x 80 picture has E = 50; scales 1 and 1.5 both give v = 2 and a side of 200.
    const int64_t v = (std::max(static_cast<int64_t>(E * ax) + 1, static_cast<int64_t>(E * ay) + 1) + 50) / 50;
    const int64_t side = v * 100;
    int64_t wx = int64_t{s->x} - v * 50, wy = int64_t{s->y} - v * 50, ww = side, wh = side, ox = 0, oy = 0;
    // Only the square's part on the client gets a page.
    if (wx < 0) ox = wx, ww += wx, wx = 0;
    // The cut-off part is kept as a negative offset. With v = 2 and s->y = 30 the top is -70, so
    // oy = -70, wh = 130 and wy = 0; drawing the square from -70 keeps the centre at 30.
    if (wy < 0) oy = wy, wh += wy, wy = 0;
    const int64_t cw = engine::GetClientWidth(), ch = engine::GetClientHeight();
    if (wx + ww >= cw) ww = cw - wx;
    if (wy + wh >= ch) wh = ch - wy;
    t.work_x = ClampToInt(wx), t.work_y = ClampToInt(wy);
    // The square lies wholly off the client. A size of 0 makes the sprite show nothing, while
    // t.work stays for later reuse.
    if (ww <= 0 || wh <= 0 || wx > cw || wy > ch) {
        t.work_w = t.work_h = 0;
        return;
    }
    t.work_w = static_cast<int>(ww), t.work_h = static_cast<int>(wh);
    TPage* work = WorkPage(s, t.work_w, t.work_h);
    if (!work) {
        t.work_w = t.work_h = 0;
        return;
    }
    const uint8_t* first = s->source->bits;
    GrpFillRect(work, TRect{0, 0, work->width, work->height}, first[0] << 16 | first[1] << 8 | first[2]);
    work->drawMode = s->source->drawMode;
    const TRect square{ClampToInt(ox), ClampToInt(oy), ClampToInt(side), ClampToInt(side)};
    // The cross-fade page holds just the shown rectangle, so it is read from 0, 0, whereas the
    // source is read at s->src.
    if (s->smooth.on && s->smooth.work) {
        GrpModifyCopy(s->smooth.work, TRect{0, 0, w, h}, work, square, s->rotation.current, xs, ys);
    } else {
        GrpModifyCopy(s->source, s->src, work, square, s->rotation.current, xs, ys);
    }
    MarkDirtyRect(work, square);
}

}  // namespace graphics
