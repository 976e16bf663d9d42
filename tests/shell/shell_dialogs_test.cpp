// The about, support and screen options dialogs, driven headless: what they
// show from the settings and the definition, what OK writes, and that
// Escape and a right click change nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/config/settings_globals.h"
#include "engine/debug/devtools.h"
#include "engine/files/archive.h"
#include "engine/system/windowutil.h"
#include "platform/dialog.h"
#include "platform/display.h"
#include "platform/headless.h"
#include "platform/headless_dialog.h"
#include "platform/sjis.h"
#include "shell/display_state.h"
#include "shell/menu_shell.h"
#include "shell/shell_dialogs.h"
#include "shell/shell_state.h"
#include "tests/engine/config/config_fixture.h"

namespace {

using namespace platform;
namespace hl = platform::headless;

// Dialog texts are compared as CP932 bytes, so the UTF-8 literals of this file go through here
// first.
std::string S(const char* utf8) { return Utf8ToCp932(utf8); }
const char* G() { return engine::GetRegGlobalKey(); }
const char* L() { return engine::GetRegLocalKey(); }
// Reads an integer under the running definition's keys. The default -7 is a value that no test
// here stores, so a result of -7 means that nothing was written.
int Reg(const char* name) { return engine::ReadRegInt(G(), L(), name, -7); }
std::string RegText(const char* name) {
    char text[300];
    engine::ReadRegString(G(), L(), name, "<none>", text, sizeof text);
    return text;
}

// Addresses handed to shell_open, in order. SetUp puts in a recorder that fills this list, so a
// click on a link label opens nothing outside the test.
std::vector<std::string> g_opened;

// The dialogs work on process-wide state: the shell state, the menu services, the about counters
// and the release mode. The fixture resets it around each test, so that a test does not see what
// the one before it left.
class ShellDialogs : public configtest::ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        shell::Shell = shell::TShellState();
        // The order counts. The services are reset before the dialogs are installed in them, and
        // the recording shell_open goes in last, so that neither step can replace it.
        shell::ResetMenuServices();
        shell::ResetAboutCounters();
        shell::InstallShellDialogs();
        shell::MenuServices.shell_open = [](const char* t) { g_opened.push_back(t); };
        g_opened.clear();
        // A change of release mode takes two calls throughout this file: -2 first, then the wanted
        // value. Keep the pair together when adding a test that switches the mode.
        engine::SetReleaseMode(-2);
        engine::SetReleaseMode(0);
    }
    void TearDown() override {
        // A driver still waiting here belongs to a box that never opened, so the checks inside its
        // lambda never ran. Without this line such a test would pass unnoticed.
        EXPECT_EQ(hl::PendingDialogDrivers(), 0u);
        shell::ResetMenuServices();
        shell::ResetAboutCounters();
        engine::SetReleaseMode(-2);
        ConfigTest::TearDown();
    }
};

// Ties a check box of the debug about box to its registry value and to the global behind it, so
// that one loop can compare all three.
struct Switch {
    int id;
    const char* reg;
    int (*get)();
    void (*set)(int);
};
const Switch kSwitches[] = {
    {1004, "ReprotNoVoice", engine::GetReprotNoVoice, engine::SetReprotNoVoice},
    {1005, "ReprotNoPic", engine::GetReprotNoPic, engine::SetReprotNoPic},
    {1006, "AutoOpenErrorLine", engine::GetAutoOpenErrorLine, engine::SetAutoOpenErrorLine},
    {1008, "FastVoicePlay", engine::GetFastVoicePlay, engine::SetFastVoicePlay},
    {1013, "LogNoVoice", engine::GetLogNoVoice, engine::SetLogNoVoice},
    {1014, "LogNoPic", engine::GetLogNoPic, engine::SetLogNoPic},
};

