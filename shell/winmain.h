// The program's entry: start-up in its fixed order, the start script, the
// run loop with its restarts after loads and returns to the title, and the
// exit steps.
#pragma once

#include <string>
#include <vector>

namespace shell {

// The game folder: the first argument that is not an option ("/DEBUG:..."
// and "--..."), else empty (the current directory).
std::string FindGameFolder(const std::vector<std::string>& args);
// The arguments after the program's name, joined with blanks.
std::string JoinArguments(const std::vector<std::string>& args);

// Runs the program from the current directory; returns the exit code when
// start-up gives up before the run loop, or after the exit steps.
int WinMain(const std::vector<std::string>& args);

// Whether the fast-read file's folder also serves as the hard-disk archive
// cache: the game runs from a read-only medium on another device than that
// folder (the Linux form of a slow removable drive). Tests replace it.
extern bool (*UseArchiveCacheFolder)(const std::string& game_folder, const std::string& cache_folder);

// The start event raised before every run of the interpreter.
constexpr unsigned kStartEventKey = 0x38579896u;

}  // namespace shell
