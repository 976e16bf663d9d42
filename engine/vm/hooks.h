// Script event hooks: handler functions registered by threads for 32-bit
// event keys. Raising an event pushes a call of each handler onto its
// owner's stack, so handlers run inside the ordinary cooperative scheduling,
// their results dropped. Hooks go with their threads unless pinned.
#pragma once

#include <cstdint>

#include "engine/vm/thread.h"

namespace engine {

struct THook {
    int32_t owner;        // id of the registering thread
    int32_t pinned;       // 1 = survives every purge
    uint32_t event_key;   // CalcCrc32 of the event name, or a fixed native key
    CodeAddress handler;  // resolved at registration
    THook* prev;
    THook* next;
};

struct THookList {
    THook* head = nullptr;
    THook* tail = nullptr;
    int32_t count = 0;
};
extern THookList HookList;
// While nonzero no hook is unlinked or freed by any operation here.
extern int HookLock;

// A hook {owner, not pinned, key, handler} at the tail, or at the head.
THook* AddHook(int32_t owner, uint32_t key, CodeAddress handler, bool at_head = false);
// Unless HookLock is set: removes every unpinned hook of the owner with that
// key and handler.
void RemoveHooks(int32_t owner, uint32_t key, CodeAddress handler);

// Raises an event with the top n cells of the current frame as arguments
// (argument 1 on top); they leave the stack. With push_result an int 0 is
// pushed in their place. Each hook of the key whose owner lives gets the
// call pushed on its owner; a hook whose owner is gone is dropped unless it
// is pinned or HookLock is set. Walks head to tail, so one thread's handlers
// run in the reverse of list order.
void FireHook(uint32_t key, int32_t n, int push_result);
// The same, but every hook of the key has its handler called on the thread
// with the given id (when it exists), walking tail to head; removes nothing.
void FireThreadHooks(uint32_t key, int32_t thread_id, int32_t n, int push_result);

void SetHookLock(int flag);
// Unless HookLock is set: every unpinned hook goes (game reset).
void PurgeHooks();
// Unless HookLock is set: the unpinned hooks of that owner go (thread reset).
void PurgeThreadHooks(int32_t owner);
// Every hook becomes pinned (after the start-up script).
void PinAllHooks();
// Frees every hook whatever its pin and the lock (exit, tests).
void FreeAllHooks();

}  // namespace engine
