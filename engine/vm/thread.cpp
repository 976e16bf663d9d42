/*
 * Manages the life of script threads: it hands out their ids, links them into one list, resets
 * them and frees them. VmCurrent caches a pointer to the current thread's active frame, so each
 * function here that changes a thread's depth also refreshes that pointer when the thread is
 * current. Destroying a thread goes through the same reset as reusing it, which runs the
 * registered hooks before the frames are wiped. Children of a destroyed thread are only marked;
 * EndOrphanThreads later asks them to end.
 */
#include "engine/vm/thread.h"

#include <cstdlib>
#include <cstring>

#include "engine/library/random.h"
#include "engine/system/mainwindow.h"
#include "engine/system/msgbox.h"
#include "engine/vm/vm_memory.h"
#include "platform/process.h"

namespace engine {

TThreadList ThreadList;
TVmCurrent VmCurrent;

namespace {

TThreadIdCounter g_ids{};
// A function-local static is built on first use, so start-up code in another file can add a hook
// before this file's own globals are initialised.
std::vector<ThreadResetHook>& ResetHooks() {
    static std::vector<ThreadResetHook> hooks;
    return hooks;
}

// -2 is never handed out: the counter jumps from there to 1, so 0 (the main
// thread) and -1 (the request for a fresh id) cannot come out either.
void AdvanceIdCounter() {
    ++g_ids.next;
    // The last id before the wrap is 0xFFFFFFFD (-3); the one after it is 1.
    if (g_ids.next == static_cast<uint32_t>(-2)) {
        g_ids.next = 1;
        g_ids.wrapped = true;
    }
}

int32_t FreshThreadId() {
    if (!g_ids.wrapped) {
        const int32_t id = static_cast<int32_t>(g_ids.next);
        AdvanceIdCounter();
        return id;
    }
    // After the wrap, skip ids still held by a living thread. The list can
    // never hold 2^32 - 3 threads, so this ends.
    for (;;) {
        const int32_t id = static_cast<int32_t>(g_ids.next);
        AdvanceIdCounter();
        if (!FindThreadById(id)) return id;
    }
}

// The frames share one stack, so the active frame's sp also covers the cells of the frames below
// it. PushValue overwrites cells without releasing them, so references not dropped here would
// leak.
void ClearStackFrom0(TScriptThread* t) {
    const int32_t sp = t->frames[t->depth].sp;
    for (int32_t k = 0; k < sp && k < t->stack_capacity; ++k) ReleaseValue(t->stack[k]);
}

// Cell 0 is the dummy and also lies at base - 1, where the argument count is kept, so an empty
// thread reads as having no arguments. The zeroed frames have a null ip and a wake time of 0.
void StartEmpty(TScriptThread* t) {
    t->depth = 0;
    t->state = kThreadRunning;
    std::memset(t->frames, 0, sizeof t->frames);
    t->stack[0] = MakeInt(0);
    t->frames[0].base = 1;
    t->frames[0].sp = 1;
}

// Clears the thread's own links too, so a loop that destroys threads must fetch next beforehand.
void Unlink(TScriptThread* t) {
    (t->prev ? t->prev->next : ThreadList.head) = t->next;
    (t->next ? t->next->prev : ThreadList.tail) = t->prev;
    t->prev = t->next = nullptr;
    --ThreadList.count;
}

}  // namespace

TScriptThread* CreateScriptThread(int32_t id) {
    if (!g_ids.seeded) {
        // Compatibility: ids of a run start at a random multiple of 65536.
        g_ids.next = static_cast<uint32_t>(NextRandom() % 16386) * 65536u;
        // A draw of 0 would otherwise give out the main thread's id.
        if (g_ids.next == 0) g_ids.next = 1;
        g_ids.seeded = true;
    }
    auto* t = static_cast<TScriptThread*>(VmAlloc(sizeof(TScriptThread)));
    t->id = id == -1 ? FreshThreadId() : id;
    InitVariableTable(t->variables, kInitialTableCapacity);
    t->stack_capacity = kInitialTableCapacity;
    t->stack = static_cast<TScriptValue*>(VmAlloc(sizeof(TScriptValue) * t->stack_capacity));
    StartEmpty(t);
    t->next = ThreadList.head;
    (ThreadList.head ? ThreadList.head->prev : ThreadList.tail) = t;
    ThreadList.head = t;
    ++ThreadList.count;
    return t;
}

void ResetThread(TScriptThread* t) {
    // The stack and the hooks come before StartEmpty, which wipes the depth and sp that the
    // release depends on. The thread's variables, id and parent survive a reset.
    ClearStackFrom0(t);
    for (ThreadResetHook hook : ResetHooks()) hook(t);
    StartEmpty(t);
    if (t == VmCurrent.thread) VmCurrent.frame = &t->frames[0];
}

void DestroyThread(TScriptThread* t) {
    ResetThread(t);
    FreeVariableTable(t->variables);
    for (TScriptThread* c = ThreadList.head; c; c = c->next) {
        if (c->parent == t) {
            c->parent = nullptr;
            c->parent_lost = true;
        }
    }
    Unlink(t);
    if (VmCurrent.thread == t) VmCurrent = TVmCurrent{};
    VmFree(t->stack);
    VmFree(t);
}

TScriptThread* SelectThread(TScriptThread* t) {
    TScriptThread* previous = VmCurrent.thread;
    VmCurrent.thread = t;
    VmCurrent.frame = t ? &t->frames[t->depth] : nullptr;
    return previous;
}

void PushFrame(TScriptThread* t) {
    // Depth 254 may still grow to 255, the last index of frames; at 255 the sum is 256 and the
    // process ends.
    if (t->depth + 1 >= kMaxCallDepth) {
        // "スタックオーバーフロー : ネストが深すぎます"; fatal whichever button,
        // and Retry ends through the same exit steps as Cancel.
        ShowRetryCancelBox("\x83\x58\x83\x5e\x83\x62\x83\x4e\x83\x49\x81\x5b\x83\x6f\x81\x5b"
                           "\x83\x74\x83\x8d\x81\x5b : \x83\x6c\x83\x58\x83\x67\x82\xaa\x90\x5b"
                           "\x82\xb7\x82\xac\x82\xdc\x82\xb7");
        RunExitHook();
        platform::ExitProcess(-1);
    }
    const TCallFrame& below = t->frames[t->depth];
    TCallFrame& f = t->frames[t->depth + 1];
    f = TCallFrame{};
    f.ip = below.ip;
    f.sp = below.sp;
    f.line = below.line;
    // The arguments and their count were pushed by the caller and stay just below base. Handlers,
    // wait state and the cached read mark start out cleared and are not inherited.
    f.base = f.sp;
    ++t->depth;
    if (t == VmCurrent.thread) VmCurrent.frame = &f;
}

// Neither checks the range nor releases stack cells; the caller must pass 0 to 255.
void SetThreadDepth(TScriptThread* t, int32_t depth) {
    t->depth = depth;
    if (t == VmCurrent.thread) VmCurrent.frame = &t->frames[depth];
}

TScriptThread* FindThreadById(int32_t id) {
    for (TScriptThread* t = ThreadList.head; t; t = t->next) {
        if (t->id == id) return t;
    }
    return nullptr;
}

// Compares addresses without dereferencing the argument, so a pointer to a destroyed thread may be
// passed; if its memory was reused, the newer thread matches.
TScriptThread* FindThreadByPointer(const TScriptThread* thread) {
    for (TScriptThread* t = ThreadList.head; t; t = t->next) {
        if (t == thread) return t;
    }
    return nullptr;
}

TScriptThread* GetThreadListHead() { return ThreadList.head; }
int32_t GetThreadCount() { return ThreadList.count; }

// The list does not keep its threads alive: one destroyed during a walk leaves a dangling pointer,
// which FindThreadByPointer can detect.
std::vector<TScriptThread*> SnapshotThreads() {
    std::vector<TScriptThread*> list;
    list.reserve(static_cast<size_t>(ThreadList.count));
    for (TScriptThread* t = ThreadList.head; t; t = t->next) list.push_back(t);
    return list;
}

// New threads join at the head, so a child is visited before its parent. When a parent ends, its
// child is marked in this call and the grandchild, already passed, in the next.
int EndOrphanThreads() {
    int any = 0;
    for (TScriptThread* t = ThreadList.head; t; t = t->next) {
        const bool orphan = t->parent_lost || (t->parent && t->parent->state != kThreadRunning);
        if (orphan && t->state == kThreadRunning) {
            t->parent = nullptr;
            t->parent_lost = false;
            t->state = kThreadEndRequested;
        }
        if (t->state != kThreadRunning) any = 1;
    }
    return any;
}

// Hooks run in the order added and cannot be removed; one added twice runs twice.
void AddThreadResetHook(ThreadResetHook hook) { ResetHooks().push_back(hook); }

TThreadIdCounter GetThreadIdCounter() { return g_ids; }
void SetThreadIdCounter(const TThreadIdCounter& counter) { g_ids = counter; }

}  // namespace engine
