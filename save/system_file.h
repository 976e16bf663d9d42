// The system file "savedata\sorvek_system.kvm": the persistent variables
// (scope 0) and the name registry, kept between runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "save/saved_value.h"

namespace save {

inline constexpr char kSystemFileMagic[] = "SorvekSysV1.100";
constexpr size_t kSystemFileHeaderSize = 40024;
constexpr int kNameRegistrySize = 10000;

struct TSystemFileHeader {
    char magic[16];
    int32_t count;      // N persistent variables
    int32_t blob_size;  // B
    uint32_t NameRegistry[kNameRegistrySize];  // name hashes, 0 = free entry
};
// The live header: its name registry lives for the whole run.
extern TSystemFileHeader SystemFileHeader;

// A file that passed every check: nothing of it is applied yet.
struct TSystemFileImage {
    TSystemFileHeader header;
    std::vector<TSavedValue> records;
    std::span<const uint8_t> blob;  // into the bytes parsed
};
std::optional<TSystemFileImage> ParseSystemFile(std::span<const uint8_t> bytes, std::string* why = nullptr);

// The file's bytes from PersistentVariables (copied first, so the live
// objects' sharing is what is kept) and the live header; nullopt when the
// blob would pass 2 GiB.
std::optional<std::vector<uint8_t>> EncodeSystemFile();

// Writes the file unless LOADSAVEDISABLE is 1, or when there is neither a
// persistent variable nor a registered name. A refused file read at start
// is first kept as "sorvek_system.kvm.bad". False when a write failed (the
// old file stays whole; the failure is told on stderr).
bool WriteSystemFile();

// The reset's step, acting at its first call in a run: PersistentVariables
// from the file (capacity N + 1024), else an empty table of 1024; the live
// header's registry from the file, else cleared. A file that exists but is
// refused is reported on stderr.
void ReadSystemFile();
// Makes the next ReadSystemFile read again (tests, fuzzing).
void ForgetSystemFileRead();
// True when a name hash is registered (any entry nonzero).
bool HasRegisteredNames();

}  // namespace save
