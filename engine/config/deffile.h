// The definition file: "KEY VALUE" lines that the game maker ships, read
// once at start-up through the archive layer. Keys compare with case and the
// first occurrence of a key wins.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct TDefEntry {
    std::string key;
    std::string value;
};

// The file's rules on text in memory: at most 400 lines of up to 511 bytes
// (a longer line is read as several), up to a line that begins with "[EOF]";
// a line that begins with a byte of 32 or less or "/" is a comment; the value
// is the first word that begins within 99 bytes after the key, with every
// "|" (a whole character) turned into a blank.
std::vector<TDefEntry> ParseDefText(std::string_view text);

// Reads the named file once (through Ffopen, text mode); later calls do
// nothing until FreeDefFile. Returns 0.
int ReadDefFile(const char* name);
// Drops the entries (an exit step; also lets tests read another file).
void FreeDefFile();
// The entries in file order.
const std::vector<TDefEntry>& DefinitionList();

// The first entry's value as a decimal integer, else the default.
int GetDefInt(const char* key, int default_value);
// Copies the first entry's value, else the default, into buffer (at most
// size bytes, always NUL-terminated when size > 0); returns buffer.
char* GetDefString(const char* key, char* buffer, size_t size, const char* default_value);
// The value or nullptr, for callers that keep their own std::string.
const std::string* FindDefValue(std::string_view key);

}  // namespace engine
