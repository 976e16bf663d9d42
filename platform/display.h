// Display modes as Windows offers them: the list of modes, a test or a
// change of mode, and the desktop's work area. The real display mode never
// changes here (a killed run would leave it changed, and some desktops
// cannot): a full-screen change succeeds when the list holds the mode, and
// the backend then shows the window over the whole desktop as a display of
// that size. Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/win32_types.h"

namespace platform {

constexpr DWORD DM_BITSPERPEL = 0x00040000;
constexpr DWORD DM_PELSWIDTH = 0x00080000;
constexpr DWORD DM_PELSHEIGHT = 0x00100000;
constexpr DWORD DM_DISPLAYFREQUENCY = 0x00400000;

constexpr DWORD CDS_TEST = 0x00000002;
constexpr DWORD CDS_FULLSCREEN = 0x00000004;

constexpr int32_t DISP_CHANGE_SUCCESSFUL = 0;
constexpr int32_t DISP_CHANGE_FAILED = -1;
constexpr int32_t DISP_CHANGE_BADMODE = -2;

struct DEVMODE {
    DWORD dmFields = 0;
    DWORD dmBitsPerPel = 0;
    DWORD dmPelsWidth = 0;
    DWORD dmPelsHeight = 0;
    DWORD dmDisplayFrequency = 0;
};

// The index-th listed mode (0 up); false past the end. The list is read
// once from the machine and kept.
bool EnumDisplaySettings(DWORD index, DEVMODE* mode);
// mode null: back to the desktop's own mode. The fields named in dmFields
// must match a listed mode; CDS_TEST only answers.
int32_t ChangeDisplaySettings(const DEVMODE* mode, DWORD flags);
// The size the display has now: the changed mode while one is in place.
std::optional<std::pair<int, int>> ChangedDisplaySize();
// The desktop's usable area (without panels), in screen coordinates.
RECT GetWorkArea();
// How a display smaller than the desktop fills it: with its aspect kept
// between black bars (the default), or stretched to the whole desktop (the
// fits that undo a panel's widening of a 4:3 mode).
void SetDisplayStretched(bool stretched);
bool IsDisplayStretched();

namespace headless {
// The mode list the headless machine offers (default: a few common modes at
// 32 bits, 60 Hz), and a switch that makes every change fail.
void SetDisplayModes(std::vector<DEVMODE> modes);
void SetDisplayChangesFail(bool fail);
// Every successful non-test change, in order (0 x 0 for a restore).
const std::vector<DEVMODE>& DisplayChanges();
}  // namespace headless

}  // namespace platform
