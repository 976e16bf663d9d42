// Writes seed inputs for every fuzz target: OUT/<target>/<seed>. Seeds come
// from the project's own tools (the archive packer, the assembler), small
// hand-built files, and outside encoders when they are installed (oggenc).
// Every target named on the command line gets at least two generic seeds.
// With SORVEK_SHARED set, the public PngSuite under it seeds the PNG target.
//   fuzz_make_seeds OUT TARGET...

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "engine/config/regstore.h"
#include "engine/files/crc.h"
#include "engine/vm/command_index.h"
#include "engine/vm/objectfile.h"
#include "engine/vm/readmark.h"
#include "engine/vm/value.h"
#include "engine/vm/variables.h"
#include "graphics/text/backlog_buffer.h"
#include "save/readmark_file.h"
#include "save/save_file.h"
#include "save/system_file.h"
#include "fuzz/support/bmp_file.h"
#include "fuzz/support/glyph_cache_file.h"
#include "fuzz/support/save_objects.h"
#include "tools/arcpack/arcpack.h"
#include "tools/kvoasm/kvoasm.h"
#include "tools/rctenc/rctenc.h"
#include "tests/support/run_quietly.h"


namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// Copies the string byte for byte, so high bytes and zeros survive. A bare literal turns into a
// std::string only up to its first zero byte; callers that need zeros inside pass the length as
// well, as the message layout and ADPCM seeds do.
Bytes B(const std::string& s) { return {s.begin(), s.end()}; }

