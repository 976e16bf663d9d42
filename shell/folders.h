// The save folder of the fast-read file, and the file itself.
#pragma once

#include <string>
#include <vector>

namespace shell {

// Creates every missing level of a fast-read "savedata" folder (through
// engine::CreateFolderPath); a trailing separator is dropped first. 0, or 1
// when a level can neither be entered nor created or the path is empty.
int CreateSaveFolder(std::string path);

// The non-empty lines of "fastread.inf", else "fastread.txt", from the
// current folder, each cut at ";" and "//" and trimmed of bytes up to 0x20;
// at most `limit` lines. Empty when neither file opens.
std::vector<std::string> ReadFastReadLines(size_t limit);
// The same rules on given text (tests).
std::vector<std::string> ParseFastReadText(const std::string& text, size_t limit);

}  // namespace shell
