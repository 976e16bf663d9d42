/*
 * Holds the text-input flag, on at the start, and passes each setting to the backend's switch when
 * one is installed.
 */
#include "platform/textinput.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> Enabled{true};
std::atomic<void (*)(bool)> Apply{nullptr};
}  // namespace

void SetTextInputEnabled(bool enabled) {
    Enabled.store(enabled);
    if (auto fn = Apply.load()) fn(enabled);
}

bool IsTextInputEnabled() { return Enabled.load(); }

void SetTextInputSwitch(void (*apply)(bool enabled)) { Apply.store(apply); }

}  // namespace platform
