// hitarea_poll's eight steps: keyboard focus, arrow navigation, shortcut
// keys, the button callback, decide, cancel, skip, and leave before enter.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "engine/vm/input_codes.h"
#include "engine/vm/thread.h"
#include "platform/win32_types.h"
#include "shell/hit_areas.h"
#include "shell/input_state.h"

namespace shell {

using namespace engine;
using namespace platform;

namespace {

// A candidate must be nearer than this to be chosen, so one at a distance of 9999 or more is not
// reached by the arrows.
constexpr int kNoLimit = 9999;
constexpr int kSecondPassMargin = 16;

enum class Way { kNone, kLeft, kUp, kRight, kDown };

Way WayOf(int k) {
    switch (k) {
    case VK_LEFT: case 0x64: return Way::kLeft;
    case VK_UP: case 0x68: return Way::kUp;
    case VK_RIGHT: case 0x66: return Way::kRight;
    case VK_DOWN: case 0x62: return Way::kDown;
    default: return Way::kNone;
    }
}

struct Poll {
    TScriptThread* t;
    TCallFrame* f;
    std::vector<THitArea>* areas;  // never null here (an empty list stands in)
    // px and py are the pointer as read, rx and ry the same point with the thread's offset taken
    // off, which is the form the areas are stored in.
    int px, py, rx, ry;
    bool decide, cancel, skip;
    int k;
    TPollCall call;
};

void Call(Poll& p, uint32_t function, std::initializer_list<int32_t> values) {
    p.call.function = function;
    p.call.count = 0;
    // The array holds 20 values and is not checked here; the longest list passed in this file has
    // five.
    for (int32_t v : values) p.call.values[p.call.count++] = v;
}

void CallArea(Poll& p, uint32_t function, const THitArea& a) { Call(p, function, {a.id, a.x, a.y, a.w, a.h}); }

// Aims at the centre of the area, with the offset added back: x 100, width 50 and offset 10 give
// 100 + 25 + 10 = 135. rx and ry are not changed, so Hover in the same poll still tests the
// position read at the start.
void MovePointerTo(Poll& p, const THitArea& a) {
    const int x = a.x + a.w / 2 + p.t->hit_offset_x;
    const int y = a.y + a.h / 2 + p.t->hit_offset_y;
    SetMousePosition(x, y);
    p.px = x;
    p.py = y;
}

THitArea* Focused(Poll& p) { return FindHitArea(p.t, p.f->hit_focused_area); }

// Step 2.1.
void FocusForKeyboard(Poll& p) {
    // A focus that still exists is kept. Otherwise the remembered area is tried, then the first
    // one added with a negative key; with none of these the pointer stays where it is.
    if (Focused(p)) return;
    THitArea* focus = FindHitArea(p.t, p.f->hit_remembered_area);
    if (!focus) {
        for (THitArea& a : *p.areas) {
            if (a.key < 0) {
                focus = &a;
                p.f->hit_remembered_area = a.serial;
                break;
            }
        }
    }
    if (!focus) return;
    p.f->hit_focused_area = focus->serial;
    MovePointerTo(p, *focus);
}

// Zero or negative when the spans do not meet: 0 to 10 against 15 to 20 gives 10 - 15 = -5.
int Overlap(int a0, int a1, int b0, int b1) { return std::min(a1, b1) - std::max(a0, b0); }

// The candidate's distance from F in that direction on the first pass, or
// 0 when it is not in that direction.
int FirstPassDistance(Way way, const THitArea& f, const THitArea& c) {
    if (way == Way::kUp || way == Way::kDown) {
        const int overlap = Overlap(f.x, f.x + f.w, c.x, c.x + c.w);
        // More than half of either width is enough. With F at 0, width 100, and a candidate at 60,
        // width 60, the overlap is 40: not above 50, but above 30, so it counts.
        if (!(overlap > f.w / 2 || overlap > c.w / 2)) return 0;
        if (way == Way::kUp ? c.y >= f.y : c.y <= f.y) return 0;
        return std::abs(c.y - f.y);
    }
    const int overlap = Overlap(f.y, f.y + f.h, c.y, c.y + c.h);
    if (!(overlap > f.h / 2 || overlap > c.h / 2)) return 0;
    if (way == Way::kLeft ? c.x >= f.x : c.x <= f.x) return 0;
    return std::abs(c.x - f.x);
}

// A looser search that ignores overlap and asks only for more than 16 units in the wanted
// direction. From x 100 going left, 84 gives 0 and 83 gives 17.
int SecondPassDistance(Way way, const THitArea& f, const THitArea& c) {
    switch (way) {
    case Way::kLeft: return c.x < f.x - kSecondPassMargin ? f.x - c.x : 0;
    case Way::kRight: return c.x > f.x + kSecondPassMargin ? c.x - f.x : 0;
    case Way::kUp: return c.y < f.y - kSecondPassMargin ? f.y - c.y : 0;
    case Way::kDown: return c.y > f.y + kSecondPassMargin ? c.y - f.y : 0;
    default: return 0;
    }
}

// Step 2.2.
void Navigate(Poll& p) {
    const Way way = WayOf(p.k);
    THitArea* f = Focused(p);
    if (way == Way::kNone || !f) return;
    const THitArea from = *f;
    THitArea* best = nullptr;
    // The second pass runs only when the first found no candidate, so an area lined up with the
    // focus wins over a nearer one off to the side.
    for (int pass = 0; pass < 2 && !best; ++pass) {
        int limit = kNoLimit;
        for (THitArea& c : *p.areas) {
            // Areas with key 0 cannot be reached by the arrows, and every area sharing the focused
            // one's id is passed over, not just the focused one itself.
            if (c.key == 0 || c.id == from.id) continue;
            const int d = pass == 0 ? FirstPassDistance(way, from, c) : SecondPassDistance(way, from, c);
            // The strict comparison leaves a tie with the area added first.
            if (d != 0 && d < limit) {
                limit = d;
                best = &c;
            }
        }
    }
    if (!best) return;
    p.f->hit_focused_area = p.f->hit_remembered_area = best->serial;
    MovePointerTo(p, *best);
    // Tells Decide that the key of this poll moved the focus; without the mark, Decide refuses to
    // click while a key is present.
    p.f->hit_key_move = 1;
}

// Step 3.
void ShortcutKeys(Poll& p) {
    // A shortcut works over several polls. The first finds the area idle, moves the pointer there
    // and sets key_pressed. Once Hover has entered the area, a poll with no new key takes the key
    // again from that mark, finds the state nonzero and sets decide, so the click follows without
    // a second press.
    if (p.k == 0) {
        for (const THitArea& a : *p.areas) {
            if (a.key_pressed) {
                p.k = a.key & 0xFF;
                break;
            }
        }
    }
    if (p.k == 0) return;
    for (THitArea& a : *p.areas) {
        if (a.key <= 0 || (a.key & 0xFF) != p.k) continue;
        p.f->hit_focused_area = a.serial;
        p.f->hit_remembered_area = 0;
        MovePointerTo(p, a);
        if (a.state != 0) p.decide = true;
        a.key_pressed = 1;
        p.f->hit_key_move = 1;
        return;
    }
}

// Step 4.
bool ButtonCallback(Poll& p) {
    // Leaving before any trigger is taken keeps them for other readers when no callback is set.
    // Otherwise all five are taken together, so erase with down arrives once, as 4 + 16 = 20. The
    // position passed on is the pointer without the offset taken off.
    if (!p.f->hit_button_callback) return false;
    int32_t bits = 0;
    if (TakeInputTrigger(INPUT_WHEEL_FORWARD)) bits |= 1;
    if (TakeInputTrigger(INPUT_WHEEL_BACKWARD)) bits |= 2;
    if (TakeInputTrigger(INPUT_ERASE)) bits |= 4;
    if (TakeInputTrigger(INPUT_UP)) bits |= 8;
    if (TakeInputTrigger(INPUT_DOWN)) bits |= 16;
    if (!bits) return false;
    Call(p, p.f->hit_button_callback, {p.px, p.py, bits});
    return true;
}

// Step 5.
bool Decide(Poll& p) {
    if (!p.decide) return false;
    for (THitArea& a : *p.areas) {
        // Only an entered area can be clicked. State 2 shuts out a second click until the area has
        // been left and entered again.
        if (a.level < p.t->depth || a.state != 1) continue;
        if (p.k != 0 && !p.f->hit_key_move) return false;
        CallArea(p, a.click, a);
        a.state = 2;
        // Moves the pointer far outside the areas, so that a later Hover can leave the clicked
        // one.
        SetMousePosition(-10000, -10000);
        return true;
    }
    if (!p.f->hit_nothing_callback) return false;
    Call(p, p.f->hit_nothing_callback, {p.rx, p.ry});
    SetMousePosition(-10000, -10000);
    return true;
}

// The right and bottom edges are outside: x 10 with width 5 covers 10 to 14, so two areas side by
// side do not share a column.
bool Contains(const THitArea& a, int x, int y) { return a.x <= x && x < a.x + a.w && a.y <= y && y < a.y + a.h; }

// Step 8.
void Hover(Poll& p) {
    const THitArea* over = nullptr;
    for (const THitArea& a : *p.areas) {
        if (Contains(a, p.rx, p.ry)) {
            over = &a;
            break;
        }
    }
    bool someone_in = false;
    for (THitArea& a : *p.areas) {
        if (a.state != 1 && a.state != 2) continue;
        someone_in = true;
        // An area the pointer is no longer over is left first, and the poll ends there. The new
        // area is entered by a later poll, since a poll answers one call at most.
        if (&a == over) continue;
        if (IsMouseMode()) p.f->hit_focused_area = 0;
        CallArea(p, a.leave, a);
        a.state = 0;
        a.key_pressed = 0;
        return;
    }
    // The pointer is still over the area already entered, so there is nothing to report.
    if (someone_in) return;
    for (THitArea& a : *p.areas) {
        if (a.level < p.t->depth || !Contains(a, p.rx, p.ry)) continue;
        p.f->hit_focused_area = a.serial;
        // Only an area with a key is remembered, as the place where keyboard focus resumes later;
        // one without clears the memory.
        p.f->hit_remembered_area = a.key != 0 ? a.serial : 0;
        if (IsMouseMode()) p.f->hit_key_move = 0;
        CallArea(p, a.enter, a);
        a.state = 1;
        return;
    }
}

}  // namespace

TPollCall PollHitAreas() {
    static std::vector<THitArea> none;
    none.clear();
    Poll p{};
    p.t = CurrentThread();
    p.f = CurrentFrame();
    if (!p.t || !p.f) return {};
    THitAreaList* list = HitAreasOf(p.t);
    p.areas = list ? &list->areas : &none;
    // Step 1.
    p.px = GetMouseX();
    p.py = GetMouseY();
    p.rx = p.px - p.t->hit_offset_x;
    p.ry = p.py - p.t->hit_offset_y;
    p.decide = p.t->decide_flag != 0;
    p.cancel = p.t->cancel_flag != 0;
    p.skip = p.t->skip_flag != 0;
    // The flags are cleared whether or not this poll acts on them. A decide that arrives together
    // with a button callback is therefore dropped, not kept for the next poll.
    p.t->decide_flag = p.t->cancel_flag = p.t->skip_flag = 0;
    p.k = TakeLastKey();
    if (HitAreaFreshSet) {
        HitAreaFreshSet = 0;
        SetMouseMode(1);
    }
    // The keyboard steps come before the shortcut keys, so a shortcut has the last word on the
    // focus.
    if (!IsMouseMode()) {
        FocusForKeyboard(p);
        Navigate(p);
    }
    ShortcutKeys(p);
    if (ButtonCallback(p) || Decide(p)) return p.call;
    // Without a callback a cancel is ignored, and the poll goes on to skip and hover.
    if (p.cancel && p.f->hit_cancel_callback) {
        Call(p, p.f->hit_cancel_callback, {p.rx, p.ry});
        SetMousePosition(-10000, -10000);
        return p.call;
    }
    if (p.skip && p.f->hit_skip_callback) {
        Call(p, p.f->hit_skip_callback, {p.rx, p.ry});
        return p.call;
    }
    Hover(p);
    return p.call;
}

}  // namespace shell
