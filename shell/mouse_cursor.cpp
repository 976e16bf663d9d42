// Hiding the mouse cursor behind the blank "NO_CURSOR", and the class cursor.
#include <string>

#include "engine/files/archive.h"
#include "platform/cursor.h"
#include "platform/pathmap.h"
#include "shell/mouse_events.h"

namespace shell {

using namespace platform;

namespace {

struct TCursorState {
    HCURSOR no_cursor = 0;  // "NO_CURSOR", made at the first hiding
    bool holds_saved = false;
    HCURSOR saved = 0;  // the cursor in place before hiding (0 = the arrow)
    bool hidden = false;
};
TCursorState g_cursor;

}  // namespace

// After every button message and move of the mouse-event handler: the
// window's own cursor would come back otherwise.
void ReapplyHiddenCursor() {
    if (g_cursor.hidden) SetCursor(g_cursor.no_cursor);
}

void HideMouseCursor() {
    if (g_cursor.hidden) return;
    if (!g_cursor.no_cursor) g_cursor.no_cursor = CreateBlankCursor(32, 32);
    g_cursor.saved = SetCursor(g_cursor.no_cursor);
    g_cursor.holds_saved = true;
    g_cursor.hidden = true;
}

void RestoreMouseCursor() {
    if (!g_cursor.holds_saved) return;
    SetCursor(g_cursor.saved);
    g_cursor.holds_saved = false;
    g_cursor.hidden = false;
}

int IsMouseCursorShown() { return g_cursor.holds_saved ? 0 : 1; }

void LoadClassCursor() {
    const std::string base = engine::GetArchiveBaseDirOnDisk();
    if (auto path = ResolvePath("movie\\cursor.cur", base)) {
        if (HCURSOR c = LoadCursorFromFileSized(*path, 32, 32)) {
            SetCursor(c);
            return;
        }
    }
    SetCursor(0);
}

void ResetCursorForTests() { g_cursor = TCursorState{}; }

}  // namespace shell
