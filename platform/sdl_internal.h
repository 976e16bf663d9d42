// Internal to the SDL2 backend files of platform/.
#pragma once

#include <SDL.h>

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "platform/core.h"

namespace platform::sdl {

struct SdlWindow {
    Window* record = nullptr;
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0, textureHeight = 0;
    bool framePending = false;
    // The movie areas' textures by area id, with the serial last uploaded.
    struct MovieTexture {
        SDL_Texture* texture = nullptr;
        int width = 0, height = 0;
        uint64_t serial = 0;
    };
    std::map<uint32_t, MovieTexture> movieTextures;
    bool ownsImGui = false;
    // What was last handed to SDL, so that SDL's own reports of it do not
    // come back as user changes.
    std::string title;
    bool visible = false, minimized = false, maximized = false, topmost = false;
    int x = 0, y = 0, width = 0, height = 0;
};

SdlWindow* Find(Window* w);
SdlWindow* FindById(Uint32 id);
SdlWindow* MainSdlWindow();
// Height of the menu band drawn above the client area.
int MenuBand(const Window* w);

// Renders the window: the client texture, the menu band, ImGui; with
// present false the caller reads pixels before presenting.
void Render(SdlWindow* sw, bool present);

// Key map (sdl_keys.cpp): SDL scancode (with the Num Lock state) to a
// virtual key and its extended flag; 0 when the key has none.
UINT VirtualKey(SDL_Scancode sc, bool numLock, bool* extended);
SDL_Scancode ScancodeFor(UINT vk);

// Joysticks (sdl_joystick.cpp).
bool ReadJoystick(UINT id, JOYINFO* info);
void StopJoysticks();

// ImGui (sdl_imgui.cpp).
bool StartImGui(SdlWindow* sw);
void StopImGui();
bool ImGuiActive();
void ImGuiEvent(const SDL_Event& e);
void DrawImGui(SdlWindow* sw);
bool BoxOpen();
// The menu band and popups (sdl_menu.cpp): drawn inside the ImGui frame; the
// mouse over them, true when the event is the menu's; whether frames must
// go on being drawn for it.
void DrawMenu(SdlWindow* sw);
// The main window shown as a display of its own size (full screen).
bool MainShownAsDisplay(const SdlWindow* sw);
bool MenuMouse(SdlWindow* sw, const SDL_Event& e);
bool MenuNeedsFrames();
// The ImGui font is being built on its worker.
bool FontLoading();
int ImGuiMessageBox(SdlWindow* sw, const std::string& text, const std::string& caption, UINT flags);
// Any other modal in the same nested loop: `body` draws inside the popup
// each frame and answers -1 while it stays open, else the result.
// onClose, when given, puts a close box on the popup and is called when it
// is clicked (the popup stays until body answers).
int ImGuiModal(SdlWindow* sw, const std::string& titleUtf8, std::function<int()> body,
               std::function<void()> onClose = nullptr);
// Dialogs (sdl_dialog.cpp): the nested loop of a modal dialog; the shown
// modeless dialogs, drawn inside the ImGui frame of the window that hosts
// them (a dialog with a window of its own fills it).
void RunDialog(HWND dialog);
bool AnyModelessDialog();
bool HasModelessDialogs(SdlWindow* sw);
void DrawModelessDialogs(SdlWindow* sw);
// The save-file dialog (sdl_file_dialog.cpp).
TSaveFileResult SaveFileDialog(SdlWindow* sw, const TSaveFileRequest& request);

}  // namespace platform::sdl
