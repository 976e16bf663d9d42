// The dialog framework through the headless driver: every control kind
// round-trips between the user's action and what the procedure reads, with
// the messages the system's controls send; keys, the close box, a right
// click, a dialog nobody drives, timers behind a modal dialog, paint hooks
// and the template reader.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/gdi_text.h"
#include "platform/headless_dialog.h"
#include "platform/message.h"
#include "platform/sjis.h"
#include "tests/support/font_files.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace platform;

// Drives one set of templates through scripted headless drivers and checks both the messages that
// reach the procedure and the control values it reads. The fixture loads these templates and
// points a global record at the test's own Seen; TestProc fills the controls when the dialog
// starts, logs what it receives and, on OK, copies the controls' state into that record.
// DialogBoxParam returns only when the dialog has ended, so a driver has to be registered with
// OnDialog beforehand, and results are checked inside the driver or after the return.
constexpr const char* kTemplates = R"(
DIALOG TEST_ALL w=400 試験
BUTTON 1 default OK
BUTTON 2 same キャンセル
CHECK 101 - チェック
RADIO 111 group 甲
RADIO 112 - 乙
RADIO 113 - 丙
RADIO 121 group 丁
RADIO 122 - 戊
TEXT 131 center 一行目\n二行目
ICON 132 - SYSTEM_ICON
LINK 133 - http://example.com/
GROUP 134 - 枠
EDIT 141 max=8 初期
COMBO 151 -
SLIDER 161 -
TAB 171 h=120
OWNER 181 w=40,h=20
BUTTON 191 hidden 隠し
BUTTON 192 disabled 無効
DIALOG TEST_PAGE - 頁
CHECK 201 - 頁の箱
)";

// The id and code come from different places per message: the two halves of wParam for WM_COMMAND,
// the NMHDR for WM_NOTIFY, and the control's handle plus the scroll code for WM_HSCROLL. The
// defaulted comparison lets a whole log be compared with an expected list at once.
struct Sent {
    UINT message;
    int id;
    int code;
    bool operator==(const Sent&) const = default;
};

// One dialog run's record. The log and radios only grow, so a test that opens several dialogs has
// to start each from a fresh Seen.
struct Seen {
    std::vector<Sent> log;
    // What the procedure read when OK was pressed.
    bool check = false;
    // In the order 111, 112, 113, 121, 122. Untouched, the dialog gives 1, 0, 0, 1, 0, because
    // WM_INITDIALOG checks the first button of both groups.
    std::vector<int> radios;
    std::string edit;
    // -2 means the procedure never read the control; -1 would be ambiguous, since the system's
    // combo and tab messages use it for "nothing selected".
    int combo = -2, slider = -2, tab = -2;
    HWND page = nullptr;
};
// The procedure is a plain function and gets no pointer to the test, so it finds its record here.
// It has to be set before any dialog runs with TestProc, which dereferences it on every message.
Seen* g_seen = nullptr;

// Handles nothing, so whatever the page's check box and edit field do in these tests is the
// framework's own behaviour.
intptr_t PageProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

