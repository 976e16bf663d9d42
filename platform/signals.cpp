#include "platform/signals.h"

#include <signal.h>

#include <atomic>

#include "platform/core.h"
#include "platform/message.h"

namespace platform {

namespace {

volatile sig_atomic_t g_requested = 0;
std::atomic<UINT> g_message{0};

void OnSignal(int) {
    g_requested = 1;
    // The pump may be asleep: a posted wake-up is not signal-safe, so the
    // waits of both backends are short enough to notice the flag.
}

}  // namespace

void InstallTerminationSignals(UINT message) {
    g_message = message;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
        // A signal ignored by whoever started us (nohup, a background job)
        // stays ignored.
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN && sig != SIGTERM) continue;
        sigaction(sig, &action, nullptr);
    }
}

bool TerminationRequested() { return g_requested != 0; }

namespace core {
void DeliverTerminationRequest() {
    if (!g_requested || !g_message) return;
    g_requested = 0;
    if (Window* w = FirstTopLevel()) PostMessage(w, g_message, 0, 0);
}
}  // namespace core

}  // namespace platform
