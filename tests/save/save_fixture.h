// Values described once, built three ways: live script values (with their
// sharing), the JSON layout of the independent Python writer and reader
// (tests/save/savefile.py), and a canonical text of live values that shows
// structure, sharing and reference counts, to compare a round trip by.
#pragma once

#include <array>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/debug/save_path.h"
#include "engine/vm/value.h"
#include "engine/vm/variables.h"
#include "save/game_reset.h"
#include "save/save_file.h"
#include "tests/engine/config/config_fixture.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

namespace savetest {

struct TElem {
    // For a null element the id and text are not read. It stands for a missing string, which is
    // not the same as an empty one with an id.
    bool null = false;
    std::string id;  // the same id is the same string object
    std::string text;
};

// One flat record for every type; the type decides which fields count. int and float use value;
// str uses id and text; iarr and farr use id, dims and data; sarr uses id, dims and elems. The
// others stay at their defaults.
struct TVal {
    uint32_t key = 0;
    std::string type;  // int float str iarr farr sarr
    uint32_t value = 0;
    std::string id;    // the same id is the same object
    std::string text;
    std::array<int32_t, 3> dims{};  // dim3, dim2, dim1
    // Raw 32-bit patterns for both number arrays: a 1 in a farr is the bits 0x00000001, not 1.0f.
    std::vector<uint32_t> data;
    std::vector<TElem> elems;
};

inline TVal Make(uint32_t key, std::string type, uint32_t value = 0) {
    TVal v;
    v.key = key;
    v.type = std::move(type);
    v.value = value;
    return v;
}
// The cast keeps the bits, so -1 is held, and written to the JSON, as 4294967295.
inline TVal Int(uint32_t key, int32_t v) { return Make(key, "int", static_cast<uint32_t>(v)); }
inline TVal Float(uint32_t key, float f) { return Make(key, "float", engine::FloatToBits(f)); }
inline TVal Str(uint32_t key, std::string id, std::string text) {
    TVal v = Make(key, "str");
    v.id = std::move(id);
    v.text = std::move(text);
    return v;
}
inline TVal Arr(uint32_t key, std::string type, std::string id, std::array<int32_t, 3> dims,
                std::vector<uint32_t> data) {
    TVal v = Make(key, std::move(type));
    v.id = std::move(id);
    v.dims = dims;
    v.data = std::move(data);
    return v;
}
inline TVal SArr(uint32_t key, std::string id, std::array<int32_t, 3> dims, std::vector<TElem> elems) {
    TVal v = Make(key, "sarr");
    v.id = std::move(id);
    v.dims = dims;
    v.elems = std::move(elems);
    return v;
}
inline TElem E(std::string id, std::string text) { return {false, std::move(id), std::move(text)}; }
inline TElem Null() { return {true, "", ""}; }

// Two digits per byte let text in any encoding, control bytes included, pass through JSON
// unharmed. The loop variable is unsigned, since a negative char would index before the table:
// 0x83 gives "83".
inline std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Sharing is written as equal ids, with the contents repeated at each use. Ids and types are put
// in without escaping, so they must not hold quotes or backslashes. The dims come out in the order
// dim3, dim2, dim1.
inline std::string Json(const TVal& v) {
    std::string out = "{\"key\": " + std::to_string(v.key) + ", \"type\": \"" + v.type + "\"";
    if (v.type == "int" || v.type == "float") return out + ", \"value\": " + std::to_string(v.value) + "}";
    out += ", \"id\": \"" + v.id + "\"";
    if (v.type == "str") return out + ", \"text\": \"" + Hex(v.text) + "\"}";
    out += ", \"dims\": [" + std::to_string(v.dims[0]) + ", " + std::to_string(v.dims[1]) + ", " +
           std::to_string(v.dims[2]) + "]";
    if (v.type != "sarr") {
        out += ", \"data\": [";
        for (size_t i = 0; i < v.data.size(); ++i) out += (i ? ", " : "") + std::to_string(v.data[i]);
        return out + "]}";
    }
    out += ", \"elems\": [";
    for (size_t i = 0; i < v.elems.size(); ++i) {
        const TElem& e = v.elems[i];
        out += i ? ", " : "";
        out += e.null ? "null" : "{\"id\": \"" + e.id + "\", \"text\": \"" + Hex(e.text) + "\"}";
    }
    return out + "]}";
}

inline std::string JsonList(const std::vector<TVal>& values) {
    std::string out = "[";
    for (size_t i = 0; i < values.size(); ++i) out += (i ? ", " : "") + Json(values[i]);
    return out + "]";
}

// The live objects built so far, by id.
struct TLive {
    // These pointers hold no reference of their own; the cells built from them do. Once the tables
    // are freed, a TLive must not be used for building again. Strings and arrays have separate
    // ids, so "a" may name one of each.
    std::map<std::string, engine::TScriptString*> strings;
    std::map<std::string, engine::TScriptArray*> arrays;
};

// Answers a reference that the caller's cell or element takes over: an extra one for a known id,
// the new string's own one otherwise. The text counts at the first use of an id; a different text
// given later is ignored.
inline engine::TScriptString* LiveString(const std::string& id, const std::string& text, TLive& live) {
    if (auto it = live.strings.find(id); it != live.strings.end()) {
        engine::AddRef(it->second);
        return it->second;
    }
    engine::TScriptString* s = engine::NewString(text);
    live.strings[id] = s;
    return s;
}

// Builds one cell, which owns a reference to its string or array. It starts as the integer 0 with
// the key set, and then gets its real type and contents.
inline engine::TScriptValue Build(const TVal& v, TLive& live, uint16_t scope) {
    engine::TScriptValue cell = engine::MakeInt(0, v.key);
    cell.scope = scope;
    if (v.type == "int" || v.type == "float") {
        cell.type = v.type == "int" ? engine::kTypeInt : engine::kTypeFloat;
        cell.bits = v.value;
        return cell;
    }
    if (v.type == "str") {
        cell.type = engine::kTypeString;
        cell.str = LiveString(v.id, v.text, live);
        return cell;
    }
    cell.type = v.type == "iarr" ? engine::kTypeIntArray : v.type == "farr" ? engine::kTypeFloatArray
                                                                              : engine::kTypeStringArray;
    // A known id answers the array built first, without looking at the dims, data or type given
    // now, so every use of an id must describe the same array.
    if (auto it = live.arrays.find(v.id); it != live.arrays.end()) {
        engine::AddRef(it->second);
        cell.arr = it->second;
        return cell;
    }
    engine::TScriptArray* a = engine::NewArray(cell.type, v.dims[0], v.dims[1], v.dims[2]);
    const int64_t n = engine::ArrayElementCount(a);
    if (cell.type == engine::kTypeStringArray) {
        // Stops at the shorter of the two: extra elements in the description are dropped, and
        // slots without one stay as NewArray made them.
        for (int64_t i = 0; i < n && i < static_cast<int64_t>(v.elems.size()); ++i) {
            const TElem& e = v.elems[static_cast<size_t>(i)];
            // The slot's old string is released before it is overwritten, or its reference would
            // be lost.
            engine::ReleaseString(engine::ArrayStrings(a)[i]);
            engine::ArrayStrings(a)[i] = e.null ? nullptr : LiveString(e.id, e.text, live);
        }
    } else {
        for (int64_t i = 0; i < n && i < static_cast<int64_t>(v.data.size()); ++i)
            engine::ArrayBits(a)[i] = v.data[static_cast<size_t>(i)];
    }
    live.arrays[v.id] = a;
    cell.arr = a;
    return cell;
}

inline void FillTable(engine::TVariableTable& table, const std::vector<TVal>& values, TLive& live, uint16_t scope) {
    // The 1024 spare entries let a test add values after the fill. The loop below writes by index
    // without a check, so the room must be there beforehand.
    engine::InitVariableTable(table, static_cast<int32_t>(values.size()) + 1024);
    for (const TVal& v : values) table.entries[table.count++] = Build(v, live, scope);
}

// Structure, sharing (objects numbered in the order first met) and
// reference counts of cells.
struct TDescriber {
    // Keyed by address, so one describer may be used only while the objects it has met are alive:
    // a freed address could come back as another object and be taken for the old one.
    std::map<const void*, int> seen;
    std::string Object(const void* p, int refs) {
        // A new object gets the number of objects met before it. For a string used by a cell and
        // later by an array element, the cell shows "#0 refs 2" and the element "#0again refs 2".
        auto [it, fresh] = seen.emplace(p, static_cast<int>(seen.size()));
        return "#" + std::to_string(it->second) + (fresh ? "" : "again") + " refs " + std::to_string(refs);
    }
    std::string Cell(const engine::TScriptValue& c) {
        std::string out = "key " + std::to_string(c.key) + " type " + std::to_string(c.type) + " scope " +
                          std::to_string(c.scope) + ": ";
        // Floats are shown by their bits, so a round trip is compared exactly, with no rounding in
        // the text.
        switch (c.type) {
            case engine::kTypeInt:
            case engine::kTypeFloat: return out + std::to_string(c.bits);
            case engine::kTypeString:
                return out + "\"" + std::string(engine::StringView(c.str)) + "\" " + Object(c.str, c.str->refs);
            default: break;
        }
        engine::TScriptArray* a = c.arr;
        out += Object(a, a->refs) + " dims " + std::to_string(a->dim3) + "x" + std::to_string(a->dim2) + "x" +
               std::to_string(a->dim1) + " [";
        const int64_t n = engine::ArrayElementCount(a);
        for (int64_t i = 0; i < n; ++i) {
            if (c.type == engine::kTypeStringArray) {
                // The length counts the NUL, so 1 means empty. An empty string with more than one
                // reference is still described as an object, because its sharing must survive.
                engine::TScriptString* s = engine::ArrayStrings(a)[i];
                // A null element is stored as "no string" and read back as a
                // new empty string of its own: both read as one.
                if (!s || (s->length == 1 && s->refs == 1)) out += "\"\" alone";
                else out += "\"" + std::string(engine::StringView(s)) + "\" " + Object(s, s->refs);
            } else {
                out += std::to_string(engine::ArrayBits(a)[i]);
            }
            out += ",";
        }
        return out + "]";
    }
    std::string Table(const engine::TVariableTable& table) {
        std::string out;
        for (int32_t i = 0; i < table.count; ++i) out += Cell(table.entries[i]) + "\n";
        return out;
    }
};

// Runs the Python tool; "ok" (its output) on success.
inline std::string RunSaveFilePy(const std::vector<std::string>& args) {
    // The tool is looked for next to this header, by the path under which the header was compiled.
    std::string script = (std::filesystem::path(__FILE__).parent_path() / "savefile.py").string();
    std::vector<std::string> all = {"python3", script};
    all.insert(all.end(), args.begin(), args.end());
    auto r = testsupport::RunProgram(all, {}, "", 60000);
    std::string out = r.output;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // A failed run begins with "exit" and its code, so a test that compares with "ok" shows the
    // tool's own message when it fails.
    return r.exit_code == 0 ? (out.empty() ? "ok" : out) : "exit " + std::to_string(r.exit_code) + ": " + out;
}

// A save layout and the live snapshot from the same rows.
struct SaveRow {
    // The three lists fill the three snapshot tables in this order. A width of 0 means no
    // thumbnail.
    const char* name;
    std::vector<TVal> globals, thread, stack;
    int width, height;  // thumbnail
    std::string title;
};

// Bytes from 0 to 250 that repeat after 251, a prime, so a block moved by a power of two does not
// match itself. Different seeds tell the buffers apart: seed 3 starts 3, 10, 17.
inline std::string Pattern(size_t size, int seed) {
    std::string out(size, '\0');
    for (size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + seed) % 251);
    return out;
}

