// Registry store file: format, locking and atomic replacement.
#include "engine/config/regstore.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>

#include "engine/files/atomic_file.h"
#include "platform/sjis.h"

namespace engine {

namespace {

constexpr std::string_view kHeader = "# sorvek registry store 1\n";

std::mutex g_lock;  // threads of this process; flock covers other processes
std::mutex g_folder_lock;
std::string g_folder;

bool NeedsEscape(uint8_t b) {
    return b < 0x21 || b > 0x7E || b == '%' || b == '\\' || b == '[' || b == ']' || b == '=' || b == ':' || b == '#';
}

std::string Escape(std::string_view text) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        uint8_t b = static_cast<uint8_t>(c);
        if (NeedsEscape(b)) {
            out += '%';
            out += hex[b >> 4];
            out += hex[b & 15];
        } else {
            out += c;
        }
    }
    return out;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::optional<std::string> Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        int hi = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        int lo = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (hi < 0 || lo < 0) return std::nullopt;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

// Registry names compare without regard to ASCII case, as on Windows. Only
// ASCII letters fold, so equal names have equal lengths: testing that first
// keeps lookups in a large store cheap.
// Double-byte characters compare as they are (their trail bytes may look
// like ASCII letters); the rest as platform::EqualNoCase does, without its
// allocations.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        uint8_t x = static_cast<uint8_t>(a[i]), y = static_cast<uint8_t>(b[i]);
        if (platform::IsLeadByte(x) && i + 1 < a.size()) {
            if (x != y || a[i + 1] != b[i + 1]) return false;
            ++i;
            continue;
        }
        if (x >= 'A' && x <= 'Z') x = static_cast<uint8_t>(x + 32);
        if (y >= 'A' && y <= 'Z') y = static_cast<uint8_t>(y + 32);
        if (x != y) return false;
    }
    return true;
}

bool SamePath(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!SameName(a[i], b[i])) return false;
    return true;
}

bool IsBelow(const std::vector<std::string>& path, const std::vector<std::string>& top) {
    if (path.size() < top.size()) return false;
    for (size_t i = 0; i < top.size(); ++i)
        if (!platform::EqualNoCase(path[i], top[i])) return false;
    return true;
}

TRegKey* FindKey(TRegStore& store, const std::vector<std::string>& path) {
    for (TRegKey& key : store.keys)
        if (SamePath(key.path, path)) return &key;
    return nullptr;
}

std::string DefaultFolder() {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg == '/') return std::string(xdg) + "/sorvek";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/sorvek";
}

std::string StoreFile(RegRoot root) {
    return GetRegistryFolder() + (root == RegRoot::CurrentUser ? "/registry-user.txt" : "/registry-machine.txt");
}

// Holds the advisory lock of one root for the lifetime of the object.
struct StoreLock {
    int fd = -1;
    StoreLock(RegRoot root, bool exclusive) {
        if (!CreateFolderPath(GetRegistryFolder(), 0700)) return;
        std::string path = StoreFile(root) + ".lock";
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) return;
        while (flock(fd, exclusive ? LOCK_EX : LOCK_SH) != 0) {
            if (errno == EINTR) continue;
            close(fd);
            fd = -1;
            return;
        }
    }
    ~StoreLock() {
        if (fd >= 0) close(fd);  // releases the lock
    }
    bool ok() const { return fd >= 0; }
};

// Reads and parses the store file; *st gets the identity of the file read
// (st_ino 0 when there was none) and *keep its descriptor, left open.
TRegStore Load(RegRoot root, struct stat* st = nullptr, int* keep = nullptr) {
    std::string text;
    if (st) *st = {};
    if (keep) *keep = -1;
    int fd = open(StoreFile(root).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        if (st && fstat(fd, st) != 0) *st = {};
        char buffer[16384];
        ssize_t got;
        while ((got = read(fd, buffer, sizeof buffer)) != 0) {
            if (got < 0) {
                if (errno == EINTR) continue;
                break;
            }
            text.append(buffer, static_cast<size_t>(got));
        }
        if (keep) *keep = fd;
        else close(fd);
    }
    return ParseRegStore(text);
}

