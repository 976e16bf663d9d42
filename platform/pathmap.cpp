// Case-blind path resolution with a per-folder listing cache.
#include "platform/pathmap.h"

#include <dirent.h>
#include <sys/stat.h>

#include <ctime>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/sjis.h"

namespace platform {

namespace {

// UTF-8 never uses ASCII bytes inside a multi-byte sequence, so folding the
// ASCII letters of the UTF-8 form equals folding the CP932 form.
std::string FoldAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// One folder's names as read at one moment, with the mtime, device and inode from the stat made
// before the read. MatchFolderEntry compares all of these with a new stat, so another folder moved
// to the same path is noticed even when its mtime agrees.
struct FolderListing {
    timespec mtime{};
    dev_t dev = 0;
    ino_t ino = 0;
    // Timestamps are coarse (a clock tick, at most 10 ms), so a change in the
    // same tick as the listing would not move the folder's mtime: a listing
    // is only trusted when it was taken well after the folder's last change.
    bool trusted = false;
    std::unordered_map<std::string, std::string> by_folded;  // folded -> actual
};

// The key is the folder path as the caller spelled it, so "data" and "data/" are cached apart. The
// one lock is held during a directory read as well, so no other thread can change a listing while
// it is being searched.
struct FolderCache {
    std::mutex lock;
    std::unordered_map<std::string, FolderListing> folders;
};

FolderCache& Cache() {
    static FolderCache* cache = new FolderCache;  // lives for the process; worker threads use it at exit
    return *cache;
}

// With this many folders held, the next new folder empties the map before it is added. Refreshing
// a folder that is already in the map does not.
constexpr size_t kMaxCachedFolders = 512;
constexpr int64_t kTrustAfterNs = 100 * 1000000;

// st must be taken before the call: a change made during the read then moves the folder's mtime
// past the stored one, and the next lookup reads again. out is left as it was when the folder
// cannot be opened.
bool ReadListing(const std::string& folder, const struct stat& st, FolderListing& out) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return false;
    out = FolderListing{};
    out.mtime = st.st_mtim;
    out.dev = st.st_dev;
    out.ino = st.st_ino;
    while (dirent* entry = readdir(dir)) {
        std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string folded = FoldAscii(name);
        auto [it, inserted] = out.by_folded.emplace(folded, std::string(name));
        // Two names can fold alike and readdir promises no order, so the smaller in byte order is
        // kept: of "Readme" and "README" it is "README", as 'E' (0x45) comes before 'e' (0x65).
        if (!inserted && std::string_view(it->second) > name) it->second = std::string(name);
    }
    closedir(dir);
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // For an mtime of 10.95 s and a clock of 11.02 s this gives 1000000000 + (20000000 -
    // 950000000) = 70000000 ns, under the 100 ms limit, so the next lookup reads the folder again.
    // An mtime in the future gives a negative age and is not trusted either.
    int64_t age_ns = (int64_t(now.tv_sec) - out.mtime.tv_sec) * 1000000000 + (now.tv_nsec - out.mtime.tv_nsec);
    out.trusted = age_ns > kTrustAfterNs;
    return true;
}

std::string Join(std::string_view folder, std::string_view name) {
    // No slash is put after an empty folder: it means the current directory, and "/name" would
    // start at the root.
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    if (out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// Splits a CP932 path into components; sets absolute for a leading separator.
std::vector<std::string_view> SplitPath(std::string_view path, bool& absolute) {
    std::vector<std::string_view> parts;
    absolute = !path.empty() && (path[0] == '\\' || path[0] == '/');
    size_t start = 0;
    size_t pos = 0;
    while (pos < path.size()) {
        if (path[pos] == '\\' || path[pos] == '/') {
            if (pos > start) parts.push_back(path.substr(start, pos - start));
            start = ++pos;
            continue;
        }
        pos += CharLength(path, pos);
    }
    // The part after the last separator. A path that ends in a separator has none, so "dir/" and
    // "dir" split alike.
    if (pos > start) parts.push_back(path.substr(start));
    return parts;
}

void AppendComponent(std::string& path, std::string_view name) {
    if (!path.empty() && path.back() != '/') path.push_back('/');
    path.append(name);
}

bool HasDriveLetter(std::string_view path) { return path.size() >= 2 && path[1] == ':'; }

// Each part is looked up in the folder reached so far, so current holds the spelling on disk. With
// base "game" and "data/bg.ARC" on disk, "Data\BG.arc" goes from "game" to "game/data" to
// "game/data/bg.ARC".
std::optional<std::string> Walk(std::string_view cp932_path, std::string_view disk_base, bool last_may_be_missing) {
    if (HasDriveLetter(cp932_path)) return std::nullopt;
    bool absolute = false;
    std::vector<std::string_view> parts = SplitPath(cp932_path, absolute);
    std::string current = absolute ? std::string("/") : std::string(disk_base);
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string_view part = parts[i];
        if (part == ".") continue;
        if (part == "..") {
            // The part before is not cut off: if it is a symbolic link, its parent is for the file
            // system to find.
            AppendComponent(current, "..");
            continue;
        }
        std::optional<std::string> utf8 = Cp932ToUtf8Strict(part);
        if (!utf8 || utf8->empty()) return std::nullopt;
        std::optional<std::string> found = MatchFolderEntry(current, *utf8);
        if (!found) {
            if (last_may_be_missing && i + 1 == parts.size()) found = *utf8;
            else return std::nullopt;
        }
        AppendComponent(current, *found);
    }
    if (current.empty()) return std::string(".");
    return current;
}

}  // namespace

std::optional<std::string> MatchFolderEntry(std::string_view disk_folder, std::string_view utf8_name) {
    // The name must be a single component: "/" would reach into another folder, and a zero byte
    // would end the C string given to lstat early.
    if (utf8_name.empty() || utf8_name.find('/') != std::string_view::npos || utf8_name.find('\0') != std::string_view::npos)
        return std::nullopt;
    std::string exact = Join(disk_folder, utf8_name);
    struct stat st;
    // An exact hit needs neither the lock nor a listing. lstat does not follow links, so a link
    // whose target is gone still counts as an entry.
    if (lstat(exact.c_str(), &st) == 0) return std::string(utf8_name);

    std::string folder(disk_folder);
    struct stat folder_st;
    if (stat(folder.empty() ? "." : folder.c_str(), &folder_st) != 0 || !S_ISDIR(folder_st.st_mode)) return std::nullopt;
    FolderCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    auto it = cache.folders.find(folder);
    bool stale = it == cache.folders.end() || !it->second.trusted || it->second.ino != folder_st.st_ino ||
                 it->second.dev != folder_st.st_dev || it->second.mtime.tv_sec != folder_st.st_mtim.tv_sec ||
                 it->second.mtime.tv_nsec != folder_st.st_mtim.tv_nsec;
    if (stale) {
        // After the clear the iterator may not be used until insert_or_assign below sets it again.
        if (it == cache.folders.end() && cache.folders.size() >= kMaxCachedFolders) cache.folders.clear();
        FolderListing listing;
        if (!ReadListing(folder, folder_st, listing)) return std::nullopt;
        it = cache.folders.insert_or_assign(folder, std::move(listing)).first;
    }
    auto match = it->second.by_folded.find(FoldAscii(utf8_name));
    if (match == it->second.by_folded.end()) return std::nullopt;
    return match->second;
}

std::optional<std::string> ResolvePath(std::string_view cp932_path, std::string_view disk_base) {
    return Walk(cp932_path, disk_base, false);
}

std::optional<std::string> MapPathForCreate(std::string_view cp932_path, std::string_view disk_base) {
    return Walk(cp932_path, disk_base, true);
}

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    if (name.find('\0') != std::string_view::npos) return false;
    return FindChar(name, '\\') == std::string_view::npos && FindChar(name, '/') == std::string_view::npos;
}

std::optional<std::string> ResolvePlainName(std::string_view disk_folder, std::string_view cp932_name) {
    if (!IsPlainFileName(cp932_name)) return std::nullopt;
    std::optional<std::string> utf8 = Cp932ToUtf8Strict(cp932_name);
    if (!utf8 || utf8->empty()) return std::nullopt;
    std::optional<std::string> found = MatchFolderEntry(disk_folder, *utf8);
    if (!found) return std::nullopt;
    return Join(disk_folder, *found);
}

void ForgetFolderCache() {
    FolderCache& cache = Cache();
    std::lock_guard<std::mutex> guard(cache.lock);
    cache.folders.clear();
}

std::string FileStem(std::string_view name) {
    size_t start = 0, dot = std::string_view::npos;
    // A separator starts the stem again and forgets earlier dots: "v1.2\readme" gives "readme",
    // "a.b.c" gives "a.b", and ".cfg" gives an empty stem.
    for (size_t i = 0; i < name.size(); i += CharLength(name, i)) {
        if (name[i] == '\\' || name[i] == '/') {
            start = i + 1;
            dot = std::string_view::npos;
        } else if (name[i] == '.') {
            dot = i;
        }
    }
    return std::string(name.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
}

}  // namespace platform