intptr_t TestProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    Seen& s = *g_seen;
    switch (message) {
        case WM_INITDIALOG: {
            // Checks 111 and clears the rest of 111 to 113. The second group lies outside that
            // range and needs its own call.
            CheckRadioButton(dlg, 111, 113, 111);
            CheckDlgButton(dlg, 121, BST_CHECKED);
            for (const char* item : {"a", "b", "c"})
                SendDlgItemMessage(dlg, 151, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item));
            // Starting at item 0 makes a refused selection visible: choosing index 3 of three
            // items has to leave 0 here, not -1.
            SendDlgItemMessage(dlg, 151, CB_SETCURSEL, 0, 0);
            // The range travels in one lParam, minimum in the low word and maximum in the high
            // word, so this is 0 to 100. It is set before the position, which has to fall inside
            // it.
            SendDlgItemMessage(dlg, 161, TBM_SETRANGE, 1, MAKELPARAM(0, 100));
            SendDlgItemMessage(dlg, 161, TBM_SETPOS, 1, 30);
            for (const char* label : {"one", "two"}) {
                TCITEMA item;
                item.mask = TCIF_TEXT;
                item.pszText = label;
                // Index 9 is past the end for both labels, so each is appended and the order stays
                // "one", "two".
                SendDlgItemMessage(dlg, 171, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&item));
            }
            // The page is a modeless dialog owned by this one. It starts hidden because the tests
            // open it by choosing tab 1, and TCN_SELCHANGE below is what shows it.
            s.page = CreateDialogParam("TEST_PAGE", dlg, PageProc, 0);
            ShowWindow(s.page, SW_HIDE);
            return 1;
        }
        case WM_COMMAND:
            // Logged before the dialog is ended, so the command that closes it is the last entry
            // of the log.
            s.log.push_back({message, LOWORD(wParam), HIWORD(wParam)});
            if (LOWORD(wParam) == IDOK) {
                // All controls are read before EndDialog, while they still exist.
                s.check = IsDlgButtonChecked(dlg, 101) == BST_CHECKED;
                for (int id : {111, 112, 113, 121, 122}) s.radios.push_back(static_cast<int>(IsDlgButtonChecked(dlg, id)));
                s.edit = GetDlgItemText(dlg, 141);
                s.combo = static_cast<int>(SendDlgItemMessage(dlg, 151, CB_GETCURSEL, 0, 0));
                s.slider = static_cast<int>(SendDlgItemMessage(dlg, 161, TBM_GETPOS, 0, 0));
                s.tab = static_cast<int>(SendDlgItemMessage(dlg, 171, TCM_GETCURSEL, 0, 0));
                EndDialog(dlg, IDOK);
            } else if (LOWORD(wParam) == IDCANCEL) {
                EndDialog(dlg, IDCANCEL);
            }
            return 1;
        case WM_HSCROLL:
            // A scroll message names its control by handle in lParam, so the id has to be asked
            // for; the low word of wParam is the scroll code.
            s.log.push_back({message, GetDlgCtrlID(reinterpret_cast<HWND>(lParam)), LOWORD(wParam)});
            return 1;
        case WM_NOTIFY: {
            auto* n = reinterpret_cast<const NMHDR*>(lParam);
            s.log.push_back({message, static_cast<int>(n->idFrom), n->code});
            if (n->code == TCN_SELCHANGE) {
                // The notification comes after the selection has changed, so asking the control
                // gives the new tab, not the one being left.
                int tab = static_cast<int>(SendDlgItemMessage(dlg, 171, TCM_GETCURSEL, 0, 0));
                ShowWindow(s.page, tab == 1 ? SW_SHOW : SW_HIDE);
            }
            return 1;
        }
        case WM_RBUTTONDOWN:
            s.log.push_back({message, 0, 0});
            // Nothing else closes the dialog on a right click, so an IDCANCEL result together with
            // this log entry shows that the click got through to the procedure.
            EndDialog(dlg, IDCANCEL);
            return 1;
        default: return 0;
    }
}

class DialogTest : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        std::string error;
        ASSERT_TRUE(AddDialogTemplates(kTemplates, &error)) << error;
        g_seen = &seen;
    }
    void TearDown() override {
        // A driver still waiting here means a dialog the test expected was never opened.
        EXPECT_EQ(headless::PendingDialogDrivers(), 0u);
        g_seen = nullptr;
        HeadlessTest::TearDown();
    }
    Seen seen;
};

// Dialog texts are CP932 bytes while this source is UTF-8, so expected and typed Japanese goes
// through here first.
std::string Sjis(const char* utf8) { return Utf8ToCp932(utf8); }

