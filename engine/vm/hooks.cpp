/*
 * Keeps the hooks in one doubly linked list and turns a raised event into calls pushed onto script
 * threads. A raise takes the arguments off the current frame once, gives every handler its own
 * copies and releases the originals after the walk. Handlers do not run during the walk but when
 * their thread continues, so they cannot change the list under it.
 */
#include "engine/vm/hooks.h"

#include <vector>

#include "engine/vm/vm_memory.h"

namespace engine {

THookList HookList;
int HookLock = 0;

namespace {

void PurgeOnThreadReset(TScriptThread* thread) { PurgeThreadHooks(thread->id); }

// Hooks exist only after a registration, so the thread reset needs to know
// about them only from then on.
void WatchThreadResets() {
    // A static initialiser runs once, so the callback is registered a single time however many
    // hooks are added.
    static const bool installed = (AddThreadResetHook(PurgeOnThreadReset), true);
    (void)installed;
}

// A missing neighbour means h is at that end, so head or tail takes the link instead. h is freed
// here: callers that walk on read its next first.
void Unlink(THook* h) {
    (h->prev ? h->prev->next : HookList.head) = h->next;
    (h->next ? h->next->prev : HookList.tail) = h->prev;
    --HookList.count;
    VmFree(h);
}

void ReleaseArguments(std::vector<TScriptValue>& cells) {
    for (TScriptValue& c : cells) ReleaseValue(c);
}

// Pushes a call of the handler onto the thread, with copies of the cells as
// its arguments and its result dropped; the thread runs it when it next
// continues (at once, when it is the raising thread).
void PushHandlerCall(TScriptThread* t, CodeAddress handler, const std::vector<TScriptValue>& cells) {
    TScriptThread* previous = SelectThread(t);
    // Set before PushFrame, because a return looks for this flag in the frame below the handler's.
    CurrentFrame()->discard_result = 1;
    PushFrame(t);
    for (const TScriptValue& c : cells) {
        TScriptValue copy;
        CopyValue(copy, c);
        PushValue(copy);
    }
    // The argument count lies just below base, where args looks for it: with 2 cells it is at base
    // - 1 and the arguments at base - 2 and base - 3.
    PushInt(static_cast<int32_t>(cells.size()));
    TCallFrame* f = CurrentFrame();
    f->base = f->sp;
    f->ip = handler;
    SelectThread(previous);
}

}  // namespace

THook* AddHook(int32_t owner, uint32_t key, CodeAddress handler, bool at_head) {
    WatchThreadResets();
    auto* h = static_cast<THook*>(VmAlloc(sizeof(THook)));
    h->owner = owner;
    h->pinned = 0;
    h->event_key = key;
    h->handler = handler;
    // On an empty list either branch leaves h as both head and tail. Equal hooks are not looked
    // for, so registering twice calls the handler twice.
    if (at_head) {
        h->next = HookList.head;
        (HookList.head ? HookList.head->prev : HookList.tail) = h;
        HookList.head = h;
    } else {
        h->prev = HookList.tail;
        (HookList.tail ? HookList.tail->next : HookList.head) = h;
        HookList.tail = h;
    }
    ++HookList.count;
    return h;
}

void RemoveHooks(int32_t owner, uint32_t key, CodeAddress handler) {
    if (HookLock) return;
    for (THook* h = HookList.head; h;) {
        THook* next = h->next;
        if (!h->pinned && h->owner == owner && h->event_key == key && h->handler == handler) Unlink(h);
        h = next;
    }
}

void FireHook(uint32_t key, int32_t n, int push_result) {
    std::vector<TScriptValue> cells = TakeTopCells(n);
    // Pushed before the walk: once a handler's frame is on this thread, the 0 would land in that
    // frame instead of the raiser's.
    if (push_result && CurrentThread()) PushInt(0);
    for (THook* h = HookList.head; h;) {
        THook* next = h->next;
        if (h->event_key == key) {
            if (TScriptThread* owner = FindThreadById(h->owner)) {
                PushHandlerCall(owner, h->handler, cells);
            } else if (!HookLock && !h->pinned) {
                Unlink(h);
            }
        }
        h = next;
    }
    ReleaseArguments(cells);
}

void FireThreadHooks(uint32_t key, int32_t thread_id, int32_t n, int push_result) {
    std::vector<TScriptValue> cells = TakeTopCells(n);
    if (push_result && CurrentThread()) PushInt(0);
    if (TScriptThread* target = FindThreadById(thread_id)) {
        // The last call pushed runs first, so hooks A, B, C are pushed as C, B, A and run in list
        // order.
        for (THook* h = HookList.tail; h; h = h->prev) {
            if (h->event_key == key) PushHandlerCall(target, h->handler, cells);
        }
    }
    ReleaseArguments(cells);
}

void SetHookLock(int flag) { HookLock = flag; }

void PurgeHooks() {
    if (HookLock) return;
    for (THook* h = HookList.head; h;) {
        THook* next = h->next;
        if (!h->pinned) Unlink(h);
        h = next;
    }
}

void PurgeThreadHooks(int32_t owner) {
    if (HookLock) return;
    for (THook* h = HookList.head; h;) {
        THook* next = h->next;
        if (!h->pinned && h->owner == owner) Unlink(h);
        h = next;
    }
}

void PinAllHooks() {
    // Hooks added later start unpinned.
    for (THook* h = HookList.head; h; h = h->next) h->pinned = 1;
}

void FreeAllHooks() {
    while (HookList.head) Unlink(HookList.head);
}

}  // namespace engine
