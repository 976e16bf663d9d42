// The debug log "debugout.log" under the save root, and the text forms of
// argument values and call chains that the box and trace commands use.
// Development aids: nothing here writes anything in release mode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace engine {

// Every text of the error path and the trace commands fits in this many
// bytes (the 2048-byte buffers less the terminator), cut at a whole
// character.
constexpr size_t kDebugTextLimit = 2047;

// Cuts text to at most `limit` bytes without splitting a double-byte
// character.
void CutAtCharacter(std::string& text, size_t limit);

// Appends one entry: "YYMMDD_HHMM text\n" (local time). A log that cannot be
// opened is skipped silently. Nothing in release mode.
void WriteDebugLog(std::string_view text);
// The on-disk file the log is appended to (empty when it cannot be mapped).
std::string DebugLogDiskPath();

// The top `count` cells of the current thread's stack, the first argument
// first, each by type and followed by one blank; at most kDebugTextLimit
// bytes.
std::string FormatStackValues(int32_t count);

// The values of `count` arguments, then the current thread's frames from the
// innermost outward as "\nname(line)" in lower case, then a rule; ".kvo"
// becomes ".kvs" throughout. Written to the log; copied into buffer (of
// buffer_size bytes, terminated) when one is given. Nothing at all in
// release mode: the buffer is not written.
void DumpCallChain(int32_t count, char* buffer, size_t buffer_size);

// Opens the log with the desktop's handler for it (the leave-full-screen
// hook runs first).
void OpenDebugLog();

// The desktop "open" action; set by the shell. Default: nothing.
using OpenDocumentHook = void (*)(const std::string& disk_path);
void SetOpenDocumentHook(OpenDocumentHook hook);

}  // namespace engine