TEST_F(DialogTest, EveryControlKindRoundTripsThroughTheProcedure) {
    struct Row {
        const char* name;
        std::function<void(headless::DialogDriver&)> act;
        std::function<void(const Seen&)> check;
        std::vector<Sent> messages;  // before the closing IDOK
    };
    const int cmd = static_cast<int>(WM_COMMAND);
    // The edit field holds max=8 bytes, not characters. Five kana are ten bytes and are cut to
    // four kana; seven letters and a kana are nine bytes, and since half a kana may not remain,
    // only the seven letters stay. The track bar goes from 0 to 100, so sliding to 500 reads back
    // 100.
    const Row rows[] = {
        {"check box", [](auto& d) { d.Click(101); }, [](const Seen& s) { EXPECT_TRUE(s.check); },
         {{WM_COMMAND, 101, BN_CLICKED}}},
        {"check box twice", [](auto& d) { d.Click(101), d.Click(101); }, [](const Seen& s) { EXPECT_FALSE(s.check); },
         {{WM_COMMAND, 101, BN_CLICKED}, {WM_COMMAND, 101, BN_CLICKED}}},
        {"radio clears its own group only", [](auto& d) { d.Click(112); },
         [](const Seen& s) { EXPECT_EQ(s.radios, (std::vector<int>{0, 1, 0, 1, 0})); },
         {{WM_COMMAND, 112, BN_CLICKED}}},
        {"radio of the second group", [](auto& d) { d.Click(122); },
         [](const Seen& s) { EXPECT_EQ(s.radios, (std::vector<int>{1, 0, 0, 0, 1})); },
         {{WM_COMMAND, 122, BN_CLICKED}}},
        {"edit within its bound", [](auto& d) { d.Type(141, "abc"); }, [](const Seen& s) { EXPECT_EQ(s.edit, "abc"); },
         {{WM_COMMAND, 141, EN_CHANGE}}},
        {"edit cut at eight bytes", [](auto& d) { d.Type(141, Sjis("あいうえお")); },
         [](const Seen& s) { EXPECT_EQ(s.edit, Sjis("あいうえ")); }, {{WM_COMMAND, 141, EN_CHANGE}}},
        {"edit cut before a character that would straddle", [](auto& d) { d.Type(141, Sjis("abcdefgあ")); },
         [](const Seen& s) { EXPECT_EQ(s.edit, "abcdefg"); }, {{WM_COMMAND, 141, EN_CHANGE}}},
        {"drop-down", [](auto& d) { d.Select(151, 2); }, [](const Seen& s) { EXPECT_EQ(s.combo, 2); },
         {{WM_COMMAND, 151, CBN_SELCHANGE}}},
        {"drop-down past its items", [](auto& d) { d.Select(151, 3); }, [](const Seen& s) { EXPECT_EQ(s.combo, 0); },
         {}},
        {"track bar", [](auto& d) { d.Slide(161, 70); }, [](const Seen& s) { EXPECT_EQ(s.slider, 70); },
         {{WM_HSCROLL, 161, static_cast<int>(TB_THUMBTRACK)}, {WM_HSCROLL, 161, static_cast<int>(TB_ENDTRACK)}}},
        {"track bar clamps to its range", [](auto& d) { d.Slide(161, 500); },
         [](const Seen& s) { EXPECT_EQ(s.slider, 100); },
         {{WM_HSCROLL, 161, static_cast<int>(TB_THUMBTRACK)}, {WM_HSCROLL, 161, static_cast<int>(TB_ENDTRACK)}}},
        {"tab shows its page",
         [](auto& d) {
             // Page finds the nested dialog by its template name, even while it is hidden.
             EXPECT_FALSE(IsWindowVisible(d.Page("TEST_PAGE").dialog));
             d.SelectTab(171, 1);
             EXPECT_TRUE(IsWindowVisible(d.Page("TEST_PAGE").dialog));
             auto page = d.Page("TEST_PAGE");
             page.Click(201);
             // The box toggles although PageProc ignores every message, so the check state is kept
             // by the control itself.
             EXPECT_TRUE(page.Checked(201));
         },
         [](const Seen& s) { EXPECT_EQ(s.tab, 1); }, {{WM_NOTIFY, 171, TCN_SELCHANGE}}},
        {"link label", [](auto& d) { d.Click(133); }, nullptr, {{WM_COMMAND, 133, STN_CLICKED}}},
        {"hidden and disabled buttons cannot be pressed", [](auto& d) { d.Click(191), d.Click(192); }, nullptr, {}},
        {"a shown and enabled button can",
         [](auto& d) {
             // The same two ids as in the row above, now shown and enabled, so the missing
             // messages there come from the controls' state and not from wrong ids.
             ShowWindow(GetDlgItem(d.dialog, 191), SW_SHOW);
             EnableWindow(GetDlgItem(d.dialog, 192), true);
             d.Click(191), d.Click(192);
         },
         nullptr, {{WM_COMMAND, 191, BN_CLICKED}, {WM_COMMAND, 192, BN_CLICKED}}},
    };
    (void)cmd;
    HWND owner = MakeMainWindow();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Without this the log and the radio states of the previous row would still be in the
        // record.
        seen = Seen{};
        // Registered anew for each row. Capturing the row by reference is fine because the dialog
        // opens and ends within the same iteration.
        headless::OnDialog("TEST_ALL", [&](headless::DialogDriver& d) {
            row.act(d);
            d.Enter();
        });
        EXPECT_EQ(DialogBoxParam("TEST_ALL", owner, TestProc, 0), IDOK);
        std::vector<Sent> expected = row.messages;
        // Enter presses the default button, which adds this entry to every row. A row with an
        // empty list therefore shows that its action sent nothing at all.
        expected.push_back({WM_COMMAND, IDOK, BN_CLICKED});
        EXPECT_EQ(seen.log, expected);
        // Rows that are judged by their messages alone have no check, and calling an empty
        // std::function would throw.
        if (row.check) row.check(seen);
    }
}

