// The common file dialogs for saves: "save as" under a chosen name and
// "load by name". The default name of a save comes from its title and the
// time; the dialogs open where the last chosen file was.
#pragma once

#include <cstdint>
#include <string>

namespace save {

// The proposed name of a save: the title up to its first "㊥", the date and
// time, ".sav"; characters a file name cannot hold become full-width ones.
// CP932 in and out, at most 259 bytes and never half a character.
std::string SaveDefaultName(const std::string& title, int64_t localTime);

// Runs the save (save != 0) or open dialog. 0 when a file was chosen (its
// on-disk path in out), 1 otherwise (a box said why when it was an error).
int RunSaveFileDialog(std::string& out, int save, const std::string& title);

// The folder the dialogs open in (CP932; empty until the first use).
const std::string& SaveDialogFolder();
// Called after each dialog, whatever happened (the input layer's reset).
void SetSaveDialogResetInputHook(void (*hook)());
// Fills the slot and request hooks with the dialogs.
void InstallSaveFileDialogs();
void ResetSaveFileDialogsForTests();

}  // namespace save
