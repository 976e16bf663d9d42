// The shell's menu in the real handler chain of a headless main window: the
// start-up adjustments, the refresh, every command by a menu choice, the
// keys, the close, the hidden bar and dropped files, with recording fakes
// for the services of other subsystems.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/config/registry.h"
#include "engine/config/settings_globals.h"
#include "engine/debug/devtools.h"
#include "engine/system/mainwindow.h"
#include "engine/vm/object.h"
#include "engine/vm/builtin.h"
#include "engine/vm/command_index.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "platform/headless.h"
#include "platform/menu.h"
#include "platform/message.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "shell/input_state.h"
#include "shell/menu_shell.h"
#include "shell/shell_handler.h"
#include "shell/shell_seams.h"
#include "shell/shell_state.h"
#include "tests/engine/config/config_fixture.h"
#include "tests/shell/fixture_game.h"

namespace {

using namespace platform;
namespace hl = platform::headless;

// Codes passed to the faked post_system_request hook, in the order they came. Tests compare the
// whole list, so an extra, repeated or reordered request fails as surely as a missing one. Start
// empties it after the menu is installed, so it holds only what the test's own input caused.
std::vector<int> g_posted;
std::vector<std::string> g_calls;
// These four are the answers of the fake services. The lambdas in SetUp read them at call time, so
// a test may change one after Start and the next refresh or key press already sees the new answer.
int g_canSave = 1;
int g_full = 0;
int g_activeRequest = 0;
int g_dropAccept = 0;

// Each fake service adds one string, its name and then its arguments, to a single list. That way
// the order between different services is checked too, as with "close movie" before "compile ...".
void Call(const std::string& what) { g_calls.push_back(what); }

class MenuShellTest : public configtest::ConfigTest {
protected:
    HWND w = nullptr;

    // The resets stand before the assignments of the fakes, because the same service tables are
    // reset and then filled. Moving a reset below them would lose the recording functions.
    void SetUp() override {
        ConfigTest::SetUp();
        g_posted.clear();
        g_calls.clear();
        g_canSave = 1;
        g_full = 0;
        g_activeRequest = 0;
        g_dropAccept = 0;
        shell::Shell = shell::TShellState();
        shell::ResetMenuShellForTests();
        shell::ResetMenuServices();
        shell::ResetShellServices();
        shell::ResetInputLayerForTests();
        engine::ResetRunModeHooks();
        engine::RunModeFlags = engine::TRunModeFlags{};
        // Every code may be posted by default, so a missing request in g_posted comes from the
        // menu code's own checks. CommandsWithState swaps in a hook that refuses, and TearDown
        // resets it.
        engine::RunModeHooks.can_post_system_request = [](int) { return 1; };
        engine::RunModeHooks.post_system_request = [](int code) { g_posted.push_back(code); };
        auto& m = shell::MenuServices;
        m.can_save_now = [] { return g_canSave; };
        m.is_full_screen = [] { return g_full; };
        m.active_system_request = [] { return g_activeRequest; };
        m.get_drop_accept = [] { return g_dropAccept; };
        m.capture_screen = [] { Call("capture"); };
        m.set_movie_method = [](int v) { Call("movie " + std::to_string(v)); };
        m.show_about = [](HWND, const char* name) { Call(std::string("about ") + name); };
        m.show_user_support = [](HWND) { Call("support"); };
        m.show_screen_option = [](HWND) { Call("screen option"); };
        m.show_speed_config = [] { Call("speed"); };
        m.show_volume_config = [] { Call("volume"); };
        m.show_voice_setup = [] { Call("voice"); };
        m.show_font_dialog = [] { Call("font"); };
        m.show_extra_setup = [] { Call("extra"); };
        m.open_editor_at_line = [](const engine::TScriptObject* o, int l) {
            Call(std::string("editor ") + (o ? o->name : "") + " " + std::to_string(l));
        };
        m.run_script_compiler = [](const char* path) { Call(std::string("compile ") + path); };
        m.set_compiler_done = [](int f) { Call("done " + std::to_string(f)); };
        m.shell_open = [](const char* t) { Call(std::string("open ") + t); };
        shell::ShellServices.close_movie = [] { Call("close movie"); };
        engine::AddMessageHandler(shell::ShellMessageHandler);
    }
    // Services, hooks, run mode flags and the dropped file name are global and outlive the fixture
    // object, so they are put back here for the next test.
    void TearDown() override {
        shell::ResetMenuServices();
        shell::ResetShellServices();
        shell::ResetMenuShellForTests();
        shell::ResetInputLayerForTests();
        engine::ResetRunModeHooks();
        engine::RunModeFlags = engine::TRunModeFlags{};
        engine::SetDroppedFileName("");
        ConfigTest::TearDown();
    }
    // The game's definition lines, then the window with its menu.
    void Start(const std::string& defs, const char* menu = "SORVEK_MAIN", bool dev = false) {
        // The definitions, the menu name and the mode are set before InstallMenu because the
        // start-up adjustments depend on them. Changing them afterwards would test a refresh, not
        // the start.
        Define(defs);
        shell::ResetMenuShellForTests();
        shell::Shell.menu_name = menu;
        shell::Shell.dev_mode = dev;
        w = MakeMainWindow();
        shell::InstallMenu();
        shell::InstallMenuServices();
        // Messages from making the window are handled here, and whatever the start itself recorded
        // is then thrown away.
        Drain();
        g_calls.clear();
        g_posted.clear();
    }
    // The detached menu is searched as well, so an item is still found while the bar is hidden and
    // GetMenu(w) gives 0.
    hl::MenuItemState State(UINT id) { return hl::MenuState(id, w, shell::MenuShell.detached_menu); }
    // The default "-" marks a value that is not stored, which keeps it apart from a stored "0".
    // The buffer's 64 bytes are ample for the one-digit values read here.
    std::string Reg(const char* name) {
        char text[64];
        engine::ReadRegString(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), name, "-", text, sizeof text);
        return text;
    }
};