TEST_F(DialogTest, KeysTheCloseBoxAndARightClickEndIt) {
    struct Row {
        const char* name;
        std::function<void(headless::DialogDriver&)> act;
        intptr_t result;
        Sent last;
    };
    const Row rows[] = {
        {"return presses the default button", [](auto& d) { d.Enter(); }, IDOK, {WM_COMMAND, IDOK, BN_CLICKED}},
        {"escape is cancel", [](auto& d) { d.Escape(); }, IDCANCEL, {WM_COMMAND, IDCANCEL, BN_CLICKED}},
        {"the close box is cancel", [](auto& d) { d.CloseBox(); }, IDCANCEL, {WM_COMMAND, IDCANCEL, BN_CLICKED}},
        {"a right click goes to the procedure", [](auto& d) { d.RightClick(); }, IDCANCEL, {WM_RBUTTONDOWN, 0, 0}},
        {"a driver that leaves it open gets escape", [](auto&) {}, IDCANCEL, {WM_COMMAND, IDCANCEL, BN_CLICKED}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        seen = Seen{};
        // The action is the whole driver here, with no Enter added, so the row itself decides how
        // the dialog ends.
        headless::OnDialog("TEST_ALL", row.act);
        EXPECT_EQ(DialogBoxParam("TEST_ALL", nullptr, TestProc, 0), row.result);
        // Calling back() on an empty vector is undefined, so the test stops here if nothing was
        // logged.
        ASSERT_FALSE(seen.log.empty());
        EXPECT_EQ(seen.log.back(), row.last);
    }
    // The records add up over the rows, one for each dialog shown.
    EXPECT_EQ(headless::ShownDialogs().size(), std::size(rows));
}

TEST_F(DialogTest, ADialogNobodyDrivesIsCancelledAndReported) {
    std::vector<std::string> reported;
    headless::SetUnexpectedBoxHandler([&](const headless::ShownBox& b) { reported.push_back(b.caption); });
    EXPECT_EQ(DialogBoxParam("TEST_ALL", nullptr, TestProc, 0), IDCANCEL);
    // The report carries the template's name, not the dialog's title, which is 試験.
    EXPECT_EQ(reported, std::vector<std::string>{"TEST_ALL"});
    ASSERT_EQ(headless::ShownDialogs().size(), 1u);
    EXPECT_FALSE(headless::ShownDialogs()[0].driven);
    // An unknown template gives -1, which callers can tell from a cancelled dialog.
    EXPECT_EQ(DialogBoxParam("NO_SUCH_TEMPLATE", nullptr, TestProc, 0), -1);
}

int g_ticks = 0;
LRESULT TickProc(HWND hwnd, UINT m, WPARAM wp, LPARAM lp) {
    // Counts a timer message whether the timer produced it or the test posted it; the test below
    // uses both ways.
    if (m == WM_TIMER) {
        ++g_ticks;
        return 0;
    }
    return DefWindowProc(hwnd, m, wp, lp);
}

TEST_F(DialogTest, TimersAndPostedMessagesGoOnBehindAModalDialog) {
    WNDCLASS cls;
    cls.className = "TICK";
    cls.lpfnWndProc = TickProc;
    RegisterClass(cls);
    HWND owner = CreateWindowEx(0, "TICK", "owner", WS_CAPTION, 0, 0, 200, 200, nullptr);
    // The count is global, so it is reset before the timer starts.
    g_ticks = 0;
    SetTimer(owner, 7, 100);
    headless::OnDialog("TEST_ALL", [&](headless::DialogDriver& d) {
        int before = g_ticks;
        // 250 ms covers two full periods of the 100 ms timer. The check only asks for more ticks
        // than before, so it does not depend on whether due ticks are merged into one message.
        headless::AdvanceTime(250);
        d.Turn();
        EXPECT_GT(g_ticks, before);
        PostMessage(owner, WM_TIMER, 7, 0);
        // Taken after posting but before the turn: a posted message waits in the queue, so the
        // count may rise only when Turn lets the loop dispatch it, and then by exactly one.
        int posted = g_ticks;
        d.Turn();
        EXPECT_EQ(g_ticks, posted + 1);
        d.Enter();
    });
    EXPECT_EQ(DialogBoxParam("TEST_ALL", owner, TestProc, 0), IDOK);
}

TEST_F(DialogTest, ControlsAreWindowsOfTheDialog) {
    headless::OnDialog("TEST_ALL", [&](headless::DialogDriver& d) {
        HWND ok = GetDlgItem(d.dialog, IDOK);
        // A failed ASSERT leaves only this lambda, not the test. The dialog is then open without a
        // driver, gets escape, and the IDOK check after DialogBoxParam fails too.
        ASSERT_NE(ok, nullptr);
        EXPECT_EQ(GetParent(ok), d.dialog);
        EXPECT_EQ(GetDlgCtrlID(ok), IDOK);
        EXPECT_EQ(d.Caption(), Sjis("試験"));
        // The templates are a raw string, so the break is written there as a backslash and an n;
        // the template reader turns it into a real line break.
        EXPECT_EQ(d.Text(131), Sjis("一行目\n二行目"));
        EXPECT_EQ(d.Text(141), Sjis("初期"));
        SetDlgItemText(d.dialog, 131, "x");
        EXPECT_EQ(d.Text(131), "x");
        // These items were added in WM_INITDIALOG, so this also shows that the procedure ran
        // before the driver.
        EXPECT_EQ(d.Items(151), (std::vector<std::string>{"a", "b", "c"}));
        EXPECT_EQ(d.Items(171), (std::vector<std::string>{"one", "two"}));
        EXPECT_FALSE(d.Visible(191));
        EXPECT_FALSE(d.Enabled(192));
        // A destroyed control is missing: 0 and empty texts, as the system's.
        DestroyWindow(GetDlgItem(d.dialog, 101));
        EXPECT_FALSE(d.Has(101));
        EXPECT_EQ(GetDlgItem(d.dialog, 101), nullptr);
        EXPECT_EQ(IsDlgButtonChecked(d.dialog, 101), 0u);
        EXPECT_EQ(GetDlgItemText(d.dialog, 101), "");
        // Laid out top to bottom, "same" to the right.
        RECT okRect, cancelRect, checkRect;
        ASSERT_TRUE(GetDlgItemRect(d.dialog, IDOK, &okRect));
        ASSERT_TRUE(GetDlgItemRect(d.dialog, IDCANCEL, &cancelRect));
        // No rectangle is filled in for a missing control, so checkRect is not read afterwards.
        EXPECT_FALSE(GetDlgItemRect(d.dialog, 101, &checkRect));
        EXPECT_EQ(cancelRect.top, okRect.top);
        EXPECT_GT(cancelRect.left, okRect.right);
        RECT edit, combo;
        GetDlgItemRect(d.dialog, 141, &edit);
        GetDlgItemRect(d.dialog, 151, &combo);
        // Later template lines are placed lower; touching edges are allowed.
        EXPECT_GE(combo.top, edit.bottom);
        d.Enter();
    });
    EXPECT_EQ(DialogBoxParam("TEST_ALL", nullptr, TestProc, 0), IDOK);
}

TEST_F(DialogTest, APaintHookDrawsFillsAndTextIntoTheControl) {
    // With a single font file loaded, the letter drawn by the hook does not depend on the fonts
    // installed on the machine.
    UseOnlyFontFiles({testsupport::kIpaGothic});
    headless::OnDialog("TEST_ALL", [&](headless::DialogDriver& d) {
        // An owner-drawn control has no picture until a hook is set.
        EXPECT_FALSE(d.Painted(181));
        SetDlgItemPaintHook(d.dialog, 181, [](HWND, HDC dc, const RECT& rc) {
            FillRect(dc, &rc, CreateSolidBrush(RGB(0, 0, 255)));
            LOGFONTA lf;
            lf.lfHeight = 16;
            HFONT font = CreateFontIndirectA(&lf);
            SelectObject(dc, font);
            SetTextColor(dc, RGB(255, 0, 0));
            SetBkMode(dc, TRANSPARENT);
            TextOutA(dc, 2, 2, "W", 1);
            DeleteObject(font);
        });
        auto s = d.Painted(181);
        ASSERT_TRUE(s);
        // The size comes from w=40,h=20 on the OWNER line of the template.
        ASSERT_EQ(s->width, 40);
        ASSERT_EQ(s->height, 20);
        int blue = 0, red = 0;
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x) {
                // Three bytes per pixel in the order blue, green, red. Rows are stride bytes
                // apart, which need not be three times the width.
                const uint8_t* p = &s->pixels[static_cast<size_t>(y) * s->stride + x * 3];
                blue += p[0] == 255 && p[1] == 0 && p[2] == 0;
                red += p[0] == 0 && p[1] == 0 && p[2] == 255;
            }
        // The control has 40 by 20, so 800 pixels. More than half must stay pure blue around the
        // letter, and a few pure red ones prove that the text was drawn; blended edge pixels count
        // for neither.
        EXPECT_GT(blue, 400);
        EXPECT_GT(red, 10);
        d.Enter();
    });
    EXPECT_EQ(DialogBoxParam("TEST_ALL", nullptr, TestProc, 0), IDOK);
    // Lifts the restriction to one font for the tests that follow; it stands outside the lambda,
    // so a failed ASSERT in there does not skip it.
    UseOnlyFontFiles({});
}

