#include "engine/debug/error.h"

#include <cstdarg>
#include <cstdio>

#include "engine/config/settings_globals.h"
#include "engine/debug/debug_log.h"
#include "engine/files/archive.h"
#include "engine/system/msgbox.h"
#include "engine/vm/object.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "platform/message.h"

namespace engine {

namespace {

void ShowBox(const char* text) { ShowRetryCancelBox("%s", text); }

constexpr TErrorReportHooks kDefaults = {
    [](const TScriptObject*, int) {},
    [] { SetRunMode(0); },
    ShowBox,
};

bool IsRelease() { return GetReleaseMode() == 1; }

// The box shows at most 1023 bytes; the log gets the very same text, so a
// long message is cut once, at a whole character, for both.
constexpr size_t kReportTextLimit = 1023;

// Formats once, bounded: the result is data from here on.
std::string FormatMessage(const char* format, va_list args) {
    char text[kDebugTextLimit + 1];
    const int n = std::vsnprintf(text, sizeof text, format ? format : "", args);
    std::string out(text, n < 0 ? 0 : static_cast<size_t>(n) < sizeof text ? static_cast<size_t>(n) : sizeof text - 1);
    CutAtCharacter(out, kDebugTextLimit);  // vsnprintf may have split a character
    return out;
}

bool HasReadMark(const TReadMark* mark) {
    return mark != nullptr && mark != reinterpret_cast<const TReadMark*>(intptr_t{-1});
}

std::string Position(const TCallFrame& frame) {
    const TScriptObject* object = FindObjectByAddress(frame.ip);
    return std::string(object ? object->name : "") + "(" + std::to_string(frame.line) + ")";
}

// The editor opens at the failing line; when that object keeps no read
// marks (a library) but a caller's does, also at the outermost frame, where
// the scenario text the author is working on lives.
void JumpToSource(const TScriptObject* current) {
    if (!GetAutoOpenErrorLine()) return;
    TScriptThread* thread = CurrentThread();
    TCallFrame* frame = CurrentFrame();
    ErrorReportHooks.open_editor_at_line(current, frame->line);
    if (HasReadMark(current->read_mark)) return;
    for (int32_t d = 0; d < thread->depth && d < kMaxCallDepth; ++d) {
        if (thread->frames[d].read_mark_known && HasReadMark(thread->frames[d].read_mark)) {
            ErrorReportHooks.open_editor_at_line(FindObjectByAddress(thread->frames[0].ip), thread->frames[0].line);
            return;
        }
    }
}

// Steps shared by both entry points; answers the finished text.
std::string Prepare(const char* format, va_list args, bool jump) {
    std::string message = FormatMessage(format, args);
    // The script machine belongs to the main thread; a report from another
    // thread names no script position.
    if (!platform::IsMainThread()) {
        CutAtCharacter(message, kReportTextLimit);
        return message;
    }
    RunHooks.update_watch();
    if (jump && CurrentThread() && CurrentFrame()) {
        if (const TScriptObject* current = FindObjectByAddress(CurrentFrame()->ip)) JumpToSource(current);
    }
    std::string text = PrefixCallChain(message);
    CutAtCharacter(text, kReportTextLimit);
    return text;
}

}  // namespace

TErrorReportHooks ErrorReportHooks = kDefaults;

void ResetErrorReportHooks() { ErrorReportHooks = kDefaults; }

std::string PrefixCallChain(const std::string& message) {
    TScriptThread* thread = CurrentThread();
    TCallFrame* frame = CurrentFrame();
    if (!thread || !frame || !FindObjectByAddress(frame->ip)) return message;
    const int32_t depth = thread->depth < kMaxCallDepth ? thread->depth : kMaxCallDepth - 1;
    // Up to three callers, outermost first: frames 0.. for a short chain,
    // the three just below the current frame for a long one.
    const int32_t callers = depth < 3 ? depth : 3;
    const int32_t first = depth < 3 ? 0 : depth - 3;
    std::string out;
    for (int32_t d = first; d < first + callers; ++d) out += Position(thread->frames[d]) + ".";
    out += Position(*frame);
    out += depth >= 3 ? " : \n" : " : ";
    out += message;
    CutAtCharacter(out, kDebugTextLimit);
    return out;
}

void ReportScriptError(const char* format, ...) {
    if (IsRelease()) return;
    va_list args;
    va_start(args, format);
    const std::string text = Prepare(format, args, true);
    va_end(args);
    if (platform::IsMainThread()) ErrorReportHooks.end_run_modes();
    WriteDebugLog(text);
    // The box leaves full screen itself before it shows.
    ErrorReportHooks.show_error_box(text.c_str());
}

void LogScriptError(const char* format, ...) {
    if (IsRelease()) return;
    va_list args;
    va_start(args, format);
    const std::string text = Prepare(format, args, false);
    va_end(args);
    WriteDebugLog(text);
}

}  // namespace engine
