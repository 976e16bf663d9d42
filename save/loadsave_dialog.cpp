/*
 * Runs the modal dialog in which the player picks a slot to load or save, and returns that slot or
 * -1. RunLoadSaveDialog passes its arguments to Init through the dialog's creation parameter, and
 * the window procedure then works on the single g_state. A timer polls the list: Tick notices a
 * new selection, updates the texts and the preview, and decides whether OK may be pressed. Finish
 * stores the current page for the next opening and ends the dialog, and the result is read from
 * g_state after the window is gone.
 */
#include "save/loadsave_dialog.h"

#include <string>
#include <vector>

#include "engine/config/registry.h"
#include "engine/system/mainwindow.h"
#include "engine/system/windowutil.h"
#include "engine/vm/builtin.h"
#include "graphics/pages/command_args.h"
#include "graphics/pages/page.h"
#include "platform/dialog.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/sjis.h"
#include "platform/window.h"
#include "save/loadsave_rows.h"
#include "save/slot_commands.h"

namespace save {

using namespace platform;

namespace {

// These must match the ids of the LOADSAVE template, which is looked up by name when the dialog
// opens.
constexpr int kTab = 1048, kList = 1010, kFrame = 1051, kPrompt = 1052, kChapter = 1057, kDate = 1049,
              kComment = 1050, kPreview = 1061;
constexpr uintptr_t kTimer = 65539;
// Fifty polls a second, so a selection seems to take effect at once.
constexpr UINT kTickMs = 20;
constexpr const char* kBaseValue = "LOADSAVEDLG_NumBase";

// A u8 literal has type char8_t in C++20, hence the cast before the conversion to the CP932 text
// used for the controls.
std::string Sjis(const char8_t* text) { return Utf8ToCp932(reinterpret_cast<const char*>(text)); }

// The one dialog that may be open.
struct TLoadSaveState {
    bool load = true;
    int32_t highlighted = -1;
    // First slot number of the page shown: 101 for the first tab, 201 for the second.
    int32_t base = 101;
    // Compared on every tick, so the texts and the thumbnail are reloaded when the slot changes
    // and not fifty times a second.
    int32_t selected = -1;  // the slot of the last tick
    // Holds a slot only while a choosable row is selected; -1 stands for no choice and for cancel
    // alike.
    int32_t result = -1;
    // Owned by the dialog and released through FreePreview.
    graphics::TPage* preview = nullptr;
    RECT previewRect{10, 202, 9999, 9999};
    // In the order of the list control, so a row index from the control is also an index here.
    std::vector<TSaveListRow> rows;
};
// Outlives the window, so the result can still be read after the dialog closes; Init resets it at
// each opening.
TLoadSaveState g_state;
bool g_open = false;

// Lives on the stack of RunLoadSaveDialog. Init copies what it needs, so no pointer to it is kept.
struct TRequest {
    int mode;
    int32_t highlighted;
};

// Clearing the pointer makes a second call harmless, which matters because both Finish and
// RunLoadSaveDialog call this.
void FreePreview() {
    if (g_state.preview) graphics::FreePage(g_state.preview, 1);
    g_state.preview = nullptr;
}

void AddSaveListRow(HWND dialog, const TSaveListRow& row) {
    // The present item count is the index of the next free row, so rows are appended in order.
    const int at = static_cast<int>(SendDlgItemMessage(dialog, kList, LVM_GETITEMCOUNT, 0, 0));
    // Copies in the order of the columns made by Init. The item structure wants a writable char
    // pointer, and these strings stay alive through all the messages below.
    std::string cells[] = {row.number, row.chapter, row.comment, row.date, row.label};
    LVITEMA item;
    item.mask = LVIF_TEXT;
    item.iItem = at;
    item.pszText = cells[0].data();
    SendDlgItemMessage(dialog, kList, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    // Cell 0 came with the inserted item; the other four are set as its subitems.
    for (int k = 1; k < 5; ++k) {
        item.iSubItem = k;
        item.pszText = cells[k].data();
        SendDlgItemMessage(dialog, kList, LVM_SETITEMTEXTA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
    }
}

// Control and rows are refilled together and must stay that way, since Tick uses the row index of
// one to look into the other.
void FillSaveListPage(HWND dialog) {
    SendDlgItemMessage(dialog, kList, LVM_DELETEALLITEMS, 0, 0);
    g_state.rows = SaveListRows(g_state.base, g_state.highlighted);
    for (const TSaveListRow& row : g_state.rows) AddSaveListRow(dialog, row);
}

void LoadSlotThumbnail(int32_t slot) {
    FreePreview();
    g_state.preview = ReadSlotThumbnail(slot);
    // A thumbnail of 160 by 120 gives the rectangle 10, 202, 170, 322; without one the placeholder
    // bounds return.
    g_state.previewRect = g_state.preview ? RECT{10, 202, 10 + g_state.preview->width, 202 + g_state.preview->height}
                                          : RECT{10, 202, 9999, 9999};
}

void InvalidatePreview(HWND dialog) {
    if (HWND area = GetDlgItem(dialog, kPreview)) InvalidateRect(area, nullptr, false);
}

// The preview 1:1 at the area's top left, the dialog's face around it.
void PaintPreview(HWND, HDC dc, const RECT& rect) {
    // Painted first over the whole area, so that no part of an earlier, larger thumbnail remains
    // beside a smaller one.
    FillRect(dc, &rect, GetStockBrush(LTGRAY_BRUSH));
    const graphics::TPage* page = g_state.preview;
    if (!page) return;
    BITMAPINFO info;
    info.bmiHeader.biWidth = page->info.header.width;
    info.bmiHeader.biHeight = page->info.header.height;
    info.bmiHeader.biBitCount = page->info.header.bitCount;
    // Source and destination have the same size, so nothing is scaled.
    StretchDIBits(dc, 0, 0, page->width, page->height, 0, 0, page->width, page->height, page->bits, &info,
                  DIB_RGB_COLORS, SRCCOPY);
}

void Init(HWND dialog, const TRequest& request) {
    g_state = TLoadSaveState{};
    g_state.load = request.mode != 0;
    g_state.highlighted = request.highlighted;
    engine::CenterWindow(dialog, GetParent(dialog));
    const int stored = engine::ReadRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), kBaseValue, 101);
    g_state.base = SaveListBase(stored, g_state.load);
    // The eleventh tab, automatic and quick saves, is offered for loading and left out when
    // saving.
    const int tabs = g_state.load ? 11 : 10;
    for (int i = 0; i < tabs; ++i) {
        std::string label = i < 10 ? "Page " + std::to_string(i + 1) : "Auto / Quick";
        TCITEMA tab;
        tab.mask = TCIF_TEXT;
        tab.pszText = label.c_str();
        SendDlgItemMessage(dialog, kTab, TCM_INSERTITEMA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&tab));
    }
    const std::string names[] = {"No", Sjis(u8"章題"), Sjis(u8"コメント"), Sjis(u8"日時"), "NEW"};
    const int widths[] = {40, 160, 240, 120, 40};
    for (int k = 0; k < 5; ++k) {
        LVCOLUMNA col;
        col.mask = LVCF_TEXT | LVCF_WIDTH;
        col.cx = widths[k];
        col.pszText = names[k].c_str();
        SendDlgItemMessage(dialog, kList, LVM_INSERTCOLUMNA, static_cast<WPARAM>(k), reinterpret_cast<LPARAM>(&col));
    }
    SendDlgItemMessage(dialog, kList, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, 0);
    // Reverses the base formula of the tab change: 101 / 100 - 1 is tab 0, and 1101 / 100 - 1 is
    // tab 10.
    SendDlgItemMessage(dialog, kTab, TCM_SETCURSEL, static_cast<WPARAM>(g_state.base / 100 - 1), 0);
    FillSaveListPage(dialog);
    SetWindowText(dialog, g_state.load ? Sjis(u8"データのロード") : Sjis(u8"データのセーブ"));
    SetDlgItemText(dialog, kPrompt,
                   g_state.load ? Sjis(u8"ロードするデータを選択してください") : Sjis(u8"セーブする場所を選択してください"));
    SetDlgItemText(dialog, IDOK, g_state.load ? Sjis(u8"ロード") : Sjis(u8"セーブ"));
    SetDlgItemText(dialog, kChapter, "");
    SetDlgItemText(dialog, kDate, "");
    SetDlgItemText(dialog, kComment, "");
    g_state.selected = -1;
    g_state.result = -1;
    // Stays disabled until Tick finds a choosable row.
    EnableWindow(GetDlgItem(dialog, IDOK), false);
    // This control is removed, not filled; the preview is painted through the hook on its own
    // area.
    if (HWND frame = GetDlgItem(dialog, kFrame)) DestroyWindow(frame);
    SetDlgItemPaintHook(dialog, kPreview, PaintPreview);
    // Started last, when the list, the rows and the state that Tick reads are all in place.
    SetTimer(dialog, kTimer, kTickMs);
}

// The notification handler does not react to plain selection changes, so this poll is what finds
// them. It is also called directly on an activation, and a repeated call for the same slot does
// nothing.
void Tick(HWND dialog) {
    const int row = static_cast<int>(SendDlgItemMessage(dialog, kList, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
    const int32_t slot = SaveListSlot(g_state.base, row);
    if (slot == g_state.selected) return;
    g_state.selected = slot;
    FreePreview();
    g_state.previewRect = RECT{10, 202, 9999, 9999};
    // Erases the old picture even when the function leaves early below; the second call at the end
    // shows the new one.
    InvalidatePreview(dialog);
    EnableWindow(GetDlgItem(dialog, IDOK), false);
    // A stale slot must not stay behind a row that cannot be chosen: an
    // activation would press OK with it.
    g_state.result = -1;
    // The bounds test protects the access to rows that follows.
    if (slot == -1 || row < 0 || static_cast<size_t>(row) >= g_state.rows.size()) {
        SetDlgItemText(dialog, kDate, "");
        SetDlgItemText(dialog, kComment, "");
        return;
    }
    const TSaveListRow& r = g_state.rows[static_cast<size_t>(row)];
    SetDlgItemText(dialog, kChapter, r.chapter);
    SetDlgItemText(dialog, kComment, r.comment);
    SetDlgItemText(dialog, kDate, r.date);
    // The texts are shown for a row that cannot be chosen too; OK, the thumbnail and the result
    // depend on this test.
    if (SaveListRowChoosable(g_state.load, r)) {
        EnableWindow(GetDlgItem(dialog, IDOK), true);
        LoadSlotThumbnail(slot);
        g_state.result = slot;
    }
    InvalidatePreview(dialog);
}

void Finish(HWND dialog, bool cancelled) {
    // Stopped before the rest is torn down, so no tick can load another preview into a closing
    // dialog.
    KillTimer(dialog, kTimer);
    if (cancelled) g_state.result = -1;
    FreePreview();
    SendDlgItemMessage(dialog, kList, LVM_DELETEALLITEMS, 0, 0);
    EndDialog(dialog, 0);
    // Written on cancel as well as on OK, so the dialog reopens on the page last viewed.
    engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), kBaseValue, g_state.base);
}

// Sends the message that a click would send, and the command is handled before this returns. It
// does not look at whether the button is enabled, so callers have to check that themselves.
void Press(HWND dialog, int id) {
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Script arguments 1 and 2 are the mode, where nonzero means load, and the highlighted slot.
int LoadSaveDialog(int32_t n, int) {
    graphics::TCommandArgs a{n};
    return graphics::Result(RunLoadSaveDialog(a.Int(1), a.Int(2)));
}

}  // namespace

intptr_t LoadSaveDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            Init(dialog, *reinterpret_cast<const TRequest*>(lParam));
            return 1;
        case WM_TIMER:
            if (wParam == kTimer) Tick(dialog);
            return 1;
        case WM_NOTIFY: {
            const auto* note = reinterpret_cast<const NMHDR*>(lParam);
            if (!note) return 0;
            if (note->idFrom == kTab && note->code == TCN_SELCHANGE) {
                const int tab = static_cast<int>(SendDlgItemMessage(dialog, kTab, TCM_GETCURSEL, 0, 0));
                // Tab 3 gives base 401, and tab 10, present when loading, gives 1101.
                g_state.base = tab * 100 + 101;
                FillSaveListPage(dialog);
            } else if (note->idFrom == kList && note->code == LVN_ITEMACTIVATE) {
                // The tick that follows a selection may not have come yet.
                Tick(dialog);
                // Without this test an activated row that cannot be chosen would close the dialog
                // although OK is disabled.
                if (g_state.result != -1) Press(dialog, IDOK);
            } else if (note->idFrom == kList && note->code == NM_RCLICK) {
                // The list reports right clicks on itself by notification, while those on the
                // dialog's own area arrive as WM_RBUTTONDOWN; both cancel.
                Press(dialog, IDCANCEL);
            }
            return 1;
        }
        case WM_RBUTTONDOWN: Press(dialog, IDCANCEL); return 1;
        case WM_COMMAND:
            if (LOWORD(static_cast<DWORD>(wParam)) == IDOK) {
                Finish(dialog, false);
                return 1;
            }
            if (LOWORD(static_cast<DWORD>(wParam)) == IDCANCEL) {
                Finish(dialog, true);
                return 1;
            }
            return 0;
        default: return 0;
    }
}

int32_t RunLoadSaveDialog(int mode, int32_t highlighted) {
    // One at a time: a script thread that asks again while it is open waits.
    if (g_open) return -1;
    // Comes after the guard, so a refused second call does not run the hook.
    engine::RunPreDialogHook();
    TRequest request{mode, highlighted};
    g_open = true;
    // Blocks until EndDialog takes effect, but messages are still handled meanwhile, so this
    // function can be entered again and g_open has to be set first.
    DialogBoxParam("LOADSAVE", engine::GetMainWindow(), LoadSaveDlgProc, reinterpret_cast<LPARAM>(&request));
    g_open = false;
    FreePreview();
    return g_state.result;
}

// Null while no thumbnail is shown. The page stays owned by the dialog and is freed at the next
// change of slot or at closing, so callers must not keep the pointer.
const graphics::TPage* LoadSaveDialogPreview() { return g_state.preview; }

void RegisterLoadSaveDialogCommand() {
    // Static, so the rows remain valid after this function returns.
    static const engine::TBuiltinRow rows[] = {
        {0x9af10167, "loadsave_dialog", engine::TBuiltinKind::kOrdinary, LoadSaveDialog},
    };
    engine::RegisterBuiltinRows(rows);
}

}  // namespace save
