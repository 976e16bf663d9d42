// The debug log and the trace texts.
#include "engine/debug/debug_log.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "engine/debug/save_path.h"
#include "engine/files/archive.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/object.h"
#include "engine/vm/thread.h"
#include "platform/clock.h"
#include "platform/sjis.h"

namespace engine {

namespace {
// Null until the shell sets it; OpenDebugLog then opens nothing.
OpenDocumentHook g_open_document = nullptr;

bool IsRelease() { return GetReleaseMode() == 1; }

void Append(std::string& out, std::string_view more) {
    // Once the text is full, later pieces are dropped. The test also keeps the subtraction below
    // from wrapping.
    if (out.size() >= kDebugTextLimit) return;
    // With 2040 bytes present, up to 8 more are taken, making 2048, and the cut then brings the
    // text back to 2047 or less.
    out.append(more.substr(0, kDebugTextLimit - out.size() + 1));  // one over, so the cut sees a whole character
    CutAtCharacter(out, kDebugTextLimit);
}

// The trailing blank separates the values: an int 5 and a string abc come out as "5 abc ". The
// number buffer holds even the largest float, whose %f form has 39 digits before the point.
std::string ValueText(const TScriptValue& cell) {
    char number[64];
    switch (cell.type) {
        case kTypeInt:
            std::snprintf(number, sizeof number, "%d ", cell.i);
            return number;
        case kTypeFloat:
            std::snprintf(number, sizeof number, "%f ", static_cast<double>(BitsToFloat(cell.bits)));
            return number;
        case kTypeString: return std::string(StringView(cell.str)) + " ";
        case kTypeIntArray: return "[INT_ARRAY] ";
        case kTypeFloatArray: return "[FIXED_ARRAY] ";
        case kTypeStringArray: return "[STRING_ARRAY] ";
        default: return "";  // a cell of no known type (bad code) shows nothing
    }
}

// The search goes on behind the inserted text, so a replacement that contains the searched text
// cannot loop forever.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    for (size_t at = platform::FindText(text, from); at != std::string::npos;
         at = platform::FindText(text, from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}
}  // namespace

void CutAtCharacter(std::string& text, size_t limit) {
    if (text.size() <= limit) return;
    size_t end = 0;
    // Walks from the start because a Shift_JIS trail byte can look like a lead byte or a letter,
    // so the cut cannot be found from the end. One single-byte and two double-byte characters,
    // limit 4, leave 3 bytes.
    while (end < text.size()) {
        const size_t next = end + platform::CharLength(text, end);
        if (next > limit) break;
        end = next;
    }
    text.resize(end);
}

std::string DebugLogDiskPath() {
    return SavePathOnDisk("debugout.log").value_or(std::string());
}

void WriteDebugLog(std::string_view text) {
    if (IsRelease()) return;
    const std::string path = DebugLogDiskPath();
    if (path.empty()) return;
    const std::time_t now = static_cast<std::time_t>(platform::GetWallClock());
    std::tm t{};
    localtime_r(&now, &t);
    char yy[12], mo[12], dd[12], hh[12], mi[12];
    // tm_year counts from 1900, so 2031 is 131 and prints as 31; tm_mon below counts from 0.
    // Twelve bytes hold any int with its NUL.
    std::snprintf(yy, sizeof yy, "%02d", t.tm_year % 100);
    std::snprintf(mo, sizeof mo, "%02d", t.tm_mon + 1);
    std::snprintf(dd, sizeof dd, "%02d", t.tm_mday);
    std::snprintf(hh, sizeof hh, "%02d", t.tm_hour);
    std::snprintf(mi, sizeof mi, "%02d", t.tm_min);
    // Appending never touches the entries already written, so a crash while
    // logging costs at most the entry being written.
    FILE* f = std::fopen(path.c_str(), "ab");
    if (!f) return;
    // A string_view need not end in a NUL, which %s requires, hence the copy.
    const std::string body(text);
    std::fprintf(f, "%s%s%s_%s%s %s\n", yy, mo, dd, hh, mi, body.c_str());
    std::fclose(f);
}

std::string FormatStackValues(int32_t count) {
    std::string out;
    TScriptThread* thread = CurrentThread();
    TCallFrame* frame = CurrentFrame();
    if (!thread || !frame) return out;
    for (int32_t k = 1; k <= count; ++k) {
        // sp is one past the top cell. With sp 10, base 7 and count 5, cells 9, 8 and 7 are shown
        // and index 6 ends the loop.
        const int32_t index = frame->sp - k;
        if (index < frame->base || index < 1) break;  // never below the frame's cells
        Append(out, ValueText(thread->stack[index]));
    }
    return out;
}

void DumpCallChain(int32_t count, char* buffer, size_t buffer_size) {
    if (IsRelease()) return;
    std::string text = FormatStackValues(count);
    std::string chain;
    if (TScriptThread* thread = CurrentThread()) {
        char line[32];
        // depth is the index of the running frame, so the walk goes down to the outermost at 0. A
        // depth outside the table yields an empty chain.
        for (int32_t d = thread->depth; d >= 0 && d < kMaxCallDepth; --d) {
            const TCallFrame& f = thread->frames[d];
            const TScriptObject* object = FindObjectByAddress(f.ip);
            std::snprintf(line, sizeof line, "(%d)", f.line);
            chain += "\n";
            chain += object ? object->name : "";
            chain += line;
        }
    }
    // Only the chain is folded; argument values keep their case. Values that already fill the
    // limit leave no room for the chain or the rule.
    Append(text, platform::FoldLower(chain));
    Append(text, "\n-------------------");
    // Runs after the folding, so names stored in upper case are caught too. Both endings are
    // equally long, so the limit still holds.
    ReplaceAll(text, ".kvo", ".kvs");
    WriteDebugLog(text);
    if (buffer && buffer_size > 0) {
        std::string copy = text;
        // Leaves room for the NUL that the copy below includes.
        CutAtCharacter(copy, buffer_size - 1);
        std::memcpy(buffer, copy.c_str(), copy.size() + 1);
    }
}

void SetOpenDocumentHook(OpenDocumentHook hook) { g_open_document = hook; }

void OpenDebugLog() {
    // Runs even when there is no log path or no hook to open it with.
    RunLeaveFullScreenHook();
    const std::string path = DebugLogDiskPath();
    if (g_open_document && !path.empty()) g_open_document(path);
}

}  // namespace engine
