// Header and index checks of the archive file. Every count and offset comes
// from the file and is bounded against the file's real length before use.
#include "engine/files/archive_format.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace engine {

namespace {

// Each text is 15 characters plus its NUL, exactly the 16 bytes compared. The position in the
// table gives the version: row 0 is version 1.
constexpr char kMagic[3][16] = {"SorvekArcV1.000", "SorvekArcV2.000", "SorvekArcV3.000"};

// Joins single bytes, so neither the alignment of the pointer nor the byte order of the machine
// matters: 1C 00 00 00 reads as 28.
uint32_t ReadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t ReadU64(const uint8_t* p) { return uint64_t(ReadU32(p)) | uint64_t(ReadU32(p + 4)) << 32; }

// Equal neighbours pass, since two members may share a key; only a descent fails.
template <typename Entry>
bool KeysAscend(const std::vector<Entry>& entries) {
    for (size_t i = 1; i < entries.size(); ++i)
        if (entries[i].key < entries[i - 1].key) return false;
    return true;
}

// pread may deliver less than asked, so the loop continues from where it stopped. The end of the
// file before size bytes counts as failure; a size of zero succeeds at once.
bool ReadFully(int fd, uint8_t* buffer, size_t size, uint64_t offset) {
    while (size > 0) {
        ssize_t got = pread(fd, buffer, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        buffer += got;
        size -= static_cast<size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

}  // namespace

const char* DescribeArchiveDamage(ArchiveDamage damage) {
    switch (damage) {
        case ArchiveDamage::None: return "intact";
        case ArchiveDamage::ShortHeader: return "short header";
        case ArchiveDamage::BadMagic: return "unknown magic";
        case ArchiveDamage::ShortIndex: return "short index";
        case ArchiveDamage::KeysOutOfOrder: return "index keys out of order";
        case ArchiveDamage::OffsetsOutOfOrder: return "member offsets out of order";
        case ArchiveDamage::SizeMismatch: return "file does not end at the last member";
        case ArchiveDamage::Unreadable: return "unreadable";
    }
    return "?";
}

// Too few bytes leave out untouched. An unknown magic leaves the raw bytes in it with version 0,
// for which ArchiveIndexSize answers 0.
ArchiveDamage ParseArchiveHeader(std::span<const uint8_t> bytes, TArchiveHeader& out) {
    if (bytes.size() < kArchiveHeaderSize) return ArchiveDamage::ShortHeader;
    out = TArchiveHeader{};
    std::memcpy(out.bytes.data(), bytes.data(), kArchiveHeaderSize);
    for (int v = 0; v < 3; ++v)
        if (std::memcmp(bytes.data(), kMagic[v], 16) == 0) out.version = v + 1;
    if (out.version == 0) return ArchiveDamage::BadMagic;
    out.count = ReadU32(bytes.data() + 16);
    return ArchiveDamage::None;
}

// Three members need 32 bytes in version 1 (one closing record more), 36 in version 2 and 48 in
// version 3. In 32 bits, a version 1 count of 0xFFFFFFFF would wrap to a size of 0.
uint64_t ArchiveIndexSize(const TArchiveHeader& header) {
    uint64_t n = header.count;
    switch (header.version) {
        case 1: return (n + 1) * 8;
        case 2: return n * 12;
        case 3: return n * 16;
    }
    return 0;
}

ArchiveDamage ParseArchiveIndex(const TArchiveHeader& header, std::span<const uint8_t> index, uint64_t file_size,
                                TArchiveIndex& out) {
    out = TArchiveIndex{};
    const uint64_t index_size = ArchiveIndexSize(header);
    // Both lengths are tested before any record is touched: the span must hold the whole index and
    // the file must have room for header and index.
    if (index.size() < index_size || file_size < kArchiveHeaderSize + index_size) return ArchiveDamage::ShortIndex;
    const uint8_t* p = index.data();
    const uint32_t n = header.count;
    if (header.version == 1) {
        out.entries.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            // A size is the distance to the next record's offset. With two members the index ends
            // at 28 + 24 = 52; offsets 52, 60 and 75 give sizes 8 and 15, and the file must be 75
            // bytes long. Equal offsets mean an empty member.
            uint32_t offset = ReadU32(p + i * 8 + 4);
            uint32_t next = ReadU32(p + (i + 1) * 8 + 4);
            if (next < offset) return ArchiveDamage::OffsetsOutOfOrder;
            out.entries[i] = {ReadU32(p + i * 8), offset, next - offset};
        }
        out.end = ReadU32(p + uint64_t(n) * 8 + 4);
        // The closing record is not among the entries, so its key takes no part in the order
        // check.
        if (!KeysAscend(out.entries)) return ArchiveDamage::KeysOutOfOrder;
    } else {
        const size_t record = header.version == 2 ? 12 : 16;
        const size_t key_size = header.version == 2 ? 4 : 8;
        out.end = kArchiveHeaderSize + index_size;  // an empty archive ends after its index
        uint64_t largest = 0;
        if (header.version == 2) out.entries.resize(n);
        else out.entries64.resize(n);
        for (uint32_t i = 0; i < n; ++i) {
            const uint8_t* r = p + uint64_t(i) * record;
            // Offset and size follow the key, so they sit at bytes 4 and 8 in version 2, and at 8
            // and 12 in version 3.
            uint32_t offset = ReadU32(r + key_size);
            uint32_t size = ReadU32(r + key_size + 4);
            if (header.version == 2) out.entries[i] = {ReadU32(r), offset, size};
            else out.entries64[i] = {ReadU64(r), offset, size};
            // Records are sorted by key, not by place in the file, so the last record need not be
            // the last member. The sum is made in 64 bits because offset plus size can pass 32
            // bits.
            largest = std::max<uint64_t>(largest, uint64_t(offset) + size);
        }
        if (n > 0) out.end = largest;
        if (header.version == 2 ? !KeysAscend(out.entries) : !KeysAscend(out.entries64))
            return ArchiveDamage::KeysOutOfOrder;
    }
    // compatibility: the last byte of the last member must exist and be the
    // file's last byte (a truncated copy or one with trailing data is damaged).
    if (out.end != file_size || out.end == 0) return ArchiveDamage::SizeMismatch;
    return ArchiveDamage::None;
}

// Length, header and index all come through one descriptor, so they describe the same file even if
// the path is replaced meanwhile.
ArchiveDamage ReadArchiveFile(const std::string& disk_path, TArchiveHeader& header, TArchiveIndex& index) {
    int fd = open(disk_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return ArchiveDamage::Unreadable;
    struct stat st;
    // This value stands when fstat fails or the path is not a regular file. A folder named
    // data.arc is therefore Unreadable, and ReadMount moves on instead of reporting damage.
    ArchiveDamage result = ArchiveDamage::Unreadable;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        const uint64_t file_size = static_cast<uint64_t>(st.st_size);
        std::array<uint8_t, kArchiveHeaderSize> head{};
        if (file_size < kArchiveHeaderSize || !ReadFully(fd, head.data(), head.size(), 0)) {
            result = ArchiveDamage::ShortHeader;
        } else if ((result = ParseArchiveHeader(head, header)) == ArchiveDamage::None) {
            // The subtraction below cannot wrap, because a file shorter than the header was turned
            // away above.
            const uint64_t index_size = ArchiveIndexSize(header);
            // Bounded by the file's length before allocating: N is untrusted.
            if (index_size > file_size - kArchiveHeaderSize) {
                result = ArchiveDamage::ShortIndex;
            } else {
                std::vector<uint8_t> bytes(static_cast<size_t>(index_size));
                if (!ReadFully(fd, bytes.data(), bytes.size(), kArchiveHeaderSize)) result = ArchiveDamage::ShortIndex;
                else result = ParseArchiveIndex(header, bytes, file_size, index);
            }
        }
    }
    // Every outcome after a successful open reaches this point, so the descriptor is closed once;
    // a new early return above would leak it.
    close(fd);
    return result;
}

}  // namespace engine