inline std::string FrameJson(const save::TSavedFrame& f) {
    // Room for the worst case: 127 bytes of name, ten numbers of up to 11 characters and 106 fixed
    // ones make 343, and the NUL.
    char text[400];
    std::snprintf(text, sizeof text,
                  "{\"object\": \"%.127s\", \"ip\": %d, \"base\": %d, \"sp\": %d, \"discard\": %d, \"line\": %d, \"a\": %d, "
                  "\"b\": %d, \"c\": %d, \"resume\": %d, \"exit\": %d}",
                  f.object, f.ip, f.base, f.sp, f.discard_result, f.line, f.decide_handler, f.cancel_handler,
                  f.skip_handler, f.resume_point, f.exit_point);
    return text;
}

// Fills the live snapshot; answers the Python layout of it.
inline std::string MakeSnapshot(const SaveRow& row, TLive& live) {
    // The same TLive serves the three fills, so an id used in two tables becomes one object with a
    // reference from each.
    FillTable(save::SnapshotTables[save::kSnapshotGlobals], row.globals, live, engine::kScopeGlobal);
    FillTable(save::SnapshotTables[save::kSnapshotThread], row.thread, live, engine::kScopeThread);
    FillTable(save::SnapshotTables[save::kSnapshotStack], row.stack, live, engine::kScopeLocal);
    save::TSaveHeader& h = save::SaveHeader;
    h = {};
    std::snprintf(h.title, sizeof h.title, "%s", row.title.c_str());
    // The depth is the index of the last frame, not a count: 2 gives frames 0, 1 and 2, which is
    // why the loop below runs to and including it.
    h.depth = 2;
    std::string audio = Pattern(save::kSavedAudioStateSize, 3), backlog = Pattern(save::kBacklogBufferSize, 5);
    std::memcpy(h.audio, audio.data(), audio.size());
    std::memcpy(h.backlog, backlog.data(), backlog.size());
    h.console_open = 1;
    h.thumbnail_width = row.width;
    h.thumbnail_height = row.height;
    // The width is widened first, so the product is worked out as size_t. Three bytes per pixel: 2
    // x 2 gives 12, and a width of 0 gives none.
    std::string pixels = Pattern(size_t(row.width) * row.height * 3, 11);
    save::ThumbnailPixels.assign(pixels.begin(), pixels.end());
    std::string frames;
    for (int i = 0; i <= h.depth; ++i) {
        save::TSavedFrame& f = save::SavedFrames[i];
        f = {};
        std::snprintf(f.object, sizeof f.object, i == 1 ? "OTHER.KVO" : "START.KVO");
        f.ip = 100 + i;
        f.base = 1 + i;
        f.sp = 5 + i;
        f.discard_result = i & 1;
        f.line = 30 + i;
        // This handler is set in the first frame alone and exit_point in the last alone; with the
        // -1 of skip_handler, set, zero and negative values are covered.
        f.decide_handler = i == 0 ? 40 : 0;
        f.cancel_handler = 50;
        f.skip_handler = -1;
        f.resume_point = 60 + i;
        f.exit_point = i == 2 ? 70 : 0;
        frames += (i ? ", " : "") + FrameJson(f);
    }
    std::string thumb = row.width ? "{\"w\": " + std::to_string(row.width) + ", \"h\": " + std::to_string(row.height) +
                                        ", \"pixels\": \"" + Hex(pixels) + "\"}"
                                  : "null";
    // Repeats the cut that snprintf made in the header, so that a long title agrees on both sides.
    // It counts bytes and may split a character, which the hex form can carry.
    std::string title = row.title.substr(0, 511);
    // The depth of 2 and the console_open of 1 are written out here; whoever changes them in the
    // header above must change them here too.
    return "{\"kind\": \"save\", \"title\": \"" + Hex(title) + "\", \"depth\": 2, \"thumbnail\": " + thumb +
           ", \"frames\": [" + frames + "], \"audio\": \"" + Hex(audio) + "\", \"console_open\": 1, \"backlog\": \"" +
           Hex(backlog) + "\", \"globals\": " + JsonList(row.globals) + ", \"thread\": " + JsonList(row.thread) +
           ", \"stack\": " + JsonList(row.stack) + "}";
}

