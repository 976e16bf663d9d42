// The modal save-file and open-file dialogs, in the shape of the system's
// common dialogs: a title, one filter, a default extension, a starting
// folder and a proposed name. Main thread only; paint, timers and posted
// messages go on while one is open, and input reaches only the dialog.
#pragma once

#include <string>

#include "platform/win32_types.h"

namespace platform {

struct TSaveFileRequest {
    std::string title;           // CP932
    std::string filter_name;     // "BMP Files (*.BMP)"
    std::string filter_pattern;  // "*.bmp"
    std::string default_ext;     // "bmp", appended when the name has none
    std::string folder;          // starting folder, a host path in CP932
    std::string file_name;       // proposed name, CP932
    bool open = false;           // an open dialog: no overwrite question
};

enum class TSaveFileOutcome { kChosen, kCancelled, kError };

struct TSaveFileResult {
    TSaveFileOutcome outcome = TSaveFileOutcome::kCancelled;
    std::string path;  // kChosen: an absolute host path ("/" separators) in CP932
};

TSaveFileResult GetSaveFileName(HWND owner, const TSaveFileRequest& request);
// The same dialog for choosing a file to open (`request.open` is set here).
TSaveFileResult GetOpenFileName(HWND owner, const TSaveFileRequest& request);

// The folder of a chosen host path (CP932), without its final "/"; "."
// for a bare name.
std::string FolderOfChosenPath(const std::string& cp932Path);
// The process's current folder as a host path in CP932 (where the dialogs
// start when nothing was chosen before).
std::string CurrentFolderCp932();

// The nearest folder of a host path (CP932) that exists, as an on-disk
// UTF-8 path; "/" when none does.
std::string NearestExistingFolder(const std::string& cp932Folder);

}  // namespace platform
