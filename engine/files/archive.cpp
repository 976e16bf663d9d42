// Mounting and closing archives and folders; the base folder; release mode.
#include "engine/files/archive.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "engine/files/archive_state.h"
#include "engine/files/folder_scan.h"
#include "engine/system/msgbox.h"
#include "platform/pathmap.h"
#include "platform/process.h"
#include "platform/sjis.h"

namespace engine {

namespace files_internal {
// The object is built on the first call, with C++ letting one thread run the initialiser, and it
// is never deleted, so neither the mutex nor the list is destroyed at exit.
ArchiveState& State() {
    static ArchiveState* state = new ArchiveState;
    return *state;
}
}  // namespace files_internal

using files_internal::State;

namespace {

// Atomic and kept outside ArchiveState, so the mode can be read without taking the archive lock.
std::atomic<int> g_release_mode{-2};

// "ファイル[%s]が破損しています。再インストールしてください"
constexpr const char kDamagedArchive[] =
    "\x83t\x83@\x83" "C\x83\x8B[%s]\x82\xAA\x94j\x91\xB9\x82\xB5\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81"
    "B\x8D\xC4\x83" "C\x83\x93\x83X\x83g\x81[\x83\x8B\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2";
// "ファイル[ %s ]が[ %s ]と[ %s ]に存在します"
constexpr const char kDuplicateFile[] =
    "\x83t\x83@\x83" "C\x83\x8B[ %s ]\x82\xAA[ %s ]\x82\xC6[ %s ]\x82\xC9\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB7";

// The caller holds the archive lock. The pointer stays good while other mounts are added, since
// list nodes do not move, but not across ResetArchives.
TArchive* FindMount(std::list<TArchive>& mounts, const char* name) {
    for (TArchive& mount : mounts)
        if (platform::EqualNoCase(mount.mount_name, name)) return &mount;
    return nullptr;
}

// stat follows symbolic links, so a link counts as whatever it points to.
bool IsFile(const std::string& path, bool folder) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && (folder ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode));
}

// The container for a mount name: base folder first, then the current one.
std::optional<std::string> FindContainer(const std::string& base, const std::string& name, bool folder) {
    // A name of the wrong type in the base folder, such as a regular file where a folder is
    // wanted, does not end the search; the current folder is still tried.
    if (!base.empty()) {
        auto found = platform::ResolvePlainName(base, name);
        if (found && IsFile(*found, folder)) return found;
    }
    auto found = platform::ResolvePlainName("", name);
    if (found && IsFile(*found, folder)) return found;
    return std::nullopt;
}

// The archive files for a mount name, in the order they are tried: the base
// folder's, then the current folder's (when it is another file).
std::vector<std::string> ArchiveCandidates(const std::string& base, const std::string& file) {
    std::vector<std::string> found;
    if (!base.empty()) {
        auto in_base = platform::ResolvePlainName(base, file);
        if (in_base && IsFile(*in_base, false)) found.push_back(*in_base);
    }
    auto here = platform::ResolvePlainName("", file);
    // When both lookups give the same path text the file is listed once, so ReadMount does not try
    // it twice.
    if (here && IsFile(*here, false) && (found.empty() || found[0] != *here)) found.push_back(*here);
    return found;
}

// What one read of a mount found, made without the lock (a folder scan can
// take long and pumps messages; lookups go on against the old contents).
struct MountRead {
    TArchive contents;
    std::vector<TFolderDuplicate> duplicates;
    int result = -1;
};

// Archives come before folders: "data" is looked up as data.arc first, and a folder named data
// counts only when no archive could be read. The result stays -1 until contents are accepted, and
// MountArchive relies on that to tell success from failure.
MountRead ReadMount(const std::string& name, const std::string& base, void (*hook)()) {
    MountRead read;
    read.contents.mount_name = name;
    // One that exists but cannot be opened gives way to the next.
    for (const std::string& candidate : ArchiveCandidates(base, name + ".arc")) {
        const std::string* arc = &candidate;
        ArchiveDamage damage = ReadArchiveFile(*arc, read.contents.header, read.contents.index);
        if (damage != ArchiveDamage::Unreadable) {
            if (damage != ArchiveDamage::None) {
                std::fprintf(stderr, "archive %s: %s\n", arc->c_str(), DescribeArchiveDamage(damage));
                // Only Unreadable lets the loop go on. A damaged archive in the base folder ends
                // the program even if the current folder holds an intact one.
                ShowErrorBox(kDamagedArchive, name.c_str());
                platform::ExitProcess(-1);
            }
            read.contents.container_path = *arc;
            // Versions 1 and 2 both have 32-bit keys and share one kind, so both answer 1; version
            // 3 answers 2.
            read.contents.kind = read.contents.header.version == 3 ? kArchiveCrc64 : kArchiveCrc32;
            read.contents.loaded = true;
            read.result = read.contents.kind == kArchiveCrc64 ? 2 : 1;
            return read;
        }
    }
    // No archive was accepted. A folder mount carries no header or index, so both return to their
    // defaults before the folder is tried.
    read.contents.header = TArchiveHeader{};
    read.contents.index = TArchiveIndex{};
    auto folder = FindContainer(base, name, true);
    if (!folder) return read;
    read.contents.container_path = *folder;
    read.contents.kind = kFolderMount;
    ScanArchiveFolder(*folder, read.contents.folder_table, read.duplicates, hook);
    // A folder without files counts as nothing found. Path and kind are already set here, but the
    // result is still -1, so MountArchive does not store them.
    if (read.contents.folder_table.empty()) return read;
    auto& keys = read.contents.folder_keys;
    keys.reserve(read.contents.folder_table.size());
    for (size_t i = 0; i < read.contents.folder_table.size(); ++i)
        keys.emplace_back(read.contents.folder_table[i].key, static_cast<uint32_t>(i));
    // Pairs compare by key and then by position, so equal keys keep scan order: keys 9, 4, 9 at
    // positions 0, 1, 2 sort to (4,1), (9,0), (9,2).
    std::sort(keys.begin(), keys.end());
    read.contents.loaded = true;
    read.result = 0;
    return read;
}