// Appends the low n bytes of v, lowest first, which is the order of the little-endian formats
// built here: Put(b, 0x834, 2) adds 34 08. n must be at most 4, since a shift by 32 or more is
// undefined for a uint32_t.
void Put(Bytes& b, uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// Builds a RIFF/WAVE file in memory: the "fmt " body first, because its length goes into both the
// RIFF size and its own chunk size, then the data chunk. No pad byte is added after the data, so
// callers should pass an even number of bytes.
Bytes Wave(uint16_t format, uint16_t channels, uint32_t rate, uint16_t bits, const Bytes& extra, const Bytes& data) {
    Bytes fmt;
    Put(fmt, format, 2);
    Put(fmt, channels, 2);
    Put(fmt, rate, 4);
    // Average bytes a second. 22050 Hz mono at 16 bits gives 22050 * 1 * 16 / 8 = 44100; a bit
    // depth of 0 is counted as 4 so that the field does not become zero.
    Put(fmt, rate * channels * (bits ? bits : 4) / 8, 4);
    Put(fmt, format == 2 ? 256 * channels : channels * bits / 8, 2);
    Put(fmt, bits, 2);
    // The two-byte length of the extra part is written only when there is one. Plain PCM therefore
    // gets a 16-byte body, while the ADPCM seed with 32 extra bytes gets 16 + 2 + 32 = 50.
    if (!extra.empty()) {
        Put(fmt, static_cast<uint32_t>(extra.size()), 2);
        fmt.insert(fmt.end(), extra.begin(), extra.end());
    }
    Bytes out = B("RIFF");
    // The RIFF size leaves out its own eight leading bytes. For 400 samples of 16-bit mono it is 4
    // + 8 + 16 + 8 + 800 = 836, in a file of 844 bytes.
    Put(out, static_cast<uint32_t>(4 + 8 + fmt.size() + 8 + data.size()), 4);
    for (char c : std::string("WAVEfmt ")) out.push_back(static_cast<uint8_t>(c));
    Put(out, static_cast<uint32_t>(fmt.size()), 4);
    out.insert(out.end(), fmt.begin(), fmt.end());
    for (char c : std::string("data")) out.push_back(static_cast<uint8_t>(c));
    Put(out, static_cast<uint32_t>(data.size()), 4);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The samples form a sawtooth that climbs by 2000 from -15000 to 13000 and starts again after 15
// samples. The cast keeps the two's complement bits, so -15000 is stored as 68 C5.
Bytes Sine16(int samples) {
    Bytes out;
    for (int i = 0; i < samples; ++i) Put(out, static_cast<uint16_t>((i * 2000) % 30000 - 15000), 2);
    return out;
}

// An uncompressed bottom-up BMP (8-bit with a grey palette, 24 or 32 bits).
using fuzzsupport::MakeBmp;

// Values of every kind, with a string and an int array shared, a string
// array with a null element and one shared with a plain string.
void FillSaveValues(engine::TVariableTable& table, uint16_t scope, bool keys) {
    // The helper below writes at entries[count++] with no bound check, so the size given here has
    // to stay above the number of values added, which is seven.
    engine::InitVariableTable(table, 64);
    // Takes the value by copy, so one value can be added twice and still get a key of its own.
    // Keys are 100 plus the entry's index, or 0 for all entries when keys is false, as for the
    // stack snapshot.
    auto add = [&](engine::TScriptValue v) {
        v.key = keys ? static_cast<uint32_t>(100 + table.count) : 0;
        v.scope = scope;
        table.entries[table.count++] = v;
    };
    add(engine::MakeInt(-5));
    add(engine::MakeFloat(2.5f));
    engine::TScriptValue s = engine::MakeString("shared");
    add(s);
    // The second entry is one more holder of the same string, so the count is raised before it is
    // added. Without this, freeing the table would release the string once more than it was taken.
    engine::AddRef(s.str);
    add(s);
    engine::TScriptValue a = engine::MakeInt(0);
    a.type = engine::kTypeIntArray;
    // The dimensions 1, 2 and 3 give six elements, which the loop fills with 0, 11, 22 and so on
    // up to 55. The array then goes into the table twice, with its own extra reference for the
    // second entry.
    a.arr = engine::NewArray(engine::kTypeIntArray, 1, 2, 3);
    for (int i = 0; i < 6; ++i) engine::ArrayInts(a.arr)[i] = i * 11;
    add(a);
    engine::AddRef(a.arr);
    add(a);
    engine::TScriptValue sa = engine::MakeInt(0);
    sa.type = engine::kTypeStringArray;
    sa.arr = engine::NewArray(engine::kTypeStringArray, 1, 1, 3);
    // The new array already holds strings, so an element's old string is released before its slot
    // is overwritten. Slot 0 becomes null, slot 1 is pointed at the shared string, and slot 2
    // stays as NewArray made it.
    engine::ReleaseString(engine::ArrayStrings(sa.arr)[0]);
    engine::ArrayStrings(sa.arr)[0] = nullptr;
    engine::ReleaseString(engine::ArrayStrings(sa.arr)[1]);
    // The array slot holds the shared string besides the two plain entries, so it needs a
    // reference of its own.
    engine::AddRef(s.str);
    engine::ArrayStrings(sa.arr)[1] = s.str;
    add(sa);
}

// Works through the engine's global state: each step fills the tables, header or lists that an
// encoder reads, encodes them, and then frees them. The order matters, because whatever is still
// in those globals ends up in the next file encoded.
void SaveSeeds(std::map<std::string, std::vector<std::pair<std::string, Bytes>>>& seeds) {
    FillSaveValues(engine::PersistentVariables, engine::kScopePersistent, true);
    save::SystemFileHeader.NameRegistry[7] = 0x1234;
    seeds["system_file_fuzz"].push_back({"values.kvm", *save::EncodeSystemFile()});
    // Only the variables are freed. The name registry entry set above stays in the header, and
    // that is what makes the next seed a file with names and no values.
    engine::FreeVariableTable(engine::PersistentVariables);
    seeds["system_file_fuzz"].push_back({"names-only.kvm", *save::EncodeSystemFile()});

    FillSaveValues(save::SnapshotTables[save::kSnapshotGlobals], engine::kScopeGlobal, true);
    FillSaveValues(save::SnapshotTables[save::kSnapshotThread], engine::kScopeThread, true);
    FillSaveValues(save::SnapshotTables[save::kSnapshotStack], engine::kScopeLocal, false);
    save::SaveHeader = {};
    std::snprintf(save::SaveHeader.title, sizeof save::SaveHeader.title, "seed");
    // Depth is the index of the current frame, not a count, so a depth of 1 goes with the two
    // frames filled below, at code positions 0 and 16.
    save::SaveHeader.depth = 1;
    for (int i = 0; i < 2; ++i) {
        std::snprintf(save::SavedFrames[i].object, sizeof save::SavedFrames[i].object, "START.KVO");
        save::SavedFrames[i].ip = 16 * i;
        save::SavedFrames[i].base = 1;
        save::SavedFrames[i].sp = 3;
    }
    seeds["save_file_fuzz"].push_back({"no-thumbnail.sav", *save::EncodeSaveFile()});
    save::SaveHeader.thumbnail_width = 4;
    save::SaveHeader.thumbnail_height = 2;
    // The pixel buffer has to agree with the size in the header: 4 x 2 pixels of three bytes make
    // 24 bytes. The header and the pixels are therefore changed together.
    save::ThumbnailPixels.assign(4 * 2 * 3, 0x7f);
    seeds["save_file_fuzz"].push_back({"thumbnail.sav", *save::EncodeSaveFile()});
    for (auto& table : save::SnapshotTables) engine::FreeVariableTable(table);
    save::ThumbnailPixels.clear();

    // A save that loads against the target's two objects.
    int32_t save_point = fuzzsupport::AddSaveObjects();
    // A negative result means the objects could not be set up; the three loadable seeds are then
    // left out and the others are still made. The save file target calls the same function, so the
    // save point taken here fits the objects it loads against.
    if (save_point >= 0) {
        fuzzsupport::FillLoadableSnapshot(save_point);
        seeds["save_file_fuzz"].push_back({"loadable.sav", *save::EncodeSaveFile()});
        seeds["slot_file_fuzz"].push_back({"loadable.sav", *save::EncodeSaveFile()});
        // The snapshot filled for the loadable save is still in the tables, so this seed is the
        // same save with a 3 x 2 picture, 18 bytes, added. The tables may be freed only after this
        // encoding.
        save::SaveHeader.thumbnail_width = 3;
        save::SaveHeader.thumbnail_height = 2;
        save::ThumbnailPixels.assign(3 * 2 * 3, 0x40);
        seeds["slot_file_fuzz"].push_back({"thumbnail.sav", *save::EncodeSaveFile()});
        save::ThumbnailPixels.clear();
        for (auto& table : save::SnapshotTables) engine::FreeVariableTable(table);
    }

    engine::SetReadMark(*engine::NewReadMark("START.KVO", 40), 3);
    engine::SetReadMark(*engine::NewReadMark("OTHER.KVO", 9), 8);
    Bytes marks = save::EncodeReadMarkFile();
    seeds["readmark_file_fuzz"].push_back({"two.kvm", marks});
    // Dropping three bytes makes the file end before its last record is complete, so the reader
    // meets a size that promises more than is there.
    marks.resize(marks.size() - 3);
    seeds["readmark_file_fuzz"].push_back({"cut.kvm", marks});
    engine::FreeAllReadMarks();
}

// Maps a target's name to its seeds, each a file name with its bytes. The names must match those
// given on the command line, since main looks them up by that text. Seeds of targets that were not
// named are built too but not written.
std::map<std::string, std::vector<std::pair<std::string, Bytes>>> KnownSeeds() {
    std::map<std::string, std::vector<std::pair<std::string, Bytes>>> seeds;
    SaveSeeds(seeds);

    // The text member mixes CR LF, a doubled CR and a Ctrl-Z. Its literal is split before the "d"
    // because a hex escape takes in all hex digits that follow, and "\x1Ad" would be read as one
    // number.
    std::vector<arcpack::TPackMember> members = {
        {"a.png", B("picture")}, {"start.kvo", B("object")}, {"x.ogg", B("ogg")}, {"t.txt", B("a\r\nb\r\r\nc\x1A" "d")}};
    for (int v = 1; v <= 3; ++v) {
        Bytes arc = arcpack::PackArchive(v, members);
        seeds["archive_fuzz"].push_back({"v" + std::to_string(v) + ".arc", arc});
        // One byte less than the packer wrote, so the end of the archive no longer matches what
        // its contents announce.
        Bytes cut = arc;
        cut.pop_back();
        seeds["archive_fuzz"].push_back({"v" + std::to_string(v) + "-short.arc", cut});
        seeds["archive_fuzz"].push_back({"v" + std::to_string(v) + "-empty.arc", arcpack::PackArchive(v, {})});
    }

    // The long file has a token of 600 characters, then two Shift-JIS characters whose second
    // bytes are 0x5C and 0x7C, the codes of the backslash and of "|". A reader that goes byte by
    // byte would take those halves for separators.
    seeds["deffile_fuzz"] = {
        {"basic.env", B("TITLEBAR My|Game\r\nCLIENT_WIDTH 800\r\n// comment\r\n REG_GLOBAL x\r\n[EOF]\r\nAFTER 1\r\n")},
        {"long.env", B("KEY " + std::string(600, 'x') + " VALUE\n\x95\x5C \x83\x7C|\n")},
    };

    engine::TRegStore store;
    store.keys.push_back({{"Software"}, {}});
    // The value name ends in a Shift-JIS trail byte equal to a backslash, and the text holds "=",
    // ":", brackets and a line break. Formatting has to keep such characters apart from the file's
    // own syntax if the store is to read back the same.
    store.keys.push_back({{"Software", "SORVEK_SYSTEM", "SORVEK_RUNTIME"},
                          {{"QuickNum", "sz", "3"}, {"\x95\x5C", "sz", "a=b:[c]\n"}, {"N", "dword", "5"}}});
    seeds["regstore_fuzz"] = {{"store.txt", B(engine::FormatRegStore(store))}, {"junk.txt", B("[x\n=\n%%%\n[a\\\\b]\n")}};

    {
        // The leading 0 is even and so selects the whole-file form. The short seed keeps 4096
        // bytes with that selector, which leaves 4095 bytes of the file and ends deep inside its
        // header.
        Bytes whole = {0};
        const Bytes file = fuzzsupport::TemplateGlyphCacheFile();
        whole.insert(whole.end(), file.begin(), file.end());
        Bytes shortFile(whole.begin(), whole.begin() + 4096);
        // Patches: the used count past the file, then an offset past used.
        Bytes patches = {1, 0x10, 0x00, 0x05, 0x00, 4, 0xF0, 0xFF, 0xFF, 0x00,
                         0x50, 0x00, 0x01, 0x00, 4, 0x40, 0x00, 0x00, 0x00};
        // The patch seed starts with an odd byte and holds two patches of nine bytes. The first
        // writes 0x00FFFFF0 at offset 0x50010 (327696), the second writes 0x40 at offset 0x10050
        // (65616); all numbers are stored lowest byte first.
        seeds["glyph_cache_fuzz"] = {{"whole.fcd", whole}, {"short.fcd", shortFile}, {"patches.bin", patches}};
    }

    // In the path, 0x95 0x5C is one character and only the backslash after it is a separator, so
    // splitting at each 0x5C byte would cut the name in the wrong place.
    seeds["text_stream_fuzz"] = {{"crlf.txt", B("line\r\nnext\r\rlone\r")}, {"ctrlz.txt", B("text\x1A" "after\r\n")},
                                 {"path.txt", B("DATA\\\x95\\\\..\\x.png")}};

    // A source that does not assemble is skipped without a message. The names count the seeds
    // already stored, so they run on from obj0 without gaps.
    for (const char* source : {"ret", "push.i -2\npush.s \"ab\"\nret",
                               ".magic scrambled\n.entry a\n.lines 9\n.func \"f@X\" a\n"
                               "a: line 3\nload int|frame \"v\" 0\nswitch a b\nb: call \"f@X\" 0\n"
                               "builtin 0xcf35f0e3 1\ntext \"t\"\nmessage\nret\n.tail 1 2"}) {
        kvoasm::Result r = kvoasm::Assemble(source);
        if (r.ok()) seeds["object_file_fuzz"].push_back({"obj" + std::to_string(seeds["object_file_fuzz"].size()), r.bytes});
    }

    // The script targets take [function count][u16 offsets][code]: their
    // seeds are assembled programs taken apart into that form.
    auto script_seeds = [&seeds](const std::string& target, std::initializer_list<const char*> sources) {
        // Lets the sources name a command, as in "builtin thread_create 2"; the assembler asks
        // this function for the id that goes into the code.
        kvoasm::Options commands;
        commands.builtin_id = [](std::string_view n) { return engine::FindCommandIdByName(n); };
        for (const char* source : sources) {
            // Puts a main label in front unless the source has its own, and a final ret behind, so
            // that code ending in a jump is still followed by a return. A source with its own
            // label must have main as its first code, because the entry offset is required to be 0
            // below.
            std::string text = std::string(".entry main\n") +
                               (std::string(source).find("main:") == std::string::npos ? "main:\n" : "") + source +
                               "\nret\n";
            // "#fK" stands for the key of function "fK".
            for (size_t at; (at = text.find("#f")) != std::string::npos;) {
                // Takes exactly two characters after the "#", so only f0 to f9 style names work,
                // and other text containing "#f" would be rewritten as well. The key is the CRC-32
                // of the name, written as a signed decimal for push.i. The result holds no "#", so
                // the loop comes to an end.
                const std::string name = text.substr(at + 1, 2);
                text.replace(at, 3, std::to_string(static_cast<int32_t>(engine::CalcCrc32(name))));
            }
            kvoasm::Result r = kvoasm::Assemble(text, commands);
            engine::ObjectFileContents parts;
            if (!r.ok() || engine::ParseObjectFile(r.bytes, &parts) != engine::ObjectFileError::kNone ||
                parts.entry_offset != 0) {
                // A seed that fails here stops the whole program, so a misspelt command in the
                // sources shows up at once. The entry offset is checked too, because the seed form
                // has no field for it.
                std::fprintf(stderr, "%s seed does not assemble: %s\n", target.c_str(), r.error.c_str());
                std::exit(1);
            }
            // Every other seed runs in development mode (the high bit).
            const bool development = seeds[target].size() % 2 == 1;
            // The count shares its byte with the mode bit, so a source may have at most 127
            // functions. The second interpreter source has one function and an odd index, and so
            // begins with 0x81, followed by one two-byte offset and the code. Function names are
            // not carried over.
            Bytes seed{static_cast<uint8_t>(parts.functions.size() | (development ? 0x80 : 0))};
            for (const engine::TFunctionEntry& f : parts.functions) Put(seed, f.code_offset, 2);
            seed.insert(seed.end(), parts.code.begin(), parts.code.end());
            seeds[target].push_back({"prog" + std::to_string(seeds[target].size()), seed});
        }
    };
    // A source's place in the list decides its file name and its mode, so inserting one in the
    // middle changes both for those after it. New sources are best added at the end.
    script_seeds("interpreter_fuzz", {
        // arithmetic, strings, floats and conversions
        "push.i 7\npush.i 3\nmul.i\npush.s \"ab\"\npush.s \"cd\"\nadd.s\npush.f 1.5\nftoi\npop\npop\npop\nret",
        // a counted loop over a global and an array element
        ".func \"f0\" loop\nloop: push.i 0\nset.i.pop int|global \"n\" 0\n"
        "top: load int|global \"n\" 0\npush.i 50\nlt.i\njf out\n"
        "load int|global|postinc \"n\" 0\npop\njmp top\nout: ret",
        // calls with parameters, locals and recursion
        ".func \"f0\" fib\nmain: push.i 12\ncall \"f0\" 1\npop\nret\n"
        "fib: args 0\nlocals 0\nload int|frame 0 -2\npush.i 2\nlt.i\njf more\nload int|frame 0 -2\nret\n"
        "more: load int|frame 0 -2\npush.i 1\nsub.i\ncall \"f0\" 1\nload int|frame 0 -2\npush.i 2\nsub.i\n"
        "call \"f0\" 1\nadd.i\nret",
        // threads, waits and the end of them
        ".func \"f0\" worker\nmain: push.i 4\npush.i #f0\nbuiltin thread_create 2\npop\n"
        "push.i 30\nbuiltin.pop time_wait 1\nbuiltin.pop thread_end_all 0\nret\n"
        "worker: args 0\npush.i 5\nbuiltin.pop time_wait 1\nbuiltin.pop frame_wait 0\nret",
        // another object: its library, its functions, the next object
        "push.s \"lib\"\nbuiltin.pop load_library 1\npush.i 41\ncall \"lib_ret\" 1\npop\n"
        "push.i 2\npush.s \"lib_ret\"\npush.s \"lib\"\nbuiltin object_call_func_name 3\npop\n"
        "push.s \"lib\"\nbuiltin.pop run_next_object 1\nret",
        // event hooks, switch, lines, text and string commands
        ".func \"f0\" handler\n.func \"f1\" pick\nmain: push.i #f0\npush.s \"ev\"\n"
        "builtin.pop event_add 2\npush.s \"ev\"\nbuiltin.pop event_raise 1\nline 3\n"
        "push.i 1\ncall \"f1\" 1\npop\ntext \"t\"\nret\nhandler: ret\n"
        "pick: args 0\nload int|frame 0 -2\nswitch a b\na: push.s \"abcdef\"\npush.i 2\nbuiltin str_left 2\nret\n"
        "b: push.i 3\npush.i 0\nbuiltin.pop array_create 2\nret",
        // a missing function called over and over: every call is a script
        // error with its log entry, until the error budget ends the input
        "top: call \"gone\" 0\npop\njmp top",
    });
    // Arguments are pushed last to first and the number after a command is how many it takes: a
    // sprite or page handle, being the first argument, is pushed just before the call. "builtin"
    // leaves the result on the stack and "builtin.pop" drops it, which is how the tile from
    // mj_draw becomes the argument of mj_return_tile.
    script_seeds("commands_fuzz", {
        // pages: create, fill, copy to the front buffer, measure, release
        "locals 0\npush.i 16\npush.i 24\nbuiltin page_create 2\nset.i.pop int|frame 0 0\n"
        "push.i 0x00ff0000\npush.i 8\npush.i 8\npush.i 2\npush.i 2\nload int|frame 0 0\n"
        "builtin.pop grp_boxfill 6\npush.i 5\npush.i 5\nbuiltin get_frontbuffer 0\npush.i 16\npush.i 24\n"
        "push.i 0\npush.i 0\nload int|frame 0 0\nbuiltin.pop grp_copy 8\nload int|frame 0 0\n"
        "builtin.pop page_len_x 1\nload int|frame 0 0\nbuiltin.pop page_release 1",
        // a picture from the game folder, a mosaic, a point, a frame
        "locals 0\npush.s \"a\"\nbuiltin page_create_file 1\nset.i.pop int|frame 0 0\npush.i 2\n"
        "load int|frame 0 0\nbuiltin.pop make_mosaic 2\npush.i 1\npush.i 1\nload int|frame 0 0\n"
        "builtin.pop grp_point_get 3\npush.s \"a\"\nbuiltin.pop pic_len_x 1\nbuiltin.pop frame_wait 0\n"
        "load int|frame 0 0\nbuiltin.pop page_release 1",
        // the screen: zoom, shake, lock, a view
        "push.i 1500\npush.i 10\npush.i 10\nbuiltin.pop screen_zoom 3\npush.i 4\npush.i 100\n"
        "builtin.pop screen_shake 2\nbuiltin.pop screen_lock 0\nbuiltin.pop frame_wait 0\n"
        "builtin.pop screen_unlock 0\nbuiltin.pop frame_wait 0",
        // the mahjong wall
        "builtin.pop mj_new_wall 0\nbuiltin mj_draw 0\nbuiltin.pop mj_return_tile 1\npush.i 31\n"
        "builtin.pop mj_take_tile 1\nbuiltin.pop mj_add_dora 0",
        // a stacked deal, the own hand, calls and the scoring
        "push.i 4\nset.i.pop int|global \"@M_maj_mode@GLOBAL\" 0\nbuiltin.pop mj_new_wall 0\n"
        "builtin.pop mj_build_com_hands 0\nbuiltin.pop mj_set_winds 0\nbuiltin.pop mj_deal_my_hand 0\n"
        "builtin mj_my_draw 0\npush.i 13\neset.i.pop int|global|idx1 \"@M_my_pre_te#@GLOBAL\" 0\n"
        "builtin.pop mj_can_reach 0\npush.i 1\nbuiltin.pop mj_can_kan 1\nbuiltin.pop mj_check_my_win 0\n"
        "builtin.pop mj_get_yaku 0\npush.i 51\npush.i 3\nbuiltin.pop mj_pon 2\npush.i 12\npush.i 120\n"
        "push.i 3\nbuiltin.pop mj_chi 3\npush.i 290\npush.i 3\nbuiltin.pop mj_kan 2\npush.i 3\n"
        "builtin.pop mj_count_waits 1\npush.i 3\nbuiltin.pop mj_is_furiten 1\npush.i 3\n"
        "builtin.pop mj_sort_hand 1\nbuiltin.pop mj_settle_exhausted 0",
        // the computers: draws, discards, calls, completion
        "push.i 3\nset.i.pop int|global \"@M_maj_mode@GLOBAL\" 0\nbuiltin.pop mj_new_wall 0\n"
        "builtin.pop mj_build_com_hands 0\npush.i 0\nbuiltin.pop mj_com_show_hand 1\npush.i 0\n"
        "builtin mj_com_draw 1\npush.i 0\nbuiltin.pop mj_com_discard 2\npush.i 1\n"
        "builtin.pop mj_com_discard_slot 1\npush.i 1\nbuiltin.pop mj_com_try_pon 1\npush.i 1\n"
        "builtin.pop mj_com_try_chi 1\npush.i 1\nbuiltin.pop mj_com_complete_hand 1\npush.i 1\n"
        "builtin.pop mj_check_com_win 1",
        // boxes
        "push.s \"title\"\npush.s \"text\"\nbuiltin.pop message_box_yesno 2\npush.s \"x\"\n"
        "builtin.pop debug_trace 1",
        // sprites of a page: moved, pasted, reordered, hidden, released
        "locals 0 0 0\npush.i 16\npush.i 24\nbuiltin page_create 2\nset.i.pop int|frame 0 0\n"
        "load int|frame 0 0\nbuiltin sprite_create 1\nset.i.pop int|frame 0 1\n"
        "push.i 8\npush.i 8\npush.i 0\npush.i 0\nload int|frame 0 0\nbuiltin sprite_create 5\nset.i.pop int|frame 0 2\n"
        "push.i 0x40000064\npush.i 9\npush.i 7\nload int|frame 0 1\nbuiltin.pop sprite_move 4\n"
        "load int|frame 0 1\nload int|frame 0 2\nbuiltin.pop sprite_priority_low 2\n"
        "push.i 2\npush.i 3\nbuiltin get_frontbuffer 0\nload int|frame 0 2\nbuiltin.pop sprite_paste 4\n"
        "push.i 0\npush.i 10\npush.i 1\npush.i 10\npush.i 0\nload int|frame 0 2\n"
        "builtin.pop sprite_animate_define 6\npush.i 50\npush.i 200\nload int|frame 0 1\n"
        "builtin.pop sprite_alfa_set 3\nbuiltin.pop sprite_push 0\nbuiltin.pop frame_wait 0\n"
        "builtin.pop sprite_pop 0\nload int|frame 0 1\nbuiltin.pop sprite_move_wait 1\n"
        "load int|frame 0 1\nbuiltin.pop sprite_release 1",
        // a transformed sprite of a picture: turned, scaled, cross-faded
        "locals 0\npush.s \"a\"\nbuiltin sprite_create_file_modify 1\nset.i.pop int|frame 0 0\n"
        "push.i 20\npush.i 30\nload int|frame 0 0\nbuiltin.pop sprite_move 3\n"
        "push.i 1\npush.i 100\npush.f 45.0\nload int|frame 0 0\nbuiltin.pop sprite_rotate 4\n"
        "push.f 0.5\npush.i 100\npush.f 2.0\nload int|frame 0 0\nbuiltin.pop sprite_xmodify_define 4\n"
        "push.i 0x20000032\npush.f 1.5\nload int|frame 0 0\nbuiltin.pop sprite_ymodify_set 3\n"
        "load int|frame 0 0\nbuiltin.pop ps_sprite_set_smooth_animation 1\nbuiltin.pop frame_wait 0\n"
        "push.i 2\npush.i 2\npush.i 0\npush.i 0\nload int|frame 0 0\nbuiltin.pop sprite_clip 5\n"
        "builtin.pop frame_wait 0\nload int|frame 0 0\nbuiltin.pop sprite_release 1",
    });

    // An 8 x 2 one-bit cursor with its hot spot, palette and AND mask.
    Bytes dib;
    // The height field is 4 for a picture of 2 rows, because in a cursor the colour rows and the
    // AND mask rows are counted together. With the two 16-bit fields and six zero words that
    // follow, the header comes to the 40 bytes it states.
    for (uint32_t v : {40u, 8u, 4u}) Put(dib, v, 4);
    Put(dib, 1, 2);
    Put(dib, 1, 2);
    for (int i = 0; i < 6; ++i) Put(dib, 0, 4);
    Put(dib, 0x000000, 4);
    Put(dib, 0xFFFFFF, 4);
    // Eight one-bit pixels fill one byte, and rows are padded to four bytes, so each row is
    // written as a 32-bit value with its pixels in the low byte. The first two rows are the colour
    // image, the last two the mask.
    for (uint32_t row : {0xAAu, 0xF0u, 0x7Fu, 0x00u}) Put(dib, row, 4);
    Bytes cursor;
    // The directory header: a reserved 0, type 2 for a cursor, and one image. The single entry
    // after it takes 16 bytes, so the image starts at 6 + 16 = 22, the offset written below; its
    // size is 40 + 8 + 16 = 64.
    for (uint32_t v : {0u, 2u, 1u}) Put(cursor, v, 2);
    for (uint8_t b : {8, 2, 2, 0}) cursor.push_back(b);
    Put(cursor, 3, 2);
    Put(cursor, 1, 2);
    Put(cursor, static_cast<uint32_t>(dib.size()), 4);
    Put(cursor, 22, 4);
    cursor.insert(cursor.end(), dib.begin(), dib.end());
    seeds["cursor_file_fuzz"] = {{"mono.cur", cursor}};

    // The first byte is the character searched for; then the text.
    seeds["sjis_fuzz"] = {{"mixed.txt", B("\\DATA\\\x95\\\x83\x5C\\Abc\x82\x60\x82\x81z|\x81\x7C")},
                          {"half-width.txt", B("|\xB1\xB2|a|\x82")}};

    // A backlog tail of two windows with pages, a voice and a speech: the
    // first byte picks the replay (last window, last page, or the u16
    // position that follows).
    {
        // The records lie at the end of the buffer with zeros in front, so the first byte that is
        // not zero marks where they begin. Only that tail goes into the seeds, which keeps them
        // small.
        std::vector<uint8_t> buf(graphics::kBacklogBufferBytes, 0);
        graphics::AppendBacklogControl(buf.data(), "w");
        graphics::AppendBacklogText(buf.data(), "\x82\xa0\x82\xa2");
        graphics::AppendBacklogControl(buf.data(), "n");
        graphics::AppendBacklogControl(buf.data(), "w");
        graphics::AppendBacklogControl(buf.data(), "v0voice");
        graphics::AppendBacklogText(buf.data(), "\x81\x75speech\x81\x76");
        graphics::AppendBacklogControl(buf.data(), "p");
        graphics::AppendBacklogControl(buf.data(), "n");
        graphics::AppendBacklogControl(buf.data(), "s0x00000010");
        graphics::AppendBacklogText(buf.data(), "next page");
        size_t used = 0;
        while (used < buf.size() && buf[used] == 0) ++used;
        const Bytes tail(buf.begin() + static_cast<std::ptrdiff_t>(used), buf.end());
        auto with = [&](Bytes head) {
            head.insert(head.end(), tail.begin(), tail.end());
            return head;
        };
        // 17 is the length of the first window's three records as they are stored. If their text
        // or the way records are written changes, this number must change with it. The position
        // counts from the start of the whole buffer, not of the tail.
        const size_t second = used + 17;  // the second window's \w
        seeds["backlog_fuzz"] = {{"last-window.bin", with({0})},
                                 {"last-page.bin", with({1})},
                                 {"position.bin", with({2, static_cast<uint8_t>(second & 0xff),
                                                        static_cast<uint8_t>(second >> 8)})}};
    }
    // Flags, the room (16 bits), the window's size, then a name and a speech
    // with a marker, a "|" and a line-head character.
    seeds["message_layout_fuzz"] = {
        {"speech.bin", B(std::string("\x04\x3c\x00\x35", 4) +
                         "\x96\xbc\x91\x4f\x81\x75\x81\x75\x82\xa0\x82\xa2|\x81\x42\x82\xa4\x81\x76")},
        {"narrow.bin", B(std::string("\x80\x00\x00\x00", 4) + "ab\x81\x75\x81\x69" "c\x81\x6a\x81\x76")}};

    Bytes pcm16 = Wave(1, 1, 22050, 16, {}, Sine16(400));
    // The ADPCM extra part is put together with an explicit length of 4 because it contains a zero
    // byte, and 28 zeros follow. With a block size of 256 for one channel, the 512 data bytes make
    // two whole blocks.
    seeds["fuzz_wav"] = {{"pcm16.wav", pcm16},
                         {"pcm8.wav", Wave(1, 2, 11025, 8, {}, Bytes(300, 0x80))},
                         {"adpcm.wav", Wave(2, 1, 22050, 4, B(std::string("\xF4\x01\x07\x00", 4) +
                                                               std::string(28, '\0')), Bytes(512, 0x11))}};
    seeds["fastread_fuzz"] = {{"fastread.txt", B("D:\\cache ; the hard-disk folder\r\n\r\n// comment\r\n"
                                                 "  notepad.exe %s  \r\n" + std::string(600, 'x') + "\n")}};
    // The engine picture formats through LoadImage (first byte 2 or 3, then
    // the file) beside the fuzz target's base picture "base.rct" (8 x 6), and
    // one raw stream for the decoder alone (first byte 1, width, height).
    {
        Bytes pixels(8 * 6 * 3), grey(8 * 6), palette(256 * 3);
        // i / 3 is the pixel's index, so pixels 0, 5, 10 and so on are black in all three bytes,
        // and the others take i * 13 cut to a byte.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i / 3) % 5 == 0 ? 0 : i * 13);
        for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<uint8_t>(i % 7);
        for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i);
        // Selector 3 sets both low bits, for a picture loaded as .rct; selector 2 leaves bit 0
        // clear, for .rc8. The file is taken by value, so the insertion at its front leaves the
        // caller's bytes alone.
        auto as_file = [](uint8_t selector, Bytes file) {
            file.insert(file.begin(), selector);
            return file;
        };
        using rctenc::RctKind;
        // The key "k" and the name "base.rct" must be the ones the fuzz target sets up, or the
        // scrambled and difference seeds stop reaching the steps they are made for. "gone.rct" is
        // not among the files that target writes, so that seed takes the missing-base path.
        seeds["fuzz_rc"] = {
            {"plain.rct", as_file(3, rctenc::EncodeRct(pixels, 8, 6, RctKind::Plain))},
            {"difference.rct", as_file(3, rctenc::EncodeRct(pixels, 8, 6, RctKind::Difference, "base.rct"))},
            {"scrambled.rct", as_file(3, rctenc::EncodeRct(pixels, 8, 6, RctKind::Scrambled, {}, "k"))},
            {"scrambled-difference.rct",
             as_file(3, rctenc::EncodeRct(pixels, 8, 6, RctKind::ScrambledDifference, "base.rct", "k"))},
            {"missing-base.rct", as_file(3, rctenc::EncodeRct(pixels, 8, 6, RctKind::Difference, "gone.rct"))},
            {"grey.rc8", as_file(2, rctenc::EncodeRc8(grey, 8, 6, palette))},
        };
        Bytes raw{1, 8, 0, 5};
        const Bytes stream = rctenc::CompressRct(pixels, 8, 6);
        raw.insert(raw.end(), stream.begin(), stream.end());
        seeds["fuzz_rc"].push_back({"raw.rct-data", raw});
    }

    Bytes bmp24 = MakeBmp(24, 3, 2);
    // The 24-bit and 8-bit sizes are chosen so that a row does not fill a multiple of four bytes,
    // which brings in the row padding; 32-bit rows need none.
    seeds["fuzz_bmp"] = {{"rgb24.bmp", bmp24}, {"pal8.bmp", MakeBmp(8, 5, 3)}, {"bgra32.bmp", MakeBmp(32, 2, 2)}};
    return seeds;
}

// Replaces a file that is already there and reports failure through the stream's state, which
// covers both a failed open and a failed write. The folder must exist, as opening a file does not
// create it.
bool Write(const fs::path& file, const Bytes& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

using testsupport::RunQuietly;

}  // namespace

// Returns 2 for a missing argument and 1 when a seed cannot be written. The first loop creates a
// folder for each target named, and the later blocks write into those folders, so they run after
// it and only for targets that were named.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: fuzz_make_seeds OUT TARGET...\n");
        return 2;
    }
    fs::path out = argv[1];
    auto seeds = KnownSeeds();
    for (int i = 2; i < argc; ++i) {
        std::string target = argv[i];
        fs::create_directories(out / target);
        // A target without seeds of its own gets an empty list from the map's operator[], and so
        // ends up with just the two generic files.
        for (const auto& [name, bytes] : seeds[target])
            if (!Write(out / target / name, bytes)) return 1;
        Bytes noise(97);
        // The pattern depends on the target's place on the command line: the first target has i =
        // 2 and gets 2, 39, 76 and so on. Another order of targets gives other noise files.
        for (size_t k = 0; k < noise.size(); ++k) noise[k] = static_cast<uint8_t>(k * 37 + i);
        if (!Write(out / target / "generic-empty", {}) || !Write(out / target / "generic-noise", noise)) return 1;
    }
    // The script targets: one seed per command of the index (three
    // arguments, an int, a string and an int, then the call), and a libFuzzer
    // dictionary of every command's call instruction, so that a short run
    // reaches every family.
    for (const char* target : {"interpreter_fuzz", "commands_fuzz"}) {
        // The name is wrapped in a std::string so that find compares text; two plain char pointers
        // would be compared by address. The search starts at argv + 2 because the output folder
        // comes before the targets.
        if (std::find(argv + 2, argv + argc, std::string(target)) == argv + argc) continue;
        std::string dict;
        for (size_t c = 0; c < engine::kCommandIndexSize; ++c) {
            const engine::TCommandInfo& info = engine::kCommandIndex[c];
            // Each command gets an entry for both call opcodes, made of the two-byte opcode and
            // the four-byte id. The argument count that follows in real code is left out, so an
            // entry can be put in front of different counts.
            for (uint32_t op : {0x834u, 0x835u}) {
                Bytes call;
                Put(call, op, 2);
                Put(call, info.id, 4);
                std::string keyword = std::string("kw_") + info.name;
                for (char& ch : keyword)
                    if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                char entry[64];
                std::snprintf(entry, sizeof entry, "_%x=\"", op);
                dict += keyword + entry;
                for (uint8_t b : call) {
                    // Writing each byte as a hex escape keeps quotes, backslashes and control
                    // bytes in an id from breaking the dictionary line. An entry begins like
                    // kw_NAME_834="\x34\x08 and goes on with the four id bytes.
                    std::snprintf(entry, sizeof entry, "\\x%02X", b);
                    dict += entry;
                }
                dict += "\"\n";
            }
            // The dictionary serves both script targets, while the seed for each single command
            // goes to commands_fuzz alone.
            if (std::string(target) != "commands_fuzz") continue;
            // [no functions, development mode for every other one][code]
            Bytes seed{static_cast<uint8_t>(c % 2 ? 0x80 : 0)};
            Put(seed, 0x800, 2);  // push.i 2 (the third argument)
            Put(seed, 2, 4);
            Put(seed, 0x801, 2);  // push.s "a"
            // The string's length counts its closing zero: "a" and the zero make 2.
            Put(seed, 2, 2);
            seed.push_back('a');
            seed.push_back(0);
            Put(seed, 0x800, 2);  // push.i 1 (the first argument)
            Put(seed, 1, 4);
            Put(seed, 0x835, 2);  // the call, result dropped
            Put(seed, info.id, 4);
            Put(seed, 3, 2);
            Put(seed, 0x82b, 2);  // ret
            if (!Write(out / target / (std::string("cmd-") + info.name), seed)) return 1;
        }
        // The dictionary is put beside the target's folder rather than in it, so that it is not
        // taken for a seed.
        if (!Write(out / (std::string(target) + ".dict"), Bytes(dict.begin(), dict.end()))) return 1;
    }
    // An Ogg Vorbis seed needs an encoder; without oggenc the target keeps
    // its generic seeds.
    if (std::find(argv + 2, argv + argc, std::string("fuzz_ogg")) != argv + argc) {
        fs::path wav = out / "fuzz_ogg" / "source.wav.tmp";
        // The source goes into the target's own folder for the encoder and is removed afterwards,
        // or it would remain there as a seed. 4000 samples at 22050 Hz last about 0.18 seconds.
        Write(wav, Wave(1, 1, 22050, 16, {}, Sine16(4000)));
        RunQuietly({"oggenc", "-Q", "-q", "0", "-o", (out / "fuzz_ogg" / "tone.ogg").string(), wav.string()});
        fs::remove(wav);
    }
    const bool want_png = std::find(argv + 2, argv + argc, std::string("fuzz_png")) != argv + argc;
    const char* shared = std::getenv("SORVEK_SHARED");
    if (want_png && shared && *shared) {
        std::error_code ec;
        // With the error code given, a missing folder yields an empty range instead of an
        // exception, so the loop does nothing. Copies overwrite, which lets the program run again
        // over an earlier output.
        for (const auto& entry : fs::directory_iterator(fs::path(shared) / "testdata" / "pngsuite", ec))
            if (entry.path().extension() == ".png") fs::copy_file(entry.path(), out / "fuzz_png" / entry.path().filename(),
                                                                  fs::copy_options::overwrite_existing, ec);
    }
    // A JPEG seed needs an encoder: ImageMagick's convert, from the BMP seed.
    if (std::find(argv + 2, argv + argc, std::string("fuzz_jpeg")) != argv + argc) {
        fs::path bmp = out / "fuzz_jpeg" / "source.bmp.tmp";
        Write(bmp, MakeBmp(24, 16, 8));
        // The "bmp:" prefix names the input format, since the .tmp ending does not. The same
        // picture is encoded twice, as a plain and as a progressive JPEG, because the two store
        // their scans differently.
        RunQuietly({"convert", "bmp:" + bmp.string(), (out / "fuzz_jpeg" / "tone.jpg").string()});
        RunQuietly({"convert", "bmp:" + bmp.string(), "-interlace", "JPEG", (out / "fuzz_jpeg" / "progressive.jpg").string()});
        fs::remove(bmp);
    }
    // Icons in the other depths need an encoder: ImageMagick's convert.
    if (std::find(argv + 2, argv + argc, std::string("cursor_file_fuzz")) != argv + argc) {
        const fs::path dir = out / "cursor_file_fuzz";
        // One icon has an alpha channel and the other a palette of at most four colours without
        // alpha. The odd widths of 5 and 7 leave mask rows that do not end on a whole byte.
        RunQuietly({"convert", "-size", "5x3", "xc:red", "-alpha", "on", "ico:" + (dir / "alpha.ico").string()});
        RunQuietly({"convert", "-size", "7x4", "xc:blue", "-type", "palette", "-colors", "4", "-alpha", "off",
                    "ico:" + (dir / "palette.ico").string()});
    }
    std::printf("seeds written to %s\n", out.c_str());
    return 0;
}
