// The pointer: where it is, whether it shows, where it may go, what it looks like.
#include "platform/cursor.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/core.h"
#include "platform/cursor_file.h"

namespace platform {

namespace {
POINT g_pos;
// False until a position has been set; CursorPos then reports failure instead of a made-up place.
bool g_known = false;
int g_showCount = 0;
bool g_clipped = false;
RECT g_clip;
HCURSOR g_cursor = 0;
}  // namespace

namespace core {

void SetCursorScreenPos(int x, int y) {
    if (g_clipped) {
        // The right and bottom edges lie outside the rectangle: from 0 to 100 the pointer stops at
        // 99. The inner max keeps the upper bound from falling below the lower one for an empty
        // rectangle, which std::clamp requires.
        x = std::clamp(x, g_clip.left, std::max(g_clip.left, g_clip.right - 1));
        y = std::clamp(y, g_clip.top, std::max(g_clip.top, g_clip.bottom - 1));
    }
    g_pos = POINT{x, y};
    g_known = true;
}

bool CursorPos(POINT* pt) {
    if (!g_known) return false;
    *pt = g_pos;
    return true;
}

// g_clip may keep its old value, as it is read only while g_clipped is set.
void ResetCursorState() {
    g_pos = POINT{};
    g_known = false;
    g_showCount = 0;
    g_clipped = false;
    g_cursor = 0;
}

}  // namespace core

// Unlike core::CursorPos, this succeeds before any position is known and then gives the initial
// point.
bool GetCursorPos(POINT* pt) {
    if (!pt) return false;
    *pt = g_pos;
    return true;
}

bool SetCursorPos(int x, int y) {
    core::SetCursorScreenPos(x, y);
    // Passes on the stored position, which may have been clamped, rather than the arguments.
    if (auto fn = core::CurrentBackend().warpCursor) fn(g_pos.x, g_pos.y);
    return true;
}

int ShowCursor(bool show) {
    int before = g_showCount;
    g_showCount += show ? 1 : -1;
    // The backend hears only of a change of sign: 0 to -1 hides the pointer and -1 to 0 shows it,
    // while -1 to -2 only changes the count.
    if ((before >= 0) != (g_showCount >= 0))
        if (auto fn = core::CurrentBackend().cursorVisible) fn(g_showCount >= 0);
    return g_showCount;
}

bool ClipCursor(const RECT* rect) {
    g_clipped = rect != nullptr;
    if (rect) g_clip = *rect;
    if (auto fn = core::CurrentBackend().clipCursor) fn(rect);
    // Setting the current position again pulls a pointer outside the new rectangle into it.
    if (g_clipped) core::SetCursorScreenPos(g_pos.x, g_pos.y);
    return true;
}

HCURSOR LoadCursorFromFile(const std::string& path) {
    if (auto fn = core::CurrentBackend().loadCursor) return fn(path);
    return 0;
}

HCURSOR LoadCursorFromFileSized(const std::string& path, int width, int height) {
    std::vector<uint8_t> bytes;
    // A file that cannot be opened leaves bytes empty, and the decoder's answer decides.
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        uint8_t buf[4096];
        size_t n;
        // A cursor file is small: more than 4 MiB is not one.
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() < (1u << 22))
            bytes.insert(bytes.end(), buf, buf + n);
        std::fclose(f);
    }
    auto image = DecodeCursorFile(bytes, width, height);
    if (!image) return 0;
    if (auto fn = core::CurrentBackend().makeCursor) return fn(*image);
    return 0;
}

bool DestroyCursor(HCURSOR cursor) {
    if (cursor == 0) return false;
    // Deselects the cursor first, so neither g_cursor nor the backend still uses it when it is
    // destroyed.
    if (g_cursor == cursor) SetCursor(0);
    if (auto fn = core::CurrentBackend().destroyCursor) fn(cursor);
    return true;
}

HCURSOR CreateBlankCursor(int width, int height) {
    if (width <= 0 || height <= 0 || width > 256 || height > 256) return 0;
    CursorImage image;
    image.width = width;
    image.height = height;
    // Zero alpha in every pixel makes the image fully transparent.
    image.argb.assign(static_cast<size_t>(width) * height, 0);
    if (auto fn = core::CurrentBackend().makeCursor) return fn(image);
    return 0;
}

HCURSOR GetCursor() { return g_cursor; }

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = g_cursor;
    g_cursor = cursor;
    if (auto fn = core::CurrentBackend().setCursor) fn(cursor);
    return old;
}

}  // namespace platform