TEST_F(ShellDialogs, TheDevelopmentAboutBoxShowsAndWritesTheSwitchesAndTexts) {
    // Every pattern of on and off both ways: alternate switches start on.
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        // With start 0 the entries at even places (1004, 1006, 1013) begin off and the others on;
        // with start 1 it is the other way round. After both rounds each switch has been turned on
        // once and off once.
        for (size_t i = 0; i < std::size(kSwitches); ++i) kSwitches[i].set((i + start) % 2);
        engine::SetWatchList("@flag_a");
        engine::SetEditorTemplate("gedit %fn%");
        // The driver is queued before the box is shown and runs while the box is open. It captures
        // by reference, so the loop variables must still be alive when show_about is called below.
        hl::OnDialog("ABOUTDIALOG_DEBUG", [&](hl::DialogDriver& d) {
            for (size_t i = 0; i < std::size(kSwitches); ++i) {
                EXPECT_EQ(d.Checked(kSwitches[i].id), (i + start) % 2 == 1) << kSwitches[i].reg;
                // The start state is checked before the click, since the click turns it over.
                d.Click(kSwitches[i].id);
            }
            EXPECT_EQ(d.Text(1011), "@flag_a");
            EXPECT_EQ(d.Text(1010), "gedit %fn%");
            d.Type(1011, "#b");
            d.Type(1010, std::string(300, 'e'));
            d.Enter();
        });
        shell::MenuServices.show_about(nullptr, "ABOUTDIALOG_DEBUG");
        for (size_t i = 0; i < std::size(kSwitches); ++i) {
            // The opposite of the start state, because the driver clicked each box once: entry 1
            // with start 0 begins on, so 0 is wanted in both the global and the registry.
            int want = (i + start) % 2 == 1 ? 0 : 1;
            EXPECT_EQ(kSwitches[i].get(), want) << kSwitches[i].reg;
            EXPECT_EQ(Reg(kSwitches[i].reg), want) << kSwitches[i].reg;
        }
        EXPECT_EQ(engine::GetWatchList(), "#b");
        EXPECT_EQ(RegText("WatchList"), "#b");
        // The edit fields hold 259 bytes, as the 260-byte buffers do.
        EXPECT_EQ(engine::GetEditorTemplate(), std::string(259, 'e'));
        EXPECT_EQ(RegText("Editor"), std::string(259, 'e'));
    }
}

TEST_F(ShellDialogs, TheReleaseAboutBoxClearsFiveSwitchesAndBothTextsButKeepsFastVoice) {
    // All switches begin on, so a 0 found afterwards can only come from the box.
    for (const Switch& s : kSwitches) s.set(1);
    engine::SetWatchList("@flag_a");
    engine::SetEditorTemplate("gedit");
    // Passing 2 gives a mode that reads back as 1. The assertion stops the test if the mode did
    // not take, as the checks below would then test the wrong case.
    engine::SetReleaseMode(-2);
    engine::SetReleaseMode(2);
    ASSERT_EQ(engine::GetReleaseMode(), 1);
    hl::OnDialog("ABOUTDIALOG", [&](hl::DialogDriver& d) {
        // This template has no switch controls. OK still writes 0 for five of them, so what is
        // checked below does not come from controls in the box.
        EXPECT_FALSE(d.Has(1004));
        d.Enter();
    });
    shell::MenuServices.show_about(nullptr, "ABOUTDIALOG");
    for (const Switch& s : kSwitches) {
        // 1008 is FastVoicePlay, the one switch that OK must leave alone; it gets its own checks
        // below.
        if (s.id == 1008) continue;
        EXPECT_EQ(s.get(), 0) << s.reg;
        EXPECT_EQ(Reg(s.reg), 0) << s.reg;
    }
    EXPECT_EQ(Reg("FastVoicePlay"), -7) << "not written";
    // The mode goes back to 0 before the getter is read, so that release mode has no part in the
    // value checked. What is checked is the stored global, not what a released game would use.
    engine::SetReleaseMode(-2);
    engine::SetReleaseMode(0);
    EXPECT_EQ(engine::GetFastVoicePlay(), 1) << "kept";
    EXPECT_EQ(engine::GetWatchList(), "");
    EXPECT_EQ(RegText("Editor"), "");
}

