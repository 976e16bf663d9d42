/*
 * Creates save folders and loads the short list of lines kept in a fast-read text.
 * ReadFastReadLines takes the first of two file names that resolves and opens, then hands the
 * whole text to ParseFastReadText, which does the cutting, trimming and limiting. CreateSaveFolder
 * stands apart from that path, and no state is kept between calls.
 */
#include "shell/folders.h"

#include <fstream>
#include <sstream>

#include "engine/files/atomic_file.h"
#include "platform/pathmap.h"

namespace shell {

namespace {

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 0x20) --e;
    return s.substr(b, e - b);
}

}  // namespace

int CreateSaveFolder(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return 1;
    return engine::CreateFolderPath(path) ? 0 : 1;
}

std::vector<std::string> ParseFastReadText(const std::string& text, size_t limit) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // The limit is tested before a line is read, so a limit of 0 gives an empty list; lines that
    // end up blank do not count towards it.
    while (lines.size() < limit && std::getline(in, line)) {
        if (line.size() > 511) line.resize(511);
        size_t cut = line.find(';');
        if (cut != std::string::npos) line.resize(cut);
        cut = line.find("//");
        if (cut != std::string::npos) line.resize(cut);
        // The file is read in binary, so this also removes the carriage return of a CR LF ending.
        line = Trim(line);
        if (!line.empty()) lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> ReadFastReadLines(size_t limit) {
    for (const char* name : {"fastread.inf", "fastread.txt"}) {
        auto disk = platform::ResolvePlainName(".", name);
        if (!disk) continue;
        std::ifstream in(*disk, std::ios::binary);
        if (!in) continue;
        std::stringstream text;
        text << in.rdbuf();
        return ParseFastReadText(text.str(), limit);
    }
    return {};
}

}  // namespace shell
