// The full-screen mode list of the screen pages (the screen options dialog
// and the settings dialogs' screen page): the standard entries, the two
// wide-monitor measures and every display mode that fits the picture, with
// the entry that shows the stored choice.
#pragma once

#include <string>
#include <vector>

#include "platform/display.h"

namespace shell {

struct TScreenModeEntry {
    int rate = 0, bits = 0;
    // The mode's aspect class (0 to 2), or 3 and 4 for the wide measures.
    int kind = 0;
    int width = 0, height = 0;  // 0 x 0 for the standard entries
    std::string label;          // CP932, the drop-down's text
};

// Everything the list depends on, so that it is built without side effects.
struct TScreenModeQuery {
    bool detect_wide = true;          // DETECTWIDEMONITOR
    int desktop_w = 0, desktop_h = 0;
    int picture_w = 640, picture_h = 480;  // CLIENT_WIDTH x CLIENT_HEIGHT
    bool wide_mode = false;           // registry WideMode
    int reduction = 0;                // the window reduction level (0 to 2)
    std::vector<platform::DEVMODE> modes;
    // The stored choice: FullScFreq, FullScBits, FullScWide5 and
    // RegWidth3 x RegHeight3 (0 when unset).
    int stored_rate = 0, stored_bits = 0, stored_kind = 0, stored_w = 0, stored_h = 0;
};

struct TScreenModeList {
    std::vector<TScreenModeEntry> entries;
    int selected = 0;
};

TScreenModeList BuildScreenModeList(const TScreenModeQuery& query);
// The query from the definition keys, the registry, the desktop and the
// machine's display modes.
TScreenModeQuery CurrentScreenModeQuery();

}  // namespace shell