// The rows mostly come in pairs, without and with a definition key, to show that the key alone
// makes the difference. An absent item is expected to report neither greyed nor checked.
TEST_F(MenuShellTest, StartUpAdjustmentsByDefinitionKeys) {
    struct Row {
        const char* defs;
        const char* menu;
        bool dev;
        UINT id;
        bool present, greyed, checked;
    };
    // Disabling and removing are different results: LOADSAVEDISABLE 1 leaves 40010 and 40012 in
    // the menu but greyed, while NOSAVEAS 1 takes 40011 and 40012 out, so present is false. The
    // same feature can also have another id in another menu, as HELP_FILE shows with 40028 and
    // 40042.
    const Row rows[] = {
        {"", "SORVEK_MAIN", false, 40028, false, false, false},  // HELP_FILE none
        {"HELP_FILE manual.html\n", "SORVEK_MAIN", false, 40028, true, false, false},
        {"", "SORVEK_MAIN_ROS", false, 40042, false, false, false},
        {"HELP_FILE manual.html\n", "SORVEK_MAIN_ROS", false, 40042, true, false, false},
        {"LOADSAVEDISABLE 1\n", "SORVEK_MAIN", false, 40010, true, true, false},
        {"LOADSAVEDISABLE 1\n", "SORVEK_MAIN", false, 40012, true, true, false},
        {"NOSAVEAS 1\n", "SORVEK_MAIN", false, 40011, false, false, false},
        {"NOSAVEAS 1\n", "SORVEK_MAIN", false, 40012, false, false, false},
        {"", "SORVEK_MAIN", false, 40047, false, false, false},
        {"RETLASTSEL_ENABLE 1\n", "SORVEK_MAIN", false, 40047, true, false, false},
        {"DUVMENU 1\n", "SORVEK_MAIN_DUV", false, 40047, true, false, false},
        {"", "SORVEK_MAIN", false, 40035, false, false, false},
        {"FONTSEL 1\n", "SORVEK_MAIN", false, 40035, true, false, false},
        {"", "SORVEK_MAIN", false, 40038, false, false, false},
        {"VOICESEL 1\n", "SORVEK_MAIN", false, 40038, true, false, false},
        {"", "SORVEK_MAIN", false, 40039, false, false, false},
        {"JOYUSE 1\n", "SORVEK_MAIN", false, 40039, true, false, false},
        {"CAPTUREDISABLE 1\n", "SORVEK_MAIN", false, 40007, true, true, false},
        {"FNDISABLE 1\n", "SORVEK_MAIN", false, 40014, false, false, false},
        {"FNDISABLE 1\n", "SORVEK_MAIN_ROS", false, 40030, false, false, false},
        {"", "SORVEK_MAIN", false, 40049, false, false, false},
        {"WIDEMODEMENU 1\n", "SORVEK_MAIN", false, 40049, true, false, false},
        {"", "SORVEK_MAIN", false, 40037, false, false, false},
        {"", "SORVEK_MAIN", true, 40037, true, false, false},
        {"", "SORVEK_MAIN", false, 40001, true, false, false},
    };
    // Each row builds its own window and menu, because the adjustments are made once at
    // installation. The window is destroyed at the end of the row, before the next Start makes
    // another.
    for (const Row& row : rows) {
        Start(row.defs, row.menu, row.dev);
        auto s = State(row.id);
        EXPECT_EQ(s.present, row.present) << row.defs << row.menu << " " << row.id;
        EXPECT_EQ(s.greyed, row.greyed) << row.defs << row.menu << " " << row.id;
        EXPECT_EQ(s.checked, row.checked) << row.defs << row.menu << " " << row.id;
        DestroyWindow(w);
    }
    // The wide item is checked by the stored value.
    Define("");
    // The value must be stored before Start: no refresh follows, so the check mark can only come
    // from the installation reading it.
    engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "WideMode", 1);
    Start("WIDEMODEMENU 1\n");
    EXPECT_TRUE(State(40049).checked);
    // The label is compared in code page 932, with the tab and the shortcut's name as part of the
    // text.
    EXPECT_EQ(State(40009).label, Utf8ToCp932("セーブ(&S)\tF2"));
}

