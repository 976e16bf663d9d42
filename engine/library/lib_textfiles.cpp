// Text files: reading the game's comma-separated data files, and writing a
// text file the user chose. textfile_create, textfile_write_line,
// textfile_open, textfile_close, textfile_read_int, textfile_read_str,
// textfile_read_line, textfile_read_line_keep_blank.
#include <cstdio>
#include <memory>
#include <string>

#include "engine/config/decimal.h"
#include "engine/debug/error.h"
#include "engine/files/atomic_file.h"
#include "engine/files/ffopen.h"
#include "engine/library/args.h"
#include "engine/library/general.h"
#include "engine/system/handles.h"
#include "engine/vm/builtin.h"
#include "platform/process.h"
#include "platform/sjis.h"

namespace engine {

namespace {

using library::Arg;
using library::ArgText;

// A line is read in units of this many bytes; the rest of a longer line
// comes as the next line.
constexpr size_t kLineUnit = 2047;

struct TextFileHandle {
    FILE* stream = nullptr;      // a data file being read
    int32_t flag = 0;            // reserved, always 0
    std::string pending;         // the rest of the current line; "" = none
    TAtomicFile written;         // a file being written: replaced at close
    std::string written_name;    // for reports
};

HandleTable<TextFileHandle> Handles;
TChooseTextSavePathHook ChooseTextSavePath = nullptr;
bool ExitHandlerAdded = false;

// "%s : テキストファイルが開かれていません"
constexpr const char* kNotOpen =
    "%s : \x83" "e\x83L\x83X\x83g\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x8AJ\x82\xA9\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1";
// "%s : テキストファイル[%s]を書き込めませんでした"
constexpr const char* kNotWritten =
    "%s : \x83" "e\x83L\x83X\x83g\x83t\x83@\x83" "C\x83\x8B[%s]\x82\xF0\x8F\x91\x82\xAB\x8D\x9E\x82\xDF\x82\xDC\x82\xB9"
    "\x82\xF1\x82\xC5\x82\xB5\x82\xBD";

// The handle an argument names. 0 (a cancelled textfile_create) is a silent
// no-op; any other id that is not open, or not open the way the command
// needs, is reported.
TextFileHandle* Find(const char* command, bool forWriting) {
    const uint32_t id = static_cast<uint32_t>(library::ArgInt(1));
    if (id == 0) return nullptr;
    TextFileHandle* h = Handles.Find(id);
    if (h && (forWriting ? h->written.fd >= 0 : h->stream != nullptr)) return h;
    ReportScriptError(kNotOpen, command);
    return nullptr;
}

// Reads one unit of a line without its line end; false at the end of the
// file. A unit never ends inside a double-byte character.
bool ReadLine(TextFileHandle& h, std::string& line) {
    line.clear();
    int c = std::fgetc(h.stream);
    if (c == EOF) return false;
    while (c != EOF && c != '\n') {
        line.push_back(static_cast<char>(c));
        if (line.size() == kLineUnit) break;
        c = std::fgetc(h.stream);
    }
    if (line.size() == kLineUnit) {
        size_t last = 0;
        for (size_t i = 0; i < line.size(); i += platform::CharLength(line, i)) last = i;
        // A lead byte at the unit's end belongs to the next unit.
        if (last == line.size() - 1 && platform::IsLeadByte(static_cast<uint8_t>(line.back()))) {
            std::ungetc(static_cast<unsigned char>(line.back()), h.stream);
            line.pop_back();
        }
        // A line end right after a full unit belongs to this one.
        int after = std::fgetc(h.stream);
        if (after != '\n' && after != EOF) std::ungetc(after, h.stream);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Everything from the first ";" or "//" goes; bytes of 32 or less are
// trimmed at both ends. Answers whether a comment was cut.
bool CutAndTrim(std::string& text) {
    bool cut = false;
    for (size_t i = 0; i < text.size(); i += platform::CharLength(text, i)) {
        if (text[i] == ';' || (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/')) {
            text.resize(i);
            cut = true;
            break;
        }
    }
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 32) --e;
    text = text.substr(b, e - b);
    return cut;
}

// The next field of the handle's lines; false at the end of the file.
bool NextField(TextFileHandle& h, std::string& field) {
    while (h.pending.empty()) {
        if (!ReadLine(h, h.pending)) return false;
        CutAndTrim(h.pending);
    }
    size_t comma = h.pending.find(',');
    if (comma == std::string::npos) {
        field = std::move(h.pending);
        h.pending.clear();
    } else {
        field = h.pending.substr(0, comma);
        // A line ending in "," still gives one more, empty, field.
        h.pending = comma + 1 < h.pending.size() ? h.pending.substr(comma + 1) : std::string(" ");
    }
    CutAndTrim(field);
    return true;
}

int TextFileCreate(int32_t, int) {
    std::string name(ArgText(1));
    std::string path = ChooseTextSavePath ? ChooseTextSavePath(name) : std::string();
    if (path.empty()) {
        PushInt(0);
        return 0;
    }
    auto h = std::make_unique<TextFileHandle>();
    h->written_name = name;
    if (!BeginAtomicFile(h->written, path)) {
        ReportScriptError(kNotWritten, "textfile_create", name.c_str());
        PushInt(0);
        return 0;
    }
    if (!ExitHandlerAdded) {
        ExitHandlerAdded = true;
        // A file the script never closed is still put in place at exit.
        platform::AddExitHandler([] {
            for (auto& [id, file] : Handles.items)
                if (file->written.fd >= 0) CommitAtomicFile(file->written);
        });
    }
    PushInt(static_cast<int32_t>(Handles.Add(h.release())));
    return 0;
}

int TextFileWriteLine(int32_t, int) {
    const int32_t id = library::ArgInt(1);
    std::string text(ArgText(2));
    if (TextFileHandle* h = Find("textfile_write_line", true)) {
        // Lines end as the text mode of the system writes them.
        text += "\r\n";
        if (!WriteAtomicFile(h->written, text)) {
            ReportScriptError(kNotWritten, "textfile_write_line", h->written_name.c_str());
        }
    }
    PushInt(id);
    return 0;
}

int TextFileOpen(int32_t, int) {
    std::string name(ArgText(1));
    FILE* stream = Ffopen(name.c_str(), "rt");
    if (!stream) {
        PushInt(0);
        return 0;
    }
    auto h = std::make_unique<TextFileHandle>();
    h->stream = stream;
    PushInt(static_cast<int32_t>(Handles.Add(h.release())));
    return 0;
}

int TextFileClose(int32_t, int) {
    const uint32_t id = static_cast<uint32_t>(library::ArgInt(1));
    TextFileHandle* h = id ? Handles.Find(id) : nullptr;
    if (id != 0 && !h) ReportScriptError(kNotOpen, "textfile_close");
    if (h) {
        if (h->stream) std::fclose(h->stream);
        if (h->written.fd >= 0 && !CommitAtomicFile(h->written)) {
            ReportScriptError(kNotWritten, "textfile_close", h->written_name.c_str());
        }
        Handles.Remove(id);
        delete h;
    }
    PushInt(0);
    return 0;
}

int TextFileReadInt(int32_t, int) {
    std::string field;
    TextFileHandle* h = Find("textfile_read_int", false);
    PushInt(h && NextField(*h, field) ? ParseDecimal(field) : 0);
    return 0;
}

int TextFileReadStr(int32_t, int) {
    std::string field;
    TextFileHandle* h = Find("textfile_read_str", false);
    if (!h || !NextField(*h, field)) field.clear();
    if (field.size() > 1 && field.front() == '"' && field.back() == '"') field = field.substr(1, field.size() - 2);
    PushString(field);
    return 0;
}

template <bool kKeepBlank>
int TextFileReadLine(int32_t, int) {
    TextFileHandle* h = Find(kKeepBlank ? "textfile_read_line_keep_blank" : "textfile_read_line", false);
    std::string line;
    if (h) {
        bool fromPending = !h->pending.empty();
        for (;;) {
            if (fromPending) {
                line = std::move(h->pending);
                h->pending.clear();
                fromPending = false;
            } else if (!ReadLine(*h, line)) {
                line.clear();
                break;
            }
            bool cut = CutAndTrim(line);
            if (!line.empty() || (kKeepBlank && !cut)) break;
        }
    }
    PushString(line);
    return 0;
}

const TBuiltinRow kRows[] = {
    {0xd1921ed9, "textfile_create", TBuiltinKind::kOrdinary, TextFileCreate},
    {0x63b8cb23, "textfile_write_line", TBuiltinKind::kOrdinary, TextFileWriteLine},
    {0xe4e3b40d, "textfile_open", TBuiltinKind::kOrdinary, TextFileOpen},
    {0xd6333b3c, "textfile_close", TBuiltinKind::kOrdinary, TextFileClose},
    {0x2539d212, "textfile_read_int", TBuiltinKind::kOrdinary, TextFileReadInt},
    {0x55232561, "textfile_read_str", TBuiltinKind::kOrdinary, TextFileReadStr},
    {0x6008bebb, "textfile_read_line", TBuiltinKind::kOrdinary, TextFileReadLine<false>},
    {0xe8a6a59f, "textfile_read_line_keep_blank", TBuiltinKind::kOrdinary, TextFileReadLine<true>},
};

}  // namespace

void SetChooseTextSavePathHook(TChooseTextSavePathHook hook) { ChooseTextSavePath = hook; }

void RegisterTextFileCommands() { RegisterBuiltinRows(kRows); }

void CloseAllTextFilesForTests() {
    for (auto& [id, h] : Handles.items) {
        if (h->stream) std::fclose(h->stream);
        delete h;
    }
    Handles.items.clear();
    ExitHandlerAdded = false;  // tests forget the exit handlers too
}

}  // namespace engine