// The last parsed file of each root, reused while one stat shows the same
// file: every write renames a new file in, so a write by another process
// changes the inode, and a write by this process drops the entry. The file
// read stays open so that its inode number cannot be given to a newer file
// while the entry lives (timestamps alone are too coarse on some file
// systems).
struct ReadCache {
    bool valid = false;
    bool absent = false;  // there was no store file
    int fd = -1;
    std::string path;
    struct stat identity = {};
    TRegStore store;
};
ReadCache g_cache[2];  // under g_lock

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

void DropCache(RegRoot root) {
    ReadCache& cache = g_cache[root == RegRoot::CurrentUser ? 0 : 1];
    cache.valid = false;
    if (cache.fd >= 0) close(cache.fd);
    cache.fd = -1;
}

// The store as it is now, for readers; null when the lock could not be had.
// Caller holds g_lock.
const TRegStore* CachedStore(RegRoot root) {
    ReadCache& cache = g_cache[root == RegRoot::CurrentUser ? 0 : 1];
    std::string path = StoreFile(root);
    struct stat now;
    bool exists = stat(path.c_str(), &now) == 0;
    if (cache.valid && cache.path == path) {
        if (exists ? !cache.absent && SameFile(now, cache.identity) : cache.absent && errno == ENOENT)
            return &cache.store;
    }
    DropCache(root);
    StoreLock lock(root, false);
    if (!lock.ok()) return nullptr;
    struct stat read_from;
    cache.store = Load(root, &read_from, &cache.fd);
    cache.path = std::move(path);
    cache.absent = read_from.st_ino == 0;
    cache.identity = read_from;
    // A missing file is remembered only when stat said so (not on a failed
    // open of a file that is there).
    cache.valid = cache.absent ? !exists : true;
    return &cache.store;
}

// Replaces the store file whole, so a crash or a full disk leaves the
// previous store intact; the store is private to the user.
bool Save(RegRoot root, const TRegStore& store, bool flush) {
    DropCache(root);
    return WriteFileAtomically(StoreFile(root), FormatRegStore(store), nullptr, {.sync = flush, .mode = 0600});
}

}  // namespace

std::optional<std::vector<std::string>> SplitRegPath(std::string_view path) {
    std::vector<std::string> parts;
    size_t start = 0;
    size_t pos = 0;
    while (pos <= path.size()) {
        if (pos == path.size() || path[pos] == '\\') {
            if (pos == start) return std::nullopt;
            parts.emplace_back(path.substr(start, pos - start));
            start = pos + 1;
            if (pos == path.size()) break;
            ++pos;
            continue;
        }
        pos += platform::CharLength(path, pos);
    }
    return parts;
}

TRegStore ParseRegStore(std::string_view text) {
    TRegStore store;
    TRegKey* current = nullptr;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            current = nullptr;
            if (line.back() != ']') continue;
            std::vector<std::string> path;
            bool good = true;
            std::string_view body = line.substr(1, line.size() - 2);
            size_t start = 0;
            while (good) {
                size_t slash = body.find('\\', start);
                auto part = Unescape(body.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
                if (!part || part->empty()) good = false;
                else path.push_back(std::move(*part));
                if (slash == std::string_view::npos) break;
                start = slash + 1;
            }
            if (!good) continue;
            current = FindKey(store, path);
            if (!current) current = &store.keys.emplace_back(TRegKey{std::move(path), {}});
            continue;
        }
        if (!current) continue;
        size_t eq = line.find('=');
        size_t colon = eq == std::string_view::npos ? eq : line.find(':', eq + 1);
        if (colon == std::string_view::npos) continue;
        auto name = Unescape(line.substr(0, eq));
        auto type = Unescape(line.substr(eq + 1, colon - eq - 1));
        auto data = Unescape(line.substr(colon + 1));
        if (!name || !type || !data) continue;
        bool replaced = false;
        for (TRegValue& v : current->values)
            if (platform::EqualNoCase(v.name, *name)) {
                v = {std::move(*name), std::move(*type), std::move(*data)};
                replaced = true;
                break;
            }
        if (!replaced) current->values.push_back({std::move(*name), std::move(*type), std::move(*data)});
    }
    return store;
}

