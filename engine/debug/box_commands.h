// The scripts' message-box, error-box and trace commands.
#pragma once

namespace engine {

// Registers every command of the family with the built-in dispatch
// (replacing the index's placeholders).
void RegisterMessageBoxCommands();

}  // namespace engine
