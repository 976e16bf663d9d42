// Start and end of the platform layer and the choice of backend: headless
// when the environment variable SORVEK_PLATFORM is "headless" or the option
// "--headless" is given, else SDL2 (SORVEK_PLATFORM=sdl forces it).
#pragma once

namespace platform {

enum class BackendKind { Headless, Sdl };

// Chooses from the command line and the environment.
BackendKind ChooseBackend(int argc, char** argv);
// Starts the layer on the calling thread, which becomes the main thread.
// False when the backend cannot start (no display for SDL2).
bool Init(BackendKind kind);
bool IsHeadless();
// Destroys the windows and stops the backend.
void Shutdown();

}  // namespace platform
