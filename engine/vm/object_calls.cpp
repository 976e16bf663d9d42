// Calls and jumps into other script objects and functions by name:
// load_library, object_call_entry, object_call_func, object_call_func_name,
// object_goto, func_goto and run_next_object.
#include "engine/config/settings_globals.h"
#include "engine/debug/error.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/thread.h"
#include "engine/vm/thread_commands.h"
#include "engine/vm/value.h"
#include "engine/vm/vm_messages.h"

namespace engine {

namespace {

// The caller's top `cells` cells (the arguments and their count, just
// pushed) become the callee's; the callee starts at `target`.
void EnterCall(int32_t cells, int discard, CodeAddress target) {
    TScriptThread* t = CurrentThread();
    CurrentFrame()->discard_result = discard;
    PushFrame(t);
    t->frames[t->depth - 1].sp -= cells;
    CurrentFrame()->ip = target;
}

// The first function-table search is in the named object's own table, so an
// object without an entry point still finds its functions first.
CodeAddress FindFunctionIn(const TScriptObject& object, uint32_t key) {
    return FindFunctionAddressFrom(key, object.code.empty() ? nullptr : object.code.data());
}

// The arguments of a jump, taken off the stack before the thread is reset.
// Opening the object or finding the function may end the program on a box;
// where that unwinds instead (tests, the fuzz harness) the cells are still
// owned here and are released.
struct TMovedCells {
    std::vector<TScriptValue> cells;
    TMovedCells() = default;
    TMovedCells(const TMovedCells&) = delete;
    TMovedCells& operator=(const TMovedCells&) = delete;
    ~TMovedCells() {
        for (TScriptValue& c : cells) ReleaseValue(c);
    }
};

// The moved cells go back onto the fresh stack as the arguments of frame 0,
// and the turn ends: the thread starts there in the next pass.
void RestartWithArguments(TMovedCells& moved) {
    for (const TScriptValue& c : moved.cells) PushValue(c);  // references move back
    PushInt(static_cast<int32_t>(moved.cells.size()));
    moved.cells.clear();  // the stack owns them again
    CurrentFrame()->base = CurrentFrame()->sp;
    VmState = kVmWait;
}

}  // namespace

// load_library and object_call_entry. The object is opened before the stack
// is touched, so an object without an entry point refuses the call cleanly
// instead of running from no address.
int CmdLoadLibrary(int32_t n, int discard) {
    if (n < 1) return RefuseCall("load_library", n, discard);
    const std::string name = ObjectNameArg(1);
    LoadObject(name.c_str());
    TScriptObject* object = OpenScriptObject(name.c_str());
    const CodeAddress entry = EntryAddress(*object);
    if (!entry) {
        ReportScriptError(kMsgNoEntryFunction, name.c_str());
        return FinishWithZero(n, discard);
    }
    PopValue();
    PushInt(n - 1);
    EnterCall(n, discard, entry);
    return 0;
}

namespace {
int CallFunctionInObject(const char* command, int32_t n, int discard, bool by_name) {
    if (n < 2) return RefuseCall(command, n, discard);
    const std::string name = ObjectNameArg(1);
    const uint32_t key = by_name ? NameKeyArg(2) : static_cast<uint32_t>(ArgInt(2));
    LoadObject(name.c_str());
    const CodeAddress target = FindFunctionIn(*OpenScriptObject(name.c_str()), key);
    PopValue();
    PopValue();
    PushInt(n - 2);
    EnterCall(n - 1, discard, target);
    return 0;
}
}  // namespace

int CmdObjectCallFunc(int32_t n, int discard) {
    return CallFunctionInObject("object_call_func", n, discard, false);
}

int CmdObjectCallFuncName(int32_t n, int discard) {
    return CallFunctionInObject("object_call_func_name", n, discard, true);
}

int CmdObjectGoto(int32_t n, int discard) {
    if (n < 1) return RefuseCall("object_goto", n, discard);
    const std::string name = ObjectNameArg(1);
    // Loaded while the arguments are still on the stack: an object that
    // cannot be read asks until it can or the program ends.
    LoadObject(name.c_str());
    OpenScriptObject(name.c_str());
    PopValue();
    int32_t rest = n - 1;
    TMovedCells moved;
    moved.cells = TakeTopCells(rest);
    // Resets the thread (stack, frames, hit areas, text styles, unpinned
    // hooks) and points frame 0 at the entry.
    StartScriptObject(name.c_str());
    RestartWithArguments(moved);
    return 0;
}

int CmdFuncGoto(int32_t n, int discard) {
    if (n < 1) return RefuseCall("func_goto", n, discard);
    const uint32_t key = static_cast<uint32_t>(ArgInt(1));
    // No calling object (the frames are about to be cleared): all objects
    // are searched, newest first. Resolved while the arguments are still on
    // the stack, since a missing function does not come back.
    const CodeAddress target = FindFunctionAddressFrom(key, nullptr);
    PopValue();
    int32_t rest = n - 1;
    TMovedCells moved;
    moved.cells = TakeTopCells(rest);
    ResetThread(CurrentThread());
    CurrentFrame()->ip = target;
    RestartWithArguments(moved);
    return 0;
}

int CmdRunNextObject(int32_t, int) {
    const std::string name = ObjectNameArg(1);
    SetNextObjectName(name.c_str());
    LoadObject(name.c_str());
    // Once every thread is gone the run loop returns 5 and the shell starts
    // the named object.
    EndAllThreads();
    PushInt(0);
    return 0;
}

}  // namespace engine
