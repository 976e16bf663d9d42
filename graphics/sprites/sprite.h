// Sprites: a rectangle of one page (the source) shown at a position on
// another page (the destination). Only the frame composition draws them,
// bottom to top in SpriteList order; scripts hold sprite ids that are checked
// against the sprite table on every use. Main thread only.
#pragma once

#include <cstdint>

#include "graphics/pages/page.h"

namespace graphics {

// Off every page: where a sprite sits until a script moves it.
inline constexpr int kSpriteOffPage = 100000;
inline constexpr int kFrameEntries = 64;
inline constexpr int kAlphaEntries = 32;
inline constexpr int kScaleEntries = 32;

struct TAnimEntry {
    int32_t value = 0;
    int32_t time = 0;  // below 0: the table ends on this entry
};
struct TScaleEntry {
    float value = 1.0f;
    int32_t time = 0;  // duration and easing bits
};

// The stepping state every table shares.
struct TTableState {
    int state = 0;             // 0 stopped, 1 running, 2 running after a wrap
    uint32_t entry_start = 0;  // clock at the current entry's start
    int32_t entry_time = 0;    // the current entry's time
    int index = -1;            // -1 before the first entry
    int count = 0;
};

struct TSpriteMove {
    int state = 0;  // 0 none, 1 moving, 2 arrived
    uint32_t easing = 0;
    uint32_t start = 0;
    int32_t duration = 0;
    int start_x = 0, start_y = 0;
    int64_t delta_x = 0, delta_y = 0;  // wide: a script may move across the whole int range
};

struct TFrameAnim {
    TTableState t;
    TAnimEntry entries[kFrameEntries];
};

struct TAlphaAnim {
    TTableState t;
    int previous = 0;
    TAnimEntry entries[kAlphaEntries];
};

struct TSmoothAnim {
    int on = 0;
    uint32_t last_build = 0;
    int frame_changed = 0;
    int next_x = 0, next_y = 0;
    TPage* work = nullptr;
};

struct TSpriteTransform {
    int on = 0;
    TPage* work = nullptr;
    int32_t stamp = 0;  // 0: rebuild; else the clock of the last build
    int work_w = 0, work_h = 0;
    int work_x = 0, work_y = 0;
};

struct TSpriteRotation {
    int state = 0;  // 0 none, 1 once, 2 repeating
    float current = 0.0f, start = 0.0f, end = 0.0f;  // degrees
    uint32_t start_time = 0;
    int32_t duration = 0;
};

struct TScaleAnim {
    TTableState t;
    float current = 1.0f;
    float previous = 1.0f;
    uint32_t easing = 0;
    TScaleEntry entries[kScaleEntries];
};

struct TSprite {
    uint32_t id = 0;  // the script's handle
    TPage* source = nullptr;
    TRect src;  // the shown rectangle of the source (the current frame)
    TPage* dest = nullptr;
    int x = kSpriteOffPage, y = kSpriteOffPage;  // a transformed sprite's centre
    int auto_release = 0;                        // the source goes with the sprite
    int initial_x = 0, initial_y = 0;            // frame -2
    int alpha = 0;                               // 0 opaque .. 255 not drawn
    uint32_t group = 0;                          // the founder's id
    int hide = 0;                                // shown at 0, hidden below
    int updated = 0;                             // marked once per update
    TSpriteMove move;
    TFrameAnim frame;
    TAlphaAnim alpha_anim;
    TSmoothAnim smooth;
    TSpriteTransform transform;
    TSpriteRotation rotation;
    TScaleAnim scale_x, scale_y;
    int permanent = 0;
    TSprite* prev = nullptr;  // toward the head (top)
    TSprite* next = nullptr;  // toward the tail (bottom)
};

// Head = the topmost sprite, drawn last.
extern TSprite* SpriteList;
TSprite* SpriteListTail();

// A new sprite at the head, its destination's grid one user more (or a new
// grid). Never null.
TSprite* CreateSprite(TPage* source, int sx, int sy, int sw, int sh, TPage* dest);
// Nothing for a permanent sprite; else unlinks and frees it with its work
// pages.
void FreeSprite(TSprite* sprite);
TSprite* SpriteFromHandle(uint32_t id);
// 0 for a live sprite id, else 1.
int IsNotSprite(uint32_t id);
int IsSpriteSourcePage(const TPage* page);
int IsSpriteDestPage(const TPage* page);
int CountSprites();
// After the start-up script: every sprite and grid survives game resets.
void MakeSpritesPermanent();
// The game reset's sprite step.
void ReleaseAllSprites();
// Every sprite, permanent ones too (tests, fuzzing).
void DestroyAllSprites();

// List surgery for the stacking commands.
void UnlinkSprite(TSprite* s);
void InsertSpriteAbove(TSprite* s, TSprite* at);  // null: at the head
void InsertSpriteBelow(TSprite* s, TSprite* at);  // null: at the tail

// Marks the sprite's area: the work square of a transformed sprite, else the
// source rectangle on the source page (the marking carries it onward).
void MarkSpriteArea(TSprite* s);
// The same once per update (the updated flag).
void MarkSpriteOnce(TSprite* s);

// Timed state, advanced by the composition and by sprite_paste.
void UpdateSprite(TSprite* s);
void StepSpriteMove(TSprite* s);

// The composition's and the page commands' view of the sprites; installed
// by CreateSprite, so only a program that makes sprites has them.
void InstallSpriteSeams();

}  // namespace graphics