inline std::string DescribeSnapshot() {
    TDescriber d;  // one numbering: sharing across the tables counts
    std::string out;
    // The "--" after each table keeps a value that moved from one table to the next from giving
    // the same text.
    for (auto& t : save::SnapshotTables) out += d.Table(t) + "--\n";
    return out;
}

// Applies a parsed image to fresh snapshot tables (what a load does with
// the values).
inline void ApplyValues(const save::TSaveImage& image) {
    // One blob object serves the three tables, because values in different tables may refer to the
    // same offset.
    save::TSavedBlob blob(image.blob);
    // In the order of the snapshot tables: globals, thread, stack. The scope is handed in from
    // here, by the table that a record belongs to.
    const uint16_t scopes[] = {engine::kScopeGlobal, engine::kScopeThread, engine::kScopeLocal};
    for (int t = 0; t < save::kSnapshotTableCount; ++t) {
        engine::TVariableTable& table = save::SnapshotTables[t];
        engine::InitVariableTable(table, static_cast<int32_t>(image.records[t].size()) + 1024);
        // Records are read in file order straight into the entries; the table was sized for them
        // just above, so the index stays inside.
        for (const save::TSavedValue& r : image.records[t]) save::ReadSavedValue(table.entries[table.count++], r, blob, scopes[t]);
    }
}

// A save root with its savedata folder in the test's folder, a fresh game
// state, and the snapshot freed afterwards.
class SaveRootTest : public configtest::ConfigTest {
protected:
    std::filesystem::path root;
    void SetUp() override {
        ConfigTest::SetUp();
        Define("");
        root = dir / "root";
        std::filesystem::create_directories(root / "savedata");
        engine::SetSaveRoot(root.string());
        // Hooks go first, so that the reset at the end runs none left by another test. Forgetting
        // the earlier reset lets this one count as the first, whatever ran before.
        save::ClearResetHooks();
        save::ForgetFirstReset();
        save::ResetGameState();
    }
    void TearDown() override {
        // The snapshot's references are dropped before the base fixture is taken down.
        for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
        save::ThumbnailPixels.clear();
        save::ForgetFirstReset();
        // Unset, so that a later test does not write into this test's folder.
        engine::SetSaveRoot("");
        ConfigTest::TearDown();
    }
};

}  // namespace savetest
