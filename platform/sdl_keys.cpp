// SDL scancodes to Windows virtual-key codes (US positions, as a Windows
// keyboard reports them), with the keypad following Num Lock.
#include "platform/sdl_internal.h"

namespace platform::sdl {

namespace {

// One key in both directions; extended is Windows' extended-key flag, which tells apart keys
// sharing a code, such as Return and keypad Enter.
struct KeyRow {
    SDL_Scancode sc;
    UINT vk;
    bool extended;
};

// Searched from the top for either column. Letters, digits, function keys and the keypad's digits
// and decimal point are absent because VirtualKey handles them before it gets here.
constexpr KeyRow kKeys[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN, false},     {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, false},    {SDL_SCANCODE_TAB, VK_TAB, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, false},       {SDL_SCANCODE_MINUS, 0xBD, false},
    {SDL_SCANCODE_EQUALS, 0xBB, false},          {SDL_SCANCODE_LEFTBRACKET, 0xDB, false},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, false},    {SDL_SCANCODE_BACKSLASH, 0xDC, false},
    {SDL_SCANCODE_SEMICOLON, 0xBA, false},       {SDL_SCANCODE_APOSTROPHE, 0xDE, false},
    {SDL_SCANCODE_GRAVE, 0xC0, false},           {SDL_SCANCODE_COMMA, 0xBC, false},
    {SDL_SCANCODE_PERIOD, 0xBE, false},          {SDL_SCANCODE_SLASH, 0xBF, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},  {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false}, {SDL_SCANCODE_PAUSE, VK_PAUSE, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, true},      {SDL_SCANCODE_HOME, VK_HOME, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, true},       {SDL_SCANCODE_DELETE, VK_DELETE, true},
    {SDL_SCANCODE_END, VK_END, true},            {SDL_SCANCODE_PAGEDOWN, VK_NEXT, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, true},        {SDL_SCANCODE_LEFT, VK_LEFT, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, true},          {SDL_SCANCODE_UP, VK_UP, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true}, {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false}, {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, false},       {SDL_SCANCODE_KP_ENTER, VK_RETURN, true},
    {SDL_SCANCODE_APPLICATION, VK_APPS, true},   {SDL_SCANCODE_LCTRL, VK_LCONTROL, false},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT, false},     {SDL_SCANCODE_LALT, VK_LMENU, false},
    {SDL_SCANCODE_LGUI, VK_LWIN, true},          {SDL_SCANCODE_RCTRL, VK_RCONTROL, true},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT, false},     {SDL_SCANCODE_RALT, VK_RMENU, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, true},
};

// Keypad 1-9, 0 and the decimal point: digits with Num Lock, else the
// navigation keys printed under them.
constexpr SDL_Scancode kPad[11] = {SDL_SCANCODE_KP_0, SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_2, SDL_SCANCODE_KP_3,
                                   SDL_SCANCODE_KP_4, SDL_SCANCODE_KP_5, SDL_SCANCODE_KP_6, SDL_SCANCODE_KP_7,
                                   SDL_SCANCODE_KP_8, SDL_SCANCODE_KP_9, SDL_SCANCODE_KP_PERIOD};
// Runs parallel to kPad, so both must keep the same order: index 7 is keypad 7 and gives VK_HOME,
// index 10 is the decimal point and gives VK_DELETE.
constexpr UINT kPadOff[11] = {VK_INSERT, VK_END, VK_DOWN, VK_NEXT, VK_LEFT, VK_CLEAR,
                              VK_RIGHT,  VK_HOME, VK_UP, VK_PRIOR, VK_DELETE};

}  // namespace

// Returns 0 for a key without a Windows code. The extended flag is written on every path and stays
// false for the keypad's navigation codes: keypad 4 without Num Lock gives VK_LEFT with false, the
// arrow key VK_LEFT with true.
UINT VirtualKey(SDL_Scancode sc, bool numLock, bool* extended) {
    *extended = false;
    // Windows' codes for letters and digits are their ASCII capitals and digits, and SDL numbers
    // the letters in a row, so an offset is enough.
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    // SDL places 0 after 9, so it cannot share the range above.
    if (sc == SDL_SCANCODE_0) return '0';
    if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return VK_F1 + (sc - SDL_SCANCODE_F1);
    // SDL keeps F13 to F24 in a separate run, while Windows continues straight on from F12: F13 is
    // VK_F1 + 12.
    if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return VK_F1 + 12 + (sc - SDL_SCANCODE_F13);
    for (int i = 0; i < 11; ++i)
        if (sc == kPad[i]) {
            if (!numLock) return kPadOff[i];
            // Indexes 0 to 9 equal the digit on the key, so keypad 7 gives VK_NUMPAD0 + 7.
            return i == 10 ? VK_DECIMAL : VK_NUMPAD0 + i;
        }
    for (const KeyRow& k : kKeys)
        if (k.sc == sc) {
            *extended = k.extended;
            return k.vk;
        }
    return 0;
}

// Not an exact inverse of VirtualKey: a navigation code yields the dedicated key, so keypad 4
// without Num Lock goes to VK_LEFT and comes back as the left arrow. VK_CLEAR, known from the
// keypad alone, gives SDL_SCANCODE_UNKNOWN. The argument is a key code and not a character: 0x61
// is VK_NUMPAD1, not a small a.
SDL_Scancode ScancodeFor(UINT vk) {
    if (vk >= 'A' && vk <= 'Z') return static_cast<SDL_Scancode>(SDL_SCANCODE_A + (vk - 'A'));
    if (vk >= '1' && vk <= '9') return static_cast<SDL_Scancode>(SDL_SCANCODE_1 + (vk - '1'));
    if (vk == '0') return SDL_SCANCODE_0;
    if (vk >= VK_F1 && vk < VK_F1 + 12) return static_cast<SDL_Scancode>(SDL_SCANCODE_F1 + (vk - VK_F1));
    if (vk >= VK_F1 + 12 && vk <= VK_F24) return static_cast<SDL_Scancode>(SDL_SCANCODE_F13 + (vk - VK_F1 - 12));
    // kPad starts with keypad 0, so the digit is its index.
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) return kPad[vk - VK_NUMPAD0];
    if (vk == VK_DECIMAL) return SDL_SCANCODE_KP_PERIOD;
    // The side-neutral modifier codes have no row in the table; the left key stands for them.
    switch (vk) {
        case VK_SHIFT: return SDL_SCANCODE_LSHIFT;
        case VK_CONTROL: return SDL_SCANCODE_LCTRL;
        case VK_MENU: return SDL_SCANCODE_LALT;
        default: break;
    }
    // VK_RETURN has two rows; leaving out keypad Enter makes it mean the main key whatever the
    // order of the rows.
    for (const KeyRow& k : kKeys)
        if (k.vk == vk && k.sc != SDL_SCANCODE_KP_ENTER) return k.sc;
    return SDL_SCANCODE_UNKNOWN;
}

}  // namespace platform::sdl
