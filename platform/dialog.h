// Dialogs in the shape of the system's: a template by name (resources/
// dialogs.h, laid out automatically), a dialog procedure that gets
// WM_INITDIALOG, WM_COMMAND, WM_HSCROLL, WM_NOTIFY and WM_RBUTTONDOWN, and
// the calls on controls by id. The dialog and each control are window
// records, so CenterWindow, EnableWindow, ShowWindow, SetFocus,
// SetWindowText and DestroyWindow work on them. Texts are CP932. Main
// thread only.
//
// A modal dialog runs the nested loop of the boxes: paint, timers and
// posted messages go on, the owner gets no input. Return presses the
// default button, Escape and the close box give IDCANCEL.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/paint.h"
#include "platform/win32_types.h"

namespace platform {

// The procedure answers whether it handled the message (TRUE / FALSE).
using DLGPROC = intptr_t (*)(HWND, UINT, WPARAM, LPARAM);

constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;

// WM_COMMAND notification codes (HIWORD of wParam).
constexpr UINT BN_CLICKED = 0;
constexpr UINT STN_CLICKED = 0;
constexpr UINT CBN_SELCHANGE = 1;
constexpr UINT EN_CHANGE = 0x0300;

// Check states.
constexpr UINT BST_UNCHECKED = 0;
constexpr UINT BST_CHECKED = 1;
constexpr UINT BM_GETCHECK = 0x00F0;
constexpr UINT BM_SETCHECK = 0x00F1;
constexpr UINT EM_LIMITTEXT = 0x00C5;

// Drop-down lists. CB_ADDSTRING / CB_INSERTSTRING take a const char*
// (CP932) in lParam; CB_GETLBTEXT copies into a buffer of at least
// CB_GETLBTEXTLEN + 1 bytes.
constexpr UINT CB_ADDSTRING = 0x0143;
constexpr UINT CB_DELETESTRING = 0x0144;
constexpr UINT CB_GETCOUNT = 0x0146;
constexpr UINT CB_GETCURSEL = 0x0147;
constexpr UINT CB_GETLBTEXT = 0x0148;
constexpr UINT CB_GETLBTEXTLEN = 0x0149;
constexpr UINT CB_INSERTSTRING = 0x014A;
constexpr UINT CB_RESETCONTENT = 0x014B;
constexpr UINT CB_SETCURSEL = 0x014E;
constexpr UINT CB_GETITEMDATA = 0x0150;
constexpr UINT CB_SETITEMDATA = 0x0151;
constexpr LRESULT CB_ERR = -1;

// Track bars. TBM_SETRANGE takes MAKELPARAM(min, max); WM_HSCROLL comes
// with TB_THUMBTRACK while the thumb moves and TB_ENDTRACK when let go,
// lParam the track bar's window.
constexpr UINT TBM_GETPOS = WM_USER;
constexpr UINT TBM_GETRANGEMIN = WM_USER + 1;
constexpr UINT TBM_GETRANGEMAX = WM_USER + 2;
constexpr UINT TBM_SETPOS = WM_USER + 5;
constexpr UINT TBM_SETRANGE = WM_USER + 6;
constexpr UINT TBM_SETRANGEMIN = WM_USER + 7;
constexpr UINT TBM_SETRANGEMAX = WM_USER + 8;
constexpr UINT TBM_SETTICFREQ = WM_USER + 20;
constexpr UINT TBM_SETPAGESIZE = WM_USER + 21;
constexpr WPARAM TB_THUMBPOSITION = 4;
constexpr WPARAM TB_THUMBTRACK = 5;
constexpr WPARAM TB_ENDTRACK = 8;

// Tab controls: TCM_INSERTITEMA takes the index in wParam and a TCITEMA*.
constexpr UINT TCM_GETITEMCOUNT = 0x1304;
constexpr UINT TCM_INSERTITEMA = 0x1307;
constexpr UINT TCM_DELETEALLITEMS = 0x1309;
constexpr UINT TCM_GETCURSEL = 0x130B;
constexpr UINT TCM_SETCURSEL = 0x130C;
constexpr UINT TCIF_TEXT = 0x0001;
constexpr UINT TCIF_PARAM = 0x0008;
struct TCITEMA {
    UINT mask = 0;
    DWORD dwState = 0;
    DWORD dwStateMask = 0;
    const char* pszText = nullptr;
    int cchTextMax = 0;
    int iImage = -1;
    LPARAM lParam = 0;
};
struct NMHDR {
    HWND hwndFrom = nullptr;
    uintptr_t idFrom = 0;
    int code = 0;
};
constexpr int TCN_SELCHANGE = -551;

// List views (report style: columns, rows of texts, one selected row).
// LVM_INSERTCOLUMNA takes the index in wParam and an LVCOLUMNA*; the item
// calls take an LVITEMA* (iItem the row, iSubItem the column).
constexpr UINT LVM_GETITEMCOUNT = 0x1004;
constexpr UINT LVM_INSERTITEMA = 0x1007;
constexpr UINT LVM_DELETEALLITEMS = 0x1009;
constexpr UINT LVM_GETNEXTITEM = 0x100C;
constexpr UINT LVM_INSERTCOLUMNA = 0x101B;
constexpr UINT LVM_SETITEMSTATE = 0x102B;
constexpr UINT LVM_GETITEMTEXTA = 0x102D;
constexpr UINT LVM_SETITEMTEXTA = 0x102E;
constexpr UINT LVM_SETEXTENDEDLISTVIEWSTYLE = 0x1036;
constexpr UINT LVIF_TEXT = 0x0001;
constexpr UINT LVIS_SELECTED = 0x0002;
constexpr UINT LVNI_SELECTED = 0x0002;
constexpr UINT LVCF_WIDTH = 0x0002;
constexpr UINT LVCF_TEXT = 0x0004;
struct LVCOLUMNA {
    UINT mask = 0;
    int fmt = 0;
    int cx = 0;
    const char* pszText = nullptr;
    int cchTextMax = 0;
    int iSubItem = 0;
};
struct LVITEMA {
    UINT mask = 0;
    int iItem = 0;
    int iSubItem = 0;
    UINT state = 0;
    UINT stateMask = 0;
    char* pszText = nullptr;  // LVM_GETITEMTEXTA fills cchTextMax bytes
    int cchTextMax = 0;
    int iImage = 0;
    LPARAM lParam = 0;
};
// WM_NOTIFY codes of a list view: the selection moved, a row was activated
// (double click or Return), a right click on the list.
constexpr int LVN_ITEMCHANGED = -101;
constexpr int LVN_ITEMACTIVATE = -114;
constexpr int NM_RCLICK = -5;
struct NMITEMACTIVATE {
    NMHDR hdr;
    int iItem = -1;
    int iSubItem = 0;
};

// Control kinds of the templates.
enum class DialogControlKind {
    kButton,   // push button: BN_CLICKED
    kCheck,    // check box: toggles, BN_CLICKED
    kRadio,    // radio button: checks itself, clears its group, BN_CLICKED
    kText,     // static text (flag "center" centres it)
    kIcon,     // the program's icon, by resource name in the text
    kLink,     // link label: one line, blue, underlined, centred; STN_CLICKED
    kGroup,    // group label (a frame's title)
    kEdit,     // single-line edit, bounded in CP932 bytes (flag max=N)
    kCombo,    // drop-down list: CBN_SELCHANGE
    kSlider,   // track bar: WM_HSCROLL
    kTab,      // tab control: WM_NOTIFY TCN_SELCHANGE; pages are child dialogs
    kOwner,    // owner-painted area: drawn by the paint hook
    kList,     // list view, report style, whole rows selected: WM_NOTIFY
};

// What a procedure's paint hook gets: a DC over the control's own surface
// (FillRect, SelectObject of a font, SetTextColor, SetBkMode and TextOutA
// work on it) and the control's client rectangle.
using DialogPaintHook = std::function<void(HWND control, HDC dc, const RECT& rect)>;

// Modal: returns the EndDialog result, -1 when the template is unknown or
// the dialog could not be made.
intptr_t DialogBoxParam(std::string_view templateName, HWND owner, DLGPROC proc, LPARAM param);
// Modeless: shown when the template says "visible" or by ShowWindow. With a
// dialog as owner it is a child page drawn inside that dialog (the pages of
// a tab control). Null for an unknown template.
HWND CreateDialogParam(std::string_view templateName, HWND owner, DLGPROC proc, LPARAM param);
// Ends a modal dialog with the result once its procedure returns (a
// modeless one is ended by DestroyWindow).
bool EndDialog(HWND dialog, intptr_t result);
bool IsDialog(HWND hwnd);
// The template a dialog was made from ("" when not a dialog).
std::string GetDialogTemplateName(HWND dialog);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
bool SetDlgItemText(HWND dialog, int id, std::string_view text);
std::string GetDlgItemText(HWND dialog, int id);
// The text cut to fewer than maxBytes bytes at a whole character, as a
// buffer of maxBytes with its NUL would hold it.
std::string GetDlgItemText(HWND dialog, int id, size_t maxBytes);
bool SetDlgItemInt(HWND dialog, int id, int value);
bool CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
// Checks `check` and clears the other radio buttons of first..last.
bool CheckRadioButton(HWND dialog, int first, int last, int check);
// The messages above (BM_*, EM_LIMITTEXT, CB_*, TBM_*, TCM_*, WM_SETTEXT,
// WM_GETTEXTLENGTH) on a control; 0 for others or a missing control.
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT SendControlMessage(HWND control, UINT message, WPARAM wParam, LPARAM lParam);
// The kind of a control (nullopt-like: false when the id has none).
bool GetDlgItemKind(HWND dialog, int id, DialogControlKind* kind);
// Installs the paint hook of a control (any kind; an owner-painted area has
// nothing else). It runs whenever the control is drawn.
bool SetDlgItemPaintHook(HWND dialog, int id, DialogPaintHook hook);
// Runs the hook into the control's surface now and returns it (what the
// backends show); nullopt without a hook.
std::optional<Surface> PaintDlgItem(HWND dialog, int id);
// The control's place in the dialog's client area, as laid out.
bool GetDlgItemRect(HWND dialog, int id, RECT* rect);

// Templates: the compiled-in set, plus any a caller adds (the text format
// of resources/dialogs.h). False, with the line in *error, on a bad line.
bool AddDialogTemplates(std::string_view text, std::string* error = nullptr);
bool HasDialogTemplate(std::string_view name);

}  // namespace platform
