// One running copy per game: a lock named after the window title in the
// user's runtime folder, held for the whole run.
#pragma once

#include <string>

namespace shell {

enum class TInstanceLock { kAcquired, kAlreadyRunning, kFailed };

// $XDG_RUNTIME_DIR when it is a folder; without it, "sorvek-<uid>" in the
// temporary folder ($TMPDIR or /tmp) when that is a real folder of ours of
// mode 0700; otherwise the user's cache folder, said on stderr.
std::string InstanceLockFolder();
// Takes the lock of the given title (CP932); `folder` overrides the runtime
// folder (tests).
TInstanceLock AcquireInstanceLock(const std::string& title, const std::string& folder = "");
void ReleaseInstanceLock();

}  // namespace shell
