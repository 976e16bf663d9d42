// A scratch folder for fuzz targets that must feed their input through files
// (the archive layer, the registry store), made once per process and removed
// at exit.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fuzzsupport {

// Never destroyed: the exit handler that removes the folder runs after
// static destructors would have run.
inline const std::string& ScratchFolder() {
    static const std::string* folder = [] {
        // Memory-backed when there is one: the targets write a file per input.
        // A runner may name the base instead (tools/fuzz does, and removes it
        // after the run: libFuzzer leaves by _exit on a finding or a timeout,
        // past the exit handler).
        const char* given = std::getenv("SORVEK_FUZZ_SCRATCH");
        std::filesystem::path base = given && *given ? std::filesystem::path(given)
                                     : access("/dev/shm", W_OK) == 0 ? "/dev/shm"
                                                                      : std::filesystem::temp_directory_path();
        std::string pattern = (base / "sorvek-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        auto* made = new std::string(pattern);
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(ScratchFolder(), ec);
        });
        return made;
    }();
    return *folder;
}

inline void WriteScratchFile(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    if (std::fclose(f) != 0) std::abort();
}

}  // namespace fuzzsupport
