// The installed font families a font chooser offers: scalable fonts that
// cover Japanese, each family once under its Japanese name in CP932. The
// list is built once and again only after the known font set changes (a
// font added for the run), since fontconfig's listing is slow.
#pragma once

#include <string>
#include <vector>

namespace platform {

struct FontFamilyInfo {
    std::string name;  // CP932, at most 31 bytes
    // Monospaced, dual-width or character-cell: Japanese fixed fonts mix
    // half and full widths, so dual counts as fixed.
    bool fixed = false;
};

// Sorted by name (bytes). A family whose name does not convert to CP932 or
// needs 32 bytes or more is left out: a cut name would name no font.
std::vector<FontFamilyInfo> ListJapaneseFontFamilies();

// How many times the list was built (tests check it is built once).
int FontFamilyListBuilds();

}  // namespace platform
