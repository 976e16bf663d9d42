// Inside the sprite module: the table stepper that the frame, alpha and
// scale tables share, clock arithmetic, and the transform steps of an update.
#pragma once

#include <algorithm>
#include <cstdint>

#include "engine/vm/vm_clock.h"
#include "graphics/sprites/sprite.h"

namespace graphics {

// Duration and easing bits of a move's or a scale entry's time.
inline constexpr uint32_t kTimeMask = 0x84FFFFFF;
inline constexpr uint32_t kEasingMask = 0x78000000;
inline constexpr uint32_t kEaseInX = 0x40000000, kEaseOutX = 0x20000000;
inline constexpr uint32_t kEaseInY = 0x10000000, kEaseOutY = 0x08000000;
inline constexpr double kPi = 3.1415926535;
// Entries one update may pass per table.
inline constexpr int kMaxStepsPerUpdate = 100;

// a - b on the 32-bit clock, as the signed distance it stands for.
inline int64_t ClockDiff(uint32_t a, uint32_t b) { return static_cast<int32_t>(a - b); }
inline int ClampToInt(int64_t v) { return static_cast<int>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// Advances a table to the clock. time_of(index) is an entry's raw time, of
// which `mask` keeps the duration (scale tables carry easing bits);
// leave(index) runs before the index moves on from an entry (not -1);
// enter(index) after it lands on an entry with a time of 0 or more. Answers
// whether a step was taken and leaves the time into the entry in *e.
template <class TimeOf, class Leave, class Enter>
bool StepTable(TTableState& t, uint32_t clock, uint32_t mask, int64_t* e_out, TimeOf time_of, Leave leave,
               Enter enter) {
    int64_t e = ClockDiff(clock, t.entry_start);
    if (e < 0) e = -e;
    bool stepped = false;
    if (t.count <= 0) {
        // Nothing to play: the table stops where it is.
        t.state = 0;
        *e_out = 0;
        return false;
    }
    for (int n = 0; n < kMaxStepsPerUpdate && e >= t.entry_time; ++n) {
        stepped = true;
        e -= t.entry_time;
        if (t.index != -1) leave(t.index);
        if (++t.index >= t.count) {
            t.index = 0;
            t.state = 2;
        }
        const int32_t next = time_of(t.index);
        if (next < 0) {
            t.state = 0;
            e = 0;
            break;
        }
        t.entry_time = static_cast<int32_t>(static_cast<uint32_t>(next) & mask);
        enter(t.index);
        if (e < t.entry_time) break;
    }
    if (stepped) t.entry_start = clock - static_cast<uint32_t>(e);
    *e_out = e;
    return stepped;
}

// The transform's half of an update (the smooth cross-fade, rotation,
// scales and the work page), built beside the transform commands.
void StepSmoothAnimation(TSprite* s);
void StepSpriteRotation(TSprite* s);
void StepSpriteScaleX(TSprite* s);
void StepSpriteScaleY(TSprite* s);
void RebuildSpriteWork(TSprite* s);
// The smooth animation's page of the source rectangle's size (zeroed), in
// place of the old one.
void MakeSmoothPage(TSprite* s);

// The sprite of argument 1, or null after "<prefix>スプライトが存在しません".
TSprite* AnimSpriteArg(int32_t argc, const char* prefix);

// The source origin of frame n of a sprite's sheet (frame -2: the initial
// origin).
void FrameOrigin(const TSprite* s, int32_t frame, int* x, int* y);

}  // namespace graphics
