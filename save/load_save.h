// Loading a save: the file at LoadPath is checked whole, with its frames
// against the script objects they name, before anything live changes; then
// the main thread, the game-global variables, the header and the backlog
// are filled from it.
#pragma once

#include <string>
#include <vector>

#include "engine/vm/object.h"
#include "save/save_file.h"

namespace save {

inline constexpr uint32_t kSavePointCommandId = 0xf8004993;

// The objects of frames 0..D, opened (loaded when not yet in memory) and
// checked: names terminated, every offset inside its object's code,
// 1 <= base <= sp <= S with S the top frame's sp, and the top offset a
// save_point call whose arguments lie in the top frame. Sets *why.
bool CheckSavedFrames(const TSaveImage& image, std::vector<engine::TScriptObject*>& objects, std::string* why);

// After the reset of a load request: true when the save was loaded. On
// failure the box "ロードに失敗しました" is shown, JustLoaded is cleared and
// the state stays as the reset left it.
bool LoadSaveFile();
// The audio of the loaded header restarts (the audio layer's hook).
void RestoreSavedSound();
// The message window's open flag of the loaded header.
int GetSavedConsoleOpen();

}  // namespace save
