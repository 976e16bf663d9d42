// Services that start-up, the run loop and the exit steps call in parts of
// the program that register them later (user settings, presentation,
// display modes, sound, glyph caches, sprites, hooks, saves, the debugger
// link). Each has a harmless default, so the shell runs with whatever is
// built; the owning subsystem installs its real function at start-up.
#pragma once

#include <cstdint>

namespace shell {

struct TShellServices {
    // Game state (save data).
    // After the reset of a load request: 1 when the save was loaded.
    int (*load_save_file)();
    void (*save_at_exit)();
    void (*restore_saved_sound)();
    int (*get_saved_console_open)();
    // Script events and hooks.
    void (*set_hook_lock)(int on);
    void (*pin_all_hooks)();
    // Raises an event key with `argc` arguments on the current thread's stack.
    void (*fire_hook)(uint32_t key, int argc);
    void (*make_sprites_permanent)();
    // Presentation and display modes.
    void (*set_front_page)(void* page);
    void (*reapply_display_mode)();
    void (*set_full_screen)(int on);
    int (*get_full_screen_state)();
    void (*set_full_screen_state)(int state);
    void (*release_dirty_grid_of_front_page)();
    // Run modes.
    int (*is_forced_skip)();
    // Other start-up services.
    void (*load_user_settings)();
    int (*get_save_screenpos)();
    void (*build_glyph_caches)();
    void (*init_sound)();
    void (*connect_debugger)(const char* commandLine);
    void (*close_movie)();
    void (*register_handlers)();  // the shell's menu and input handlers, in order
    void (*refresh_menu)();
    void (*post_system_request)(int code);
    void (*set_save_root)(const char* folder);
};

extern TShellServices ShellServices;

// Back to the defaults (tests).
void ResetShellServices();

}  // namespace shell
