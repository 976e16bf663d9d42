// Folder builders and the fast-read file.
#pragma once

#include <string>
#include <vector>

namespace shell {

// Creates every missing level of an on-disk folder path; 0, or 1 when a
// level can neither be entered nor created.
int CreateFolderPath(const std::string& path);
// The same for a fast-read "savedata" folder; a trailing separator is
// dropped first; an empty path gives 1.
int CreateSaveFolder(std::string path);

// The non-empty lines of "fastread.inf", else "fastread.txt", from the
// current folder, each cut at ";" and "//" and trimmed of bytes up to 0x20;
// at most `limit` lines. Empty when neither file opens.
std::vector<std::string> ReadFastReadLines(size_t limit);
// The same rules on given text (tests).
std::vector<std::string> ParseFastReadText(const std::string& text, size_t limit);

}  // namespace shell
