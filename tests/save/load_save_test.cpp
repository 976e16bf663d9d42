// Loading saves written by the independent Python writer against assembled
// script objects: frames resolved against their own objects by name, the
// stack and tables with their capacities, the thumbnail rule; damaged saves
// fail with the box and leave the state as the reset left it. Also the
// reset's first call against later ones, and the save at exit acting once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/debug/save_path.h"
#include "engine/vm/command_index.h"
#include "engine/vm/object.h"
#include "engine/vm/readmark.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "graphics/text/backlog_buffer.h"
#include "platform/sjis.h"
#include "save/byte_codec.h"
#include "save/game_reset.h"
#include "save/load_save.h"
#include "save/readmark_file.h"
#include "save/save_at_exit.h"
#include "save/save_state.h"
#include "save/system_file.h"
#include "tests/save/save_fixture.h"
#include "tools/kvoasm/kvoasm.h"

namespace {

using namespace savetest;
namespace fs = std::filesystem;

// Makes save files with a Python writer, points save::LoadPath at them and checks what
// LoadSaveFile restores, or leaves alone when a file is damaged. The fixture assembles two small
// script objects that call each other, which gives the four saved frames real code offsets to
// refer to. SaveLayout describes those frames as JSON, PythonSave turns the JSON into bytes, and
// ExpectRestored expects the same numbers, so the three must change together. The last two tests
// load no save: they follow the first reset against a later one, and the save at exit. The tests
// share the engine's and the save code's globals, which the fixture sets up and frees around each
// of them.
std::vector<uint8_t> Assemble(const std::string& text) {
    kvoasm::Options options;
    options.builtin_id = engine::FindCommandIdByName;
    auto result = kvoasm::Assemble(text, options);
    EXPECT_TRUE(result.ok()) << result.error;
    return result.bytes;
}

// The calls cross between the objects: main calls deep, deep calls sub, sub calls deeper, and
// deeper reaches save_point. That is the chain of four frames in SaveLayout. Its offsets (12 and
// 20 here, 6 in the other object) are written there as plain numbers, so an instruction added or
// resized here moves the code away from them.
const char* kStart =
    ".func \"$init@GLOBAL\" init\n.func \"sub\" sub\n.entry main\n"
    "init:\n ret\nmain:\n line 1\n push.i 11\n call.pop \"deep\" 1\n ret\n"
    "sub:\n line 5\n call.pop \"deeper\" 0\n ret\n";
// The constant differs between the two forms; the offsets do not.
std::string Other(int constant) {
    return ".func \"deep\" deep\n.func \"deeper\" deeper\n"
           "deep:\n line 2\n push.i " + std::to_string(constant) + "\n pop\n call.pop \"sub\" 0\n ret\n"
           "deeper:\n line 3\n push.s \"my title\"\n builtin.pop save_point 1\n ret\n";
}

// Offset of the save_point call in a code block.
int32_t SavePointOffset(const engine::TScriptObject* o) {
    const uint8_t pattern[] = {0x35, 0x08, 0x93, 0x49, 0x00, 0xf8, 0x01, 0x00};
    // The pattern's length is added on the left because size() minus it would wrap round, being
    // unsigned, for code shorter than the pattern.
    for (size_t i = 0; i + sizeof pattern <= o->code.size(); ++i)
        if (std::memcmp(o->code.data() + i, pattern, sizeof pattern) == 0) return static_cast<int32_t>(i);
    return -1;
}

// The engine owns both script objects. After FreeAllScriptObjects the two pointers are stale until
// AddObjects sets them again.
class LoadSave : public configtest::ConfigTest {
protected:
    fs::path root;
    engine::TScriptObject* start = nullptr;
    engine::TScriptObject* other = nullptr;
    void SetUp() override {
        ConfigTest::SetUp();
        Define("");
        root = dir / "root";
        fs::create_directories(root / "savedata");
        engine::SetSaveRoot(root.string());
        save::ClearResetHooks();
        // Forgetting comes before the reset at the end of SetUp, so that each test's own reset
        // acts as the first one, whatever ran earlier in the process. The save root is already the
        // temporary directory by then, which keeps the files it reads inside the test.
        save::ForgetFirstReset();
        engine::FreeAllScriptObjects();
        AddObjects(1);
        save::ResetGameState();
    }
    // Threads go before the script objects because their frames hold pointers into the objects'
    // code. The loop takes the head each time and relies on DestroyThread to unlink it.
    void TearDown() override {
        while (engine::GetThreadListHead()) engine::DestroyThread(engine::GetThreadListHead());
        engine::SelectThread(nullptr);
        engine::FreeAllScriptObjects();
        engine::FreeVariableTable(engine::GlobalVariables);
        for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
        save::ThumbnailPixels.clear();
        save::ForgetFirstReset();
        save::LoadPath.clear();
        engine::SetSaveRoot("");
        ConfigTest::TearDown();
    }
    void AddObjects(int constant) {
        start = engine::AddScriptObjectFromBytes("start", Assemble(kStart));
        other = engine::AddScriptObjectFromBytes("other", Assemble(Other(constant)));
        ASSERT_TRUE(start && other);
    }
    // A depth-3 save across both objects, written by the Python writer.
    std::string SaveLayout(int width) {
        int32_t sp = SavePointOffset(other);
        EXPECT_GT(sp, 0);
        struct F {
            const char* object;
            int ip, base, sp, a, b, c, resume, exit;
        };
        // Each frame's base is the sp of the frame below it: 1 to 3, 3 to 4, 4 to 5, 5 to 7. The
        // top sp, 7, is also the number of stack records. The top frame's a, b and c cover the
        // three handler cases: 4 is an offset, 0 and -3 both come back as null.
        const F frames[] = {
            {"START.KVO", 12, 1, 3, 0, 0, 0, 0, 0},
            {"OTHER.KVO", 6, 3, 4, 0, 0, 0, 6, 0},
            {"START.KVO", 20, 4, 5, 0, 0, 0, 0, 2},
            {"OTHER.KVO", sp, 5, 7, 4, 0, -3, 0, 0},
        };
        std::string json;
        // discard alternates 0, 1, 0, 1 and line runs from 1 to 4, so a frame restored into the
        // wrong place shows up; ExpectRestored uses the same two formulas.
        for (size_t i = 0; i < 4; ++i) {
            const F& f = frames[i];
            char text[300];
            std::snprintf(text, sizeof text,
                          "%s{\"object\": \"%s\", \"ip\": %d, \"base\": %d, \"sp\": %d, \"discard\": %d, \"line\": %d, "
                          "\"a\": %d, \"b\": %d, \"c\": %d, \"resume\": %d, \"exit\": %d}",
                          i ? ", " : "", f.object, f.ip, f.base, f.sp, int(i & 1), int(i + 1), f.a, f.b, f.c, f.resume,
                          f.exit);
            json += text;
        }
        // Slot 2 holds the 11 that main pushes for deep, and slot 6, the last, the title that
        // deeper passes to save_point. A load is refused when that argument isn't inside the top
        // frame.
        std::vector<TVal> stack = {Int(0, 0), Int(0, 1), Int(0, 11), Int(0, 0), Int(0, 0), Int(0, 1),
                                   Str(0, "t", "my title")};
        // width only chooses between a thumbnail and none; its value isn't written. The picture is
        // 2 by 1 at three bytes a pixel, which makes the six bytes checked later.
        std::string thumb = width ? "{\"w\": 2, \"h\": 1, \"pixels\": \"010203040506\"}" : "null";
        return "{\"kind\": \"save\", \"title\": \"" + Hex("saved") + "\", \"depth\": 3, \"thumbnail\": " + thumb +
               ", \"frames\": [" + json + "], \"audio\": \"\", \"console_open\": 1, \"backlog\": \"" +
               Hex("backlog text") + "\", \"globals\": " +
               JsonList({Int(100, 5), Str(101, "g", "global text")}) + ", \"thread\": " +
               JsonList({Int(200, 9)}) + ", \"stack\": " + JsonList(stack) + "}";
    }
    // Needs live script objects, since SaveLayout searches the second one for its save_point call.
    std::vector<uint8_t> PythonSave(int width) {
        testsupport::WriteFileText(dir / "layout.json", SaveLayout(width));
        std::string out = (dir / "python.sav").string();
        EXPECT_EQ(RunSaveFilePy({"write", (dir / "layout.json").string(), out}), "ok");
        return testsupport::ReadFileBytes(out);
    }
    void UseSave(const std::vector<uint8_t>& bytes) {
        fs::path file = root / "savedata" / "sorvek_0001.sav";
        testsupport::WriteFileBytes(file, bytes);
        // LoadSaveFile takes no argument: this global is how it learns which file to read.
        save::LoadPath = file.string();
    }
    // An ASSERT that fails in here leaves only this helper, and the calling test goes on.
    void ExpectRestored() {
        engine::TScriptThread* t = engine::CurrentThread();
        ASSERT_TRUE(t);
        EXPECT_EQ(t->id, 0);
        ASSERT_EQ(t->depth, 3);
        EXPECT_EQ(engine::CurrentFrame(), &t->frames[3]);
        const engine::TScriptObject* objects[] = {start, other, start, other};
        const int ips[] = {12, 6, 20, SavePointOffset(other)};
        for (int i = 0; i < 4; ++i) {
            // The saved offset must have become an address in the code of the object loaded now.
            // Comparing with start and other as they stand makes the check hold for reassembled
            // objects too.
            EXPECT_EQ(t->frames[i].ip, objects[i]->code.data() + ips[i]) << "frame " << i << " in its own object";
            EXPECT_EQ(t->frames[i].line, i + 1);
            EXPECT_EQ(t->frames[i].discard_result, i & 1);
        }
        EXPECT_EQ(t->frames[1].resume_point, other->code.data() + 6);
        EXPECT_EQ(t->frames[2].exit_point, start->code.data() + 2);
        EXPECT_EQ(t->frames[3].decide_handler, other->code.data() + 4);
        EXPECT_EQ(t->frames[3].cancel_handler, nullptr);
        EXPECT_EQ(t->frames[3].skip_handler, nullptr) << "a negative handler is none";
        EXPECT_EQ(t->frames[3].base, 5);
        EXPECT_EQ(t->frames[3].sp, 7);
        // The capacity is the saved count plus 1024 spare entries, so a loaded script can go on
        // pushing; the thread's variables follow the same rule with 1 + 1024.
        EXPECT_EQ(t->stack_capacity, 7 + 1024);
        ASSERT_EQ(t->stack[6].type, engine::kTypeString);
        EXPECT_EQ(engine::StringView(t->stack[6].str), "my title") << "the save_point call's argument";
        EXPECT_EQ(t->stack[2].i, 11);
        EXPECT_EQ(t->variables.count, 1);
        EXPECT_EQ(t->variables.capacity, 1 + 1024);
        EXPECT_EQ(t->variables.entries[0].scope, engine::kScopeThread);
        ASSERT_EQ(engine::GlobalVariables.count, 2);
        EXPECT_EQ(engine::StringView(engine::GlobalVariables.entries[1].str), "global text");
        EXPECT_EQ(engine::GlobalVariables.entries[1].scope, engine::kScopeGlobal);
        EXPECT_EQ(save::SaveAllowed, 1);
        EXPECT_EQ(save::SavePointsEnabled, 1);
        EXPECT_EQ(save::SnapshotValid, 0);
        EXPECT_EQ(save::SaveHeader.global_count + save::SaveHeader.thread_count + save::SaveHeader.stack_count, 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(graphics::BacklogBuffer)), "backlog text");
        EXPECT_EQ(save::GetSavedConsoleOpen(), 1);
        EXPECT_EQ(engine::RunModeFlags.line_read, 1);
    }
};

