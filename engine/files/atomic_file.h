// Files the player writes for the user (saves, the system file, read marks,
// the registry store, glyph caches, captures, text files) are never written
// in place: the bytes go to a temporary file with a unique name in the
// target's folder, every write is checked, the file is flushed and synced,
// renamed over the old one, and the folder is synced. A crash, a full disk or
// a read-only folder leaves the previous file whole, and the failure is
// reported to the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// How a file is written. Without sync the syncs are left out, for a file
// rewritten often whose loss in a power cut costs little (a crash of the
// program still leaves the old or the new file whole). mode is the file's
// mode before the umask.
struct TAtomicOptions {
    bool sync = true;
    unsigned mode = 0666;
};

// One file being replaced. Move-only; a file that is dropped without
// CommitAtomicFile is removed and the target stays as it was.
struct TAtomicFile {
    int fd = -1;
    std::string target;  // on-disk path being replaced
    std::string temp;    // the temporary file beside it
    bool failed = false; // a write failed: the commit will refuse
    bool sync = true;
    std::string error;   // what failed, for the caller's report

    TAtomicFile() = default;
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;
    TAtomicFile(TAtomicFile&& other) noexcept;
    TAtomicFile& operator=(TAtomicFile&& other) noexcept;
    ~TAtomicFile();
};

// Opens the temporary file for target (an on-disk path). False (with
// file.error set) when the folder cannot take it.
bool BeginAtomicFile(TAtomicFile& file, const std::string& target, TAtomicOptions options = {});
// Appends bytes; false once any write has failed.
bool WriteAtomicFile(TAtomicFile& file, const void* data, size_t size);
inline bool WriteAtomicFile(TAtomicFile& file, std::string_view text) {
    return WriteAtomicFile(file, text.data(), text.size());
}
// Flushes, syncs, renames over the target and syncs the folder. False when
// anything failed; the old target is then untouched.
bool CommitAtomicFile(TAtomicFile& file);
// Drops the temporary file; the target stays as it was.
void AbortAtomicFile(TAtomicFile& file);

// The whole file at once. On failure the old file stays and *error (when
// given) says why.
bool WriteFileAtomically(const std::string& target, std::span<const uint8_t> data, std::string* error = nullptr,
                         TAtomicOptions options = {});
bool WriteFileAtomically(const std::string& target, std::string_view data, std::string* error = nullptr,
                         TAtomicOptions options = {});

// Creates every missing folder of an on-disk path, level by level from the
// front. True when the path is a folder afterwards.
bool CreateFolderPath(const std::string& path, unsigned mode = 0755);

}  // namespace engine