std::string FormatRegStore(const TRegStore& store) {
    std::string out(kHeader);
    for (const TRegKey& key : store.keys) {
        out += '[';
        for (size_t i = 0; i < key.path.size(); ++i) {
            if (i) out += '\\';
            out += Escape(key.path[i]);
        }
        out += "]\n";
        for (const TRegValue& v : key.values) out += Escape(v.name) + "=" + Escape(v.type) + ":" + Escape(v.data) + "\n";
    }
    return out;
}

void SetRegistryFolder(const std::string& folder) {
    std::lock_guard<std::mutex> guard(g_folder_lock);
    g_folder = folder;
}

std::string GetRegistryFolder() {
    std::lock_guard<std::mutex> guard(g_folder_lock);
    return g_folder.empty() ? DefaultFolder() : g_folder;
}

std::optional<std::string> RegStoreRead(RegRoot root, const std::vector<std::string>& key, std::string_view name) {
    std::lock_guard<std::mutex> guard(g_lock);
    const TRegStore* store = CachedStore(root);
    if (!store) return std::nullopt;
    for (const TRegKey& k : store->keys) {
        if (!SamePath(k.path, key)) continue;
        for (const TRegValue& v : k.values)
            if (SameName(v.name, name)) {
                if (v.type != "sz") return std::nullopt;
                return v.data;
            }
        return std::nullopt;
    }
    return std::nullopt;
}

bool RegStoreWrite(RegRoot root, const std::vector<std::string>& key, std::string_view name, std::string_view text,
                   bool flush) {
    if (key.empty()) return false;
    std::lock_guard<std::mutex> guard(g_lock);
    StoreLock lock(root, true);
    if (!lock.ok()) return false;
    TRegStore store = Load(root);
    for (size_t depth = 1; depth <= key.size(); ++depth) {
        std::vector<std::string> parent(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(depth));
        if (!FindKey(store, parent)) store.keys.push_back({std::move(parent), {}});
    }
    TRegKey* target = FindKey(store, key);
    bool replaced = false;
    for (TRegValue& v : target->values)
        if (platform::EqualNoCase(v.name, name)) {
            v.type = "sz";
            v.data = std::string(text);
            replaced = true;
        }
    if (!replaced) target->values.push_back({std::string(name), "sz", std::string(text)});
    return Save(root, store, flush);
}

bool RegStoreDeleteTree(RegRoot root, const std::vector<std::string>& key) {
    if (key.empty()) return false;
    std::lock_guard<std::mutex> guard(g_lock);
    StoreLock lock(root, true);
    if (!lock.ok()) return false;
    TRegStore store = Load(root);
    if (!FindKey(store, key)) return false;
    std::erase_if(store.keys, [&](const TRegKey& k) { return IsBelow(k.path, key); });
    return Save(root, store, false);
}

bool RegStoreKeyExists(RegRoot root, const std::vector<std::string>& key) {
    std::lock_guard<std::mutex> guard(g_lock);
    StoreLock lock(root, false);
    if (!lock.ok()) return false;
    TRegStore store = Load(root);
    return FindKey(store, key) != nullptr;
}

bool RegStoreKeyIsEmpty(RegRoot root, const std::vector<std::string>& key) {
    std::lock_guard<std::mutex> guard(g_lock);
    StoreLock lock(root, false);
    if (!lock.ok()) return false;
    TRegStore store = Load(root);
    TRegKey* found = FindKey(store, key);
    if (!found || !found->values.empty()) return false;
    for (const TRegKey& k : store.keys)
        if (k.path.size() > key.size() && IsBelow(k.path, key)) return false;
    return true;
}

}  // namespace engine
