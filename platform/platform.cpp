// Start and end of the layer; the backend table the core calls through.
#include "platform/platform.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "platform/core.h"
#include "platform/sound.h"

namespace platform {

bool StartHeadlessBackend();  // headless.cpp
bool StartSdlBackend();       // sdl_backend.cpp
void StopSdlBackend();

namespace {
Backend g_backend;
BackendKind g_kind = BackendKind::Headless;
bool g_started = false;
}  // namespace

namespace core {
Backend& CurrentBackend() { return g_backend; }
void SetBackend(const Backend& backend) { g_backend = backend; }
}  // namespace core

// The option is looked at first and wins over the environment. A variable that is unset or holds
// anything but exactly "headless" gives SDL.
BackendKind ChooseBackend(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (argv[i] && std::strcmp(argv[i], "--headless") == 0) return BackendKind::Headless;
    const char* env = std::getenv("SORVEK_PLATFORM");
    if (env && std::string_view(env) == "headless") return BackendKind::Headless;
    return BackendKind::Sdl;
}

bool Init(BackendKind kind) {
    // This must come before g_kind is overwritten: Shutdown reads g_kind to tell whether the
    // running backend is the SDL one that has to be stopped.
    if (g_started) Shutdown();
    core::MarkMainThread();
    // Stored even if the start then fails, so IsHeadless tells the kind last asked for.
    g_kind = kind;
    bool ok = kind == BackendKind::Headless ? StartHeadlessBackend() : StartSdlBackend();
    g_started = ok;
    return ok;
}

bool IsHeadless() { return g_kind == BackendKind::Headless; }

void Shutdown() {
    core::ForgetAllWindows();
    core::ResetQueue();
    core::ResetInputState();
    core::ResetCursorState();
    core::ResetPaintState();
    core::ResetDisplayState();
    CloseSoundOutput();
    if (g_started && g_kind == BackendKind::Sdl) StopSdlBackend();
    g_backend = Backend{};
    g_started = false;
}

}  // namespace platform
