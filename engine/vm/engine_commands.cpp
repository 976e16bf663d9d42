// The script machine's own ordinary commands and the registration of the
// whole family.
#include "engine/vm/engine_commands.h"

#include <cstdlib>

#include "engine/vm/builtin.h"
#include "engine/vm/object.h"
#include "engine/vm/read_all.h"
#include "engine/vm/readmark.h"
#include "engine/vm/thread.h"

namespace engine {

// Declared ahead of the unnamed namespace, because a declaration inside it would name a different,
// internal function.
int CmdTimeWait(int32_t, int);
int CmdWaitPeriodic(int32_t, int);
int CmdFrameWait(int32_t, int);
int CmdInputWaitTriggers(int32_t, int);
int CmdInputWaitRelease(int32_t, int);
int CmdInputGetTriggers(int32_t, int);

namespace {

// State behind the default hooks alone; a hook put in their place has to remember its own.
int g_blocked = 0;
int g_cursor_shown = 1;

constexpr TEngineCommandHooks kDefaultHooks = {
    [](int) { return 0; },
    [] { const int was = g_blocked; g_blocked = 1; return was; },
    [] { g_blocked = 0; },
    [] {},
    [](int, int) {},
    [](int, int) {},
    [] { return 0; },
    [](int show) { const int was = g_cursor_shown; g_cursor_shown = show != 0; return was; },
    [](int) {},
    [] { return 0; },
    [] { std::exit(0); },
};

// The hook reports the state before the call: the first block answers -1, a repeated one 0. The
// menu is refreshed afterwards, once the new state is in force.
int CmdInputBlock(int32_t, int) {
    const int was_blocked = EngineCommandHooks.block_input();
    EngineCommandHooks.refresh_menu();
    PushInt(was_blocked ? 0 : -1);
    return 0;
}

int CmdInputUnblock(int32_t, int) {
    EngineCommandHooks.unblock_input();
    EngineCommandHooks.refresh_menu();
    PushInt(0);
    return 0;
}

int CmdMouseSetPos(int32_t, int) {
    // Arguments are read before PushInt, which moves sp and would make ArgInt(1) read the result
    // instead.
    EngineCommandHooks.set_mouse_position(ArgInt(1), ArgInt(2));
    PushInt(0);
    return 0;
}

int CmdMouseWarp(int32_t, int) {
    EngineCommandHooks.warp_mouse(ArgInt(1), ArgInt(2));
    PushInt(0);
    return 0;
}

int CmdMouseInClient(int32_t, int) {
    PushInt(EngineCommandHooks.is_mouse_in_client() ? 1 : 0);
    return 0;
}

int CmdCursorShow(int32_t, int) {
    // With the default hook the script gets the former visibility, not the new one.
    PushInt(EngineCommandHooks.show_cursor(ArgInt(1) != 0) ? 1 : 0);
    return 0;
}

int CmdScreenFull(int32_t argc, int) {
    // Without an argument the command is a pure query. With one, the mode is read back after the
    // switch, so the answer is the resulting mode.
    if (argc >= 1) EngineCommandHooks.set_full_screen(ArgInt(1) != 0);
    PushInt(EngineCommandHooks.is_full_screen() ? 1 : 0);
    return 0;
}

int CmdReadmarkExists(int32_t, int) {
    const std::string name = NormalizeObjectName(ArgText(1));
    PushInt(FindReadMark(name) ? 1 : 0);
    return 0;
}

int CmdReadAllSet(int32_t, int) {
    // A missing or non-string argument arrives here as an empty text.
    SetReadAllNames(ArgText(1));
    PushInt(0);
    return 0;
}

int CmdVmNoop(int32_t, int) {
    PushInt(0);
    return 0;
}

int CmdSystemEnd(int32_t, int) {
    EngineCommandHooks.system_end();
    PushInt(0);  // only reached when a test's hook returns
    return 0;
}

constexpr auto O = TBuiltinKind::kOrdinary;
constexpr auto W = TBuiltinKind::kWaiting;

// The kind must match the handler. A waiting handler that answers nonzero has pushed nothing;
// listed as ordinary, it would not be repeated and CallBuiltin would push 0 for it. Row order is
// free, as RegisterBuiltin inserts by id.
const TBuiltinRow kRows[] = {
    {0xcf35f0e3, "time_wait", W, CmdTimeWait},
    {0xff75cd29, "wait_periodic", W, CmdWaitPeriodic},
    {0x4662e95d, "frame_wait", W, CmdFrameWait},
    {0x008acbc0, "input_wait_triggers", W, CmdInputWaitTriggers},
    {0x1204d7e8, "input_wait_release", W, CmdInputWaitRelease},
    {0x892e9b20, "input_get_triggers", O, CmdInputGetTriggers},
    {0x60085fa4, "input_block", O, CmdInputBlock},
    {0x44bc7555, "input_unblock", O, CmdInputUnblock},
    {0xb84c9953, "mouse_set_pos", O, CmdMouseSetPos},
    {0xd4590bd3, "mouse_warp", O, CmdMouseWarp},
    {0x3670b283, "mouse_in_client", O, CmdMouseInClient},
    {0xab13be44, "cursor_show", O, CmdCursorShow},
    {0x62374297, "screen_full", O, CmdScreenFull},
    {0xdd2056f6, "readmark_exists", O, CmdReadmarkExists},
    {0x7547c477, "read_all_set", O, CmdReadAllSet},
    {0xdca7da63, "vm_noop", O, CmdVmNoop},
    {0x8d8fb32e, "system_end", O, CmdSystemEnd},
};

}  // namespace

// Handlers read this at each call, so a replaced hook takes effect with the next command.
TEngineCommandHooks EngineCommandHooks = kDefaultHooks;

void ResetEngineCommandHooks() {
    EngineCommandHooks = kDefaultHooks;
    g_blocked = 0;
    g_cursor_shown = 1;
}

namespace {
// Argument k lies k - 1 cells below the top; one the caller did not give
// (below the calling frame's cells) reads as nothing.
const TScriptValue* Arg(int k) {
    // With sp 10 and base 8, k = 1 and 2 give cells 9 and 8, and k = 3 gives null. The bound is
    // the frame's base, not the argument count of the call, so a handler with an optional argument
    // must test its count first, as CmdScreenFull does.
    const int32_t index = CurrentFrame()->sp - k;
    return index >= CurrentFrame()->base && k >= 1 ? &CurrentThread()->stack[index] : nullptr;
}
}  // namespace

int32_t ArgInt(int k) {
    const TScriptValue* c = Arg(k);
    // Takes the low 32 bits of the cell whatever its type, so 0xFFFFFFFF reads as -1.
    return c ? static_cast<int32_t>(static_cast<uint32_t>(c->raw)) : 0;
}

// The view owns nothing; use or copy it before the string it points into can go away.
std::string_view ArgText(int k) {
    const TScriptValue* c = Arg(k);
    return c && c->type == kTypeString ? StringView(c->str) : std::string_view();
}

// Called from Table() in builtin.cpp, which sets its seeded flag beforehand; the registrations
// made here enter Table() again and would otherwise recurse.
void RegisterEngineCommands() {
    RegisterBuiltinRows(kRows);
}

}  // namespace engine
