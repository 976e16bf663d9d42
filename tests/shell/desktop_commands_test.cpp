// The scripts' dialogs and desktop commands through the dispatcher, on a
// headless main window with the shell's handler: text input with the dialog
// driver, the window-reduction setting, dropped files with a compiler
// stand-in, web addresses and cursor files made by the tests.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "engine/config/registry.h"
#include "engine/config/settings_globals.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/builtin.h"
#include "engine/vm/command_index.h"
#include "engine/vm/thread.h"
#include "platform/cursor.h"
#include "platform/headless.h"
#include "platform/headless_dialog.h"
#include "platform/sjis.h"
#include "shell/desktop_commands.h"
#include "shell/menu_shell.h"
#include "shell/mouse_events.h"
#include "shell/shell_handler.h"
#include "shell/shell_seams.h"
#include "tests/engine/config/config_fixture.h"
#include "tests/support/cursor_files.h"
#include "tests/support/script_errors.h"

namespace {

using namespace platform;
using engine::TScriptValue;

// The callbacks SetUp installs capture nothing, so they leave their traces in these globals. SetUp
// empties all four before each test, which lets a test compare exact counts and lists.
int g_relayouts = 0;
int g_leave_full_screen = 0;
std::vector<std::string> g_opened;
std::vector<std::string> g_compiled;

TScriptValue I(int32_t v) { return engine::MakeInt(v); }
// The bytes go in as they are, so a test with Japanese text converts it to CP932 before it calls
// this.
TScriptValue S(const std::string& t) { return engine::MakeString(t); }

class DesktopCommandsTest : public configtest::ConfigTest {
protected:
    engine::TScriptThread* thread = nullptr;
    HWND window = nullptr;
    testsupport::ScriptErrorsToStderr errors;

    void SetUp() override {
        ConfigTest::SetUp();
        // The bar in the title is shown as a blank: the text dialog's caption is later expected to
        // be "Desk Test".
        Define("TITLEBAR Desk|Test\n");
        while (engine::GetThreadListHead()) engine::DestroyThread(engine::GetThreadListHead());
        // Run pushes and pops on the current frame, so a thread has to exist and be selected even
        // though no script runs in these tests.
        thread = engine::CreateScriptThread(0);
        engine::SelectThread(thread);
        window = MakeMainWindow(640, 480);
        DragAcceptFiles(window, false);  // as the program creates it
        engine::AddMessageHandler(shell::ShellMessageHandler);
        shell::ResetMenuServices();
        shell::ResetShellServices();
        shell::ResetDesktopCommandsForTests();
        shell::ResetScriptCursorForTests();
        shell::ResetCursorForTests();
        // Run reaches the commands through the builtin table, so they have to be registered before
        // any test body starts.
        shell::RegisterDesktopCommands();
        g_relayouts = g_leave_full_screen = 0;
        g_opened.clear();
        g_compiled.clear();
        // A re-layout is only counted here. WindowReduce uses the count to tell a changed setting
        // from one that was merely read or set to its old value.
        shell::ShellServices.reapply_display_mode = [] { ++g_relayouts; };
        shell::MenuServices.shell_open = [](const char* target) { g_opened.push_back(target); };
        shell::MenuServices.run_script_compiler = [](const char* source) { g_compiled.push_back(source); };
        engine::SetLeaveFullScreenHook([] { ++g_leave_full_screen; });
        engine::SetDroppedFileName("");
    }
    // Takes back the hooks and the shell's state while the configuration is still there, and
    // leaves the base class for last. The threads are destroyed before the selection is cleared.
    void TearDown() override {
        engine::SetLeaveFullScreenHook(nullptr);
        shell::ResetMenuServices();
        shell::ResetShellServices();
        shell::ResetDesktopCommandsForTests();
        shell::ResetScriptCursorForTests();
        engine::SetDroppedFileName("");
        while (engine::GetThreadListHead()) engine::DestroyThread(engine::GetThreadListHead());
        engine::SelectThread(nullptr);
        ConfigTest::TearDown();
    }
    // Runs the command (arguments first to last); the result as "i:5" or
    // "s:text". The stack is back where it was with the result on top.
    std::string Run(const char* name, std::vector<TScriptValue> args = {}) {
        // Kept to check the stack afterwards. The name must be one the command index knows, since
        // the result of the lookup is dereferenced as it stands.
        const int32_t before = engine::CurrentFrame()->sp;
        // Pushed from last to first, so the first argument ends on top of the stack, where the
        // command expects it.
        for (auto it = args.rbegin(); it != args.rend(); ++it) engine::PushValue(*it);
        engine::CallBuiltin(*engine::FindCommandIdByName(name), static_cast<int32_t>(args.size()), 0);
        // However many arguments went in, exactly one value must remain. With two arguments the
        // pointer rises to before + 2 and has to come back to before + 1; a command that leaves an
        // argument behind or gives no result fails here.
        EXPECT_EQ(engine::CurrentFrame()->sp, before + 1) << name;
        const TScriptValue* top = engine::GetStackTop();
        // The text is copied into `out` before the pop, because `top` points into the script
        // stack. Any type other than string is read as an integer.
        std::string out = top->type == engine::kTypeString ? "s:" + std::string(engine::StringView(top->str))
                                                           : "i:" + std::to_string(top->i);
        engine::PopValue();
        return out;
    }
    // Runs it and answers what the error reporter printed.
    std::string RunReporting(const char* name, std::vector<TScriptValue> args = {}) {
        ::testing::internal::CaptureStderr();
        // The result is dropped, but Run still checks the stack, so a command that refuses its
        // argument must leave one value as well.
        Run(name, std::move(args));
        return ::testing::internal::GetCapturedStderr();
    }
    // Answers "none" both when the value is absent, through the default, and when the read reports
    // failure, so a row can expect "none" for a setting that was never stored.
    std::string Reg(const char* value) {
        char text[512];
        return engine::ReadRegString(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), value, "none", text,
                                     sizeof text) == 0
                   ? text
                   : "none";
    }
    // The registry store file's identity: every write replaces the file.
    ino_t StoreInode() {
        // Zeroed first, so that a store file which does not exist reads as inode 0 and not as
        // leftover memory.
        struct stat st {};
        stat((dir / "config" / "registry-user.txt").c_str(), &st);
        return st.st_ino;
    }
};

