// Cooperative script threads, their 256 call frames and value stacks, and
// the thread list the scheduler walks.
//
// A pointer to a stack cell is good only until the next push: the stack may
// grow and move. Keep indexes across pushes instead.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/vm/value.h"
#include "engine/vm/variables.h"

namespace engine {

struct TReadMark;  // of the frame's script object

// A code address: a pointer into a loaded code block (objects stay loaded for
// the run). Null = none.
using CodeAddress = const uint8_t*;

constexpr int32_t kMaxCallDepth = 256;

struct TCallFrame {
    CodeAddress ip;      // next instruction; null = nothing left (a return follows)
    int32_t base;        // first local slot; the argument count lies at base - 1
    int32_t sp;          // next free cell
    int32_t discard_result;  // set when this frame calls: 1 = drop the result
    int32_t line;        // current script line; a new frame inherits it
    CodeAddress decide_handler;
    CodeAddress cancel_handler;
    CodeAddress skip_handler;
    CodeAddress resume_point;
    CodeAddress exit_point;
    // Hit-area state, owned by the hit-area commands: callbacks are function
    // name keys (0 = none); areas are the serial numbers of the thread's
    // areas (0 = none), so an area freed meanwhile reads as none.
    uint32_t hit_nothing_callback;
    uint32_t hit_cancel_callback;
    uint32_t hit_skip_callback;
    uint32_t hit_button_callback;
    uint32_t hit_focused_area;
    uint32_t hit_remembered_area;
    int32_t hit_key_move;  // the focus was last moved by keys
    // The frame's object's read marks: looked up once, then cached here.
    bool read_mark_known;
    TReadMark* read_mark;  // null after the lookup = the object keeps none
    uint32_t wake_time;    // VM tick; 0 = runnable, kWaitForEvent = event only
    uint32_t wait_counter;
};
constexpr uint32_t kWaitForEvent = 0xFFFFFFFFu;

enum TThreadState : int32_t {
    kThreadRunning = 0,
    kThreadEndRequested = 1,
    kThreadRunningExit = 2,
    kThreadEnded = 3,
    kThreadRunningEndFunction = 4,
    kThreadDestroy = -1,
};

struct TScriptThread {
    int32_t depth;
    int32_t id;              // 0 = the main thread
    TVariableTable variables;  // thread-local
    int32_t stack_capacity;
    TScriptValue* stack;     // index 0 always holds a dummy int cell
    // The creating thread (thread_create_child). Destroying a thread clears
    // this in its children and sets parent_lost, so a later thread that
    // happens to reuse the memory cannot pass for the parent.
    TScriptThread* parent;
    bool parent_lost;
    TScriptThread* prev;
    TScriptThread* next;
    TCallFrame frames[kMaxCallDepth];
    // Owned by the text-style and hit-area commands; they free them from a
    // thread-reset hook (AddThreadResetHook).
    void* text_styles;
    void* hit_areas;
    CodeAddress end_function;
    int32_t state;           // TThreadState
    uint32_t decide_flag;    // press time of the last delivered trigger; 0 = none
    uint32_t cancel_flag;
    uint32_t skip_flag;
    int32_t hit_offset_x;
    int32_t hit_offset_y;
};

struct TThreadList {
    TScriptThread* head = nullptr;  // the newest thread
    TScriptThread* tail = nullptr;
    int32_t count = 0;
};
extern TThreadList ThreadList;

// The thread being executed or manipulated and its frame at its depth.
struct TVmCurrent {
    TScriptThread* thread = nullptr;
    TCallFrame* frame = nullptr;
};
extern TVmCurrent VmCurrent;
inline TScriptThread* CurrentThread() { return VmCurrent.thread; }
inline TCallFrame* CurrentFrame() { return VmCurrent.frame; }

// id -1 asks for a fresh id. The thread joins the head of ThreadList; it is
// not made current.
TScriptThread* CreateScriptThread(int32_t id);
void ResetThread(TScriptThread* thread);
// Resets, releases its variables, unlinks and frees it. When it was current,
// CurrentThread and CurrentFrame become null.
void DestroyThread(TScriptThread* thread);
// Answers the previously current thread (may be null).
TScriptThread* SelectThread(TScriptThread* thread);
// Depth + 1 with the new frame starting from the one below; beyond depth 255
// the overflow box is shown and the process ends with -1.
void PushFrame(TScriptThread* thread);
// Keeps CurrentFrame right after a change of the thread's depth.
void SetThreadDepth(TScriptThread* thread, int32_t depth);
TScriptThread* FindThreadById(int32_t id);
TScriptThread* FindThreadByPointer(const TScriptThread* thread);
TScriptThread* GetThreadListHead();
int32_t GetThreadCount();
// The members in list order, head first; the caller owns the list, so nested
// snapshots are safe. Empty when there are no threads.
std::vector<TScriptThread*> SnapshotThreads();
// Children whose parent is gone or ending, while they run, get state 1 and
// lose their parent. Answers 1 when any thread had or got a state other than
// 0.
int EndOrphanThreads();

// Called by ResetThread (and so by DestroyThread) for every thread: the
// subsystems that keep per-thread lists (text styles, hit areas, hooks) free
// them here.
using ThreadResetHook = void (*)(TScriptThread* thread);
void AddThreadResetHook(ThreadResetHook hook);

// The fresh-id counter, for diagnostics and tests.
struct TThreadIdCounter {
    bool seeded;
    bool wrapped;
    uint32_t next;
};
TThreadIdCounter GetThreadIdCounter();
void SetThreadIdCounter(const TThreadIdCounter& counter);

// Grows the thread's stack by the growth rule once `sp` has reached it.
void GrowStackFor(TScriptThread* thread, int32_t sp);

// The value stack of the current thread's current frame.
// Copies the cell to index sp and takes over its reference.
inline void PushValue(const TScriptValue& cell) {
    TScriptThread* t = VmCurrent.thread;
    TCallFrame* f = VmCurrent.frame;
    t->stack[f->sp] = cell;
    if (++f->sp >= t->stack_capacity - kTableHeadroom) GrowStackFor(t, f->sp);
}
// Never below the dummy cell at index 0.
inline void PopValue() {
    TCallFrame* f = VmCurrent.frame;
    if (f->sp <= 1) return;
    --f->sp;
    ReleaseValue(VmCurrent.thread->stack[f->sp]);
}
// Index sp - 1; argument k is k - 1 cells below.
inline TScriptValue* GetStackTop() { return &VmCurrent.thread->stack[VmCurrent.frame->sp - 1]; }
inline void PushInt(int32_t value) { PushValue(MakeInt(value)); }
void PushFloat(uint32_t bits);
inline void PushFloat(float value) { PushFloat(FloatToBits(value)); }
void PushString(const char* text);
void PushString(std::string_view text);
// Moves the top n cells of the current frame off the stack, deepest first;
// their references go with them. n is kept within the frame's own cells.
std::vector<TScriptValue> TakeTopCells(int32_t& n);
// Epilogue of the built-ins that manage the stack themselves: with discard the
// cells top-1 .. base are released and sp := base; otherwise top-2 .. base are
// released, the cell at top-1 moves to base and sp := base + 1.
void FinishBuiltinCall(int32_t base, int32_t top, int discard);

}  // namespace engine
