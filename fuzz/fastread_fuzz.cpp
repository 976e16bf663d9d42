// Fuzz target: arbitrary bytes as "fastread.inf" / "fastread.txt". Every line
// kept is cut at ";" and "//", trimmed, not empty and at most 511 bytes.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/folders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    for (size_t limit : {size_t(3), size_t(1000)}) {
        auto lines = shell::ParseFastReadText(text, limit);
        if (lines.size() > limit) std::abort();
        for (const std::string& line : lines) {
            if (line.empty() || line.size() > 511) std::abort();
            if (line.find(';') != std::string::npos || line.find("//") != std::string::npos) std::abort();
            if (static_cast<uint8_t>(line.front()) <= 0x20 || static_cast<uint8_t>(line.back()) <= 0x20) std::abort();
        }
    }
    return 0;
}