// Looks each name up to its id and the id to its table entry, then compares the entry's own name.
// That also catches a function registered under another command's id.
TEST_F(DesktopCommandsTest, EveryCommandIsBuilt) {
    for (const char* name : {"enter_string", "volume_config_dialog", "speed_config_dialog", "open_help", "drop_accept",
                             "drop_get_file", "open_url", "cursor_file_set", "window_reduce"}) {
        const engine::TBuiltinEntry* e = engine::FindBuiltin(*engine::FindCommandIdByName(name));
        ASSERT_NE(e, nullptr) << name;
        EXPECT_STREQ(e->name, name);
    }
}

// The command answers the value from before the call and stores the new one limited to 0..2. With
// 2 stored, -3 answers 2 and leaves 0; with nothing stored, 5 answers 0 and leaves 2.
TEST_F(DesktopCommandsTest, WindowReduce) {
    const struct {
        const char* name;
        int stored;  // -1: none
        std::vector<int> args;
        const char* result;
        const char* after;
        int relayouts;
        bool written;
    } rows[] = {
        {"no argument only reads", -1, {}, "i:0", "none", 0, false},
        {"5 stores 2", -1, {5}, "i:0", "2", 1, true},
        {"-3 stores 0", 2, {-3}, "i:2", "0", 1, true},
        {"1 stays 1", 0, {1}, "i:0", "1", 1, true},
        {"unchanged: no write, no re-layout", 1, {1}, "i:1", "1", 0, false},
        {"no argument answers the stored value", 2, {}, "i:2", "2", 0, false},
    };
    // Every row starts from a deleted key, so no row depends on what the one before it stored.
    for (const auto& r : rows) {
        engine::DeleteRegKey(engine::GetRegGlobalKey(), engine::GetRegLocalKey());
        // Makes sure the store has been written in every row, also in the one without a stored
        // setting, so that StoreInode has a file to look at.
        engine::WriteRegString(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "Marker", "x");
        // An absent setting and a stored 0 both answer 0, so the rows keep them apart: -1 leaves
        // the value out, and Reg must then still say "none" after a mere read.
        if (r.stored >= 0) engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "RegSyukusyou", r.stored);
        g_relayouts = 0;
        // Taken after the preparing writes, so only a write by the command itself can change it.
        const ino_t before = StoreInode();
        std::vector<TScriptValue> args;
        for (int a : r.args) args.push_back(I(a));
        EXPECT_EQ(Run("window_reduce", args), r.result) << r.name;
        EXPECT_EQ(Reg("RegSyukusyou"), r.after) << r.name;
        EXPECT_EQ(g_relayouts, r.relayouts) << r.name;
        // Comparing the file's identity finds a write even when the text stays the same, which
        // reading the value back could not show.
        EXPECT_EQ(StoreInode() != before, r.written) << r.name;
    }
}

