// "SELFONT" and the font page of the combined dialog: the face list and
// the painted sample.
#include <cstdio>
#include <cstring>

#include "engine/system/mainwindow.h"
#include "platform/sjis.h"
#include "shell/settings_dialog_util.h"
#include "shell/settings_dialogs.h"

namespace shell {

using namespace platform;

namespace {

TFontControls g_dialog;
TFontControls g_page;
// Shared by the dialog and the page: OpenOn overwrites it, and Chosen then changes only its face
// and its angle.
LOGFONTA g_sample;  // what the lists paint with: the working face

constexpr uint32_t kButtonFace = RGB(240, 240, 240);
constexpr int kSampleArea = 1100;

// Null for an empty list or an index out of range. The pointer leads into c.entries, so it is good
// only until that list is rebuilt.
const TFontEntry* Current(const TFontControls& c) {
    return c.current >= 0 && c.current < static_cast<int>(c.entries.size()) ? &c.entries[c.current] : nullptr;
}

void SetSampleFace(const std::string& face, bool vertical) {
    // The angles are in tenths of a degree, so -900 turns the text a quarter turn clockwise,
    // running down the page. Escapement and orientation are kept equal so that the characters turn
    // with the line.
    g_sample.lfEscapement = vertical ? -900 : 0;
    g_sample.lfOrientation = g_sample.lfEscapement;
    // The size limit makes a long name come out cut but still terminated; the "@" takes one byte
    // of that room.
    if (vertical) std::snprintf(g_sample.lfFaceName, sizeof g_sample.lfFaceName, "@%s", face.c_str());
    else std::snprintf(g_sample.lfFaceName, sizeof g_sample.lfFaceName, "%s", face.c_str());
}

void Text(HDC dc, int x, int y, const std::string& text) { TextOutA(dc, x, y, text.data(), static_cast<int>(text.size())); }

// The names are added in the order of c.entries because Chosen uses the row number as an index
// into it. An empty list passes -1, which leaves the box with no selection.
void Fill(const TFontControls& c, HWND dlg) {
    SendDlgItemMessage(dlg, 1009, CB_RESETCONTENT, 0, 0);
    for (const TFontEntry& e : c.entries)
        SendDlgItemMessage(dlg, 1009, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e.name.c_str()));
    SendDlgItemMessage(dlg, 1009, CB_SETCURSEL, static_cast<WPARAM>(c.current), 0);
}

void OpenOn(HWND dlg, TFontControls& c, bool page) {
    c = OpenFontControls(page);
    Fill(c, dlg);
    // The working face is copied first and only its name and angles are replaced, so size and
    // weight stay those of the working face.
    g_sample = FontSample();
    if (const TFontEntry* e = Current(c)) SetSampleFace(e->name, false);
    // The hook keeps a reference to c and is called after this function returns, so c must outlive
    // the window; both callers pass one of the globals above. The angle is read at each paint, so
    // a page that opened with horizontal text turns vertical once a face is chosen.
    SetDlgItemPaintHook(dlg, kSampleArea, [&c, page](HWND, HDC dc, const RECT& rect) {
        PaintFontSample(dc, rect, c, page && c.page && g_sample.lfEscapement != 0);
    });
    if (page)
        for (int b = 0; b < 4; ++b) ShowBox(dlg, kFontBoxIds[b], c.boxes[b]);
}

void Chosen(HWND dlg, TFontControls& c) {
    int sel = static_cast<int>(SendDlgItemMessage(dlg, 1009, CB_GETCURSEL, 0, 0));
    // With nothing selected the list answers -1, and the earlier choice is kept.
    if (sel < 0 || sel >= static_cast<int>(c.entries.size())) return;
    c.current = sel;
    SetSampleFace(c.entries[static_cast<size_t>(sel)].name, c.page);
    // The paint hook draws from c and g_sample, so both must be up to date before the sample area
    // is made to repaint.
    InvalidateRect(GetDlgItem(dlg, kSampleArea), nullptr, true);
}

intptr_t FontDialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        CentreOverMainWindow(dlg);
        OpenOn(dlg, g_dialog, false);
        return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // The choice reaches the settings only here. Cancel and the right button close the
            // dialog without storing, and the next opening rebuilds g_dialog.
            ConfirmFontControls(g_dialog);
            EndDialog(dlg, IDOK);
            return 1;
        case IDCANCEL: EndDialog(dlg, IDCANCEL); return 1;
        case 1009:
            if (HIWORD(wParam) == CBN_SELCHANGE) Chosen(dlg, g_dialog);
            return 1;
        default: return 0;
        }
    case WM_RBUTTONDOWN: EndDialog(dlg, IDCANCEL); return 1;
    default: return 0;
    }
}

}  // namespace

