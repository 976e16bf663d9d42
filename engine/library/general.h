// The general script library: numbers, random, arrays and strings.
#pragma once

namespace engine {

// Registers every command of the library with the built-in dispatch.
void RegisterGeneralLibrary();

// The numbers and random commands; the array commands; the string commands.
void RegisterNumberCommands();
void RegisterArrayCommands();
void RegisterStringCommands();

// click_debounce arms the input layer's click debounce, which lives above the
// engine; the input layer installs this (mask: 1 decide, 2 cancel, 4 skip).
using ClickDebounceHook = void (*)(int mask);
void SetClickDebounceHook(ClickDebounceHook hook);

}  // namespace engine
