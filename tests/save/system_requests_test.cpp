// System requests: the dispatch table (events with their argument, the
// quick ring with its questions and notices), requests during a system
// menu, the input block, and the name registry's keys against Python.
#include "save/system_requests.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "engine/config/registry.h"
#include "engine/config/user_settings.h"
#include "engine/debug/save_path.h"
#include "engine/files/crc.h"
#include "engine/vm/builtin.h"
#include "engine/vm/command_index.h"
#include "engine/vm/hooks.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/thread.h"
#include "graphics/pages/page.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "save/game_reset.h"
#include "save/save_file.h"
#include "save/save_point.h"
#include "save/save_state.h"
#include "save/system_file.h"
#include "tests/save/save_fixture.h"
#include "tests/support/run_program.h"
#include "tools/kvoasm/kvoasm.h"

namespace {

using namespace savetest;
namespace fs = std::filesystem;

// The handlers' text names "capture", and the assembler callback in SetUp turns that name into
// this id. The registration and the assembled code must use the same value, or the call would not
// reach the test's function.
constexpr uint32_t kCapture = 0x7e570101;
// Filled only while script code runs, so a dispatch alone leaves it as it was and RunMain is what
// makes values appear. Values stand in call order: "h" adds one entry per call, "h1" adds two.
std::vector<int32_t> g_captured;

// "h" records its argument count, "h1" its count and first argument.
const char kHandlers[] =
    ".func \"h\" h\n.func \"h1\" h1\nh:\n load int|frame 0 -1\n builtin.pop capture 1\n ret\n"
    "h1:\n load int|frame 0 -1\n builtin.pop capture 1\n load int|frame 0 -2\n builtin.pop capture 1\n ret\n";

// At namespace scope so that the captureless lambda in SetUp can read it. A test changes it after
// the hook is installed, and the next call of the hook sees the new value.
int Blocked = 0;

// Gives each test its own save folder, a loaded script object with the two handlers and cleared
// request hooks. A test hooks a handler with Listen, posts a request, dispatches it and then calls
// RunMain, since raising an event only prepares the handler's call on the main thread. Much of the
// state is global to the process, so TearDown has to undo it by hand.
class SystemRequests : public configtest::ConfigTest {
protected:
    fs::path root;
    void SetUp() override {
        ConfigTest::SetUp();
        Define("");
        root = dir / "root";
        fs::create_directories(root / "savedata");
        engine::SetSaveRoot(root.string());
        save::ClearResetHooks();
        save::ForgetFirstReset();
        save::ResetGameState();
        // The function looks at the top of the stack without removing it, then pushes a 0 of its
        // own.
        engine::RegisterBuiltin(kCapture, "capture", engine::TBuiltinKind::kOrdinary, [](int32_t, int) {
            g_captured.push_back(engine::GetStackTop()->i);
            engine::PushInt(0);
            return 0;
        });
        kvoasm::Options options;
        // "capture" exists only in this test, so it is answered before the command index is asked.
        // Other names fall through to the index.
        options.builtin_id = [](std::string_view n) -> std::optional<uint32_t> {
            if (n == "capture") return kCapture;
            return engine::FindCommandIdByName(n);
        };
        auto kvo = kvoasm::Assemble(kHandlers, options);
        // A fatal failure here skips the test body but not TearDown, which therefore has to cope
        // with a set-up that stopped at this point.
        ASSERT_TRUE(kvo.ok()) << kvo.error;
        engine::AddScriptObjectFromBytes("handlers.kvo", kvo.bytes);
        save::RegisterSystemRequestCommands();
        Blocked = 0;
        save::SystemRequestHooks() = {};
        save::SystemRequestHooks().is_input_blocked = [] { return Blocked; };
        g_captured.clear();
    }
    // Hooks hold addresses inside the script object and threads may stand in its code, so both go
    // before FreeAllScriptObjects. The base class is torn down last because its set-up ran first.
    void TearDown() override {
        save::SystemRequestHooks() = {};
        engine::FreeAllHooks();
        while (engine::GetThreadListHead()) engine::DestroyThread(engine::GetThreadListHead());
        // The loop above has destroyed every thread, so a selection left over from the test would
        // point at a dead one.
        engine::SelectThread(nullptr);
        engine::FreeVariableTable(engine::GlobalVariables);
        for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
        save::ForgetFirstReset();
        engine::FreeAllScriptObjects();
        graphics::FreeAllPages();
        engine::SetSaveRoot("");
        ConfigTest::TearDown();
    }
    // The handler is found by the CRC-32 of its name, so the script object must already be loaded.
    void Listen(uint32_t key, const char* handler = "h") {
        engine::AddHook(0, key, engine::LookupFunctionAddress(engine::CalcCrc32(handler), nullptr));
    }
    // Runs what the events pushed on the main thread.
    void RunMain() {
        // VmState is set by hand because an earlier step may have left another state, as a quick
        // load does with kVmLoad.
        engine::SelectThread(engine::FindThreadById(0));
        engine::VmState = engine::kVmRunOn;
        engine::ExecuteTurn();
    }
    // The fallback of -1 is no slot number, so a missing value cannot pass for index 0.
    int QuickNum() { return engine::ReadRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "QuickNum", -1); }
    fs::path Quick(int n) { return root / "savedata" / ("sorvek_quick" + std::to_string(n) + ".sav"); }
    // Request 6 needs both flags as well as the snapshot itself. The snapshot holds one integer
    // variable, enough for a file to be written.
    void Snapshot() {
        TLive live;
        MakeSnapshot({"q", {Int(1, 5)}, {}, {}, 0, 0, "quick"}, live);
        save::SnapshotValid = 1;
        save::SaveAllowed = 1;
    }
};

