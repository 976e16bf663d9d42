// Recursive folder scan for folder mounts.
#include "engine/files/folder_scan.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <unordered_map>
#include <utility>

#include "engine/files/crc.h"
#include "platform/sjis.h"

namespace engine {

namespace {

// The scanned folder itself is depth 0, so folders up to 64 levels below it are read. Deeper ones
// are left out without a report, which bounds the recursion.
constexpr int kMaxDepth = 64;

// Changes only A to Z. The bytes of multi-byte UTF-8 characters are all 0x80 or higher, so they
// pass through intact.
std::string LowerAscii(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
}

// Program, link and tool files that a game folder may hold but never serves.
bool IsSkippedExtension(std::string_view utf8_name) {
    static constexpr std::string_view kSkipped[] = {".lnk", ".exe", ".com", ".dll", ".log", ".sue",
                                                    ".vix", ".mdb", ".kvh", ".db",  ".bat"};
    // Only the part from the last dot counts: "a.exe.png" gives ".png" and is kept.
    size_t dot = utf8_name.rfind('.');
    if (dot == std::string_view::npos) return false;
    std::string ext = LowerAscii(utf8_name.substr(dot));
    return std::find(std::begin(kSkipped), std::end(kSkipped), ext) != std::end(kSkipped);
}

bool IsTextFile(std::string_view utf8_name) {
    size_t dot = utf8_name.rfind('.');
    return dot != std::string_view::npos && LowerAscii(utf8_name.substr(dot)) == ".txt";
}

bool IsSkippedFolder(std::string_view utf8_name) {
    if (utf8_name.empty() || utf8_name.back() == '.') return true;
    std::string lower = LowerAscii(utf8_name);
    // "backup" matches anywhere in the name, as in "Old_Backup2"; the other two must be the whole
    // name.
    return lower == "debuginfo" || lower == "mdb" || lower.find("backup") != std::string::npos;
}

// State of one walk. Folder recurses and hands each regular file to File, which appends to the
// caller's two vectors through the references, so those must outlive the scan.
struct Scan {
    std::vector<TFolderEntry>& table;
    std::vector<TFolderDuplicate>& duplicates;
    void (*after_each_file)();
    // Holds positions in table rather than pointers, because table reallocates as it grows.
    std::unordered_map<uint64_t, std::vector<size_t>> by_key;
    std::vector<std::pair<dev_t, ino_t>> open_folders;  // the current walk, for symlink loops

    void Folder(const std::string& path, const std::string& prefix, int depth);
    void File(const std::shared_ptr<const std::string>& folder, const std::shared_ptr<const std::string>& prefix,
              const std::string& disk_name);
};

void Scan::File(const std::shared_ptr<const std::string>& folder, const std::shared_ptr<const std::string>& prefix,
                const std::string& disk_name) {
    if (IsSkippedExtension(disk_name)) return;
    std::optional<std::string> name = platform::Utf8ToCp932Strict(disk_name);
    if (!name || name->empty()) return;  // no game can name it
    // The folded prefix and name are hashed as one string: "A.png" under "bg[ev]/[01]" is keyed as
    // "ev01a.png".
    uint64_t key = CalcCrc64(platform::FoldLower(*prefix + *name));
    std::vector<size_t>& same = by_key[key];
    // One record is added per earlier file with the key, so a third file with the same key adds
    // two. Text files skip the report but still enter the table.
    if (!IsTextFile(disk_name))
        for (size_t earlier : same) duplicates.push_back({*name, *table[earlier].folder, *folder});
    // The position is taken before the push_back below, so it is the index the new entry gets.
    same.push_back(table.size());
    table.push_back({key, *name, disk_name, folder, prefix});
    if (after_each_file) after_each_file();
}

void Scan::Folder(const std::string& path, const std::string& prefix, int depth) {
    struct stat self;
    if (depth > kMaxDepth || stat(path.c_str(), &self) != 0) return;
    // Compares only with the folders between the root and here. A link back to one of them ends
    // the walk, while a folder reached through two sibling links is scanned twice.
    for (const auto& [dev, ino] : open_folders)
        if (dev == self.st_dev && ino == self.st_ino) return;
    DIR* dir = opendir(path.c_str());
    if (!dir) return;
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir))
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);  // hidden, ".", ".."
    // Closed before descending, so a deep tree holds one directory handle open at a time instead
    // of one per level.
    closedir(dir);
    // readdir gives no fixed order; sorting makes the table order, and which duplicate counts as
    // the first, reproducible.
    std::sort(names.begin(), names.end());

    open_folders.emplace_back(self.st_dev, self.st_ino);
    // The entries of one folder share these two strings instead of each holding a copy.
    auto shared_path = std::make_shared<const std::string>(path);
    auto shared_prefix = std::make_shared<const std::string>(prefix);
    for (const std::string& name : names) {
        std::string full = path + "/" + name;
        struct stat st;
        if (stat(full.c_str(), &st) != 0) continue;  // dangling link
        if (S_ISDIR(st.st_mode)) {
            if (IsSkippedFolder(name)) continue;
            // Names that are not CP932 still hold reachable files; only their
            // bracket text is taken from the best-effort conversion.
            Folder(full, prefix + BracketPrefix(platform::Utf8ToCp932(name)), depth + 1);
        } else if (S_ISREG(st.st_mode)) {
            File(shared_path, shared_prefix, name);
        }
    }
    open_folders.pop_back();
}

}  // namespace

// An opening bracket runs to the next closing one: "a[ev]b[01]" gives "ev01", and an unclosed
// "[ev" gives nothing. In CP932 the second byte of a character can equal a bracket, so a plain
// byte search could cut a character in half.
std::string BracketPrefix(std::string_view name) {
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t open = platform::FindChar(name, '[', pos);
        if (open == std::string_view::npos) break;
        size_t close = platform::FindChar(name, ']', open + 1);
        if (close == std::string_view::npos) break;
        out.append(name.substr(open + 1, close - open - 1));
        pos = close + 1;
    }
    return out;
}

void ScanArchiveFolder(const std::string& disk_folder, std::vector<TFolderEntry>& table,
                       std::vector<TFolderDuplicate>& duplicates, void (*after_each_file)()) {
    // The root's own name adds no prefix and is not checked against the skipped folders. Entries
    // already in table stay, but are not compared for duplicates.
    Scan scan{table, duplicates, after_each_file, {}, {}};
    scan.Folder(disk_folder, std::string(), 0);
}

}  // namespace engine
