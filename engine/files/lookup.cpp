// Looking a name up in the loose files and the mounts.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "engine/files/archive_state.h"
#include "engine/files/crc.h"
#include "engine/files/ffopen.h"
#include "engine/files/member_stream.h"
#include "platform/pathmap.h"
#include "platform/sjis.h"

namespace engine {

namespace {

using files_internal::State;

// What the caller wants to know. It changes which mounts may answer, so the same name can be found
// for one query and absent for another.
enum class Query { Open, Size, Time };

bool IsSoundName(std::string_view name) {
    size_t dot = platform::FindLastChar(name, '.');
    if (dot == std::string_view::npos) return false;
    std::string_view ext = name.substr(dot);
    return platform::EqualNoCase(ext, ".wav") || platform::EqualNoCase(ext, ".ogg");
}

// Requiring a regular file keeps a folder that happens to bear the name from being found.
bool StatRegular(const std::string& path, struct stat& st) {
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

uint64_t FileTime(const struct stat& st) {
    // FILETIME counts 100 ns from 1601-01-01; Unix time starts 11644473600 s later.
    int64_t seconds = static_cast<int64_t>(st.st_mtim.tv_sec) + 11644473600LL;
    // Times before 1601 would wrap to a huge unsigned value, so they become 0.
    if (seconds < 0) return 0;
    // Half a second after the Unix epoch gives 116444736000000000 + 5000000.
    return static_cast<uint64_t>(seconds) * 10000000ULL + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
}

struct Found {
    TNamedFileLocation where;
    uint64_t time = 0;
};

// With no base folder set, no loose file is found. found is written only on success, so a miss
// leaves it clean for the next place tried.
bool Loose(const std::string& base, std::string_view name, Found& found) {
    if (base.empty()) return false;
    auto path = platform::ResolvePlainName(base, name);
    struct stat st;
    if (!path || !StatRegular(*path, st)) return false;
    found.where = {*path, 0, static_cast<uint64_t>(st.st_size), false};
    found.time = FileTime(st);
    return true;
}

// Keys are computed once per lookup, when first needed.
struct Keys {
    // Must already be folded to lower case, since both hashes are taken from it as it stands.
    std::string lower;
    // Separate flags are needed because 0 is a possible hash value.
    bool have32 = false, have64 = false;
    uint32_t crc32 = 0;
    uint64_t crc64 = 0;
    uint32_t Crc32() {
        if (!have32) crc32 = CalcCrc32(lower), have32 = true;
        return crc32;
    }
    uint64_t Crc64() {
        if (!have64) crc64 = CalcCrc64(lower), have64 = true;
        return crc64;
    }
};

// Binary search; entries must be sorted by ascending key. Returns the first entry with the key, or
// null. The pointer goes into the vector and holds only while that is unchanged.
template <typename Entry, typename Key>
const Entry* Search(const std::vector<Entry>& entries, Key key) {
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const Entry& e, Key k) { return e.key < k; });
    return it != entries.end() && it->key == key ? &*it : nullptr;
}

bool InMount(const TArchive& mount, Keys& keys, Query query, bool sound, Found& found) {
    if (!mount.loaded) return false;
    if (mount.kind == kArchiveCrc32 || mount.kind == kArchiveCrc64) {
        // Archive members carry no time, so the search moves on. For a name in both an archive and
        // a later folder mount, the time is that of the folder's file.
        if (query == Query::Time) return false;
        const TArchiveEntry* e32 = nullptr;
        const TArchiveEntry64* e64 = nullptr;
        if (mount.kind == kArchiveCrc32) e32 = Search(mount.index.entries, keys.Crc32());
        else e64 = Search(mount.index.entries64, keys.Crc64());
        if (!e32 && !e64) return false;
        // The path is the container's own; offset and size mark the member inside it.
        found.where = {mount.container_path, e32 ? e32->offset : e64->offset, e32 ? e32->size : e64->size, true};
        found.time = 0;
        return true;
    }
    // compatibility: the size query passes over the stream and voice folders
    // for names that are not sounds.
    if (query == Query::Size && mount.parameter != 0 && !sound) return false;
    uint64_t key = keys.Crc64();
    // folder_keys holds pairs of key and folder_table index, sorted. Index 0 is the lowest
    // possible second part, so the search lands on the first pair with this key.
    auto it = std::lower_bound(mount.folder_keys.begin(), mount.folder_keys.end(), std::make_pair(key, uint32_t(0)));
    for (; it != mount.folder_keys.end() && it->first == key; ++it) {
        const TFolderEntry& entry = mount.folder_table[it->second];
        std::string path = *entry.folder + "/" + entry.disk_name;
        struct stat st;
        // The table dates from the scan, so a file may have gone or become unreadable since; the
        // next one with the same key is then tried.
        if (!StatRegular(path, st) || access(path.c_str(), R_OK) != 0) continue;  // the first that opens
        found.where = {path, 0, static_cast<uint64_t>(st.st_size), false};
        found.time = FileTime(st);
        return true;
    }
    return false;
}

// Walks the lookup order under the archive lock.
bool Locate(const char* name, Query query, Found& found) {
    if (!name || !platform::IsPlainFileName(name)) return false;  // a name with a folder part is never found
    std::string_view view(name);
    const bool sound = IsSoundName(view);
    auto& state = State();
    // Covers the base folder and the mount list for the whole walk. The result is copied into
    // found, so callers use it after the lock is released.
    std::lock_guard<std::recursive_mutex> guard(state.lock);
    // A loose file hides a mounted one of the same name, except for sounds, which reach the base
    // folder only after all mounts have missed.
    if (!sound && Loose(state.base_folder, view, found)) return true;
    Keys keys{platform::FoldLower(view)};
    for (const TArchive& mount : state.mounts)
        if (InMount(mount, keys, query, sound, found)) return true;
    return sound && Loose(state.base_folder, view, found);
}

}  // namespace

