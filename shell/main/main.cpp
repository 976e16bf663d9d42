// The player program's entry: the platform layer, the game folder, WinMain.
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/platform.h"
#include "platform/process.h"
#include "shell/shell_state.h"
#include "shell/winmain.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv, argv + argc);
    // Answered before the game folder or the display is touched, so it works without either.
    for (const auto& a : args) {
        if (a == "--version") {
            std::printf("sorvek 0.1.0\n");
            return 0;
        }
    }
    std::string folder = shell::FindGameFolder(args);
    // An empty result keeps the current folder. The change comes before Init and WinMain, so both
    // run inside the game folder.
    if (!folder.empty() && chdir(folder.c_str()) != 0) {
        std::fprintf(stderr, "sorvek: cannot enter the game folder %s\n", folder.c_str());
        return 1;
    }
    if (!platform::Init(platform::ChooseBackend(argc, argv))) {
        std::fprintf(stderr, "sorvek: no display could be opened (try --headless)\n");
        return 1;
    }
    int code = shell::WinMain(args);
    platform::ExitProcess(code);
}