TEST_F(DesktopCommandsTest, OpenUrlOpensOnlySafeAddresses) {
    // Scripts hold CP932 while the opener gets UTF-8, so this row goes in converted and is
    // expected back in the source file's own encoding.
    const std::string japanese = Utf8ToCp932("例え.jp/ページ");
    const struct {
        const char* name;
        std::string address;
        const char* opened;  // null: refused
    } rows[] = {
        {"plain", "example.com/a?b=1", "http://example.com/a?b=1"},
        {"a blank", "example.com/;rm -rf", nullptr},
        {"semicolon without blanks", "example.com/a;b", "http://example.com/a;b"},
        {"quotes", "example.com/\"x'y\"", "http://example.com/\"x'y\""},
        {"a scheme given stays behind ours", "https://x", "http://https://x"},
        {"an option-like text", "--help", "http://--help"},
        {"control byte", "exa\x01mple.com", nullptr},
        {"delete byte", "example.com\x7f", nullptr},
        {"line feed", "example.com\nother", nullptr},
        {"empty", "", nullptr},
        {"Japanese in UTF-8", japanese, "http://例え.jp/ページ"},
        {"a lead byte without its trail", "example.com/\x82", nullptr},
    };
    for (const auto& r : rows) {
        g_opened.clear();
        g_leave_full_screen = 0;
        const std::string report = RunReporting("open_url", {S(r.address)});
        // Full screen is left exactly once for refused addresses too, so the call does not depend
        // on the outcome of the check.
        EXPECT_EQ(g_leave_full_screen, 1) << r.name;
        if (r.opened) {
            EXPECT_EQ(g_opened, std::vector<std::string>{r.opened}) << r.name;
            EXPECT_EQ(report, "") << r.name;
        } else {
            // A refusal shows in two ways: nothing reaches the opener, and the error report
            // carries the command's name.
            EXPECT_TRUE(g_opened.empty()) << r.name;
            EXPECT_NE(report.find("open_url : "), std::string::npos) << r.name << ": " << report;
        }
    }
}

// Follows one drop flag through its life: off at the start, switched on with 2, then off again.
// The compiled list grows only for the one script source dropped while the flag is on.
TEST_F(DesktopCommandsTest, DropsArriveOnlyAfterDropAccept) {
    headless::DropFiles({"/games/a/scene.txt"});
    Drain();
    EXPECT_EQ(Run("drop_get_file"), "s:") << "off at start: the drop never arrives";
    EXPECT_TRUE(g_compiled.empty());

    // A name is planted first, because an empty answer after drop_accept would otherwise prove
    // nothing about clearing.
    engine::SetDroppedFileName("/old/left.kvs");
    EXPECT_EQ(Run("drop_accept", {I(2)}), "i:0");
    EXPECT_EQ(Run("drop_get_file"), "s:") << "switching on clears the name";
    EXPECT_EQ(shell::GetDropAccept(), 2);

    // A second thread, not selected, shows that the end request goes to more than the thread that
    // made the call.
    engine::TScriptThread* other = engine::CreateScriptThread(0);
    headless::DropFiles({"/games/a/シーン.txt"});
    Drain();
    EXPECT_EQ(g_compiled.size(), 1u);
    // The path comes back in the scripts' form, with backslashes for slashes and in CP932.
    EXPECT_EQ(Run("drop_get_file"), "s:" + Utf8ToCp932("\\games\\a\\シーン.txt"));
    PostMessage(window, shell::kCompilerDoneMessage, 0, 0);
    Drain();
    EXPECT_EQ(thread->state, engine::kThreadEndRequested) << "a compiled drop with flag 2 ends the threads";
    // The threads are only marked for ending and still exist, so both pointers can be read here.
    EXPECT_EQ(other->state, engine::kThreadEndRequested);

    // The name is still that of the scene text, so the empty answer shows that this drop cleared
    // it. A picture is not handed to the compiler either.
    headless::DropFiles({"/games/a/picture.png"});
    Drain();
    EXPECT_EQ(Run("drop_get_file"), "s:") << "another kind clears it";
    EXPECT_EQ(g_compiled.size(), 1u);

    EXPECT_EQ(Run("drop_accept", {I(0)}), "i:0");
    headless::DropFiles({"/games/a/b.kvs"});
    Drain();
    EXPECT_EQ(Run("drop_get_file"), "s:") << "ignored while off";
    EXPECT_EQ(g_compiled.size(), 1u);
}