TEST_F(SystemRequests, EventCodesRaiseTheirEventOnTheMainThread) {
    const int codes[] = {1, 3, 91, 92, 93, 94, 95, 96, 97, 98, 99};
    engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "WideMode", 1);
    for (int code : codes) {
        SCOPED_TRACE(code);
        save::ResetGameState();
        g_captured.clear();
        const uint32_t key = save::SystemRequestEvent(code);
        // Zero is the answer for a code without an event, as for 2 and 5 below. Going on with it
        // would hook the handler to key 0.
        ASSERT_NE(key, 0u);
        Listen(key, code == 94 ? "h1" : "h");
        engine::SelectThread(nullptr);  // the last turn may have left none
        save::PostSystemRequest(code);
        EXPECT_EQ(save::DispatchSystemRequest(), 0);
        // Dispatch has moved the code from pending to active, though the handler has not run yet.
        EXPECT_EQ(save::ActiveSystemRequest, code);
        EXPECT_EQ(save::PendingSystemRequest, 0);
        RunMain();
        // For 94 the list is the argument count 1, then the argument 1. For the others a single 0
        // shows one call without arguments; a second call would make the list longer.
        const std::vector<int32_t> expected = code == 94 ? std::vector<int32_t>{1, 1} : std::vector<int32_t>{0};
        EXPECT_EQ(g_captured, expected);
    }
    EXPECT_EQ(save::SystemRequestEvent(2), 0u);
    EXPECT_EQ(save::SystemRequestEvent(5), 0u);
    // A code of nobody's: nothing but becoming the active one.
    save::PostSystemRequest(42);
    EXPECT_EQ(save::DispatchSystemRequest(), 0);
    EXPECT_EQ(save::ActiveSystemRequest, 42);
}

