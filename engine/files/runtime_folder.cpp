#include "engine/files/runtime_folder.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/files/atomic_file.h"

namespace engine {

namespace {

std::string AbsoluteEnv(const char* name) {
    const char* value = std::getenv(name);
    return value && *value == '/' ? value : "";
}

// The user's cache folder, as the XDG rules advise when there is no usable
// runtime folder.
std::string CacheFolder() {
    std::string base = AbsoluteEnv("XDG_CACHE_HOME");
    if (base.empty()) {
        std::string home = AbsoluteEnv("HOME");
        base = (home.empty() ? "." : home) + "/.cache";
    }
    return base + "/sorvek";
}

std::string FallBack(const char* why, const std::string& rejected, const char* purpose) {
    std::string folder = CacheFolder();
    std::fprintf(stderr, "sorvek: %s (%s); %s goes in %s\n", why, rejected.c_str(), purpose, folder.c_str());
    CreateFolderPath(folder, 0700);
    return folder;
}

// Another local user can make the shared temporary folder's entry first and
// hold a file there, or plant a symlink: only a real folder of ours that no
// one else may enter will do.
bool IsPrivateFolder(const std::string& folder) {
    struct stat st;
    return lstat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 07777) == 0700;
}

}  // namespace

std::string UserRuntimeFolder(const char* purpose) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime) {
        struct stat st;
        if (stat(runtime, &st) == 0 && S_ISDIR(st.st_mode)) return runtime;
        return FallBack("XDG_RUNTIME_DIR is not a folder", runtime, purpose);
    }
    std::string temp = AbsoluteEnv("TMPDIR");
    if (temp.empty()) temp = "/tmp";
    std::string shared = temp + "/sorvek-" + std::to_string(geteuid());
    mkdir(shared.c_str(), 0700);
    if (IsPrivateFolder(shared)) return shared;
    return FallBack("the temporary folder of this user is not a private folder", shared, purpose);
}

}  // namespace engine
