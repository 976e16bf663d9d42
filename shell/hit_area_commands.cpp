// The "hit areas" commands and the per-thread area lists.
#include "engine/vm/builtin.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "shell/hit_areas.h"
#include "shell/input_state.h"

namespace shell {

using namespace engine;

int HitAreaFreshSet = 0;

namespace {

// Starts at 1 because 0 in a frame's focus fields means no area, and FindHitArea answers null for
// it.
uint32_t g_next_serial = 1;

uint32_t NextSerial() {
    const uint32_t s = g_next_serial++;
    // After 0xFFFFFFFF the counter wraps to 0, which is stepped over so that no area gets the
    // serial meaning none.
    if (g_next_serial == 0) g_next_serial = 1;
    return s;
}

// The optional argument k, 0 when the call gave fewer: below a short call
// ArgInt would read the caller's cells.
int32_t OptionalArg(int32_t argc, int k) { return argc >= k ? ArgInt(k) : 0; }

int CmdMouseGetX(int32_t, int) {
    PushInt(GetMouseX());
    return 0;
}

int CmdMouseGetY(int32_t, int) {
    PushInt(GetMouseY());
    return 0;
}

// Packs the held inputs into one number, so decide together with the backward wheel gives 1 + 16 =
// 17. The inputs are only looked at, not taken, so a later poll can still see their triggers.
int CmdInputGetButtons(int32_t, int) {
    int32_t bits = 0;
    if (IsInputDown(INPUT_DECIDE)) bits |= 1;
    if (IsInputDown(INPUT_CANCEL)) bits |= 2;
    if (IsInputDown(INPUT_SKIP)) bits |= 4;
    if (IsInputDown(INPUT_WHEEL_FORWARD)) bits |= 8;
    if (IsInputDown(INPUT_WHEEL_BACKWARD)) bits |= 16;
    PushInt(bits);
    return 0;
}

int CmdHitAreaClear(int32_t, int) {
    TScriptThread* t = CurrentThread();
    TCallFrame* f = CurrentFrame();
    FreeHitAreas(t);
    t->hit_offset_x = t->hit_offset_y = 0;
    f->hit_nothing_callback = f->hit_cancel_callback = f->hit_skip_callback = 0;
    f->hit_focused_area = f->hit_remembered_area = 0;
    f->hit_key_move = 0;
    SetRunMode(0);
    // Wheel steps and a key left from the previous screen are thrown away here; otherwise the
    // first poll of the new screen would act on them.
    TakeInputTrigger(INPUT_WHEEL_FORWARD);
    TakeInputTrigger(INPUT_WHEEL_BACKWARD);
    ClearLastKey();
    // The next poll sees this and goes to mouse mode before it decides whether to run the keyboard
    // steps.
    HitAreaFreshSet = 1;
    PushInt(0);
    return 0;
}

int CmdHitAreaSetOffset(int32_t, int) {
    TScriptThread* t = CurrentThread();
    t->hit_offset_x = ArgInt(1);
    t->hit_offset_y = ArgInt(2);
    PushInt(0);
    return 0;
}

int CmdHitAreaAdd(int32_t argc, int) {
    TScriptThread* t = CurrentThread();
    THitArea a{};
    a.serial = NextSerial();
    a.id = ArgInt(1);
    a.x = ArgInt(2);
    a.y = ArgInt(3);
    a.w = ArgInt(4);
    a.h = ArgInt(5);
    a.enter = static_cast<uint32_t>(ArgInt(6));
    a.leave = static_cast<uint32_t>(ArgInt(7));
    a.click = static_cast<uint32_t>(ArgInt(8));
    a.key = OptionalArg(argc, 9);
    // Decide and Hover pass over areas whose level is below the thread's current depth, so a
    // deeper script level does not click or enter the areas of the one that called it.
    a.level = t->depth;
    // The list is made on the first add, so a thread without areas holds null, which HitAreasOf
    // and the poll both accept.
    if (!t->hit_areas) t->hit_areas = new THitAreaList;
    HitAreasOf(t)->areas.push_back(a);
    CurrentFrame()->hit_key_move = 0;
    PushInt(0);
    return 0;
}

// Each call replaces all four callbacks: one whose argument is left out becomes 0, which switches
// it off.
int CmdHitAreaSetCallbacks(int32_t argc, int) {
    TCallFrame* f = CurrentFrame();
    f->hit_nothing_callback = static_cast<uint32_t>(OptionalArg(argc, 1));
    f->hit_cancel_callback = static_cast<uint32_t>(OptionalArg(argc, 2));
    f->hit_skip_callback = static_cast<uint32_t>(OptionalArg(argc, 3));
    f->hit_button_callback = static_cast<uint32_t>(OptionalArg(argc, 4));
    PushInt(0);
    return 0;
}

// This command finishes its own call, which is why its row is marked S. The base is worked out
// while the arguments are still on top, the result 0 is put in place, and only then is the
// callback entered, so that it runs above a stack already settled for the caller.
int CmdHitAreaPoll(int32_t argc, int discard) {
    const int32_t base = CurrentFrame()->sp - argc;
    PushInt(0);
    FinishBuiltinCall(base, CurrentFrame()->sp, discard);
    const TPollCall call = PollHitAreas();
    if (call.function) EnterPollCalls(&call, 1);
    return 0;
}

void ForgetAreasOfThread(TScriptThread* t) { FreeHitAreas(t); }

constexpr auto O = TBuiltinKind::kOrdinary;
constexpr auto S = TBuiltinKind::kStackManaging;

const TBuiltinRow kRows[] = {
    {0xefd49bc9, "mouse_get_x", O, CmdMouseGetX},
    {0x72db7abf, "mouse_get_y", O, CmdMouseGetY},
    {0x2075c300, "input_get_buttons", O, CmdInputGetButtons},
    {0x4e1eb9d0, "hitarea_clear", O, CmdHitAreaClear},
    {0xd538f7b5, "hitarea_set_offset", O, CmdHitAreaSetOffset},
    {0xf8d18340, "hitarea_add", O, CmdHitAreaAdd},
    {0xa7c6e918, "hitarea_set_callbacks", O, CmdHitAreaSetCallbacks},
    {0x3a3bfb29, "hitarea_poll", S, CmdHitAreaPoll},
};

}  // namespace

THitAreaList* HitAreasOf(TScriptThread* thread) {
    return thread ? static_cast<THitAreaList*>(thread->hit_areas) : nullptr;
}

// The pointer leads into the vector, and adding an area may move its contents. Code that must
// remember an area across calls keeps the serial and looks it up again.
THitArea* FindHitArea(TScriptThread* thread, uint32_t serial) {
    THitAreaList* list = HitAreasOf(thread);
    if (!list || serial == 0) return nullptr;
    for (THitArea& a : list->areas)
        if (a.serial == serial) return &a;
    return nullptr;
}

void FreeHitAreas(TScriptThread* thread) {
    if (!thread) return;
    delete HitAreasOf(thread);
    // Clearing the pointer makes a second call harmless and lets the next add start a new list.
    thread->hit_areas = nullptr;
}

// The caller owns the returned list from here on and must pass it to GiveBackHitAreas or delete
// it. It may be null.
THitAreaList* TakeHitAreas(TScriptThread* thread) {
    THitAreaList* list = HitAreasOf(thread);
    if (thread) thread->hit_areas = nullptr;
    return list;
}

// Takes ownership of the parked list in both cases. With no thread to receive it, it is deleted;
// otherwise the list made meanwhile is freed first. A null list leaves the thread with none.
void GiveBackHitAreas(TScriptThread* thread, THitAreaList* parked) {
    if (!thread) {
        delete parked;
        return;
    }
    FreeHitAreas(thread);
    thread->hit_areas = parked;
}

void EnterPollCalls(const TPollCall* calls, int count) {
    for (int i = 0; i < count; ++i) {
        const TPollCall& c = calls[i];
        if (!c.function) continue;
        // Last-first, so the first value is the callback's first argument.
        for (int k = c.count - 1; k >= 0; --k) PushInt(c.values[k]);
        CallScriptFunction(c.function, c.count, 1);
    }
}

void RegisterHitAreaCommands() {
    // The hook must be added only once, even if the commands are registered again.
    static bool hooked = false;
    if (!hooked) {
        AddThreadResetHook(ForgetAreasOfThread);
        hooked = true;
    }
    RegisterBuiltinRows(kRows);
}

}  // namespace shell
