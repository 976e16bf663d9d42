// The fuzz input as the one file an audio source opens: every open is a new
// read-only FILE over the same bytes, and the size is theirs.
#pragma once

#include <cstdint>
#include <cstdio>
#include <vector>

#include "audio/source.h"

namespace fuzzsupport {

inline std::vector<uint8_t>& MemoryFileBytes() {
    static std::vector<uint8_t> bytes;
    return bytes;
}

inline audio::SourceFiles MemorySourceFiles(const uint8_t* data, size_t size) {
    MemoryFileBytes().assign(data, data + size);
    return audio::SourceFiles{
        [](const char*) -> FILE* {
            std::vector<uint8_t>& bytes = MemoryFileBytes();
            return bytes.empty() ? nullptr : fmemopen(bytes.data(), bytes.size(), "rb");
        },
        [](const char*) { return static_cast<int64_t>(MemoryFileBytes().size()); },
        {}};
}

}  // namespace fuzzsupport