TEST_F(MenuShellTest, RefreshFollowsTheStateBehindTheItems) {
    struct Row {
        const char* name;
        const char* defs;
        std::function<void()> set;
        UINT id;
        bool greyed, checked;
    };
    // The row for the default movie method stands before those that store 0, as the loop itself
    // never clears the stored value. The ids run with the values: NANIDO 3 checks 40021 and leaves
    // 40019, the item for 1, unchecked.
    const Row rows[] = {
        {"window: 40003 checked", "", [] {}, 40003, false, true},
        {"window: 40002 unchecked", "", [] {}, 40002, false, false},
        {"full screen: 40002 checked", "", [] { g_full = 1; }, 40002, false, true},
        {"full screen: capture greyed", "", [] { g_full = 1; }, 40007, true, false},
        {"window: capture enabled", "", [] {}, 40007, false, false},
        {"CAPTUREDISABLE stays greyed", "CAPTUREDISABLE 1\n", [] {}, 40007, true, false},
        {"no snapshot: save greyed", "", [] { g_canSave = 0; }, 40009, true, false},
        {"no snapshot: save as greyed", "", [] { g_canSave = 0; }, 40011, true, false},
        {"blocked input: save greyed", "", [] { shell::BlockInput(); }, 40009, true, false},
        {"save enabled", "", [] {}, 40009, false, false},
        {"LOADSAVEDISABLE stays greyed", "LOADSAVEDISABLE 1\n", [] {}, 40009, true, false},
        {"movie method default 2", "", [] {}, 40053, false, true},
        {"movie method 0", "", [] { engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "MoviePlayMethod", 0); }, 40040, false, true},
        {"movie method 0 unchecks 2", "", [] { engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "MoviePlayMethod", 0); }, 40053, false, false},
        {"NANIDO 3", "", [] { engine::SetNanido(3); }, 40021, false, true},
        {"NANIDO 3 unchecks 1", "", [] { engine::SetNanido(3); }, 40019, false, false},
        {"GameSpeed 0", "", [] { engine::SetGameSpeed(0); }, 40023, false, true},
    };
    for (const Row& row : rows) {
        // A row may leave full screen, no snapshot or blocked input behind, so all three go back
        // to normal before the next menu is installed.
        g_full = 0;
        g_canSave = 1;
        shell::UnblockInput();
        Start(row.defs, "SORVEK_MAIN_KIVA");
        // The state changes only after the menu is installed, so the expected marks must come from
        // RefreshMenu and not from the start-up adjustments.
        row.set();
        shell::RefreshMenu();
        auto s = State(row.id);
        EXPECT_TRUE(s.present) << row.name;
        EXPECT_EQ(s.greyed, row.greyed) << row.name;
        EXPECT_EQ(s.checked, row.checked) << row.name;
        shell::UnblockInput();
        DestroyWindow(w);
    }
    // The choice jumps follow the run modes.
    Start("DUVMENU 1\n", "SORVEK_MAIN_DUV");
    shell::RefreshMenu();
    // Both run mode flags are still 0 here, so both jumps are greyed. Setting next_choice_enabled
    // frees 40048 alone; 40047 stays greyed since prev_choice_enabled is still 0.
    EXPECT_TRUE(State(40047).greyed);
    EXPECT_TRUE(State(40048).greyed);
    engine::RunModeFlags.next_choice_enabled = 1;
    shell::RefreshMenu();
    EXPECT_TRUE(State(40047).greyed);
    EXPECT_FALSE(State(40048).greyed);
    engine::RunModeFlags.next_choice_enabled = 0;
    DestroyWindow(w);
    // A menu opening refreshes: WM_INITMENU.
    Start("", "SORVEK_MAIN");
    g_full = 1;
    // Alt opens the menu and Escape closes it again. The test does not call RefreshMenu after
    // setting g_full, so the mark on 40002 proves that the opening did the refresh.
    hl::KeyPress(VK_MENU);
    hl::KeyPress(VK_ESCAPE);
    Drain();
    EXPECT_TRUE(State(40002).checked);
}

