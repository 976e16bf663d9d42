// Text input (the input method) for the main window: off while the game
// runs, on while a text field is open. The SDL backend installs the switch;
// headless keeps the flag only.
#pragma once

namespace platform {

void SetTextInputEnabled(bool enabled);
bool IsTextInputEnabled();
// The backend's switch, called on every change.
void SetTextInputSwitch(void (*apply)(bool enabled));

}  // namespace platform
