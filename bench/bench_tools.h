// What the benchmarks need from outside tools: a program run quietly from an
// argument list (sox, oggenc, ffmpeg make their inputs), and a file's bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/run_quietly.h"

namespace benchtools {

using testsupport::RunQuietly;

inline std::vector<uint8_t> ReadBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace benchtools