void PaintFontSample(HDC dc, const RECT& rect, const TFontControls& c, bool vertical) {
    FillRect(dc, &rect, CreateSolidBrush(kButtonFace));
    const TFontEntry* e = Current(c);
    if (!e) return;
    // The sample font as the list describes it; in vertical writing the "@"
    // face turned down the page, each column hanging left of its x.
    LOGFONTA lf = g_sample;
    if (!vertical) {
        lf.lfEscapement = lf.lfOrientation = 0;
        // The length is taken before the move, so it covers the terminating zero as well: for
        // "@AB" it is 3, and "A", "B" and the zero each move down one place.
        if (lf.lfFaceName[0] == '@') std::memmove(lf.lfFaceName, lf.lfFaceName + 1, std::strlen(lf.lfFaceName));
    }
    HFONT font = CreateFontIndirectA(&lf);
    SelectObject(dc, font);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, kButtonFace);
    SetTextColor(dc, RGB(0, 0, 0));
    // Listed faces get a fixed notice in place of the sample text. This test comes before the
    // vertical one, so they use the horizontal positions either way.
    if (e->listed) {
        Text(dc, 15, c.page ? 10 : 5, e->name);
        Text(dc, 15, c.page ? 40 : 35, NoSampleText());
    } else if (vertical) {
        // In vertical writing x picks the column: the name stands at 40 and the sample at 80, both
        // starting at the top.
        Text(dc, 40, 0, e->name);
        Text(dc, 80, 0, VerticalFontSampleText());
    } else {
        Text(dc, 15, c.page ? 10 : 5, e->name);
        Text(dc, 15, c.page ? 40 : 35, FontSampleText());
    }
    DeleteObject(font);
}

intptr_t FontPageProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: OpenOn(dlg, g_page, true); return 1;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            // The boxes are read from the window only on OK, since clicks on them are not tracked;
            // this must come before the window is destroyed.
            for (int b = 0; b < 4; ++b) g_page.boxes[b] = BoxChecked(dlg, kFontBoxIds[b]);
            ConfirmFontControls(g_page);
            DestroyWindow(dlg);
            return 1;
        case IDCANCEL: DestroyWindow(dlg); return 1;
        case 1000:
            // Changes g_page and the boxes on screen only. Nothing is stored until OK, so Cancel
            // still undoes a reset.
            ResetFontControls(g_page);
            for (int b = 0; b < 4; ++b) ShowBox(dlg, kFontBoxIds[b], g_page.boxes[b]);
            return 1;
        case 1009:
            if (HIWORD(wParam) == CBN_SELCHANGE) Chosen(dlg, g_page);
            return 1;
        default: return 0;
        }
    default: return 0;
    }
}

void ShowFontDialog() {
    engine::RunPreDialogHook();
    // Must come before the dialog opens, because OpenOn copies FontSample() while the dialog is
    // being initialised.
    BuildFontSample();
    DialogBoxParam("SELFONT", engine::GetMainWindow(), FontDialogProc, 0);
}

}  // namespace shell
