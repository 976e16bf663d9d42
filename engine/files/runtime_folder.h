// The user's runtime folder for files that other users must never reach
// (the single-instance lock, the debugger's socket).
#pragma once

#include <string>

namespace engine {

// $XDG_RUNTIME_DIR when it is a folder; without it, "sorvek-<uid>" in the
// temporary folder ($TMPDIR or /tmp) when that is a real folder of ours of
// mode 0700; otherwise the user's cache folder, said on stderr naming what
// the folder is for.
std::string UserRuntimeFolder(const char* purpose);

}  // namespace engine