// The driver given to OnDialog acts as the user while Run waits in the dialog, so it has to be set
// before each call. Control 1049 shows the prompt and 1011 is the input field.
TEST_F(DesktopCommandsTest, EnterStringClosesOnlyThroughOk) {
    const std::string prompt = Utf8ToCp932("名前を入れてください"), initial = Utf8ToCp932("太郎");
    const std::string typed = Utf8ToCp932("花子");
    headless::OnDialog("ENTER_STRING", [&](headless::DialogDriver& d) {
        EXPECT_EQ(d.Caption(), "Desk Test");
        EXPECT_EQ(d.Text(1049), prompt);
        EXPECT_EQ(d.Text(1011), initial);
        // Neither Escape nor the close box may end the dialog, since a script has no answer for a
        // cancelled input. Only then is the text typed and confirmed with Enter.
        d.Escape();
        EXPECT_FALSE(d.Ended()) << "Escape";
        d.CloseBox();
        EXPECT_FALSE(d.Ended()) << "the close box";
        d.Type(1011, typed);
        d.Enter();
        EXPECT_TRUE(d.Ended());
    });
    EXPECT_EQ(Run("enter_string", {S(prompt), S(initial)}), "s:" + typed);
    EXPECT_EQ(headless::ShownDialogs().back().owner, window);

    // Texts are cut at 2047 bytes on a whole character.
    std::string wide;
    // Each character takes two bytes and the limit of 2047 is odd, so a plain cut would split the
    // 1024th character. 1023 whole characters remain, which is 2046 bytes.
    for (int i = 0; i < 1500; ++i) wide += Utf8ToCp932("あ");  // 3000 bytes
    headless::OnDialog("ENTER_STRING", [&](headless::DialogDriver& d) {
        EXPECT_EQ(d.Text(1049).size(), 2046u);
        EXPECT_EQ(d.Text(1011).size(), 2046u);
        d.Click(1);
    });
    const std::string got = Run("enter_string", {S(wide), S(wide)});
    // The 2 is the length of the "s:" that Run puts in front of a text.
    EXPECT_EQ(got.size(), 2u + 2046u);
    EXPECT_EQ(got.substr(2), wide.substr(0, 2046));

    // Only the prompt: an empty field.
    headless::OnDialog("ENTER_STRING", [&](headless::DialogDriver& d) {
        EXPECT_EQ(d.Text(1011), "");
        d.Enter();
    });
    EXPECT_EQ(Run("enter_string", {S("x")}), "s:");
}

TEST_F(DesktopCommandsTest, SettingsDialogsAndHelpAnswerZero) {
    // Static, so that the hook can count without a capture. It is set to 0 again because a static
    // keeps its value when the test is repeated in one process.
    static int pre_dialogs = 0;
    pre_dialogs = 0;
    engine::SetPreDialogHook([] { ++pre_dialogs; });
    // Each is the settings dialog's own entry point, which runs the hook; a
    // dialog it shows is cancelled by the headless backend.
    headless::OnDialog("VOLUMECONFIG", [](headless::DialogDriver& d) { d.Escape(); });
    headless::OnDialog("SPEEDCONFIG", [](headless::DialogDriver& d) { d.Escape(); });
    EXPECT_EQ(Run("volume_config_dialog"), "i:0");
    EXPECT_EQ(Run("speed_config_dialog"), "i:0");
    // Counted before open_help runs, so the 2 stands for the two settings dialogs alone.
    EXPECT_EQ(pre_dialogs, 2);
    EXPECT_EQ(Run("open_help"), "i:0");
    // TearDown does not take this hook back, so the test has to.
    engine::SetPreDialogHook(nullptr);
}

