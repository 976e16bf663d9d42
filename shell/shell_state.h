// The shell's state for the whole run: save root, cache folder, the
// registry values only the shell uses, and the main page. Settings other
// parts read live in engine/config/settings_globals.h.
#pragma once

#include <string>

namespace graphics {
struct TPage;
}

namespace shell {

struct TShellState {
    std::string save_root;      // on-disk folder in front of every save path
    std::string cache_folder;   // hard-disk archive cache, or empty
    bool discard_cache = false;
    std::string definition_file;
    std::string program_folder;  // the executable's folder
    int topmost = 0;
    int win_stat = 0;       // wanted full-screen state as read at start-up
    int win_pos_x = -9999, win_pos_y = -9999;
    bool position_rejected = false;
    std::string menu_name = "SORVEK_MAIN";
    graphics::TPage* main_page = nullptr;
    bool exit_confirm_guard = false;
    // Development-mode aids.
    bool dev_mode = false;
};

extern TShellState Shell;

}  // namespace shell
