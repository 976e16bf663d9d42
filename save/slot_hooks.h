// Services the slot commands call in parts that come later: the message
// window's open flag, the save and open file dialogs, the hit areas parked
// by the system menu. Each may stay null: a closed window, dialogs that are
// cancelled, nothing parked.
#pragma once

#include <string>

namespace save {

struct TSlotHooks {
    int (*is_console_open)() = nullptr;
    // The chosen on-disk path, or empty when cancelled.
    std::string (*run_save_file_dialog)(const std::string& default_name) = nullptr;
    std::string (*run_open_file_dialog)() = nullptr;
    void (*free_parked_hit_areas)() = nullptr;
};
TSlotHooks& SlotHooks();

}  // namespace save
