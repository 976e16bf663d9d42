// Definition file reader.
#include "engine/config/deffile.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "engine/config/decimal.h"
#include "engine/files/ffopen.h"
#include "platform/process.h"
#include "platform/sjis.h"

namespace engine {

namespace {

constexpr size_t kMaxLines = 400;
constexpr size_t kLineBuffer = 512;  // a line holds at most 511 bytes
constexpr size_t kValueReach = 99;   // the value starts within this many bytes after the key's end

struct DefState {
    std::mutex lock;  // guards reading; entries are read-only afterwards
    bool read = false;
    std::vector<TDefEntry> entries;
};

DefState& State() {
    static DefState* state = new DefState;
    return *state;
}

// One line as the C library's fgets reads it into a 512-byte buffer.
size_t NextLine(std::string_view text, size_t pos, char (&line)[kLineBuffer]) {
    std::memset(line, 0, sizeof line);
    size_t n = 0;
    while (pos < text.size() && n < kLineBuffer - 1) {
        char c = text[pos++];
        line[n++] = c;
        if (c == '\n') break;
    }
    return pos;
}

bool ParseLine(char (&line)[kLineBuffer], TDefEntry& out) {
    auto byte = [&](size_t i) { return static_cast<uint8_t>(line[i]); };
    if (byte(0) <= 32 || line[0] == '/') return false;
    for (size_t i = 0; i < kLineBuffer; ++i)
        if (byte(i) <= 32) line[i] = '\0';
    size_t key_end = std::strlen(line);
    size_t value_start = 0;
    for (size_t i = key_end + 1; i <= key_end + kValueReach && i < kLineBuffer; ++i)
        if (line[i] != '\0') {
            value_start = i;
            break;
        }
    if (value_start == 0) return false;
    out.key.assign(line, key_end);
    std::string value(line + value_start);
    // "|" stands for a blank, which a word cannot hold; a trail byte 0x7C
    // of a double-byte character is left alone.
    for (size_t i = 0; i < value.size(); i += platform::CharLength(value, i))
        if (value[i] == '|') value[i] = ' ';
    out.value = std::move(value);
    return true;
}

}  // namespace

std::vector<TDefEntry> ParseDefText(std::string_view text) {
    std::vector<TDefEntry> entries;
    size_t pos = 0;
    char line[kLineBuffer];
    for (size_t count = 0; count < kMaxLines && pos < text.size(); ++count) {
        pos = NextLine(text, pos, line);
        if (std::strncmp(line, "[EOF]", 5) == 0) break;
        TDefEntry entry;
        if (ParseLine(line, entry)) entries.push_back(std::move(entry));
    }
    return entries;
}

int ReadDefFile(const char* name) {
    DefState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    if (state.read) return 0;
    FILE* f = Ffopen(name, "rt");
    if (!f) return 0;  // off the main thread Ffopen gives up; nothing is read
    // No more than 400 full lines can ever be used.
    std::string text;
    char chunk[8192];
    size_t got;
    while (text.size() < kMaxLines * kLineBuffer && (got = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        text.append(chunk, got);
    std::fclose(f);
    state.entries = ParseDefText(text);
    state.read = true;
    static std::once_flag exit_step;
    std::call_once(exit_step, [] { platform::AddExitHandler(FreeDefFile); });
    return 0;
}

void FreeDefFile() {
    DefState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.entries.clear();
    state.entries.shrink_to_fit();
    state.read = false;
}

const std::vector<TDefEntry>& DefinitionList() { return State().entries; }

const std::string* FindDefValue(std::string_view key) {
    for (const TDefEntry& entry : State().entries)
        if (entry.key == key) return &entry.value;
    return nullptr;
}

int GetDefInt(const char* key, int default_value) {
    const std::string* value = key ? FindDefValue(key) : nullptr;
    return value ? ParseDecimal(*value) : default_value;
}

char* GetDefString(const char* key, char* buffer, size_t size, const char* default_value) {
    if (!buffer || size == 0) return buffer;
    const std::string* value = key ? FindDefValue(key) : nullptr;
    const char* text = value ? value->c_str() : (default_value ? default_value : "");
    std::strncpy(buffer, text, size - 1);
    buffer[size - 1] = '\0';
    return buffer;
}

}  // namespace engine