TEST_F(ShellDialogs, TheAboutTextComesFromTheDefinitionOrWithCtrlFromTheCounters) {
    // Fixed counters make the text predictable. The page figure is a difference: 40 less 15 gives
    // PAGE(25). The cache size is given in bytes, and 96 << 20 of them show as 96M.
    shell::AboutCounters = {[] { return 12; },       [] { return 40; },         [] { return 15; }, [] { return 3; },
                            [] { return int64_t(96) << 20; }, [] { return 87; }, [] { return 5; }};
    EXPECT_EQ(shell::AboutText(true), "\n" + S("ＳＯＲＶＥＫ　スクリプトエンジン") +
                                          "\nBuild Mon Aug  5 09:07:14 2013\nThe sorvek project\n"
                                          "SPR(12) PAGE(25) EXTPAGE(3) CACHE(96M/87%)\nThread(5)");
    struct Row {
        std::string definition;
        std::string text;
    };
    // The second row shows that a bar in APPNAME becomes a space and that VERSION takes the place
    // of the build line. In the third, a name of 200 bytes is cut to 127, and the build line stays
    // because no VERSION is given.
    const Row rows[] = {
        {"", "\n" + S("ＳＯＲＶＥＫ　スクリプトエンジン") + "\nBuild Mon Aug  5 09:07:14 2013\n\n"},
        {"APPNAME Game|One\nVERSION 1.02\nCOPYRIGHT (c)Maker\n", "\nGame One\n1.02\n\n(c)Maker"},
        {"APPNAME " + std::string(200, 'a') + "\n",
         "\n" + std::string(127, 'a') + "\nBuild Mon Aug  5 09:07:14 2013\n\n"},
    };
    for (const Row& row : rows) {
        Define(row.definition);
        EXPECT_EQ(shell::AboutText(false), row.text) << row.definition.substr(0, 20);
    }
    // Through the box: Ctrl held when it opens.
    hl::KeyDown(VK_CONTROL);
    // The counters set at the top are still in place and return constants, so the text made inside
    // the driver equals the one the box made when it opened.
    hl::OnDialog("ABOUTDIALOG", [&](hl::DialogDriver& d) {
        EXPECT_EQ(d.Text(1007), shell::AboutText(true));
        d.Escape();
    });
    shell::MenuServices.show_about(nullptr, "ABOUTDIALOG");
    // The key state is not tied to this box; left down, it would give a later about box the
    // counters too.
    hl::KeyUp(VK_CONTROL);
}

TEST_F(ShellDialogs, TheLinkLabelShowsTheAddressAndOpensOnlyAddresses) {
    struct Row {
        const char* definition;
        const char* templateName;
        std::string label;
        std::vector<std::string> opened;
    };
    const Row rows[] = {
        {"URL www.example.com\n", "ABOUTDIALOG", "www.example.com", {"http://www.example.com"}},
        {"URL https://example.com/a\n", "ABOUTDIALOG_DEBUG", "https://example.com/a", {"https://example.com/a"}},
        {"URL file:///etc/passwd\n", "ABOUTDIALOG", "file:///etc/passwd", {}},
        {"", "ABOUTDIALOG", "", {}},
        {"SUPPORTURL mailto:help@example.com\n", "USERSUPPORT", "mailto:help@example.com", {"mailto:help@example.com"}},
    };
    for (const Row& row : rows) {
        Define(row.definition);
        // The list is emptied for each row, as the comparison below is with the whole list.
        g_opened.clear();
        hl::OnDialog(row.templateName, [&](hl::DialogDriver& d) {
            EXPECT_EQ(d.Text(1012), row.label) << row.definition;
            // The click on the label leaves the box open, so the driver still has to close it with
            // Enter.
            d.Click(1012);
            d.Enter();
        });
        // The support box has its own service and takes no template name; both forms of the about
        // box share one.
        if (std::string(row.templateName) == "USERSUPPORT") shell::MenuServices.show_user_support(nullptr);
        else shell::MenuServices.show_about(nullptr, row.templateName);
        EXPECT_EQ(g_opened, row.opened) << row.definition;
    }
}

TEST_F(ShellDialogs, TheSupportTextBreaksAtTheTriangleByWholeCharacters) {
    struct Row {
        std::string value;  // CP932
        std::string shown;
    };
    // A search by bytes would find 81 A5 at offset 2 of the second value and split a character.
    // When adding rows, note that a hex escape swallows any hex digits after it, so the letter
    // following \xA5 must not be one of a to f.
    const Row rows[] = {
        {"first\x81\xA5second", "first\nsecond"},
        // 0x88 0x81 is one character and 0xA5 another: no triangle there.
        {"a\x88\x81\xA5z", "a\x88\x81\xA5z"},
        {"", ""},
    };
    for (const Row& row : rows) {
        Define("SUPPORTSTR " + row.value + "\n");
        hl::OnDialog("USERSUPPORT", [&](hl::DialogDriver& d) {
            EXPECT_EQ(d.Text(1060), row.shown);
            // This text is the same in each row: it does not depend on SUPPORTSTR.
            EXPECT_EQ(d.Text(1007), S("より新しいサポート情報は\n下記のホームページにてご確認ください。"));
            d.Enter();
        });
        shell::MenuServices.show_user_support(nullptr);
        // Calling back() on an empty list is undefined, so the test has to stop here if no box was
        // shown.
        ASSERT_FALSE(hl::ShownDialogs().empty());
        // 1 is the result of a box closed by OK; the cancel test below expects 2.
        EXPECT_EQ(hl::ShownDialogs().back().result, 1);
    }
}

