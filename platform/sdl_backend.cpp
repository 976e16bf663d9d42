// The SDL2 backend: a real window on the desktop.
#include "platform/core.h"

namespace platform {

bool StartSdlBackend() { return false; }
void StopSdlBackend() {}

}  // namespace platform
