/*
 * Answers questions about the machine from cpuid, sysconf, /proc/meminfo and the XDG user-dirs
 * file. HasMmx and GetProcessorCount keep their first answer in an atomic, while the memory and
 * folder queries read their files anew on each call. Folder paths are built in UTF-8 and converted
 * to CP932 as the last step. The processor count, the memory figure and the folder lookup each
 * have a fallback for a source that gives nothing.
 */
#include "engine/system/sysinfo.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "platform/sjis.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace engine {

namespace {

// Each answer is computed on first use; -1 until then. Two threads asking at
// once compute the same value.
std::atomic<int> MmxAnswer{-1};
std::atomic<int> ProcessorAnswer{-1};

int ComputeMmx() {
#if defined(__i386__) || defined(__x86_64__)
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // Leaf 1 holds the feature flags, with MMX in bit 23 of edx; a processor without that leaf
    // counts as having no MMX.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return 0;
    return (edx & (1u << 23)) ? 1 : 0;
#else
    return 0;
#endif
}

int ComputeProcessorCount() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 on failure and hardware_concurrency may answer 0, so the result is held
    // at 1 or more. This also keeps it clear of the -1 that marks an answer not yet computed.
    if (n < 1) n = static_cast<long>(std::thread::hardware_concurrency());
    return n < 1 ? 1 : static_cast<int>(n);
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    return home && *home ? home : "/";
}

// Reads XDG_<key>_DIR from the user-dirs file; empty when absent.
std::string ReadUserDir(const char* key) {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    std::string file = (config && *config) ? std::string(config) : HomeFolder() + "/.config";
    std::ifstream in(file + "/user-dirs.dirs");
    std::string line, want = std::string("XDG_") + key + "_DIR=";
    while (std::getline(in, line)) {
        // The key must start the line, so commented-out entries are passed over. The first
        // matching line decides the answer.
        if (line.rfind(want, 0) != 0) continue;
        std::string value = line.substr(want.size());
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        // With HOME=/home/u, the value $HOME/Docs becomes /home/u/Docs: substr(5) drops the five
        // characters of $HOME and keeps the slash.
        if (value.rfind("$HOME", 0) == 0) value = HomeFolder() + value.substr(5);
        // A path that is still relative is refused; the empty answer sends GetShellFolderPath to
        // its default folder.
        if (value.empty() || value[0] != '/') return "";
        // A folder set to $HOME itself means "none" to the XDG tools.
        if (value == HomeFolder() || value == HomeFolder() + "/") return "";
        return value;
    }
    return "";
}

}  // namespace

int IsWinNt() { return 1; }
int IsWinXpOrLater() { return 1; }
int IsWinVistaOrLater() { return 1; }

int HasMmx() {
    int v = MmxAnswer.load();
    if (v < 0) MmxAnswer.store(v = ComputeMmx());
    return v;
}

int GetProcessorCount() {
    int v = ProcessorAnswer.load();
    if (v < 0) ProcessorAnswer.store(v = ComputeProcessorCount());
    return v;
}

uint64_t ParseMemAvailable(const char* meminfo) {
    std::istringstream in(meminfo ? meminfo : "");
    std::string line;
    uint64_t available = 0, freeMem = 0;
    bool haveAvailable = false;
    while (std::getline(in, line)) {
        unsigned long long kb = 0;
        if (std::sscanf(line.c_str(), "MemAvailable: %llu kB", &kb) == 1) {
            available = kb;
            haveAvailable = true;
        } else if (std::sscanf(line.c_str(), "MemFree: %llu kB", &kb) == 1) {
            freeMem = kb;
        }
    }
    uint64_t kb = haveAvailable ? available : freeMem;
    // The product would overflow 64 bits. The cap stays one below all ones, because
    // GetAvailPhysMemory would turn the all-ones value into 1 GB.
    if (kb > UINT64_MAX / 1024) return UINT64_MAX - 1;
    return kb * 1024;
}

uint64_t GetAvailPhysMemory() {
    std::ifstream in("/proc/meminfo");
    std::stringstream text;
    text << in.rdbuf();
    uint64_t bytes = ParseMemAvailable(text.str().c_str());
    // Compatibility: a report of "all bits set" stands for 1 GB.
    if (bytes == UINT64_MAX || bytes == 0xFFFFFFFFu) return 0x40000000u;
    // Zero also results when /proc/meminfo cannot be read or has neither line, so it is answered
    // with 1 GB too.
    if (bytes == 0) return 0x40000000u;
    return bytes;
}

// The mask lets a sign-extended char through: -127 is tested as 0x81.
int IsSjisLeadByte(int byte) { return platform::IsLeadByte(static_cast<uint8_t>(byte & 0xFF)) ? 1 : 0; }

int GetShellFolderPath(void* /*owner*/, int folder, char* path) {
    if (!path) return 0;
    // Cleared first, so every later failure leaves the caller an empty string.
    path[0] = '\0';
    std::string utf8;
    if (folder == kFolderDocuments) {
        utf8 = ReadUserDir("DOCUMENTS");
        if (utf8.empty()) utf8 = HomeFolder() + "/Documents";
    } else if (folder == kFolderDesktop) {
        utf8 = ReadUserDir("DESKTOP");
        if (utf8.empty()) utf8 = HomeFolder() + "/Desktop";
    } else {
        return 0;
    }
    auto cp932 = platform::Utf8ToCp932Strict(utf8);
    // The limit counts bytes after conversion: 259 plus the terminator fill the 260-byte buffer,
    // and a longer path fails rather than being cut.
    if (!cp932 || cp932->size() >= 260) return 0;
    std::memcpy(path, cp932->c_str(), cp932->size() + 1);
    return 1;
}

int SetWallpaper(const char* /*path*/, int /*style*/) { return 3; }

}  // namespace engine