TEST_F(ShellDialogs, EscapeAndARightClickCancelEveryBoxAndWriteNothing) {
    struct Row {
        const char* templateName;
        std::function<void()> show;
    };
    const Row rows[] = {
        {"ABOUTDIALOG_DEBUG", [] { shell::MenuServices.show_about(nullptr, "ABOUTDIALOG_DEBUG"); }},
        {"USERSUPPORT", [] { shell::MenuServices.show_user_support(nullptr); }},
        {"SCREENOPTION", [] { shell::MenuServices.show_screen_option(nullptr); }},
    };
    for (const Row& row : rows)
        for (bool rightClick : {false, true}) {
            hl::OnDialog(row.templateName, [&](hl::DialogDriver& d) {
                // A control is changed first, so that cancelling has something to throw away. In
                // the debug about box 1005 is the ReprotNoPic switch.
                d.Click(1005);
                rightClick ? d.RightClick() : d.Escape();
            });
            row.show();
            EXPECT_EQ(hl::ShownDialogs().back().result, 2) << row.templateName;
            // The same three values are checked after each box, whichever one was open, so a write
            // by an earlier box would show as well.
            EXPECT_EQ(Reg("ReprotNoPic"), -7);
            EXPECT_EQ(Reg("FullScWide5"), -7);
            EXPECT_EQ(Reg("FullScreenFit"), -7);
        }
}

}  // namespace

namespace {

// Finds an entry by its label, because Select takes a position and the list depends on the desktop
// and the display modes. A missing label is recorded as a failure, but 0 is returned so that the
// driver goes on and closes the box.
int Index(const hl::DialogDriver& d, const std::string& label) {
    auto items = d.Items(1009);
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == label) return static_cast<int>(i);
    ADD_FAILURE() << "no entry " << label;
    return 0;
}

