// Connects the system requests of the save layer to the shell: posting,
// the input layer's drop and pass-through, and the parked hit areas.
#pragma once

namespace shell {

void InstallSystemRequestServices();

}  // namespace shell
