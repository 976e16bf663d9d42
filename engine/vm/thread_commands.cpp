// thread_create, thread_create_child, thread_end, thread_end_all,
// thread_exists, thread_set_end_func; the family's registration and shared
// argument helpers.
#include "engine/vm/thread_commands.h"

#include "engine/debug/error.h"
#include "engine/files/crc.h"
#include "engine/vm/builtin.h"
#include "engine/vm/command_index.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/thread.h"
#include "engine/vm/vm_messages.h"
#include "platform/sjis.h"

namespace engine {

int CmdEventAdd(int32_t, int);
int CmdEventAddFirst(int32_t, int);
int CmdEventRemove(int32_t, int);
int CmdEventRaise(int32_t, int);
int CmdEventRaiseThread(int32_t, int);
int CmdLoadLibrary(int32_t, int);
int CmdObjectCallFunc(int32_t, int);
int CmdObjectCallFuncName(int32_t, int);
int CmdObjectGoto(int32_t, int);
int CmdFuncGoto(int32_t, int);
int CmdRunNextObject(int32_t, int);

namespace {

constexpr size_t kMaxObjectNameBytes = 259;

KeepAudioHook g_keep_audio = nullptr;

std::string_view UpToNul(std::string_view text) { return text.substr(0, text.find('\0')); }

// Argument k's cell (k from 1), for copying; the caller checked the count.
const TScriptValue& ArgCell(int k) { return GetStackTop()[-(k - 1)]; }

// Onto the bottom frame of a thread that is not current.
void PushOnto(TScriptThread* t, const TScriptValue& cell) {
    TCallFrame& f = t->frames[0];
    t->stack[f.sp] = cell;
    GrowStackFor(t, ++f.sp);
}

// Frame 0 of the new thread runs the function with the caller's arguments
// 2..n as its 1..n-1 (copies, the last one deepest); it first runs in the
// next pass. Answers the new thread's id as the result.
int StartThread(const char* command, int32_t n, bool child) {
    if (n < 1) {
        ReportScriptError("%s : too few arguments (%d)", command, static_cast<int>(n));
        PushInt(0);
        return 0;
    }
    TScriptThread* caller = CurrentThread();
    const CodeAddress target = FindFunctionAddress(static_cast<uint32_t>(ArgInt(1)));
    TScriptThread* t = CreateScriptThread(-1);
    t->frames[0].ip = target;
    for (int k = n; k >= 2; --k) {
        TScriptValue copy;
        CopyValue(copy, ArgCell(k));
        PushOnto(t, copy);
    }
    PushOnto(t, MakeInt(n - 1));
    t->frames[0].base = t->frames[0].sp;
    if (child) t->parent = caller;
    PushInt(t->id);
    return 0;
}

int CmdThreadCreate(int32_t n, int) { return StartThread("thread_create", n, false); }
int CmdThreadCreateChild(int32_t n, int) { return StartThread("thread_create_child", n, true); }

int CmdThreadEnd(int32_t n, int) {
    TScriptThread* self = CurrentThread();
    const int32_t id = n >= 1 ? ArgInt(1) : self->id;
    if (id == 0) {
        ReportScriptError(kMsgEndMainThread);
        PushInt(0);
        return 0;
    }
    if (self->id == id) VmState = kVmEndTurn;
    if (TScriptThread* t = FindThreadById(id)) {
        if (t->state == kThreadRunning) {
            t->state = kThreadEndRequested;  // the end processing of this pass follows
        } else if (t == self) {
            t->state = kThreadDestroy;  // e.g. from its own exit code: gone after this turn
        }
    }
    PushInt(0);
    return 0;
}

int CmdThreadEndAll(int32_t n, int) {
    const int32_t keep_audio = n >= 1 ? ArgInt(1) : 0;
    if (keep_audio != 0) KeepAudioOnNextReset();
    if (keep_audio >= 0) EndAllThreads();
    PushInt(0);
    return 0;
}

int CmdThreadExists(int32_t, int) {
    PushInt(FindThreadById(ArgInt(1)) ? 1 : 0);
    return 0;
}

int CmdThreadSetEndFunc(int32_t, int) {
    const CodeAddress target = FindFunctionAddress(static_cast<uint32_t>(ArgInt(1)));
    CurrentThread()->end_function = target;
    PushInt(0);
    return 0;
}

struct Row {
    uint32_t id;
    BuiltinHandler handler;
};

// Names and stack modes come from the command index.
const Row kRows[] = {
    {0x078a756e, CmdEventAdd},          {0x1295bbda, CmdEventAddFirst},
    {0xa93c9856, CmdEventRemove},       {0x76ee6c90, CmdEventRaise},
    {0x29f1ac40, CmdEventRaiseThread},  {0x10db0a43, CmdLoadLibrary},
    {0xcd00d280, CmdLoadLibrary},       {0x9627ddc3, CmdObjectCallFunc},
    {0xedefb0b0, CmdObjectCallFuncName}, {0x718ef651, CmdObjectGoto},
    {0x1e24e1b6, CmdFuncGoto},          {0xf2f9daa8, CmdThreadCreate},
    {0xae497f1a, CmdThreadCreateChild}, {0x4ef903f3, CmdThreadEnd},
    {0x3704c919, CmdThreadEndAll},      {0x9fb53fbe, CmdThreadExists},
    {0x461ea516, CmdThreadSetEndFunc},  {0x32530606, CmdRunNextObject},
};

}  // namespace

void RegisterHookAndThreadCommands() {
    for (const Row& r : kRows) {
        if (const TCommandInfo* info = FindCommandInfo(r.id)) {
            RegisterBuiltin(r.id, info->name, info->kind, r.handler);
        }
    }
}

void KeepAudioOnNextReset() {
    if (g_keep_audio) g_keep_audio();
}

void SetKeepAudioHook(KeepAudioHook hook) { g_keep_audio = hook; }

std::string ObjectNameArg(int k) {
    const std::string_view text = UpToNul(ArgText(k));
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + platform::CharLength(text, end);
        if (next > kMaxObjectNameBytes) break;
        end = next;
    }
    return std::string(text.substr(0, end));
}

uint32_t NameKeyArg(int k) { return CalcCrc32(UpToNul(ArgText(k))); }

int FinishWithZero(int32_t n, int discard) {
    PushInt(0);
    FinishBuiltinCall(CurrentFrame()->sp - 1 - n, CurrentFrame()->sp, discard);
    return 0;
}

int RefuseCall(const char* command, int32_t n, int discard) {
    ReportScriptError("%s : too few arguments (%d)", command, static_cast<int>(n));
    return FinishWithZero(n, discard);
}

}  // namespace engine
