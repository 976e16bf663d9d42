/*
 * Passes save and open requests to the backend's one dialog function, with kError when it has
 * none, and works out host folders from paths.
 */
#include "platform/file_dialog.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/core.h"
#include "platform/message.h"
#include "platform/sjis.h"

namespace platform {

TSaveFileResult GetSaveFileName(HWND owner, const TSaveFileRequest& request) {
    // Like the boxes, the dialog lives on the main thread only; a worker
    // never waits for the user.
    if (!IsMainThread()) return {TSaveFileOutcome::kCancelled, {}};
    auto fn = core::CurrentBackend().saveFileDialog;
    if (!fn) return {TSaveFileOutcome::kError, {}};
    return fn(owner, request);
}

TSaveFileResult GetOpenFileName(HWND owner, const TSaveFileRequest& request) {
    TSaveFileRequest open = request;
    open.open = true;
    return GetSaveFileName(owner, open);
}

std::string FolderOfChosenPath(const std::string& cp932Path) {
    size_t slash = std::string::npos;
    // Steps by whole characters, so a trail byte is never compared. "/a/b.bmp" gives "/a", and
    // "/b.bmp" gives "/" rather than an empty string.
    for (size_t i = 0; i < cp932Path.size(); i += CharLength(cp932Path, i))
        if (cp932Path[i] == '/') slash = i;
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : cp932Path.substr(0, slash);
}

std::string CurrentFolderCp932() {
    char buffer[4096];
    return Utf8ToCp932(getcwd(buffer, sizeof buffer) ? buffer : ".");
}

// Cuts the last part off until a directory is found: with only /home there, "/home/x/y" gives
// "/home". A relative path is never looked up, so it ends as "/".
std::string NearestExistingFolder(const std::string& cp932Folder) {
    std::string folder = Cp932ToUtf8(cp932Folder);
    for (;;) {
        struct stat st;
        if (!folder.empty() && folder[0] == '/' && stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            return folder;
        }
        size_t slash = folder.rfind('/');
        if (slash == std::string::npos || slash == 0) return "/";
        folder.resize(slash);
    }
}

}  // namespace platform
