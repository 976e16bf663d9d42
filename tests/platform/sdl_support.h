// Shared by the SDL2 backend tests: a window whose paint puts a known test
// pattern on its client area, and a log of the key messages it gets.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "engine/system/mainwindow.h"
#include "platform/message.h"
#include "platform/paint.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace sdlsupport {

using namespace platform;

// Pixel (x, y) of the test pattern, as B, G, R.
inline std::array<uint8_t, 3> Pattern(int x, int y) {
    // The casts keep the low 8 bits: (100, 2) gives B = 500 - 256 = 244, G = 6 and, as 100 ^ 2 is
    // 102, R = 754 - 512 = 242.
    return {static_cast<uint8_t>(x * 5), static_cast<uint8_t>(y * 3), static_cast<uint8_t>((x ^ y) * 7 + 40)};
}

struct KeyLog {
    UINT message;
    WPARAM vk;
    LPARAM lParam;
};
// `inline` gives the program a single copy of the logs, however many files include this header.
inline std::vector<KeyLog> g_keys;
inline std::vector<UINT> g_other;

// Noting a message does not consume it: apart from WM_CLOSE and WM_PAINT, which return 1, the
// result is 0.
inline int PaintsPattern(HWND h, UINT m, WPARAM wp, LPARAM lp) {
    switch (m) {
        case WM_KEYDOWN: case WM_KEYUP: case WM_SYSKEYDOWN: case WM_SYSKEYUP: g_keys.push_back({m, wp, lp}); break;
        case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_LBUTTONUP: case WM_APP: g_other.push_back(m); break;
        case WM_SYSCOMMAND:
            if (wp == SC_CLOSE) g_other.push_back(m);
            break;
        case WM_CLOSE: return 1;  // the window stays
        default: break;
    }
    if (m != WM_PAINT) return 0;
    RECT c;
    GetClientRect(h, &c);
    int w = c.Width(), ht = c.Height();
    // Rows of a DIB are padded to a multiple of 4 bytes: a width of 159 has 477 bytes of pixels
    // and a stride of 480.
    std::vector<uint8_t> bits(static_cast<size_t>((w * 3 + 3) & ~3) * ht);
    int stride = (w * 3 + 3) & ~3;
    for (int y = 0; y < ht; ++y)
        for (int x = 0; x < w; ++x) {
            auto p = Pattern(x, y);
            std::copy(p.begin(), p.end(), &bits[static_cast<size_t>(y) * stride + x * 3]);
        }
    BITMAPINFO info{};
    info.bmiHeader.biWidth = w;
    // A negative height means rows from top to bottom, as the loop above wrote them; a positive
    // one would turn the picture over.
    info.bmiHeader.biHeight = -ht;
    info.bmiHeader.biBitCount = 24;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    StretchDIBits(dc, 0, 0, w, ht, 0, 0, w, ht, bits.data(), &info, DIB_RGB_COLORS, SRCCOPY);
    EndPaint(h, &ps);
    (void)lp;
    return 1;
}

inline HWND MakePatternWindow(int x, int y, int w, int h, const std::string& title) {
    WNDCLASS cls;
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = engine::MainWindowProc;
    cls.className = "SORVEK_EXEC_CLASS";
    RegisterClass(cls);
    DWORD style = WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX;
    RECT r{0, 0, w, h};
    AdjustWindowRect(&r, style, false);
    RECT frame = r;
    // AdjustWindowRect gives the frame's left and top as zero or negative offsets, so adding them
    // puts the client area, not the frame, at (x, y).
    HWND hwnd = CreateWindowEx(0, "SORVEK_EXEC_CLASS", title, style, x + frame.left, y + frame.top, r.Width(),
                               r.Height(), nullptr, false);
    engine::SetMainWindow(hwnd);
    // Registered before ShowWindow, so that the first paint already draws the pattern.
    engine::AddMessageHandler(PaintsPattern);
    ShowWindow(hwnd, SW_SHOW);
    g_keys.clear();
    g_other.clear();
    return hwnd;
}

// Compares a read-back frame with the pattern; the first difference, or "".
inline std::string CompareWithPattern(const Surface& s) {
    // The surface's own size bounds the comparison: a caller may lower `height` to check just the
    // upper rows, and a surface without pixels counts as equal.
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const uint8_t* p = &s.pixels[static_cast<size_t>(y) * s.stride + x * 3];
            auto e = Pattern(x, y);
            if (p[0] != e[0] || p[1] != e[1] || p[2] != e[2])
                return "pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + std::to_string(p[0]) + "/" +
                       std::to_string(p[1]) + "/" + std::to_string(p[2]);
        }
    return "";
}

}  // namespace sdlsupport
