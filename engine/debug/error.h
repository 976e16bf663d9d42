// The one error path of script commands, and its quieter twin that only
// logs. Development aids: both are silent in release mode.
#pragma once

#include <string>

#define SORVEK_SCRIPT_ERROR_FORMAT __attribute__((format(printf, 1, 2)))

namespace engine {

struct TScriptObject;

// printf-style message (at most four arguments) that begins with the
// command's name and a colon, e.g. "page_release : ページが存在しません".
// In development mode: the watch is refreshed, the editor may jump to the
// line, the script call chain is put in front, skip and auto end, the text
// is logged, full screen is left and the Retry/Cancel box asks (Cancel ends
// the program; Retry returns and the command goes on with its fallback).
void ReportScriptError(const char* format, ...) SORVEK_SCRIPT_ERROR_FORMAT;
// The same prefix and log entry, nothing else.
void LogScriptError(const char* format, ...) SORVEK_SCRIPT_ERROR_FORMAT;

// The call chain of the current thread put in front of an already formatted
// message: "OBJ(line) : message" up to four frames, outermost first (the
// message starts on a new line from four frames on). The message is data,
// never a format. No object under the instruction pointer: the message as it
// is. Cut at a whole character to the debug text limit.
std::string PrefixCallChain(const std::string& message);

// The services the error path calls in other subsystems. Defaults: no
// editor, the run-mode switch, the Retry/Cancel box.
struct TErrorReportHooks {
    // Development tools: open the object's source at the line in the editor.
    void (*open_editor_at_line)(const TScriptObject* object, int line);
    // End skip and auto (SetRunMode(0)).
    void (*end_run_modes)();
    // The Retry/Cancel box with the finished text; returns on Retry.
    void (*show_error_box)(const char* text);
};
extern TErrorReportHooks ErrorReportHooks;
void ResetErrorReportHooks();

}  // namespace engine
