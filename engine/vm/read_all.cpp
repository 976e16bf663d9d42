#include "engine/vm/read_all.h"

#include "platform/sjis.h"

namespace engine {

namespace {
std::string& Names() {
    static std::string names;
    return names;
}
}  // namespace

const std::string& ReadAllNames() { return Names(); }

void SetReadAllNames(std::string_view text) {
    // At most 2047 bytes, never cutting a double-byte character in two.
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + platform::CharLength(text, end);
        if (next > 2047) break;
        end = next;
    }
    Names() = platform::FoldUpper(text.substr(0, end));
}

}  // namespace engine