// Each expected box, with its answer, is queued before the dispatch that shows it. Saving writes
// to the slot after QuickNum and then stores that index, while loading reads the slot QuickNum
// names.
TEST_F(SystemRequests, TheQuickRingWithItsQuestionsAndNotices) {
    // "クイックセーブします。よろしいですか？" and the rest.
    const std::string askSave = platform::Utf8ToCp932("クイックセーブします。よろしいですか？");
    const std::string saved = platform::Utf8ToCp932("クイックセーブしました");
    const std::string askLoad = platform::Utf8ToCp932("クイックロードします。よろしいですか？");
    const std::string none = platform::Utf8ToCp932("クイックセーブされていません");
    const std::string failed = platform::Utf8ToCp932("ロードに失敗しました");
    Snapshot();
    engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "QuickNum", 7);
    // Quick save: no question by default; index 0 after 7.
    platform::headless::ExpectBox({saved, "", -1, platform::IDOK});
    save::PostSystemRequest(6);
    EXPECT_EQ(save::DispatchSystemRequest(), 0);
    EXPECT_TRUE(fs::exists(Quick(0)));
    EXPECT_EQ(QuickNum(), 0);
    // With the question answered No nothing is saved.
    engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "QuicksaveFailsafe", 1);
    platform::headless::ExpectBox({askSave, "", -1, platform::IDNO});
    save::PostSystemRequest(6);
    save::DispatchSystemRequest();
    // A save would have moved the index from 0 to 1, so the unchanged 0 shows that the answer No
    // stopped it.
    EXPECT_EQ(QuickNum(), 0);
    engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "QuicksaveFailsafe", 0);
    // Quick load asks by default: No, then Yes reads index 0.
    platform::headless::ExpectBox({askLoad, "", -1, platform::IDNO});
    save::PostSystemRequest(5);
    EXPECT_EQ(save::DispatchSystemRequest(), 0);
    platform::headless::ExpectBox({askLoad, "", -1, platform::IDYES});
    save::PostSystemRequest(5);
    // Nonzero sets a load that went through apart from the refused one above, which returned 0.
    EXPECT_NE(save::DispatchSystemRequest(), 0);
    EXPECT_EQ(save::LoadPath, Quick(0).string());
    EXPECT_EQ(engine::VmState, engine::kVmLoad);
    EXPECT_EQ(save::JustLoaded, 1);
    // Put back by hand so that the last check can show that failed loads leave the state alone.
    engine::VmState = engine::kVmRunOn;
    // A missing file, then a file that is not a save.
    engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "QuickloadFailsafe", 0);
    // Only slot 0 was written, so slot 3 has no file and brings the "none" notice. Once junk text
    // stands there, the same request brings the "failed" notice instead.
    engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "QuickNum", 3);
    platform::headless::ExpectBox({none, "", -1, platform::IDOK});
    save::PostSystemRequest(5);
    EXPECT_EQ(save::DispatchSystemRequest(), 0);
    testsupport::WriteFileText(Quick(3), "not a save file at all");
    platform::headless::ExpectBox({failed, "", -1, platform::IDOK});
    save::PostSystemRequest(5);
    EXPECT_EQ(save::DispatchSystemRequest(), 0);
    EXPECT_EQ(engine::VmState, engine::kVmRunOn);
}

TEST_F(SystemRequests, AFailedQuickSaveKeepsTheRing) {
    Snapshot();
    engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "QuickNum", 1);
    // From index 1 the next slot is 2, and a folder cannot be opened as a file for writing. The
    // index must stay 1, so that a quick load still points at the slot used before the failure.
    fs::create_directories(Quick(2));  // a folder where the file would go
    platform::headless::ExpectBox({platform::Utf8ToCp932("ファイルの書き込みでエラーが発生しました"), "", -1, platform::IDOK});
    save::PostSystemRequest(6);
    save::DispatchSystemRequest();
    EXPECT_EQ(QuickNum(), 1);
    // Without a snapshot (or with saving off) the request does nothing.
    save::SnapshotValid = 0;
    save::PostSystemRequest(6);
    save::DispatchSystemRequest();
    EXPECT_EQ(QuickNum(), 1);
}

TEST_F(SystemRequests, RequestsWaitWhileASystemMenuShows) {
    // Both events share the handler "h", so the recorded values cannot tell them apart. The test
    // separates them by when they fire and by clearing the list in between.
    Listen(save::kRequestDuringMenuEvent);
    Listen(save::SystemRequestEvent(1));
    // Request 3 opens the save screen, which enters its menu.
    save::PostSystemRequest(3);
    save::DispatchSystemRequest();
    engine::SelectThread(engine::FindThreadById(0));
    engine::CallBuiltin(0xc438ba98, 0, 1);  // system_menu_enter
    // Entering the menu takes over the active code, 3, and sets the active request back to 0.
    EXPECT_EQ(save::SystemMenuCode, 3);
    EXPECT_EQ(save::ActiveSystemRequest, 0);
    // "Save" again while its screen shows: refused.
    EXPECT_FALSE(save::CanPostSystemRequest(3));
    // Load: posted, not dispatched; the screen hears of it once per pass.
    ASSERT_TRUE(save::CanPostSystemRequest(1));
    save::PostSystemRequest(1);
    for (int pass = 0; pass < 2; ++pass) {
        save::NotifyRequestDuringMenu();
        EXPECT_EQ(save::DispatchSystemRequest(), 0);
    }
    // Two passes have left the request pending, and the single 0 recorded below comes from the
    // menu event, not from request 1.
    EXPECT_EQ(save::PendingSystemRequest, 1);
    RunMain();
    EXPECT_EQ(g_captured, (std::vector<int32_t>{0})) << "0x42629f01 once";
    // After the menu the request runs, unless a key press dropped it.
    engine::SelectThread(engine::FindThreadById(0));
    engine::CallBuiltin(0x3378635d, 0, 1);  // system_menu_leave
    g_captured.clear();
    save::DispatchSystemRequest();
    RunMain();
    EXPECT_EQ(g_captured, (std::vector<int32_t>{0}));
    save::PostSystemRequest(1);
    save::ClearSystemRequest();
    EXPECT_EQ(save::PendingSystemRequest, 0);
    // A menu entered without a request is 9999.
    save::ActiveSystemRequest = 0;
    engine::CallBuiltin(0xc438ba98, 0, 1);
    EXPECT_EQ(save::SystemMenuCode, 9999);
    engine::CallBuiltin(0x3378635d, 0, 1);
}

