/*
 * Makes and removes temporary folders, moves whole files between disk and memory, and finds test
 * data and outside programs. Text goes through the byte writer in binary mode, so no newline
 * conversion touches it. A TempDir that cannot be created throws, while its removal ignores
 * errors.
 */
#include "tests/support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <unistd.h>

namespace testsupport {

TempDir::TempDir() {
    std::random_device rd;
    auto base = std::filesystem::temp_directory_path();
    for (int tries = 0; tries < 100; ++tries) {
        auto candidate = base / ("sorvek-test-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        // create_directory is false for a folder that already exists, so a taken name leads to
        // another draw instead of two objects sharing one folder.
        if (std::filesystem::create_directory(candidate, ec)) {
            path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temp folder");
}

TempDir::~TempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::vector<uint8_t> ReadFileBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& file, const std::vector<uint8_t>& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void WriteFileText(const std::filesystem::path& file, const std::string& text) {
    WriteFileBytes(file, std::vector<uint8_t>(text.begin(), text.end()));
}

std::filesystem::path SharedTestData() {
    const char* shared = std::getenv("SORVEK_SHARED");
    // An empty variable counts as unset.
    if (shared && *shared) return std::filesystem::path(shared) / "testdata";
    return std::filesystem::path(SORVEK_SOURCE_DIR) / ".." / "shared" / "testdata";
}

bool HaveProgram(const std::string& name) {
    const char* pathEnv = std::getenv("PATH");
    if (!pathEnv) return false;
    std::string paths = pathEnv;
    size_t start = 0;
    // With <= an empty entry after a closing colon is tried too, as the current folder. For
    // "/bin:/usr/bin" the ends are 4 and 13, then start is 14 and the loop stops.
    while (start <= paths.size()) {
        size_t end = paths.find(':', start);
        if (end == std::string::npos) end = paths.size();
        std::filesystem::path candidate = std::filesystem::path(paths.substr(start, end - start)) / name;
        if (access(candidate.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace testsupport
