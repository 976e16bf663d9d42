/*
 * Links the script engine to a debugger over a socket and halts scripts at break points and steps.
 * ConnectDebugger takes a number from the command line, opens the link and waits for a resume;
 * InstallDebuggerLink hooks in CheckBreakPoint, which decides at a script line whether to call
 * Stop. Stop reports the place and pumps messages until Dbg.resume is raised. Requests arrive in
 * OnFrame and reach Answer, through the window's handlers if there is a window, and there change
 * or query the state that all of this shares in Dbg. Losing the link clears that state and
 * releases a waiting script.
 */
#include "engine/debug/debugger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/files/runtime_folder.h"
#include "engine/system/mainwindow.h"
#include "engine/system/msgbox.h"
#include "engine/vm/object.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/thread.h"
#include "engine/vm/variables.h"
#include "platform/clock.h"
#include "platform/debug_link.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/platform.h"
#include "platform/process.h"

namespace engine {

namespace {

// "デバッガが応答していません。もう１０秒待ちますか？"
constexpr const char* kNotAnswering =
    "\x83" "f\x83o\x83" "b\x83K\x82\xAA\x89\x9E\x93\x9A\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x81"
    "B\x82\xE0\x82\xA4\x82P\x82O\x95" "b\x91\xD2\x82\xBF\x82\xDC\x82\xB7\x82\xA9\x81H";
// "BreakPointが多すぎます。"
constexpr const char* kTooManyBreakPoints = "BreakPoint\x82\xAA\x91\xBD\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81" "B";

// Empty passes before the user is asked. Each sleeps about a millisecond, which makes the ten
// seconds that the question names.
constexpr int kConnectPasses = 10000;

struct TDebuggerState {
    uint32_t window = 0;  // the number "/DEBUG:" gave; 0 = not linked
    TBreakPoint table[kMaxBreakPoints]{};
    int count = 0;
    // Lines of the table by their low bits: most lines are answered by one
    // bit test, without looking up the current object.
    uint64_t line_filter[16]{};
    // Zero while a wait goes on; any increment ends it. Both Stop and ConnectDebugger set it to 0
    // before they wait.
    int resume = 0;
    bool step_over = false;
    bool step_in = false;
    bool step_deeper = false;
    // The call depth at which the step was asked for; CheckBreakPoint compares the running depth
    // with it.
    int32_t step_depth = 0;
    int32_t step_thread = -1;  // -1: any thread
    bool stopped = false;
    TScriptThread* stopped_thread = nullptr;
    // Numbers the frames we send, from 1; replies carry the peer's number instead.
    uint32_t seq = 0;
    int connect_passes = kConnectPasses;
    bool registered = false;
};

TDebuggerState Dbg;

int32_t SelfId() { return platform::DebugLinkSelfId(); }

void SendToDebugger(platform::UINT message, int32_t wParam, int32_t lParam) {
    platform::TDebugFrame frame;
    frame.kind = platform::kDebugFrameSend;
    frame.message = message;
    frame.wParam = wParam;
    frame.lParam = lParam;
    frame.seq = ++Dbg.seq;
    platform::SendDebugFrame(frame);
}

// The record's kind travels in the message field and our own id in wParam, beside the payload.
void SendRecord(uint32_t dwData, std::vector<uint8_t> payload) {
    platform::TDebugFrame frame;
    frame.kind = platform::kDebugFrameCopyData;
    frame.message = dwData;
    frame.wParam = SelfId();
    frame.seq = ++Dbg.seq;
    frame.payload = std::move(payload);
    platform::SendDebugFrame(frame);
}

// Low byte first, whatever the host's byte order: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

platform::LRESULT Answer(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled);

// Messages to our own window go through the handler chain like any other;
// without a window (tests of the link alone) straight to the link.
platform::LRESULT SendToSelf(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    if (platform::HWND window = GetMainWindow()) return platform::SendMessage(window, message, wParam, lParam);
    bool handled = false;
    return Answer(message, wParam, lParam, handled);
}

void ClearSteps() {
    Dbg.step_over = Dbg.step_in = Dbg.step_deeper = false;
}

// A gone peer can never send the resume a stop waits for: the link ends,
// and with it break points, steps and the stop.
void ClearBreakPoints();

void OnLinkClosed() {
    Dbg.window = 0;
    ClearBreakPoints();
    ClearSteps();
    // Releases a script that waits in Stop, which looks only at this counter.
    ++Dbg.resume;
}

void OnFrame(const platform::TDebugFrame& frame) {
    if (frame.kind != platform::kDebugFrameSend) return;  // replies to our own sends
    platform::LRESULT result = 0;
    // Going through uint32_t keeps a negative number from being sign-extended: -1 arrives as
    // 0xFFFFFFFF even where WPARAM is wider.
    const platform::WPARAM wParam = static_cast<uint32_t>(frame.wParam);
    if (platform::HWND window = GetMainWindow()) {
        result = MainWindowProc(window, frame.message, wParam, frame.lParam);
    } else {
        bool handled = false;
        result = Answer(frame.message, wParam, frame.lParam, handled);
    }
    // Sent after the message is handled, so a record that a query produces goes out before the
    // reply. The peer's seq is returned so that it can match the reply to its request.
    platform::TDebugFrame reply;
    reply.kind = platform::kDebugFrameReply;
    reply.message = frame.message;
    reply.wParam = frame.wParam;
    reply.lParam = static_cast<int32_t>(result);
    reply.seq = frame.seq;
    platform::SendDebugFrame(reply);
}

platform::TDebugLinkCallbacks Callbacks() { return {OnFrame, OnLinkClosed}; }

// One pass of a wait: every waiting message; after a pass that found none,
// a millisecond's sleep. Answers whether the pass was empty.
bool WaitPass() {
    // A busy pass returns at once without sleeping, so a run of debugger requests is served
    // without delay.
    if (PumpMessages() != 0) return false;
    // The headless clock is fake and does not wait: give the peer real time.
    if (platform::IsHeadless() && platform::IsDebugLinkOpen()) platform::WaitForPostedMessage(1);
    platform::Sleep(1);
    return true;
}

// SORVEK_DEBUG_SOCKET names the socket (tests, and debuggers that choose
// their own place); else "sorvek-dbg-<n>" in the user's private runtime
// folder.
std::string DebugSocketPath(uint64_t n) {
    const char* named = std::getenv("SORVEK_DEBUG_SOCKET");
    // A variable that is set but empty counts as not set.
    if (named && *named) return named;
    return UserRuntimeFolder("the debugger socket") + "/sorvek-dbg-" + std::to_string(n);
}

void Greet() {
    SendToDebugger(kDbgHello, SelfId(), 0);
    // Cleared before the ready message goes out, so that a resume sent in answer to it is not
    // wiped.
    Dbg.resume = 0;
    SendToSelf(kDbgClearBreakPoints, 0, 0);
    SendToDebugger(kDbgReady, 0, 0);
}

// Sixteen bytes: key, type, scope and payload, four each. The payload comes from the caller, since
// it is made by PayloadOf and not read from the cell here.
std::vector<uint8_t> CellRecord(const TScriptValue& cell, uint32_t payload) {
    std::vector<uint8_t> out;
    PutU32(out, cell.key);
    PutU32(out, cell.type);
    PutU32(out, cell.scope);
    PutU32(out, payload);
    return out;
}

// The thread whose variables a query means.
TScriptThread* QueryThread() {
    if (Dbg.stopped && Dbg.stopped_thread && FindThreadByPointer(Dbg.stopped_thread)) return Dbg.stopped_thread;
    if (TScriptThread* t = CurrentThread()) return t;
    return FindThreadById(0);
}

const TScriptValue* FindQueried(uint32_t key, TScriptThread* thread) {
    // The order decides which cell answers when a key exists in more than one table: persistent
    // first, then global, then the thread's own.
    for (const TVariableTable* table : {&PersistentVariables, &GlobalVariables}) {
        int32_t i = FindInTable(*table, key);
        if (i >= 0) return &table->entries[i];
    }
    if (!thread) return nullptr;
    int32_t i = FindInTable(thread->variables, key);
    return i < 0 ? nullptr : &thread->variables.entries[i];
}

uint32_t PayloadOf(const TScriptValue& cell, TScriptThread* thread, int32_t depth, int32_t index) {
    return TokenForCell(cell, thread ? thread->id : 0, depth, index);
}

const TScriptValue* FindLocal(TScriptThread* thread, int64_t index) {
    if (!thread || index < 0) return nullptr;
    const TCallFrame& frame = thread->frames[thread->depth];
    // Indexes count from the base of the innermost frame: with base 20 and sp 23, 0 to 2 are
    // valid. The 64-bit sum cannot overflow for a large index.
    int64_t slot = static_cast<int64_t>(frame.base) + index;
    if (slot >= frame.sp || slot >= thread->stack_capacity) return nullptr;
    return &thread->stack[slot];
}

// Must follow every change of the table. A removal cannot just clear its bit, because lines share
// bits: 5 and 1029 both map to bit 5.
void RebuildLineFilter() {
    for (auto& word : Dbg.line_filter) word = 0;
    for (int i = 0; i < Dbg.count; ++i) {
        const uint32_t bit = static_cast<uint32_t>(Dbg.table[i].line) & 1023u;
        Dbg.line_filter[bit >> 6] |= uint64_t{1} << (bit & 63);
    }
}

bool LineMayBreak(int line) {
    const uint32_t bit = static_cast<uint32_t>(line) & 1023u;
    return (Dbg.line_filter[bit >> 6] >> (bit & 63)) & 1;
}

void ClearBreakPoints() {
    Dbg.count = 0;
    RebuildLineFilter();
}

// Answers 0 when the break point was added, and 1 when it was already there or the table is full.
int AddBreakPoint(uint32_t key, int32_t line) {
    for (int i = 0; i < Dbg.count; ++i)
        if (Dbg.table[i].name_key == key && Dbg.table[i].line == line) return 1;
    if (Dbg.count >= kMaxBreakPoints) {
        ShowErrorBox("%s", kTooManyBreakPoints);
        return 1;
    }
    Dbg.table[Dbg.count++] = TBreakPoint{key, line};
    RebuildLineFilter();
    return 0;
}

int RemoveBreakPoint(uint32_t key, int32_t line) {
    for (int i = 0; i < Dbg.count; ++i) {
        if (Dbg.table[i].name_key != key || Dbg.table[i].line != line) continue;
        // Closes the gap so that entries 0 to count - 1 stay in use and in order.
        for (int j = i + 1; j < Dbg.count; ++j) Dbg.table[j - 1] = Dbg.table[j];
        --Dbg.count;
        RebuildLineFilter();
        return 0;
    }
    return 1;
}

// Has an effect only during a stop. Stop clears the old step flags before it waits, so the flag
// set here survives until the script runs on. Without a thread the step applies to any thread.
void StepFromStop(bool TDebuggerState::*flag) {
    if (!Dbg.stopped) return;
    TScriptThread* t = QueryThread();
    Dbg.step_depth = t ? t->depth : 0;
    Dbg.step_thread = t ? t->id : -1;
    Dbg.*flag = true;
    ++Dbg.resume;
}

// Clears handled for a message that is not the debugger's, so the caller can leave it to others.
// Otherwise the result is what the debugger receives as the reply.
platform::LRESULT Answer(platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam, bool& handled) {
    handled = true;
    const uint32_t key = static_cast<uint32_t>(wParam);
    const int32_t arg = static_cast<int32_t>(lParam);
    switch (message) {
    case kDbgResume:
        // Counts even when no script is stopped, which is how the wait in ConnectDebugger ends;
        // kDbgContinue works only during a stop.
        ++Dbg.resume;
        return 0;
    case kDbgAddBreakPoint:
        return AddBreakPoint(key, arg);
    case kDbgClearBreakPoints:
        ClearBreakPoints();
        return 0;
    case kDbgStepOver:
        StepFromStop(&TDebuggerState::step_over);
        return 0;
    case kDbgStepIn:
        StepFromStop(&TDebuggerState::step_in);
        return 0;
    case kDbgStepDeeper:
        StepFromStop(&TDebuggerState::step_deeper);
        return 0;
    case kDbgContinue:
        if (Dbg.stopped) ++Dbg.resume;
        return 0;
    case kDbgRemoveBreakPoint:
        return RemoveBreakPoint(key, arg);
    // Needs no stop and resumes nothing: it arms a step that the next checked line of any thread
    // meets.
    case kDbgBreakNextLine:
        ClearSteps();
        Dbg.step_in = true;
        Dbg.step_thread = -1;
        return 0;
    case kDbgQueryVariable:
    case kDbgVariablePayload: {
        TScriptThread* t = QueryThread();
        const TScriptValue* cell = FindQueried(key, t);
        // The two messages report a missing variable differently: -1 for the query, 0 for the
        // payload.
        if (!cell) return message == kDbgQueryVariable ? -1 : 0;
        uint32_t payload = PayloadOf(*cell, t, 0, 0);
        if (message == kDbgVariablePayload) return static_cast<int32_t>(payload);
        SendRecord(kDbgRecordCell, CellRecord(*cell, payload));
        return 0;
    }
    case kDbgQueryString: {
        std::string text;
        // The token comes in lParam, not in wParam. For an unknown token no record is sent, and
        // the answer is still 0.
        if (TokenText(static_cast<uint32_t>(lParam), text)) {
            // Leaves one byte for the NUL added below, so the payload never exceeds the frame's
            // maximum.
            if (text.size() >= platform::kDebugFrameMaxPayload) text.resize(platform::kDebugFrameMaxPayload - 1);
            std::vector<uint8_t> bytes(text.begin(), text.end());
            bytes.push_back(0);
            SendRecord(kDbgRecordString, std::move(bytes));
        }
        return 0;
    }
    case kDbgQueryLocal:
    case kDbgLocalPayload: {
        TScriptThread* t = QueryThread();
        // Narrowed to a signed 32-bit number first, so that -1 stays negative and FindLocal
        // refuses it instead of seeing 4294967295.
        const int64_t index = static_cast<int32_t>(static_cast<uint32_t>(wParam));
        const TScriptValue* cell = FindLocal(t, index);
        if (!cell) return 0;
        // t cannot be null here, since FindLocal finds no cell without a thread.
        uint32_t payload = PayloadOf(*cell, t, t->depth, static_cast<int32_t>(index));
        if (message == kDbgLocalPayload) return static_cast<int32_t>(payload);
        SendRecord(kDbgRecordCell, CellRecord(*cell, payload));
        return 0;
    }
    default:
        handled = false;
        return 0;
    }
}

// Blocks the script inside this call while messages are still handled. The place is reported
// first; then the counter and the old steps are cleared, so whatever arrives during the wait
// counts.
void Stop(const TScriptObject* object, int line, TScriptThread* thread) {
    std::vector<uint8_t> record(kBreakPointRecordSize, 0);
    if (object) {
        size_t n = strnlen(object->name, sizeof object->name);
        // At most 63 bytes of the zero-filled record are written, so the name always ends in a
        // NUL. Without an object it stays empty.
        std::memcpy(record.data(), object->name, n < 63 ? n : 63);
    }
    const uint32_t l = static_cast<uint32_t>(line);
    // The line number fills bytes 68 to 71, low byte first, so the record must have at least 72
    // bytes.
    for (int i = 0; i < 4; ++i) record[68 + i] = static_cast<uint8_t>(l >> (8 * i));
    SendRecord(kDbgRecordBreak, std::move(record));
    Dbg.resume = 0;
    ClearSteps();
    // While this is set CheckBreakPoint returns at once, so script lines checked during the wait
    // cannot stop a second time.
    Dbg.stopped = true;
    Dbg.stopped_thread = thread;
    while (Dbg.resume == 0) WaitPass();
    Dbg.stopped = false;
    Dbg.stopped_thread = nullptr;
}

}  // namespace

int HandleDebuggerMessage(platform::HWND, platform::UINT message, platform::WPARAM wParam, platform::LPARAM lParam) {
    bool handled = false;
    platform::LRESULT result = Answer(message, wParam, lParam, handled);
    // 0 passes the message on to the other handlers; 1 ends the search with the result set below.
    if (!handled) return 0;
    SetHandlerResult(static_cast<int>(result));
    return 1;
}

// Does not return until the debugger resumes us or the link closes; without a usable number, or
// when already linked, it returns at once.
void ConnectDebugger(const std::string& commandLine) {
    size_t at = commandLine.find("/DEBUG:");
    if (at == std::string::npos || Dbg.window != 0) return;
    uint64_t n = 0;
    // Skips the seven characters of "/DEBUG:" and reads at most 13 digits, which cannot overflow
    // 64 bits.
    for (size_t i = at + 7; i < commandLine.size() && i < at + 7 + 13; ++i) {
        char c = commandLine[i];
        if (c < '0' || c > '9') break;
        n = n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n == 0) return;
    const std::string path = DebugSocketPath(n);
    // Only the low 32 bits are kept, while the socket path uses the whole number. 4294967296 would
    // leave 0, which means not linked, so 1 stands in for it.
    Dbg.window = static_cast<uint32_t>(n) ? static_cast<uint32_t>(n) : 1;
    // A closed link sets the window back to 0, so this point can be reached again; the flag keeps
    // the handlers from being added twice.
    if (!Dbg.registered) {
        Dbg.registered = true;
        platform::AddExitHandler(NotifyDebuggerExit);
        AddMessageHandler(HandleDebuggerMessage);
    }
    Dbg.resume = 0;
    bool greeted = false;
    int empty = 0;
    for (;;) {
        // An unreachable socket is tried again on every pass, so a debugger
        // that starts late still links, and one that never does still gets
        // the question.
        if (!greeted && platform::OpenDebugLink(path, Callbacks())) {
            greeted = true;
            Greet();
        }
        if (Dbg.resume != 0 || Dbg.window == 0) break;
        // Only passes without messages count towards the question, so a debugger that keeps
        // talking does not trigger it.
        if (!WaitPass()) continue;
        if (Dbg.resume != 0 || Dbg.window == 0) break;
        if (++empty < Dbg.connect_passes) continue;
        empty = 0;
        int answer = platform::MessageBox(GetMainWindow(), kNotAnswering, GetMainWindowCaption(),
                                          platform::MB_YESNO | platform::MB_ICONERROR);
        // Any answer but Yes ends the program with exit code 1; Yes starts a new count.
        if (answer != platform::IDYES) platform::ExitProcess(1);
    }
    // Arms a stop at the first line checked after linking, unless the link was lost during the
    // wait.
    if (Dbg.window != 0) SendToSelf(kDbgBreakNextLine, 0, 0);
}

uint32_t GetDebuggerWindow() { return Dbg.window; }

void InstallDebuggerLink() {
    RunHooks.debugger_connected = [] { return GetDebuggerWindow() != 0 ? 1 : 0; };
    RunHooks.check_break_point = CheckBreakPoint;
}

void CheckBreakPoint(int line) {
    if (Dbg.window == 0 || Dbg.stopped) return;
    TScriptThread* thread = CurrentThread();
    if (!thread) return;
    bool stop = false;
    // A step belongs to the thread it began in; lines of other threads pass unless the step is
    // open to any thread.
    if (Dbg.step_thread == -1 || Dbg.step_thread == thread->id) {
        // For a step taken at depth 2, stepping over skips lines at depth 3 and stops at 2, or at
        // 1 after a return; stepping deeper stops only at 3 or more.
        stop = Dbg.step_in || (Dbg.step_over && thread->depth <= Dbg.step_depth) ||
               (Dbg.step_deeper && thread->depth > Dbg.step_depth);
    }
    // Leaves before the object lookup for lines that cannot match, which keeps ordinary lines
    // cheap.
    if (!stop && !LineMayBreak(line)) return;
    const TScriptObject* object = FindCurrentObject();
    if (!stop) {
        // Break points are matched by the object's name key, so none can match without an object.
        // A step still stops, and Stop accepts a null object.
        if (!object) return;
        for (int i = 0; i < Dbg.count && !stop; ++i)
            stop = Dbg.table[i].name_key == object->name_key && Dbg.table[i].line == line;
        if (!stop) return;
    }
    Stop(object, line, thread);
}

void NotifyDebuggerExit() {
    if (!platform::IsDebugLinkOpen()) return;
    // Must go out before the link is closed, or the debugger would not get the notice.
    SendToDebugger(kDbgExit, 0, 0);
    platform::CloseDebugLink();
}

int CountBreakPoints() { return Dbg.count; }
TBreakPoint BreakPointAt(int index) { return index >= 0 && index < Dbg.count ? Dbg.table[index] : TBreakPoint{}; }
bool IsStoppedAtBreakPoint() { return Dbg.stopped; }

// Makes the debugger count as linked without opening a socket, so break points are checked.
void LinkDebuggerForTests() { Dbg.window = 1; }

void ResetDebuggerForTests() {
    // Closed before the state is replaced, so that anything OnLinkClosed changes does not land in
    // the fresh state.
    platform::CloseDebugLink();
    Dbg = TDebuggerState();
    ClearValueTokens();
}

// Zero or a negative number restores the normal count.
void SetDebuggerConnectPassesForTests(int passes) { Dbg.connect_passes = passes > 0 ? passes : kConnectPasses; }

}  // namespace engine