// Name, parameter and container path stay, so FindMount still finds the record. Clearing kind and
// loaded also lifts the early return in MountArchive, and the next mount of this name reads the
// disk again.
void Empty(TArchive& mount) {
    mount.header = TArchiveHeader{};
    mount.index = TArchiveIndex{};
    mount.folder_table.clear();
    mount.folder_keys.clear();
    mount.kind = kFolderMount;
    mount.loaded = false;
}

}  // namespace

// Works in three steps: check and copy settings under the lock, read the disk without it, then
// take the lock again to store the result. The mutex is recursive, so a caller that already holds
// it would keep it locked through the scan and the message boxes.
int MountArchive(const char* name, int parameter) {
    if (!name || !platform::IsPlainFileName(name)) return -1;
    auto& state = State();
    std::string base;
    void (*hook)() = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(state.lock);
        // compatibility: a V1/V2 archive is read once; a V3 archive or a
        // folder is read again on every mount.
        TArchive* mount = FindMount(state.mounts, name);
        if (mount && mount->kind == kArchiveCrc32 && mount->loaded) return 1;
        // Copies, because another thread may change the base folder or the hook once the lock is
        // released.
        base = state.base_folder;
        hook = state.scan_hook;
    }
    MountRead read = ReadMount(name, base, hook);
    for (const TFolderDuplicate& dup : read.duplicates)
        ShowRetryCancelBox(kDuplicateFile, dup.name.c_str(), platform::Utf8ToCp932(dup.first_folder).c_str(),
                           platform::Utf8ToCp932(dup.second_folder).c_str());

    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Looked up afresh: while the lock was free another thread may have added this name or dropped
    // all mounts, which would leave the earlier pointer dangling.
    TArchive* mount = FindMount(state.mounts, name);
    if (!mount) {
        // A first mount that finds nothing leaves no record, so it takes no place in the search
        // order.
        if (read.result == -1) return -1;
        mount = &state.mounts.emplace_back();
        mount->parameter = parameter;
    }
    // The parameter belongs to the first successful mount. The move below would overwrite it with
    // the default 0, so it is saved and put back: a name first mounted with 1 keeps 1 even if
    // mounted later with 0.
    int kept_parameter = mount->parameter;
    if (read.result == -1) {
        // A failed remount also drops what the name held before; the old contents do not stay in
        // use.
        Empty(*mount);
    } else {
        *mount = std::move(read.contents);
        mount->parameter = kept_parameter;
    }
    return read.result;
}

bool CloseArchive(const char* name) {
    auto& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    TArchive* mount = name ? FindMount(state.mounts, name) : nullptr;
    if (!mount) return false;
    Empty(*mount);
    return true;
}

// The base folder, the scan hook and the release mode are left as they are.
void ResetArchives() {
    auto& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.mounts.clear();
}

void SetArchiveBaseDir(const char* folder) {
    // Null or empty text keeps the present base folder, while a path that cannot be resolved
    // clears it, which turns off loose files.
    if (!folder || !*folder) return;
    auto resolved = platform::ResolvePath(folder);
    SetArchiveBaseDirOnDisk(resolved ? *resolved : std::string());
}

void SetArchiveBaseDirOnDisk(const std::string& disk_folder) {
    auto& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // Trailing slashes are cut, so "/game//" becomes "/game"; the size test keeps a lone "/" from
    // turning into the empty string that means no base folder.
    state.base_folder = disk_folder;
    while (state.base_folder.size() > 1 && state.base_folder.back() == '/') state.base_folder.pop_back();
}

// Returns a copy, which the caller can go on using after the lock is released.
std::string GetArchiveBaseDirOnDisk() {
    auto& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    return state.base_folder;
}

// A mount already under way keeps the hook it copied at its start; the new one applies from the
// next mount.
void SetArchiveScanHook(void (*hook)()) {
    auto& state = State();
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    state.scan_hook = hook;
}

// The last deciding call wins: a folder result after an archive result switches back to
// development.
void SetReleaseMode(int result) {
    if (result == -2) g_release_mode = -2;
    else if (result == 0) g_release_mode = 0;
    else if (result == 2) g_release_mode = 1;
}

int GetReleaseMode() { return g_release_mode; }

std::recursive_mutex& ArchiveLock() { return State().lock; }

const std::list<TArchive>& ArchiveList() { return State().mounts; }

}  // namespace engine