FILE* OpenNamedFile(const char* name, const char* mode) {
    // Refuses "w", "a" and "r+" before any lookup is made.
    if (!mode || mode[0] != 'r' || std::strchr(mode, '+')) return nullptr;  // this layer only reads
    Found found;
    if (!Locate(name, Query::Open, found)) return nullptr;
    // The lock is already released here, so the file can vanish after the lookup; the open then
    // fails and the caller gets null.
    int fd = open(found.where.path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return nullptr;
    const bool text = IsTextMode(mode);
    // A plain file read as binary needs neither a byte range nor line-end conversion, so an
    // ordinary stream serves.
    if (!found.where.in_archive && !text) {
        FILE* stream = fdopen(fd, "rb");
        // fdopen takes over the descriptor only when it succeeds; otherwise it must be closed here
        // or it leaks.
        if (!stream) close(fd);
        return stream;
    }
    // Also reached by plain files in text mode, with offset 0 and the whole length as the range.
    return OpenRangeStream(fd, found.where.offset, found.where.size, text);
}

int IsNamedFilePresent(const char* name) {
    Found found;
    return Locate(name, Query::Open, found) ? 1 : 0;
}

int IsImageFilePresent(const char* name) { return IsNamedFilePresent(name); }

int64_t GetNamedFileSize(const char* name) {
    Found found;
    // -1 keeps an absent name apart from an empty file, whose size is 0.
    if (!Locate(name, Query::Size, found)) return -1;
    return static_cast<int64_t>(found.where.size);
}

uint64_t GetNamedFileTime(const char* name) {
    Found found;
    if (!Locate(name, Query::Time, found)) return 0;
    return found.time;
}

std::string FindNamedFile(const char* name) {
    Found found;
    // For an archive member this is the path of the archive, not of the member.
    return Locate(name, Query::Open, found) ? found.where.path : std::string();
}

bool FindNamedFileLocation(const char* name, TNamedFileLocation& out) {
    Found found;
    // out keeps its old contents when the name is not found.
    if (!Locate(name, Query::Open, found)) return false;
    out = found.where;
    return true;
}

}  // namespace engine
