// The four IPA font files tools/setup installs, for the text tests. Tests
// that draw call UseIpaFontsOnly so that what other fonts a machine has
// cannot change their pixels.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi_text.h"

namespace testsupport {

inline const std::string kIpaGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
inline const std::string kIpaPGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipagp.ttf";
inline const std::string kIpaMincho = "/usr/share/fonts/opentype/ipafont-mincho/ipam.ttf";
inline const std::string kIpaPMincho = "/usr/share/fonts/opentype/ipafont-mincho/ipamp.ttf";

inline std::vector<std::string> IpaFontFiles() { return {kIpaGothic, kIpaPGothic, kIpaMincho, kIpaPMincho}; }

// False (and the test is skipped, or failed under CI) when a file is missing.
inline bool HaveIpaFonts() {
    for (const auto& f : IpaFontFiles()) {
        if (std::filesystem::exists(f)) continue;
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") ADD_FAILURE() << "missing font file " << f << " (tools/setup installs it)";
        return false;
    }
    return true;
}

inline void UseIpaFontsOnly() { platform::UseOnlyFontFiles(IpaFontFiles()); }

}  // namespace testsupport
