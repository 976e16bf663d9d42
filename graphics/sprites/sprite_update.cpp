// The timed state of a sprite, advanced once per composed frame: the move,
// the frame table and the alpha table (the transform's steps live beside
// the transform commands).
#include <cmath>

#include "graphics/screen/dirty.h"
#include "graphics/sprites/sprite.h"
#include "graphics/sprites/sprite_anim.h"

namespace graphics {

namespace {

// The offset along one axis after t of d milliseconds (d != 0).
double MoveOffset(int64_t delta, int64_t t, int64_t d, uint32_t easing, uint32_t ease_in, uint32_t ease_out) {
    const double dx = static_cast<double>(delta), dt = static_cast<double>(t), dd = static_cast<double>(d);
    if (easing & ease_in) return dx - dx * std::sin((dd - dt) * kPi / dd * 0.5);
    if (easing & ease_out) return dx * std::sin(dt * kPi / dd * 0.5);
    return dx * dt / dd;
}

int NewCoordinate(int start, int64_t delta, int64_t t, int64_t d, uint32_t easing, uint32_t in, uint32_t out) {
    if (d == 0) return ClampToInt(start + delta);
    const double v = std::trunc(static_cast<double>(start) + MoveOffset(delta, t, d, easing, in, out));
    return ClampToInt(static_cast<int64_t>(std::clamp(v, -9.0e18, 9.0e18)));
}

void StepFrames(TSprite* s, uint32_t clock) {
    TFrameAnim& f = s->frame;
    int64_t e;
    const bool stepped = StepTable(
        f.t, clock, 0xFFFFFFFFu, &e, [&](int k) { return f.entries[k].time; }, [](int) {}, [](int) {});
    if (!stepped) return;
    s->smooth.last_build = clock - static_cast<uint32_t>(e);
    s->smooth.frame_changed = 1;
    int x, y;
    FrameOrigin(s, f.entries[f.t.index].value, &x, &y);
    if (x == s->src.x && y == s->src.y) return;
    s->src.x = x;
    s->src.y = y;
    s->transform.stamp = 0;
    MarkSpriteOnce(s);
}

void StepAlpha(TSprite* s, uint32_t clock) {
    TAlphaAnim& a = s->alpha_anim;
    int64_t e;
    StepTable(
        a.t, clock, 0xFFFFFFFFu, &e, [&](int k) { return a.entries[k].time; },
        [&](int k) { a.previous = a.entries[k].value; }, [](int) {});
    if (a.t.index < 0) return;
    const int64_t value = a.entries[a.t.index].value;
    const int64_t T = a.t.entry_time;
    int64_t alpha = value;
    // A table that stopped ends on its last entry's value (the blend would
    // leave it on the value before).
    if (T >= 1 && a.t.state != 0) {
        // 64 bits: a long fade's products pass the 32-bit range.
        alpha = (e * value + (T - e) * a.previous) / T;
        alpha = alpha > 254 ? 255 : alpha < 0 ? 0 : alpha;
    }
    if (alpha == s->alpha) return;
    s->alpha = static_cast<int>(std::clamp<int64_t>(alpha, INT32_MIN, INT32_MAX));
    if (s->transform.on) MarkDirtyRect(s->transform.work, TRect{0, 0, s->transform.work_w, s->transform.work_h});
    else MarkSpriteOnce(s);
}

}  // namespace

void FrameOrigin(const TSprite* s, int32_t frame, int* x, int* y) {
    if (frame == -2) {
        *x = s->initial_x;
        *y = s->initial_y;
        return;
    }
    // A width kept at 0 or less (sprite_clip) gives one column.
    int64_t columns = 1;
    if (s->source && s->src.w > 0) columns = std::max<int64_t>(1, s->source->width / s->src.w);
    *x = ClampToInt(int64_t{s->src.w} * (frame % columns));
    *y = ClampToInt((frame / columns) * int64_t{s->src.h});
}

void StepSpriteMove(TSprite* s) {
    TSpriteMove& m = s->move;
    if (m.state != 1) return;
    // A clock that stepped back holds the move at its start.
    int64_t t = std::max<int64_t>(0, ClockDiff(engine::GetVmTick(), m.start));
    const int64_t d = m.duration;
    if (t >= d) {
        m.state = 2;
        t = d;
    }
    const int nx = NewCoordinate(m.start_x, m.delta_x, t, d, m.easing, kEaseInX, kEaseOutX);
    const int ny = NewCoordinate(m.start_y, m.delta_y, t, d, m.easing, kEaseInY, kEaseOutY);
    if (nx == s->x && ny == s->y) return;
    if (s->transform.on) {
        s->x = nx;
        s->y = ny;
        s->transform.stamp = 0;
    } else {
        MarkDirtyRect(s->dest, TRect{s->x, s->y, s->src.w, s->src.h});
        s->x = nx;
        s->y = ny;
        MarkDirtyRect(s->dest, TRect{s->x, s->y, s->src.w, s->src.h});
    }
    s->updated = 1;
}

void UpdateSprite(TSprite* s) {
    const uint32_t clock = engine::GetVmTick();
    s->updated = 0;
    StepSpriteMove(s);
    if (s->frame.t.state != 0) StepFrames(s, clock);
    if (s->smooth.on) StepSmoothAnimation(s);
    if (s->alpha_anim.t.state != 0) StepAlpha(s, clock);
    if (!s->transform.on) return;
    if (s->rotation.state != 0) StepSpriteRotation(s);
    StepSpriteScaleX(s);
    StepSpriteScaleY(s);
    if (s->transform.stamp == 0 && s->alpha != 255 && s->hide == 0) RebuildSpriteWork(s);
}

}  // namespace graphics