// The command works only when the game has its own movie\cursor.cur, and takes plain file names
// inside the movie folder. A refused file leaves both the script cursor and the shown cursor as
// they were.
TEST_F(DesktopCommandsTest, CursorFileSet) {
    const std::vector<uint8_t> c32 = testsupport::MakeCursorFile({{32, 32, 0xFFFF0000}});
    const std::vector<uint8_t> c48 = testsupport::MakeCursorFile({{48, 48, 0xFF00FF00}});
    const std::vector<uint8_t> two = testsupport::MakeCursorFile({{16, 16, 0xFF0000FF}, {64, 64, 0xFF00FF00}});
    std::vector<uint8_t> damaged = c32;
    // A cursor file starts with a 6-byte header and one 16-byte entry for each image, so 30 bytes
    // keep the directory but only 8 bytes of the image.
    damaged.resize(30);
    testsupport::WriteFileBytes(dir / "movie" / "a.cur", c32);
    testsupport::WriteFileBytes(dir / "movie" / "big.cur", c48);
    testsupport::WriteFileBytes(dir / "movie" / "two.cur", two);
    testsupport::WriteFileBytes(dir / "movie" / "bad.cur", damaged);
    // A good cursor outside the movie folder: the rows that point to it must fail because of their
    // path, not their contents.
    testsupport::WriteFileBytes(dir / "x.cur", c32);

    // Without "movie\cursor.cur" nothing happens.
    EXPECT_EQ(RunReporting("cursor_file_set", {S("a.cur")}), "");
    EXPECT_EQ(shell::GetScriptCursor(), 0u);

    testsupport::WriteFileBytes(dir / "movie" / "cursor.cur", c32);
    // The call above already looked for cursor.cur in vain, so a remembered folder listing could
    // hide the file just written.
    platform::ForgetFolderCache();
    // The first row is accepted, so from then on exactly one script cursor is alive. Each row ends
    // at live + 1, which shows that replaced cursors are freed and refused files leave none
    // behind.
    const size_t live = headless::LiveCursorCount();
    const struct {
        const char* name;
        const char* file;
        bool taken;
    } rows[] = {
        {"32 x 32", "a.cur", true},     {"48 x 48 only", "big.cur", true}, {"two sizes", "two.cur", true},
        {"a folder above", "..\\x.cur", false}, {"a folder", "movie\\a.cur", false}, {"a slash", "../x.cur", false},
        {"damaged", "bad.cur", false},  {"missing", "none.cur", false},    {"again", "A.CUR", true},
    };
    for (const auto& r : rows) {
        const uint32_t before = shell::GetScriptCursor();
        const std::string report = RunReporting("cursor_file_set", {S(r.file)});
        if (r.taken) {
            EXPECT_EQ(report, "") << r.name;
            // The handle changes even in the last row, where "A.CUR" finds a.cur regardless of
            // case and the same file is loaded anew.
            EXPECT_NE(shell::GetScriptCursor(), before) << r.name;
            EXPECT_EQ(GetCursor(), shell::GetScriptCursor()) << r.name;
            // The size is 32 x 32 whatever the file holds: a single 48 x 48 image, or 16 x 16 and
            // 64 x 64 together.
            EXPECT_EQ(headless::CursorSize(shell::GetScriptCursor()), (std::pair<int, int>{32, 32})) << r.name;
            EXPECT_FALSE(headless::CursorSize(before)) << r.name << ": the previous one is destroyed";
        } else {
            EXPECT_NE(report.find("cursor_file_set : "), std::string::npos) << r.name << ": " << report;
            EXPECT_EQ(shell::GetScriptCursor(), before) << r.name << ": the window keeps its cursor";
            EXPECT_EQ(GetCursor(), before) << r.name;
        }
        EXPECT_EQ(headless::LiveCursorCount(), live + 1) << r.name;
    }

    // The handler puts the cursor back on mouse messages and lets a later
    // handler see them too.
    static int later_moves = 0;
    later_moves = 0;
    engine::AddMessageHandler([](HWND, UINT message, WPARAM, LPARAM) {
        if (message == WM_MOUSEMOVE) ++later_moves;
        return 0;
    });
    // Removes the shown cursor, so that finding it again after the move proves the handler set it.
    SetCursor(0);
    headless::MouseMove(10, 10);
    Drain();
    EXPECT_EQ(GetCursor(), shell::GetScriptCursor());
    EXPECT_GE(later_moves, 1);
}

// No script command is involved here: loading the class cursor alone must show the file's cursor,
// brought from 48 x 48 to 32 x 32.
TEST_F(DesktopCommandsTest, ClassCursorIsTheCursorFileAtItsNearestSize) {
    testsupport::WriteFileBytes(dir / "movie" / "cursor.cur", testsupport::MakeCursorFile({{48, 48, 0xFF00FF00}}));
    platform::ForgetFolderCache();
    shell::LoadClassCursor();
    ASSERT_NE(GetCursor(), 0u);
    EXPECT_EQ(headless::CursorSize(GetCursor()), (std::pair<int, int>{32, 32}));
}

}  // namespace