TEST_F(LoadSave, APythonSaveAcrossTwoObjectsRestoresFourFrames) {
    UseSave(PythonSave(2));
    ASSERT_TRUE(save::LoadSaveFile());
    ExpectRestored();
    EXPECT_EQ(save::ThumbnailPixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_STREQ(save::SaveHeader.title, "saved");

    // A save without a thumbnail keeps the pixels of the one before.
    save::ResetGameState();
    // A width of 0 writes a null thumbnail. The six bytes can then only be those left by the first
    // load, which the reset in between must not clear.
    UseSave(PythonSave(0));
    ASSERT_TRUE(save::LoadSaveFile());
    EXPECT_EQ(save::ThumbnailPixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST_F(LoadSave, ReassembledObjectsWithTheSameOffsetsStillLoad) {
    // The save is made before the objects are freed, because making it reads the second object's
    // code. AddObjects then builds that object with 12345 in place of 1, which changes the code's
    // bytes but not its offsets.
    std::vector<uint8_t> bytes = PythonSave(0);
    engine::FreeAllScriptObjects();
    save::ResetGameState();
    AddObjects(12345);
    UseSave(bytes);
    ASSERT_TRUE(save::LoadSaveFile());
    ExpectRestored();
}

TEST_F(LoadSave, DamagedSavesFailWithTheBoxAndChangeNothing) {
    const std::vector<uint8_t> good = PythonSave(0);
    constexpr size_t kFrame = save::kSaveHeaderSize;
    // Gives the file position of a field in frame i, at 168 bytes a frame after the header. The
    // object name takes the first 128 bytes and four-byte fields follow: the instruction at 128,
    // base at 132, sp at 136, the resume and exit points at 160 and 164. The sp of frame 3 is thus
    // 3 * 168 + 136 = 640 bytes past the header.
    auto frame = [](int i, size_t field) { return kFrame + 168 * size_t(i) + field; };
    struct Row {
        const char* name;
        size_t at;
        uint32_t value;
    };
    // The values sit just past a limit where they can: base 6 against frame 2's sp of 5, sp 8
    // against 7 stack records, a top sp of 6 where 7 is required. Base 7 in the top frame equals
    // its sp, which leaves no room for the argument.
    const Row rows[] = {
        {"a cut file", 0, 0},
        {"magic", 0, 0x41414141},
        {"an instruction past the code", frame(1, 128), 100000},
        {"a negative instruction offset", frame(0, 128), 0xffffffff},
        {"base 0", frame(2, 132), 0},
        {"base above sp", frame(2, 132), 6},
        {"sp above S", frame(1, 136), 8},
        {"the top sp is not S", frame(3, 136), 6},
        {"a handler past the code", frame(3, 148), 100000},
        {"a resume point before the code", frame(1, 160), 0xfffffff0},
        {"an exit point past the code", frame(2, 164), 100000},
        {"the top is no save_point call", frame(3, 128), 0},
        {"the top is inside the call", frame(3, 128), 0xffffffff},
        {"an unterminated object name", frame(2, 0), 0},
        {"an empty object name", frame(1, 0), 1},
        {"the call's argument below the top frame", frame(3, 132), 7},
        {"a stack record of a bad type", 0, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> b = good;
        std::string name = row.name;
        // Damage is chosen by the row's name, so a renamed row would drop to the plain store at
        // the end. Filling all 128 name bytes leaves no terminator. The bad type goes into the
        // first stack record: past four frames and three 16-byte records, two globals and one
        // thread variable, then 4 bytes in.
        if (name == "a cut file") b.resize(b.size() - 1);
        else if (name == "an unterminated object name") std::memset(b.data() + row.at, 'A', 128);
        else if (name == "an empty object name") b[row.at] = 0;
        else if (name == "the top is inside the call") save::StoreU32(b.data() + row.at, save::LoadU32(b.data() + row.at) + 2);
        else if (name == "a stack record of a bad type") save::StoreU32(b.data() + kFrame + 4 * 168 + 3 * 16 + 4, 9);
        else save::StoreU32(b.data() + row.at, row.value);
        save::ResetGameState();
        // Both values are set after the reset so that it can't touch them. A failed load must
        // clear JustLoaded, yet leave the 42; the file itself carries a 1 there, so a header
        // copied too early would show.
        save::JustLoaded = 1;
        save::SaveHeader.console_open = 42;
        UseSave(b);
        // The box has to be announced before the load that raises it, once for each load.
        platform::headless::ExpectBox({platform::Utf8ToCp932("ロードに失敗しました"), "", -1, platform::IDOK});
        EXPECT_FALSE(save::LoadSaveFile());
        EXPECT_EQ(engine::CurrentThread()->depth, 0);
        EXPECT_EQ(engine::CurrentThread()->variables.count, 0);
        EXPECT_EQ(engine::GlobalVariables.count, 0);
        EXPECT_EQ(save::SaveAllowed, 0);
        EXPECT_EQ(save::SavePointsEnabled, 0);
        EXPECT_EQ(save::JustLoaded, 0);
        EXPECT_EQ(save::SaveHeader.console_open, 42) << "the live header stays as it was";
    }
    save::LoadPath = (root / "savedata" / "missing.sav").string();
    platform::headless::ExpectBox({platform::Utf8ToCp932("ロードに失敗しました"), "", -1, platform::IDOK});
    EXPECT_FALSE(save::LoadSaveFile());
}

// The hooks below capture nothing and log into this one string. It outlives a test, so it's
// emptied before the reset that is to be recorded.
std::string& Calls() {
    static std::string calls;
    return calls;
}

TEST_F(LoadSave, TheFirstResetReadsOnceAndLaterOnesClearTheBacklog) {
    // A system file with one persistent value and a read-mark file.
    engine::FreeVariableTable(engine::PersistentVariables);
    engine::InitVariableTable(engine::PersistentVariables, 8);
    engine::AppendVariable(engine::PersistentVariables, 77, 0);
    engine::PersistentVariables.entries[0].i = 41;
    ASSERT_TRUE(save::WriteSystemFile());
    engine::FreeAllReadMarks();
    engine::NewReadMark("START.KVO", 10);
    ASSERT_TRUE(save::WriteReadMarkFile());
    engine::FreeAllReadMarks();

    // The fixture's SetUp has already used up the first reset; forgetting it lets the next one
    // read the files written above.
    save::ForgetFirstReset();
    // Each hook notes what is already in place when its step runs. This one finds no read marks
    // although the file has one, and FindReadMark succeeds after the reset, so the marks are read
    // after this hook.
    save::AddResetHook(save::kResetReadMarks, [] { Calls() += engine::ReadMarkList ? "marks;" : "no marks;"; });
    save::AddResetHook(save::kResetGlobals, [] {
        Calls() += engine::PersistentVariables.count == 1 ? "system;" : "no system;";
    });
    save::AddResetHook(save::kResetThreads, [] { Calls() += save::SnapshotTables[0].capacity == 1024 ? "tables;" : "none;"; });
    Calls().clear();
    save::ResetGameState();
    EXPECT_EQ(Calls(), "no marks;system;tables;") << "read marks are read in their step, the system file before the globals";
    EXPECT_EQ(engine::PersistentVariables.entries[0].i, 41);
    EXPECT_EQ(std::string(save::SaveHeader.magic), save::kSaveFileMagic);
    ASSERT_TRUE(engine::FindReadMark("START.KVO"));

    // Later resets: nothing is read again; the header keeps all but the
    // backlog, which is cleared in both copies.
    engine::PersistentVariables.entries[0].i = 42;
    std::snprintf(save::SaveHeader.title, sizeof save::SaveHeader.title, "kept");
    save::SaveHeader.backlog[10] = 7;
    graphics::BacklogBuffer[10] = 7;
    save::SaveAllowed = save::SnapshotValid = save::SavePointsEnabled = 1;
    save::ActiveSystemRequest = 5;
    engine::AppendVariable(save::SnapshotTables[save::kSnapshotGlobals], 1, 1);
    save::ResetGameState();
    // The system file still holds 41, so a second read would have undone the 42.
    EXPECT_EQ(engine::PersistentVariables.entries[0].i, 42);
    EXPECT_STREQ(save::SaveHeader.title, "kept");
    EXPECT_EQ(save::SaveHeader.backlog[10], 0);
    EXPECT_EQ(graphics::BacklogBuffer[10], 0);
    EXPECT_EQ(save::SnapshotTables[save::kSnapshotGlobals].count, 0);
    EXPECT_EQ(save::SaveAllowed + save::SnapshotValid + save::SavePointsEnabled + save::ActiveSystemRequest, 0);
    save::ClearResetHooks();
}

TEST_F(LoadSave, TheSaveAtExitActsOnce) {
    static int hooks_run = 0;
    // The static's initialiser runs only once in a process, so a repeated run of this test needs
    // the explicit zero.
    hooks_run = 0;
    save::ForgetSaveAtExit();
    save::AddSaveAtExitHook([] { ++hooks_run; });
    engine::AppendVariable(engine::PersistentVariables, 5, 0);
    engine::NewReadMark("START.KVO", 10);
    save::SaveAtExit();
    fs::path system = root / "savedata" / "sorvek_system.kvm", marks = root / "savedata" / "sorvek_readmark.kvm";
    EXPECT_TRUE(fs::exists(system));
    EXPECT_TRUE(fs::exists(marks));
    // With both files gone, a second write would be visible as a file that is back.
    fs::remove(system);
    fs::remove(marks);
    save::SaveAtExit();
    EXPECT_FALSE(fs::exists(system)) << "the second exit path writes nothing";
    EXPECT_FALSE(fs::exists(marks));
    EXPECT_EQ(hooks_run, 1);
    save::ForgetSaveAtExit();
    engine::FreeAllReadMarks();
}

}  // namespace
