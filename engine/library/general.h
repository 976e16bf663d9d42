// The general script library: numbers, random, arrays and strings.
#pragma once

#include <string>
#include <string_view>

namespace engine {

// Registers every command of the library with the built-in dispatch.
void RegisterGeneralLibrary();

// The numbers and random commands; the array commands; the string commands.
void RegisterNumberCommands();
void RegisterArrayCommands();
void RegisterStringCommands();
// Text files; variables by name; the game's registry values; settings,
// archives, the wallpaper, the date and the locale.
void RegisterTextFileCommands();
void RegisterVariableCommands();
void RegisterRegistryCommands();
void RegisterSystemCommands();

// textfile_create asks where to write: an on-disk path, "" when the user
// cancelled or the name was refused. Until the save dialog is there nothing
// is asked and nothing is written.
using TChooseTextSavePathHook = std::string (*)(const std::string& defaultName);
void SetChooseTextSavePathHook(TChooseTextSavePathHook hook);
// Closes every text file without writing (tests).
void CloseAllTextFilesForTests();

// "@GLOBAL" after a variable name that names no group ("@score" ->
// "@score@GLOBAL"; "#flag@CONFIG" stays).
std::string DecorateVariableName(std::string_view name);
// An archive's mount name: folders and extension dropped ("dir\extra.arc"
// -> "extra").
std::string PlainArchiveName(std::string_view name);
// The locale id of the environment's locale (LC_ALL, LC_CTYPE, LANG): 1041
// for Japanese; 1033 for C and the unknown.
int LocaleIdFromEnvironment();

// click_debounce arms the input layer's click debounce, which lives above the
// engine; the input layer installs this (mask: 1 decide, 2 cancel, 4 skip).
using ClickDebounceHook = void (*)(int mask);
void SetClickDebounceHook(ClickDebounceHook hook);

}  // namespace engine
