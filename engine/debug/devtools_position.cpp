// The script position in the title, the text log of shown lines, the
// variable watch, the editor jump, and the hooks that put them in place.
#include <cstdio>
#include <string>
#include <vector>

#include "engine/debug/debug_log.h"
#include "engine/debug/devtools.h"
#include "engine/debug/error.h"
#include "engine/files/archive.h"
#include "engine/files/crc.h"
#include "engine/files/ffopen.h"
#include "engine/library/general.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/object.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "engine/vm/variables.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace engine {

namespace {

// Sizes count a closing NUL as a fixed buffer would, so a text holds at most one byte less: 8191
// here and 2047 for the watch.
constexpr size_t kErrorPosTextSize = 8192;
constexpr size_t kWatchTextSize = 2048;
constexpr uint32_t kWatchIntervalMs = 10;

std::string EditorTemplate;
std::string WatchList;
std::string PosObject;  // without folder and extension
// Written together with PosObject by ShowScriptPosInTitle and read by SetErrorPosText; 0 until a
// position has been taken.
int PosLine = 0;
std::string PosText;
uint32_t LastWatch = 0;
// Lets the first update through whatever the clock reads, since a LastWatch of 0 could also be a
// real time.
bool WatchedOnce = false;

bool IsDevelopment() { return GetReleaseMode() != 1; }

// Keeps a text inside its buffer size, never ending inside a character.
void KeepWithin(std::string& text, size_t size) {
    if (text.size() < size) return;
    size_t end = 0;
    for (size_t i = 0; i < text.size(); i += platform::CharLength(text, i)) {
        if (i + platform::CharLength(text, i) > size - 1) break;
        end = i + platform::CharLength(text, i);
    }
    text.resize(end);
}

std::string ObjectStem(const TScriptObject* object) {
    if (!object) return std::string();
    std::string name = object->name;
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

void SetEditorTemplate(const std::string& text) { EditorTemplate = text.substr(0, 259); }
const std::string& GetEditorTemplate() { return EditorTemplate; }
void SetWatchList(const std::string& text) { WatchList = text.substr(0, 259); }
const std::string& GetWatchList() { return WatchList; }

std::vector<std::string> EditorArguments(std::string_view editorTemplate, const std::string& sourcePath, int line) {
    // Marks for the first placeholder of each kind, so that a path holding
    // "%line%" is never touched again.
    std::string text(editorTemplate);
    size_t fn = text.find("%fn%");
    if (fn != std::string::npos) text.replace(fn, 4, "\x01");
    size_t ln = text.find("%line%");
    if (ln != std::string::npos) text.replace(ln, 6, "\x02");
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            // A quote alone starts a word, so "" yields an empty argument instead of vanishing.
            any = true;
        } else if ((c == ' ' || c == '\t') && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else if (c == '\x01') {
            word += sourcePath;
            any = true;
        } else if (c == '\x02') {
            word += std::to_string(line);
            any = true;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

void OpenEditorAtLine(const TScriptObject* object, int line) {
    if (!IsDevelopment() || EditorTemplate.empty() || EditorTemplate == "none") return;
    RunLeaveFullScreenHook();
    std::string source;
    // A null object, a failed lookup or an object inside an archive leaves the path empty; the
    // editor is still started, with nothing in place of %fn%.
    if (EditorTemplate.find("%fn%") != std::string::npos && object) {
        TNamedFileLocation where;
        if (FindNamedFileLocation(object->name, where) && !where.in_archive) source = FindObjectSource(where.path);
    }
    // The template is CP932 text; the editor gets an on-disk path.
    std::string utf8 = platform::Cp932ToUtf8(EditorTemplate);
    std::vector<std::string> args = EditorArguments(utf8, source, line);
    // A template of blanks only yields no words, so there is no program to start.
    if (args.empty()) return;
    if (platform::SpawnChild(args, "") < 0) WriteDebugLog("editor could not be started: " + EditorTemplate);
}

void ShowScriptPosInTitle() {
    if (!IsDevelopment()) return;
    TScriptThread* thread = CurrentThread();
    if (!thread) return;
    int depth = 0;
    // Searches from the innermost frame outwards for one whose read mark is known and set; if none
    // has it, the outermost frame 0 is used. At depth 3 with only frame 2 marked, the title shows
    // frame 2's line.
    for (int d = thread->depth; d >= 1; --d) {
        if (thread->frames[d].read_mark_known && thread->frames[d].read_mark) {
            depth = d;
            break;
        }
    }
    const TCallFrame& frame = thread->frames[depth];
    PosObject = ObjectStem(FindObjectByAddress(frame.ip));
    PosLine = frame.line;
    // The position is stored before this return, so the text log's heading stays current during a
    // forced skip; only the title is left alone.
    if (IsForcedSkip()) return;
    char title[300];
    std::snprintf(title, sizeof title, "%s(%d)", PosObject.c_str(), PosLine);
    if (platform::HWND window = GetMainWindow()) platform::SetWindowText(window, title);
}

// Replaces the whole log with a heading such as start.kvs(12), taken from the position last
// stored, so ShowScriptPosInTitle has to run first for the heading to match the current line.
void SetErrorPosText() {
    if (!IsDevelopment()) return;
    char line[300];
    std::snprintf(line, sizeof line, "%s.kvs(%d)\n", PosObject.c_str(), PosLine);
    PosText = line;
    KeepWithin(PosText, kErrorPosTextSize);
}

// Trimming cuts the end: once the log is full, its beginning stays and further text is dropped
// until SetErrorPosText starts it anew.
void AppendErrorPosText(std::string_view text) {
    if (!IsDevelopment()) return;
    PosText.append(text);
    KeepWithin(PosText, kErrorPosTextSize);
}

const std::string& ErrorPosText() { return PosText; }

std::string FormatVariableWatch(const std::string& watchList) {
    std::string text;
    size_t at = 0;
    while (at < watchList.size()) {
        size_t end = watchList.find(' ', at);
        if (end == std::string::npos) end = watchList.size();
        std::string name = watchList.substr(at, end - at);
        at = end + 1;
        // Two blanks in a row produce an empty name, which must be caught before name[0] is
        // examined.
        if (name.empty() || (name[0] != '@' && name[0] != '#')) continue;
        const TScriptValue* cell = FindGlobalVariable(CalcCrc32(DecorateVariableName(name)));
        char piece[64];
        if (!cell) {
            text += "??? ";
        } else if (cell->type == kTypeInt) {
            std::snprintf(piece, sizeof piece, "%d ", cell->i);
            text += piece;
        } else if (cell->type == kTypeFloat) {
            std::snprintf(piece, sizeof piece, "%e ", static_cast<double>(BitsToFloat(cell->bits)));
            text += piece;
        } else if (cell->type == kTypeString) {
            text += "\"" + std::string(StringView(cell->str)) + "\" ";
        } else {
            text += "??? ";
        }
    }
    KeepWithin(text, kWatchTextSize);
    return text;
}

void UpdateVariableWatch() {
    if (!IsDevelopment() || WatchList.empty()) return;
    platform::HWND window = GetMainWindow();
    if (!window || platform::GetStatusStripHeight(window) <= 0) return;
    const uint32_t now = platform::timeGetTime();
    // With the last update at 1000 ms, a call at 1009 returns and one at 1010 refreshes. LastWatch
    // moves only on a refresh, so frequent calls can't postpone the next one.
    if (WatchedOnce && platform::TimeDiff(LastWatch, now) < static_cast<int32_t>(kWatchIntervalMs)) return;
    LastWatch = now;
    WatchedOnce = true;
    platform::SetStatusStripText(window, FormatVariableWatch(WatchList));
}

// May run in either mode: the load, editor and watch functions check the release mode each time
// they are called.
void InstallDevelopmentTools() {
    SetLoadObjectHook(LoadObjectForDevelopment);
    ErrorReportHooks.open_editor_at_line = OpenEditorAtLine;
    RunHooks.update_watch = UpdateVariableWatch;
    SetOpenDocumentHook([](const std::string& path) { platform::ShellOpen(path); });
}

// The editor template and the watch list are settings and keep their values here.
void ResetDevelopmentToolsForTests() {
    PosObject.clear();
    PosLine = 0;
    PosText.clear();
    WatchedOnce = false;
    LastWatch = 0;
    SetLoadObjectHook(nullptr);
    SetOpenDocumentHook(nullptr);
}

}  // namespace engine
