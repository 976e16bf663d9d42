// The "input" commands and the input layer's place in the rest of the
// program.
#pragma once

namespace shell {

// Registers the nine "input" commands with the dispatcher.
void RegisterInputCommands();
// The commands (with the hit-area and mouse-event families), and the input layer and the joystick as the run loop's, the
// engine commands', the run modes', the settings' and the reset's services.
void InstallInputLayer();

}  // namespace shell
