// Hit areas: the clickable rectangles of a script screen, kept per script
// thread, with the poll that turns the pointer, the clicks and the keys of a
// pass into at most one script callback. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

namespace engine {
struct TScriptThread;
struct TCallFrame;
}

namespace shell {

struct THitArea {
    uint32_t serial;  // nonzero, never reused in a run: what frames keep
    int32_t id;
    int32_t x, y, w, h;  // page coordinates, relative to the thread's offset
    uint32_t enter, leave, click;  // function name keys
    int32_t state;  // 0 idle, 1 entered, 2 clicked
    int32_t level;  // the thread's depth when added
    int32_t key;    // 0 none, negative the default focus, else low byte = shortcut
    int32_t key_pressed;
};

// A thread's areas in the order added (TScriptThread::hit_areas).
struct THitAreaList {
    std::vector<THitArea> areas;
};

// The thread's list (null when it has none yet).
THitAreaList* HitAreasOf(engine::TScriptThread* thread);
// The area with that serial in the thread's list, or null.
THitArea* FindHitArea(engine::TScriptThread* thread, uint32_t serial);
void FreeHitAreas(engine::TScriptThread* thread);
// For the system menus: the thread's list is parked (the thread has none
// afterwards) and later given back in place of what was made meanwhile.
THitAreaList* TakeHitAreas(engine::TScriptThread* thread);
void GiveBackHitAreas(engine::TScriptThread* thread, THitAreaList* parked);

// Set by hitarea_clear, taken by the next poll.
extern int HitAreaFreshSet;

// One callback a poll enters: its function and its int arguments, first
// argument first.
struct TPollCall {
    uint32_t function = 0;
    int32_t count = 0;
    int32_t values[20] = {};
};
// The poll's eight steps on the current thread and frame: answers the call
// to enter, or function 0 for none.
TPollCall PollHitAreas();
// Enters each call as a script call whose result is dropped, each on top of
// the one before (so the last one runs first); the calling frame keeps the
// result the command put in place.
void EnterPollCalls(const TPollCall* calls, int count);

// Registers the eight "hit areas" commands and the thread-reset hook.
void RegisterHitAreaCommands();

}  // namespace shell