TEST_F(ShellDialogs, ScreenOptionsOkSetsFitModeAndSizeByTheChosenEntry) {
    struct Row {
        const char* name;
        int desktop_w, desktop_h;
        std::string definition;
        std::function<void(hl::DialogDriver&)> act;
        // A wide5 of -7 stands for the whole mode part being skipped. The loop then leaves width3,
        // rate and bits unchecked.
        int fit, wide5, width3, rate, bits;  // -7: not written
    };
    const std::string size800 = "CLIENT_WIDTH 800\nCLIENT_HEIGHT 600\n";
    // 1920x1080 is 16:9, so the first wide measure gives fit 3; 1680x1050 is 1.6, or 16:10, so the
    // second gives fit 4. The mode entry takes its 1280, 60 and 32 from the one display mode set
    // below. In the FITTOSCREEN row the entry is not touched, so only the fit changes, from 0 to
    // 1.
    const Row rows[] = {
        {"the first wide measure on 16:9 gives fit 3", 1920, 1080, size800,
         [](auto& d) { d.Select(1009, Index(d, S("ワイド対策 - 最適化拡大/やや高速"))); }, 3, 3, 1024, 0, 0},
        {"the second on 16:10 gives fit 4", 1680, 1050, size800,
         [](auto& d) { d.Select(1009, Index(d, S("ワイド対策 - 最適化拡大２/中速"))); }, 4, 4, 1024, 0, 0},
        {"an unchanged entry skips the mode part", 1920, 1080, size800, [](auto&) {}, 0, -7, -7, 0, 0},
        {"a display mode", 1920, 1080, size800, [](auto& d) { d.Select(1009, Index(d, "1280x720 32Bit 60Hz")); }, 0, 2,
         1280, 60, 32},
        {"with FITTOSCREEN the check is the fit", 1920, 1080, size800 + "FITTOSCREEN 1\n",
         [](auto& d) { d.Click(1006); }, 1, -7, -7, 0, 0},
        {"the 16:10 standard entry", 1920, 1080, size800,
         [](auto& d) { d.Select(1009, Index(d, S("標準(16:10優先)/高速"))); }, 0, 1, 0, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        hl::SetScreenSize(row.desktop_w, row.desktop_h);
        Define(row.definition);
        // 9 is not the wide5 of any row, so finding it afterwards proves that the mode part did
        // not run. The registry cannot show that, as FullScWide5 is preset to 0 just below.
        shell::DisplayState.aspect_pref = 9;
        engine::WriteRegInt(G(), L(), "FullScreenFit", 0);
        engine::WriteRegInt(G(), L(), "FullScWide5", 0);
        engine::WriteRegInt(G(), L(), "RegWidth3", 0);
        engine::WriteRegInt(G(), L(), "RegHeight3", 0);
        engine::SetFullScreenRate(0);
        engine::SetFullScreenDepth(0);
        // The list holds this single mode and must be set before the box opens, because the row
        // that picks "1280x720 32Bit 60Hz" looks it up there.
        platform::headless::SetDisplayModes({[] {
            DEVMODE m;
            m.dmPelsWidth = 1280, m.dmPelsHeight = 720, m.dmBitsPerPel = 32, m.dmDisplayFrequency = 60;
            return m;
        }()});
        hl::OnDialog("SCREENOPTION", [&](hl::DialogDriver& d) {
            // The fit check box exists only when the definition has a FITTOSCREEN line; only the
            // row with that line may click 1006.
            EXPECT_EQ(d.Has(1006), row.definition.find("FITTOSCREEN") != std::string::npos);
            row.act(d);
            d.Enter();
        });
        shell::MenuServices.show_screen_option(nullptr);
        EXPECT_EQ(hl::ShownDialogs().back().result, 1);
        // The fit is checked in each row, since OK writes it even when the mode part is skipped.
        EXPECT_EQ(Reg("FullScreenFit"), row.fit);
        if (row.wide5 != -7) {
            EXPECT_EQ(Reg("FullScWide5"), row.wide5);
            EXPECT_EQ(Reg("RegWidth3"), row.width3);
            EXPECT_EQ(engine::GetFullScreenRate(), row.rate);
            EXPECT_EQ(engine::GetFullScreenDepth(), row.bits);
            // The choice must reach the live display state as well as the registry.
            EXPECT_EQ(shell::DisplayState.aspect_pref, row.wide5);
            EXPECT_EQ(shell::DisplayState.refresh, row.rate);
        } else {
            EXPECT_EQ(shell::DisplayState.aspect_pref, 9) << "left alone";
        }
    }
}

TEST_F(ShellDialogs, ScreenOptionsTopmostAndTheReductionButtonsByDesktopWidth) {
    struct Row {
        int desktop_w, desktop_h;
        bool enabled1280, enabled1024;
        int checked;  // the button of the current level
    };
    // A 1280 button needs a desktop wider than 1100 and a 1024 button one wider than 1000. The
    // checked button is the first enabled one in the order 1054, 1055, 1075.
    const Row rows[] = {
        {1920, 1080, true, true, 1054},
        {1100, 800, false, true, 1055},
        {1000, 700, false, false, 1075},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.desktop_w);
        hl::SetScreenSize(row.desktop_w, row.desktop_h);
        // With this client size the same service opens SCREENOPTION_REDUCE, where the 800x600
        // games above got SCREENOPTION.
        Define("CLIENT_WIDTH 1280\nCLIENT_HEIGHT 720\n");
        // The stored level is 0 in each row, so the different checked buttons come from the
        // desktop width alone.
        engine::WriteRegInt(G(), L(), "RegSyukusyou", 0);
        shell::Shell.topmost = 0;
        hl::OnDialog("SCREENOPTION_REDUCE", [&](hl::DialogDriver& d) {
            EXPECT_EQ(d.Enabled(1054), row.enabled1280);
            EXPECT_EQ(d.Enabled(1055), row.enabled1024);
            EXPECT_TRUE(d.Enabled(1075));
            for (int id : {1054, 1055, 1075}) EXPECT_EQ(d.Checked(id), id == row.checked) << id;
            // 1005 is the topmost check, which starts off here. 1075 is enabled at each width, so
            // all rows can choose it, and it stands for level 2.
            d.Click(1005);
            d.Click(1075);
            d.Enter();
        });
        shell::MenuServices.show_screen_option(nullptr);
        EXPECT_EQ(shell::Shell.topmost, 1);
        EXPECT_EQ(Reg("RegSyukusyou"), 2);
        EXPECT_EQ(shell::DisplayState.wide_fallback, 2);
    }
}

}  // namespace

namespace {

TEST_F(ShellDialogs, TheStartUpNoticeIsAnOwnerlessDialogWithItsText) {
    // This box does not wait for an answer: the call returns with the window still up, so no
    // driver is queued and the window is examined directly.
    ASSERT_EQ(engine::ShowStartupDialog(nullptr, "NAMECACHE"), 0);
    HWND notice = engine::GetStartupDialog();
    // The checks below need a live window, so the test stops here without one.
    ASSERT_TRUE(IsDialog(notice));
    EXPECT_EQ(GetParent(notice), nullptr);
    EXPECT_TRUE(IsWindowVisible(notice));
    EXPECT_EQ(GetDialogTemplateName(notice), "NAMECACHE");
    EXPECT_EQ(GetDlgItemText(notice, -1), S("ファイル名のキャッシュを作成しています。\nしばらくお待ちください。"));
    EXPECT_EQ(engine::CloseStartupDialog(), 0);
    // Closing must destroy the window, not just hide it.
    EXPECT_FALSE(IsWindow(notice));
}

}  // namespace
