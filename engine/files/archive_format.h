// The archive file (.arc): a 28-byte header, an index sorted by name key,
// then the members stored as they are. All integers little-endian.
//   0  16  magic with its NUL: "SorvekArcV1.000", "...V2.000", "...V3.000"
//  16   4  entry count N
//  20   8  two reserved words
//  28      index: V1 (N + 1) x {u32 crc32, u32 offset} (the last record marks
//          the end of the last member), V2 N x {u32 crc32, u32 offset,
//          u32 size}, V3 N x {u64 crc64, u32 offset, u32 size}
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace engine {

constexpr size_t kArchiveHeaderSize = 28;

struct TArchiveEntry {
    uint32_t key = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct TArchiveEntry64 {
    uint64_t key = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
};

struct TArchiveHeader {
    std::array<uint8_t, kArchiveHeaderSize> bytes{};  // the header as stored
    int version = 0;                                 // 1, 2 or 3
    uint32_t count = 0;
};

struct TArchiveIndex {
    std::vector<TArchiveEntry> entries;      // V1, V2
    std::vector<TArchiveEntry64> entries64;  // V3
    uint64_t end = 0;                        // where the last member ends
};

enum class ArchiveDamage {
    None,
    ShortHeader,
    BadMagic,
    ShortIndex,
    KeysOutOfOrder,   // the lookup is a binary search: descending keys would hide members
    OffsetsOutOfOrder,  // V1 sizes are offset differences and would wrap
    SizeMismatch,       // the file does not end exactly at the last member's end
    Unreadable,
};

const char* DescribeArchiveDamage(ArchiveDamage damage);

// The header from its 28 bytes; ShortHeader or BadMagic on failure.
ArchiveDamage ParseArchiveHeader(std::span<const uint8_t> bytes, TArchiveHeader& out);
// Bytes of the index that follows the header (64-bit: N is untrusted).
uint64_t ArchiveIndexSize(const TArchiveHeader& header);
// Checks and converts the index; file_size is the archive file's length.
ArchiveDamage ParseArchiveIndex(const TArchiveHeader& header, std::span<const uint8_t> index, uint64_t file_size,
                                TArchiveIndex& out);
// Reads and checks a whole archive file's header and index (member data is
// never read). Unreadable when it cannot be opened.
ArchiveDamage ReadArchiveFile(const std::string& disk_path, TArchiveHeader& header, TArchiveIndex& index);

}  // namespace engine