TEST_F(SystemRequests, BlockedInputLetsOnlyTheScreenAndExitRequestsThrough) {
    Blocked = 1;
    // The block acts at posting, so nothing is dispatched here. This loop must come first, while
    // nothing is pending; the accepted codes below then replace one another.
    for (int code : {1, 3, 5, 6, 91, 96, 99}) {
        save::PostSystemRequest(code);
        EXPECT_EQ(save::PendingSystemRequest, 0) << code;
    }
    for (int code : {92, 93, 94, 95}) {
        save::PostSystemRequest(code);
        EXPECT_EQ(save::PendingSystemRequest, code);
    }
}

TEST_F(SystemRequests, NameKeysFoldAndMatchAnOutsideComputation) {
    const std::vector<std::string> names = {"CG_01.png", "cg_01.bmp", "Cg_01", "ＣＧ", "ｃｇ", "Α", "α", "表.x.y", ""};
    // The script cuts the CP932 bytes at the first dot, folds A to Z in ASCII and full width by
    // adding 32, and takes the CRC-32. "CG_01.png" thus becomes "cg_01", and "表.x.y" becomes "表",
    // whose second CP932 byte is 0x5C, a backslash in ASCII.
    std::ostringstream script;
    script << "import sys, zlib\n"
              "for n in sys.argv[1:]:\n"
              "    b = n.encode('cp932')[:259].split(b'.')[0]\n"
              "    s = b.decode('cp932')\n"
              "    s = ''.join(chr(ord(c) + 32) if 'A' <= c <= 'Z' or '\\uff21' <= c <= '\\uff3a' else c for c in s)\n"
              "    print(zlib.crc32(s.encode('cp932')) & 0xffffffff)\n";
    std::vector<std::string> args = {"python3", "-c", script.str()};
    for (const auto& n : names) args.push_back(n);
    auto r = testsupport::RunProgram(args, {}, "", 30000, false);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::istringstream lines(r.output);
    // The script prints one line per name in argument order, so keys and names are paired by
    // position.
    for (const auto& n : names) {
        uint32_t expected = 0;
        lines >> expected;
        EXPECT_EQ(save::NameRegistryKey(platform::Utf8ToCp932(n)), expected) << n;
    }
    // Greek capitals also lie 32 below their small letters in Unicode, yet they must not be
    // folded.
    EXPECT_NE(save::NameRegistryKey(platform::Utf8ToCp932("Α")), save::NameRegistryKey(platform::Utf8ToCp932("α")));
    EXPECT_EQ(save::NameRegistryKey(platform::Utf8ToCp932("ＣＧ")), save::NameRegistryKey(platform::Utf8ToCp932("ｃｇ")));

    // One key for both files; the name without extension is registered.
    for (uint32_t& e : save::SystemFileHeader.NameRegistry) e = 0;
    EXPECT_EQ(save::RegisterName("CG_01.png"), 0);
    EXPECT_EQ(save::RegisterName("cg_01.bmp"), 0);
    // The second name found its key in slot 0, so slot 1 is still free, which 0 marks.
    EXPECT_EQ(save::SystemFileHeader.NameRegistry[1], 0u);
    EXPECT_TRUE(save::IsNameRegistered("Cg_01"));
    EXPECT_FALSE(save::IsNameRegistered("cg_02"));
    // Slot 0 already holds "cg_01", so counting from 1 fills exactly the remaining slots.
    for (int i = 1; i < save::kNameRegistrySize; ++i) ASSERT_EQ(save::RegisterName("n" + std::to_string(i)), 0);
    EXPECT_EQ(save::RegisterName("one too many"), -1);
    EXPECT_FALSE(save::IsNameRegistered("one too many"));
    // A full registry still answers 0 for a known name, so the search for the key comes before the
    // refusal.
    EXPECT_EQ(save::RegisterName("n5"), 0) << "already there";
    for (uint32_t& e : save::SystemFileHeader.NameRegistry) e = 0;
}

}  // namespace