TEST_F(MenuShellTest, EveryCommandByAMenuChoice) {
    struct Row {
        const char* menu;
        const char* defs;
        UINT id;
        std::vector<int> posted;
        std::vector<std::string> calls;
    };
    // A command shows up either as a posted request or as a service call. Two rows expect neither:
    // 40030 without NOCONFIG 1 posts nothing, and 40014 changes the run mode, which
    // CommandsWithState checks. 40014 stands last, so the mode it turns on reaches no other row.
    const Row rows[] = {
        {"SORVEK_MAIN", "", 40009, {3}, {}},
        {"SORVEK_MAIN", "", 40010, {1}, {}},
        {"SORVEK_MAIN", "", 40011, {4}, {}},
        {"SORVEK_MAIN", "", 40012, {2}, {}},
        {"SORVEK_MAIN_DUV", "", 40045, {6}, {}},
        {"SORVEK_MAIN_DUV", "", 40046, {5}, {}},
        {"SORVEK_MAIN_DUV", "DUVMENU 1\n", 40047, {97}, {}},
        {"SORVEK_MAIN_DUV", "", 40048, {96}, {}},
        {"SORVEK_MAIN_NOCONFIG", "NOCONFIG 1\n", 40030, {99}, {}},
        {"SORVEK_MAIN_KIVA", "", 40030, {}, {}},
        {"SORVEK_MAIN_ROS", "HELP_FILE manual.html\n", 40042, {98}, {}},
        {"SORVEK_MAIN", "", 40007, {}, {"capture"}},
        {"SORVEK_MAIN", "FONTSEL 1\n", 40035, {}, {"font"}},
        {"SORVEK_MAIN", "VOICESEL 1\n", 40038, {}, {"voice"}},
        {"SORVEK_MAIN", "", 40005, {}, {"speed"}},
        {"SORVEK_MAIN", "", 40006, {}, {"volume"}},
        {"SORVEK_MAIN_EXTRAMENU", "", 40050, {}, {"extra"}},
        {"SORVEK_MAIN", "", 40034, {}, {"screen option"}},
        {"SORVEK_MAIN_ROS", "", 40041, {}, {"support"}},
        {"SORVEK_MAIN", "", 40004, {}, {"about ABOUTDIALOG"}},
        {"SORVEK_MAIN", "", 40040, {}, {"movie 0"}},
        {"SORVEK_MAIN", "", 40052, {}, {"movie 1"}},
        {"SORVEK_MAIN", "", 40053, {}, {"movie 2"}},
        {"SORVEK_MAIN", "WIDEMODEMENU 1\n", 40049, {94}, {}},
        {"SORVEK_MAIN", "", 40014, {}, {}},
    };
    for (const Row& row : rows) {
        Start(row.defs, row.menu);
        // The jumps 40047 and 40048 are greyed while their flags are 0, so both are set before the
        // choice. The other rows do not depend on them.
        engine::RunModeFlags.next_choice_enabled = 1;
        engine::RunModeFlags.prev_choice_enabled = 1;
        // A choice that cannot be made ends the test here; otherwise the rows expecting two empty
        // lists would pass without having run a command.
        ASSERT_TRUE(hl::ChooseMenu(row.id, w)) << row.menu << " " << row.id;
        Drain();
        EXPECT_EQ(g_posted, row.posted) << row.menu << " " << row.id;
        EXPECT_EQ(g_calls, row.calls) << row.menu << " " << row.id;
        DestroyWindow(w);
    }
}