TEST_F(DialogTest, TemplateLinesThatCannotBeReadAreRefused) {
    struct Row {
        const char* text;
        const char* badLine;
    };
    // One fault per row: a control before any DIALOG, an unknown kind, an id that is not a number,
    // a missing flags field, an unknown flag, a limit of zero, an oversized width and a dialog
    // without a name. The error has to be the offending line itself, without its line break.
    const Row rows[] = {
        {"BUTTON 1 - OK", "BUTTON 1 - OK"},
        {"DIALOG X - t\nBUTTN 1 - OK", "BUTTN 1 - OK"},
        {"DIALOG X - t\nBUTTON one - OK", "BUTTON one - OK"},
        {"DIALOG X - t\nBUTTON 1", "BUTTON 1"},
        {"DIALOG X - t\nBUTTON 1 blink OK", "BUTTON 1 blink OK"},
        {"DIALOG X - t\nEDIT 1 max=0", "EDIT 1 max=0"},
        {"DIALOG X - t\nEDIT 1 w=99999", "EDIT 1 w=99999"},
        {"DIALOG\n", "DIALOG"},
    };
    for (const Row& row : rows) {
        std::string error;
        EXPECT_FALSE(AddDialogTemplates(row.text, &error)) << row.text;
        EXPECT_EQ(error, row.badLine);
    }
    // Comments, blank lines, several flags joined by commas, a trailing space and an edit line
    // without text are all accepted. The error pointer may be left out.
    EXPECT_TRUE(AddDialogTemplates("# a comment\n\nDIALOG GOOD visible,w=200 t\nEDIT 5 max=4,w=50,h=1 \n"));
    EXPECT_TRUE(HasDialogTemplate("GOOD"));
    // Modeless and shown at once, as its flag says.
    HWND modeless = CreateDialogParam("GOOD", nullptr, PageProc, 0);
    ASSERT_NE(modeless, nullptr);
    EXPECT_TRUE(IsWindowVisible(modeless));
    // A modeless dialog returns to its creator at once, so it is driven directly through its
    // handle and needs no OnDialog.
    auto d = headless::DriveDialog(modeless);
    // max=4 cuts the six letters to the first four.
    d.Type(5, "abcdef");
    EXPECT_EQ(d.Text(5), "abcd");
    DestroyWindow(modeless);
    EXPECT_FALSE(IsDialog(modeless));
}

}  // namespace
