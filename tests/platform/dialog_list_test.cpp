// The list view of the dialog framework and fixed places in templates:
// columns and rows through the system's messages, the selection the
// procedure reads, the notifications for a selection, an activation and a
// right click, and the rows after the list is emptied.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/dialog.h"
#include "platform/headless_dialog.h"
#include "platform/message.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace platform;

// A small dialog is run without a screen, with a driver function playing the user. The driver must
// be registered before DialogBoxParam, which opens the dialog and returns once it ends. Meanwhile
// ListProc fills the list, records each notification in a global and ends the dialog on an
// activation, a right click or a command. The tests check the list from inside the driver, and the
// result and the recorded notes after the dialog has closed.
constexpr const char* kTemplates = R"(
DIALOG TEST_LIST w=300 一覧
LIST 10 x=5,y=40,w=280,h=100
OWNER 11 x=10,y=150,w=60,h=30
BUTTON 1 default OK
)";

// Notification codes in the order they arrive. ListProc is a plain function and cannot capture a
// test's locals, so the record is global and cleared before each test.
std::vector<int> g_notes;
// -2 is neither a row nor the -1 that means no selection, so it shows that no activation was seen.
int g_selectedAtActivate = -2;

intptr_t ListProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_INITDIALOG: {
            const char* names[] = {"No", "\x91\xE8"};  // "題" in CP932
            for (int i = 0; i < 2; ++i) {
                LVCOLUMNA col;
                col.mask = LVCF_TEXT | LVCF_WIDTH;
                // The columns are 40 and 100 wide.
                col.cx = 40 + 60 * i;
                col.pszText = names[i];
                SendDlgItemMessage(dlg, 10, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&col));
            }
            for (int r = 0; r < 3; ++r) {
                // The items hold only pointers to these strings, so both must live until the two
                // messages below have been sent.
                std::string number = std::to_string(r + 1), title = "t" + std::to_string(r);
                LVITEMA item;
                item.mask = LVIF_TEXT;
                item.iItem = r;
                item.pszText = number.data();
                SendDlgItemMessage(dlg, 10, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
                // The second column's text goes in as subitem 1 of the row just inserted; the row
                // number now travels in the message parameter.
                item.iSubItem = 1;
                item.pszText = title.data();
                SendDlgItemMessage(dlg, 10, LVM_SETITEMTEXTA, r, reinterpret_cast<LPARAM>(&item));
            }
            return 1;
        }
        case WM_NOTIFY: {
            const auto* n = reinterpret_cast<const NMITEMACTIVATE*>(lp);
            g_notes.push_back(n->hdr.code);
            if (n->hdr.code == LVN_ITEMACTIVATE) {
                // Read before the dialog ends, to show that the selection is already in place when
                // the activation arrives. Starting from -1 searches from the first row.
                g_selectedAtActivate = static_cast<int>(SendDlgItemMessage(dlg, 10, LVM_GETNEXTITEM, -1, LVNI_SELECTED));
                // Adding 100 keeps a row apart from a button's number: row 2 ends the dialog with
                // 102.
                EndDialog(dlg, 100 + n->iItem);
            }
            if (n->hdr.code == NM_RCLICK) EndDialog(dlg, IDCANCEL);
            return 1;
        }
        case WM_COMMAND:
            EndDialog(dlg, LOWORD(static_cast<DWORD>(wp)));
            return 1;
    }
    return 0;
}

class DialogList : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        std::string error;
        ASSERT_TRUE(AddDialogTemplates(kTemplates, &error)) << error;
        g_notes.clear();
        g_selectedAtActivate = -2;
    }
    void TearDown() override {
        // A driver still waiting here would mean that its dialog never opened and its checks never
        // ran.
        EXPECT_EQ(headless::PendingDialogDrivers(), 0u);
        HeadlessTest::TearDown();
    }
};