TEST_F(MenuShellTest, CommandsWithState) {
    Start("WIDEMODEMENU 1\n", "SORVEK_MAIN_KIVA");
    hl::ChooseMenu(40049, w);
    Drain();
    EXPECT_EQ(Reg("WideMode"), "1");
    // The test calls no refresh after the choice, so the command has to store the value and bring
    // the check mark up to date by itself.
    EXPECT_TRUE(State(40049).checked);
    // Both choices are queued and then handled in one Drain. The ids map to values by their place:
    // 40019 to 40022 stand for NANIDO 1 to 4 and 40023 to 40026 for GameSpeed 0 to 3, so 4 and 3
    // are expected.
    hl::ChooseMenu(40022, w);
    hl::ChooseMenu(40026, w);
    Drain();
    EXPECT_EQ(engine::GetNanido(), 4);
    EXPECT_EQ(engine::GetGameSpeed(), 3);
    EXPECT_TRUE(State(40022).checked);
    hl::ChooseMenu(40052, w);
    Drain();
    EXPECT_EQ(Reg("MoviePlayMethod"), "1");
    // Load is not posted while the load request itself is active.
    g_activeRequest = 1;
    // The wide mode command left its request 94 in the list, so it is emptied before checking that
    // load adds nothing. The active request 1 is the very code that 40010 posts.
    g_posted.clear();
    hl::ChooseMenu(40010, w);
    Drain();
    EXPECT_TRUE(g_posted.empty());
    // Auto play and skip turn the run modes on.
    hl::ChooseMenu(40014, w);
    Drain();
    EXPECT_EQ(engine::IsAutoMode(), 1);
    // A request that may not be posted is dropped.
    engine::RunModeHooks.can_post_system_request = [](int) { return 0; };
    // Saving is otherwise allowed here, as g_canSave is still 1, so only the refusing hook can
    // keep the list empty.
    hl::ChooseMenu(40009, w);
    Drain();
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(MenuShellTest, AboutInDevelopmentModeSetsTheTitleAndF11UsesIt) {
    // Development mode changes two things checked here: the about dialog's name gets the _DEBUG
    // form, and F11 opens the editor instead of posting 91 as it does in the FunctionKeys table.
    Start("", "SORVEK_MAIN", true);
    hl::ChooseMenu(40004, w);
    Drain();
    EXPECT_EQ(g_calls, std::vector<std::string>{"about ABOUTDIALOG_DEBUG"});
    EXPECT_EQ(GetWindowText(w), "(0)");
    g_calls.clear();
    hl::KeyPress(VK_F11);
    Drain();
    EXPECT_EQ(g_calls, std::vector<std::string>{"editor  0"});
}

TEST_F(MenuShellTest, FunctionKeys) {
    struct Row {
        const char* defs;
        bool full;
        UINT vk;
        std::vector<int> posted;
        std::vector<std::string> calls;
        int run_mode_auto;  // IsAutoMode afterwards
    };
    // The same key can mean different things by definition: F5 captures the screen but loads under
    // ROSMENU 1, and F9 posts 99 only with NOCONFIG 1 and without FNDISABLE 1. The help file is
    // expected as a full path under the current folder, so its leading dash does not begin the
    // opened text.
    const Row rows[] = {
        {"", false, VK_F2, {3}, {}, 0},
        {"", false, VK_F3, {1}, {}, 0},
        {"", false, VK_F5, {}, {"capture"}, 0},
        {"", true, VK_F5, {}, {}, 0},
        {"CAPTUREDISABLE 1\n", false, VK_F5, {}, {}, 0},
        {"", false, VK_F6, {}, {}, 1},
        {"FNDISABLE 1\n", false, VK_F6, {}, {}, 0},
        {"", false, VK_F9, {}, {}, 0},
        {"NOCONFIG 1\n", false, VK_F9, {99}, {}, 0},
        {"NOCONFIG 1\nFNDISABLE 1\n", false, VK_F9, {}, {}, 0},
        {"", false, VK_F11, {91}, {}, 0},
        {"", false, VK_F12, {98}, {}, 0},
        {"", false, VK_F1, {}, {}, 0},
        {"HELP_FILE -manual.html\n", false, VK_F1, {}, {"open " + (std::filesystem::current_path() / "-manual.html").string()}, 0},
        // ROSMENU: F9 posts 97, F2 is the display's, F4 saves and F5 loads.
        {"ROSMENU 1\n", false, VK_F9, {97}, {}, 0},
        {"ROSMENU 1\n", false, VK_F2, {}, {}, 0},
        {"ROSMENU 1\n", false, VK_F4, {3}, {}, 0},
        {"ROSMENU 1\n", false, VK_F5, {1}, {}, 0},
        {"ROSMENU 1\n", false, VK_F1, {98}, {}, 0},
    };
    for (const Row& row : rows) {
        // The F6 row leaves auto mode on, which would make IsAutoMode report 1 in the rows after
        // it.
        engine::RunModeFlags = engine::TRunModeFlags{};
        Start(row.defs, "SORVEK_MAIN");
        g_full = row.full ? 1 : 0;
        hl::KeyPress(row.vk);
        Drain();
        EXPECT_EQ(g_posted, row.posted) << row.defs << " key " << row.vk;
        EXPECT_EQ(g_calls, row.calls) << row.defs << " key " << row.vk;
        EXPECT_EQ(engine::IsAutoMode(), row.run_mode_auto) << row.defs << " key " << row.vk;
        DestroyWindow(w);
    }
    // F2 without a snapshot posts nothing.
    Start("");
    // The same key posts 3 in the table above, so the empty list here is due to g_canSave alone.
    g_canSave = 0;
    hl::KeyPress(VK_F2);
    Drain();
    EXPECT_TRUE(g_posted.empty());
}

TEST_F(MenuShellTest, AltF2AndAltF3UnlessTheMenuHasNoSaveAs) {
    struct Row {
        const char* defs;
        std::vector<int> posted;
    };
    // Alt+F2 posts 4 and Alt+F3 posts 2, the codes of the items 40011 and 40012. The menu resource
    // is SORVEK_MAIN in every row, so the definition keys, not the loaded menu, turn the chords
    // off. Both are pressed in each row, so an empty list means neither worked.
    for (const Row& row : {Row{"", {4, 2}}, Row{"KIVAMENU 1\n", {}}, Row{"ROSMENU 1\n", {}}, Row{"NOSAVEAS 1\n", {}},
                           Row{"DUVMENU 1\n", {}}}) {
        Start(row.defs);
        hl::Chord({VK_MENU}, VK_F2);
        hl::Chord({VK_MENU}, VK_F3);
        Drain();
        EXPECT_EQ(g_posted, row.posted) << row.defs;
        DestroyWindow(w);
    }
}

TEST_F(MenuShellTest, KeyCPutsTheErrorPositionOnTheClipboardInDevelopmentMode) {
    Start("", "SORVEK_MAIN", true);
    // Text gathered earlier, the start included, is cleared so the clipboard holds just the one
    // position added next.
    engine::ResetDevelopmentToolsForTests();
    engine::AppendErrorPosText("[start.kvs](12)");
    hl::KeyPress('C');
    Drain();
    EXPECT_EQ(hl::ClipboardUtf8().value_or(""), "[start.kvs](12)\r\n\r\n");
    DestroyWindow(w);
    Start("", "SORVEK_MAIN", false);
    // The first half left its text on the clipboard. Without emptying it, has_value would be true
    // even if the key did nothing.
    hl::SetClipboardUtf8(std::nullopt);
    hl::KeyPress('C');
    Drain();
    EXPECT_FALSE(hl::ClipboardUtf8().has_value());
    engine::ResetDevelopmentToolsForTests();
}

TEST_F(MenuShellTest, CloseQuestionYesNoAndOwnExitScreen) {
    Start("GUIEXITDLG 1\n");
    hl::CloseButton();
    Drain();
    // With GUIEXITDLG 1 no box is announced: the close only posts 95 and leaves the question to
    // the game, so the window must still exist.
    EXPECT_EQ(g_posted, std::vector<int>{95});
    EXPECT_TRUE(IsWindow(w));
    DestroyWindow(w);

    Start("");
    hl::ExpectBox({Utf8ToCp932("終了してよろしいですか？"), "", -1, IDNO});
    hl::CloseButton();
    Drain();
    // After No the run goes on, so the mark for an abnormal end stays "1". The guard must be
    // released as well, or the next close could not ask its question.
    EXPECT_EQ(Reg("AbnormalTerminateFlg"), "1");
    EXPECT_EQ(Reg("WinStat"), "0");
    EXPECT_FALSE(shell::Shell.exit_confirm_guard);
    EXPECT_FALSE(shell::MenuShell.exiting);

    // Yes: the exit steps once; later commands, keys and closes are claimed.
    hl::ExpectBox({Utf8ToCp932("終了してよろしいですか？"), "", -1, IDYES});
    // The menu's exit item asks the same question as the close button. With Yes, exiting is set
    // and the mark for an abnormal end becomes "0".
    hl::ChooseMenu(40001, w);
    Drain();
    EXPECT_TRUE(shell::MenuShell.exiting);
    EXPECT_EQ(Reg("AbnormalTerminateFlg"), "0");
    // Capture, save, another close and the forced exit message all arrive while the exit is under
    // way. None of them may record a call, post a request or start the exit again.
    hl::KeyPress(VK_F5);
    hl::KeyPress(VK_F2);
    hl::CloseButton();
    hl::RawMessage(shell::kForcedExitMessage, 0, 0, w);
    Drain();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_TRUE(g_posted.empty());
    // The two boxes are the one answered No and the one answered Yes; a third would mean that the
    // later close asked again.
    EXPECT_EQ(hl::ShownBoxes().size(), 2u);
}

TEST_F(MenuShellTest, HiddenBarComesWithAltAndGoesWhenTheMenuCloses) {
    Start("TOVALENMENU 1\n");
    // The menu exists but is not attached to the window: GetMenu gives 0 while State still finds
    // 40009 through the detached menu.
    EXPECT_EQ(GetMenu(w), 0u);
    EXPECT_FALSE(HasMenuBand(w));
    EXPECT_TRUE(State(40009).present);
    int opened = 0;
    // The hook counts a menu loop only if the bar is attached at that moment, then cancels the
    // loop in place of a user closing the menu.
    hl::SetMenuLoopHook([&] {
        if (GetMenu(w)) ++opened;
        MenuLoopCancel();
    });
    hl::KeyPress(VK_MENU);
    Drain();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(GetMenu(w), 0u) << "closing the menu hides the bar again";
    // A close of the window leaves it hidden too.
    hl::ExpectBox({Utf8ToCp932("終了してよろしいですか？"), "", -1, IDNO});
    hl::CloseButton();
    Drain();
    EXPECT_EQ(GetMenu(w), 0u);
    // DisableMenuPopup: Alt does nothing.
    engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "DisableMenuPopup", 1);
    opened = 0;
    hl::KeyPress(VK_MENU);
    hl::KeyPress(VK_F10);
    Drain();
    EXPECT_EQ(opened, 0);
    EXPECT_EQ(GetMenu(w), 0u);
    // The hook refers to the local variable opened, so it must be gone before this function
    // returns.
    hl::SetMenuLoopHook(nullptr);
}

