// Small helpers shared by the test suites.
#pragma once

#include <filesystem>
#include <string>
#include <vector>
#include <cstdint>

namespace testsupport {

// A fresh empty folder under the system temp folder, removed when the object
// goes out of scope.
struct TempDir {
    std::filesystem::path path;
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path operator/(const std::string& name) const { return path / name; }
};

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& file);
void WriteFileBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes);
void WriteFileText(const std::filesystem::path& file, const std::string& text);

// The shared test corpora beside the project (shared/testdata), from the
// SORVEK_SHARED environment variable that CTest sets.
std::filesystem::path SharedTestData();

// True when the named program is on PATH (for outside oracles).
bool HaveProgram(const std::string& name);

}  // namespace testsupport
