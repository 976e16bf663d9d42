// The logical input codes: indexes 0..255 into the input layer's flags and
// press times. A virtual key whose key-map entry records the key uses its own
// code as index; the logical codes below sit beside them.
#pragma once

namespace engine {

enum TInputCode : int {
    // The wheel stamps a press time only; Page Up and Page Down share these.
    INPUT_WHEEL_FORWARD = 33,
    INPUT_WHEEL_BACKWARD = 34,
    INPUT_TAB = 128,
    INPUT_BACKTAB = 129,
    INPUT_DECIDE = 130,
    INPUT_CANCEL = 131,
    INPUT_UP = 132,
    INPUT_DOWN = 133,
    INPUT_RIGHT = 134,
    INPUT_LEFT = 135,
    INPUT_SKIP = 136,
    INPUT_ERASE = 147,
};

constexpr int kInputCodeCount = 256;

}  // namespace engine