TEST_F(MenuShellTest, DroppedFiles) {
    struct Row {
        std::string path;
        std::string kept;
        bool compiles;
    };
    // START.TXT shows that the extension is matched without regard to case. The last path is 305
    // characters long and must be refused although its extension is right.
    const Row rows[] = {
        {"/games/src/START.TXT", "/games/src/START.TXT", true},
        {"/games/src/start.kvs", "/games/src/start.kvs", true},
        {"/games/src/title.png", "", false},
        {"/games/src/\xF0\x9F\x98\x80.txt", "", false},  // no such character in the code page
        {"/" + std::string(300, 'a') + ".txt", "", false},
    };
    for (const Row& row : rows) {
        Start("");
        // An old name is put in first, so an empty name afterwards shows that a refused file
        // clears it and does not merely leave it alone.
        engine::SetDroppedFileName("old");
        hl::DropFiles({row.path});
        Drain();
        EXPECT_EQ(engine::GetDroppedFileName(), row.kept) << row.path;
        std::vector<std::string> calls;
        if (row.compiles) calls = {"close movie", "compile " + row.path};
        EXPECT_EQ(g_calls, calls) << row.path;
        // The folder is the path up to the last slash, without the slash: "/games/src/start.kvs"
        // gives "/games/src".
        if (row.compiles) EXPECT_EQ(shell::MenuShell.compiler_folder, "/games/src");
        DestroyWindow(w);
    }
}

