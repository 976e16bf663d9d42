// The shell's state for the whole run: save root, cache folder, the
// registry values read at start-up, and the main page.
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
    int nanido = 1;        // difficulty 0..4
    int game_speed = 1;    // 0..3
    int report_no_voice = 0, report_no_pic = 0, log_no_voice = 1, log_no_pic = 1;
    int auto_open_error_line = 1, fast_voice_play = 0;
    std::string watch_list;
    std::string editor = "none";
    int topmost = 0;
    int full_sc_freq = 0, full_sc_bits = 0;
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
