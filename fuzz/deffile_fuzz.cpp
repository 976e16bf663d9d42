// Fuzz target: arbitrary bytes as the definition file. The reader's rules
// bound what it keeps: at most 400 entries, keys and values that are whole
// words of at most 511 bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/config/deffile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto entries = engine::ParseDefText(text);
    if (entries.size() > 400) std::abort();
    for (const auto& e : entries) {
        if (e.key.empty() || e.value.empty() || e.key.size() > 511 || e.value.size() > 511) std::abort();
        for (char c : e.key)
            if (static_cast<uint8_t>(c) <= 32) std::abort();
        for (char c : e.value)
            if (static_cast<uint8_t>(c) < 32) std::abort();
        if (e.key[0] == '/') std::abort();
    }
    return 0;
}