TEST_F(MenuShellTest, CompilerRepliesAndTheScreenSaver) {
    Start("");
    engine::SetDroppedFileName("a.txt");
    // With this answer the finished compiler closes the movie after reporting done. The failure
    // message below reports done alone, although the answer is still 2.
    g_dropAccept = 2;
    hl::RawMessage(shell::kCompilerDoneMessage, 0, 0, w);
    Drain();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"done 1", "close movie"}));
    g_calls.clear();
    hl::RawMessage(shell::kCompilerFailedMessage, 0, 0, w);
    Drain();
    EXPECT_EQ(g_calls, std::vector<std::string>{"done 1"});
    // The name is checked only after both messages, so this does not tell which of them cleared
    // it.
    EXPECT_EQ(engine::GetDroppedFileName(), "");
    // The screen saver waits while auto mode runs.
    EXPECT_EQ(SendMessage(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 0);
    engine::SetRunMode(3);
    EXPECT_EQ(SendMessage(w, WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
    // Windows uses the low four bits of the WM_SYSCOMMAND value itself, so a handler must mask
    // them off before comparing. The added 2 checks that this is done.
    EXPECT_EQ(SendMessage(w, WM_SYSCOMMAND, SC_MONITORPOWER | 2, 0), 1);
}

TEST_F(MenuShellTest, TopmostAndTheJoystickItem) {
    Start("JOYUSE 1\n");
    // SetTopmost returns the state before the call. A value of -1 changes nothing and only asks,
    // so the results run 0, 1, 1 while the window goes on top, stays there and comes down.
    EXPECT_EQ(shell::SetTopmost(1), 0);
    EXPECT_TRUE(IsTopmost(w));
    EXPECT_EQ(shell::GetTopmost(), 1);
    EXPECT_EQ(shell::SetTopmost(-1), 1);
    EXPECT_TRUE(IsTopmost(w));
    EXPECT_EQ(shell::SetTopmost(0), 1);
    EXPECT_FALSE(IsTopmost(w));
    // SetJoyUse has to update the check mark at once, as no refresh is called. The item is in the
    // menu only because of JOYUSE 1.
    engine::SetJoyUse(1);
    EXPECT_TRUE(State(40039).checked);
    engine::SetJoyUse(0);
    EXPECT_FALSE(State(40039).checked);
}

// The script text in the test below spells out the same number, so the two must be changed
// together.
constexpr uint32_t kProbeId = 0x7e57c202;

// A termination signal takes the orderly exit steps: code 0, no crash mark.
TEST(MenuShellDeathTest, SigtermEndsTheRunInOrder) {
    shelltest::FixtureGame game;
    // The script calls the probe once and then waits in an endless loop. It never ends by itself,
    // so the exit code 0 can only come from the signal.
    game.Write(".func \"$init@GLOBAL\" init\n.entry main\ninit:\n ret\nmain:\n builtin.pop 0x7e57c202 0\nloop:\n"
               " push.i 10\n builtin.pop time_wait 1\n jmp loop\n");
    EXPECT_EXIT(game.RunHere([] {
        // A box nobody answers, such as an exit question, would stall the child; ending with 7
        // turns it into a failed exit code check instead.
        hl::SetUnexpectedBoxHandler([](const auto&) { std::_Exit(7); });
        engine::RegisterBuiltin(kProbeId, "t_probe", engine::TBuiltinKind::kOrdinary, [](int32_t, int) {
            // The signal is raised from inside a running builtin. The builtin still pushes its
            // result, because the script's builtin.pop takes one value off the stack.
            std::raise(SIGTERM);
            engine::PushInt(0);
            return 0;
        });
    }),
                testing::ExitedWithCode(0), "");
    // EXPECT_EXIT runs the game in a child process, so the value is read back from what the child
    // stored, not from this process's memory.
    EXPECT_EQ(game.Reg("AbnormalTerminateFlg"), "0");
}

}  // namespace
