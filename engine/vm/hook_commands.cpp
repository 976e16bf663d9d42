// event_add, event_add_first, event_remove, event_raise, event_raise_thread.
#include "engine/vm/engine_commands.h"
#include "engine/vm/hooks.h"
#include "engine/vm/object.h"
#include "engine/vm/thread.h"
#include "engine/vm/thread_commands.h"

namespace engine {

namespace {
// The handler is looked up once, here, and the calling thread becomes the owner; at_head is all
// that separates the two add commands.
int AddHookCommand(bool at_head) {
    const uint32_t key = NameKeyArg(1);
    const CodeAddress handler = FindFunctionAddress(static_cast<uint32_t>(ArgInt(2)));
    AddHook(CurrentThread()->id, key, handler, at_head);
    PushInt(0);
    return 0;
}
}  // namespace

int CmdEventAdd(int32_t, int) { return AddHookCommand(false); }
int CmdEventAddFirst(int32_t, int) { return AddHookCommand(true); }

int CmdEventRemove(int32_t, int) {
    const uint32_t key = NameKeyArg(1);
    // RemoveHooks compares handlers by address, so this lookup must give the address stored at
    // registration; equal unpinned registrations by this thread all go at once.
    const CodeAddress handler = FindFunctionAddress(static_cast<uint32_t>(ArgInt(2)));
    RemoveHooks(CurrentThread()->id, key, handler);
    PushInt(0);
    return 0;
}

// Stack-managing: the raise leaves the int 0 result itself, or nothing when
// the call discards it.
int CmdEventRaise(int32_t n, int discard) {
    if (n < 1) return RefuseCall("event_raise", n, discard);
    const uint32_t key = NameKeyArg(1);
    // The key comes off after it is read, leaving the handlers' arguments on top: with n = 3,
    // FireHook takes the remaining 2 cells.
    PopValue();
    FireHook(key, n - 1, !discard);
    return 0;
}

int CmdEventRaiseThread(int32_t n, int discard) {
    if (n < 2) return RefuseCall("event_raise_thread", n, discard);
    int32_t id = ArgInt(1);
    const uint32_t key = NameKeyArg(2);
    PopValue();
    PopValue();
    // An id of -1 means the calling thread.
    if (id == -1) id = CurrentThread()->id;
    FireThreadHooks(key, id, n - 2, !discard);
    return 0;
}

}  // namespace engine