TEST_F(DialogList, RowsSelectionAndNotifications) {
    headless::OnDialog("TEST_LIST", [&](headless::DialogDriver& d) {
        EXPECT_EQ(d.Items(10), (std::vector<std::string>{"No", "\x91\xE8"}));
        EXPECT_EQ(d.Rows(10), (std::vector<std::vector<std::string>>{{"1", "t0"}, {"2", "t1"}, {"3", "t2"}}));
        EXPECT_EQ(SendDlgItemMessage(d.dialog, 10, LVM_GETITEMCOUNT, 0, 0), 3);
        EXPECT_EQ(SendDlgItemMessage(d.dialog, 10, LVM_GETNEXTITEM, -1, LVNI_SELECTED), -1) << "nothing selected";
        d.SelectRow(10, 1);
        EXPECT_EQ(SendDlgItemMessage(d.dialog, 10, LVM_GETNEXTITEM, -1, LVNI_SELECTED), 1);
        d.SelectRow(10, 1);  // the same row again: no change, no note
        d.SelectRow(10, 7);  // no such row
        EXPECT_EQ(d.Selection(10), 1);
        // Just enough room for "t2" and its terminator. The message returns the length without the
        // terminator, hence 2.
        char text[3];
        LVITEMA item;
        item.iSubItem = 1;
        item.pszText = text;
        item.cchTextMax = sizeof text;
        EXPECT_EQ(SendDlgItemMessage(d.dialog, 10, LVM_GETITEMTEXTA, 2, reinterpret_cast<LPARAM>(&item)), 2);
        EXPECT_STREQ(text, "t2");
        // The activation makes ListProc end the dialog, so this has to be the driver's last step.
        d.ActivateRow(10, 2);
    });
    EXPECT_EQ(DialogBoxParam("TEST_LIST", nullptr, ListProc, 0), 102);
    // The first change comes from selecting row 1 and the second from the activation moving the
    // selection to row 2. The repeated row and the missing row 7 add nothing.
    EXPECT_EQ(g_notes, (std::vector<int>{LVN_ITEMCHANGED, LVN_ITEMCHANGED, LVN_ITEMACTIVATE}));
    EXPECT_EQ(g_selectedAtActivate, 2) << "an activated row is the selected one";
}

TEST_F(DialogList, ARightClickOnTheListAndAnEmptiedList) {
    headless::OnDialog("TEST_LIST", [&](headless::DialogDriver& d) {
        d.SelectRow(10, 0);
        // The selected row goes with the others, so the selection must read as none afterwards.
        SendDlgItemMessage(d.dialog, 10, LVM_DELETEALLITEMS, 0, 0);
        EXPECT_TRUE(d.Rows(10).empty());
        EXPECT_EQ(SendDlgItemMessage(d.dialog, 10, LVM_GETNEXTITEM, -1, LVNI_SELECTED), -1);
        d.ActivateRow(10, 0);  // nothing to activate
        d.RightClickList(10);
    });
    EXPECT_EQ(DialogBoxParam("TEST_LIST", nullptr, ListProc, 0), IDCANCEL);
    // The single change is from the selection at the start. Neither emptying the list nor
    // activating a row that is gone sends a note.
    EXPECT_EQ(g_notes, (std::vector<int>{LVN_ITEMCHANGED, NM_RCLICK}));
}

TEST_F(DialogList, FixedPlacesStayWhereTheTemplateSaysAndTheFlowGoesOn) {
    headless::OnDialog("TEST_LIST", [&](headless::DialogDriver& d) {
        RECT list, owner, button, client;
        ASSERT_TRUE(GetDlgItemRect(d.dialog, 10, &list));
        ASSERT_TRUE(GetDlgItemRect(d.dialog, 11, &owner));
        ASSERT_TRUE(GetDlgItemRect(d.dialog, 1, &button));
        // The list's position and size must match the x, y, w and h of its template line exactly.
        EXPECT_EQ(list.left, 5);
        EXPECT_EQ(list.top, 40);
        EXPECT_EQ(list.Width(), 280);
        EXPECT_EQ(list.Height(), 100);
        EXPECT_EQ(owner.left, 10);
        EXPECT_EQ(owner.top, 150);
        EXPECT_LT(button.top, 40) << "the flow starts at the top as if the fixed controls were not there";
        GetClientRect(d.dialog, &client);
        EXPECT_GE(client.bottom, owner.bottom) << "the dialog holds its fixed controls";
        // Enter presses the default button, whose command ends the dialog; otherwise
        // DialogBoxParam would not return.
        d.Enter();
    });
    DialogBoxParam("TEST_LIST", nullptr, ListProc, 0);
}

}  // namespace
