// Archive packer.
#include "tools/arcpack/arcpack.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/files/crc.h"
#include "engine/files/folder_scan.h"
#include "platform/pathmap.h"
#include "platform/sjis.h"

namespace arcpack {

namespace {

// A null error is allowed, and the text is then dropped.
void Fail(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// Low half first, so the eight bytes are little-endian like those of PutU32.
void PutU64(std::vector<uint8_t>& bytes, size_t at, uint64_t value) {
    PutU32(bytes, at, static_cast<uint32_t>(value));
    PutU32(bytes, at + 4, static_cast<uint32_t>(value >> 32));
}

// The member pointer refers into the caller's vector, which must stay unchanged while these are in
// use. Sorting moves only these pairs, not the file data.
struct Keyed {
    uint64_t key;
    const TPackMember* member;
};

}  // namespace

// V1 records hold a 32-bit key and an offset, V2 adds a size, and V3 widens the key to 64 bits.
size_t IndexRecordSize(int version) { return version == 1 ? 8 : version == 2 ? 12 : 16; }

// The header takes 28 bytes, so record 2 of a V3 archive starts at 28 + 2 * 16 = 60. Passing the
// number of records gives the place where the data begins.
size_t IndexRecordOffset(int version, size_t record) { return 28 + record * IndexRecordSize(version); }

// Overwrites four bytes, lowest first, and never grows the vector: at() throws when the place lies
// past the end.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= uint32_t(bytes.at(at + i)) << (8 * i);
    return value;
}

// Computes and sorts the keys, reserves a zeroed header and index, then appends each member's data
// while filling in its record. A successful result is never empty, even without members, because
// the header is always there; callers can take empty as failure.
std::vector<uint8_t> PackArchive(int version, const std::vector<TPackMember>& members, std::string* error) {
    if (version < 1 || version > 3) {
        Fail(error, "version must be 1, 2 or 3");
        return {};
    }
    std::vector<Keyed> keyed;
    for (const TPackMember& m : members) {
        if (!platform::IsPlainFileName(m.name)) {
            Fail(error, "not a plain file name: " + m.name);
            return {};
        }
        // The folded name is hashed, so names that differ only in ASCII case get the same key and
        // are refused below.
        std::string lower = platform::FoldLower(m.name);
        uint64_t key = version == 3 ? engine::CalcCrc64(lower) : engine::CalcCrc32(lower);
        keyed.push_back({key, &m});
    }
    // Data goes in key order as well: V1 sizes are the differences of
    // neighbouring offsets.
    std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
    // Equal keys are neighbours after the sort, so one pass finds them.
    for (size_t i = 1; i < keyed.size(); ++i)
        if (keyed[i].key == keyed[i - 1].key) {
            Fail(error, "two names with one key: " + keyed[i - 1].member->name + ", " + keyed[i].member->name);
            return {};
        }
    // V1 gets one more record, whose offset marks the end of the last member. With sizes 5 and 3
    // the data starts at 28 + 3 * 8 = 52, and the offsets are 52, 57 and 60.
    const size_t records = keyed.size() + (version == 1 ? 1 : 0);
    uint64_t offset = IndexRecordOffset(version, records);
    std::vector<uint8_t> out(static_cast<size_t>(offset), 0);
    char magic[16];
    std::snprintf(magic, sizeof magic, "SorvekArcV%d.000", version);
    std::memcpy(out.data(), magic, 16);
    PutU32(out, 16, static_cast<uint32_t>(keyed.size()));
    for (size_t i = 0; i < keyed.size(); ++i) {
        const std::vector<uint8_t>& data = keyed[i].member->data;
        // Offsets are stored in 32 bits, so this must come before the casts below.
        if (offset + data.size() > 0xFFFFFFFFull) {
            Fail(error, "archive larger than 4 GiB");
            return {};
        }
        size_t at = IndexRecordOffset(version, i);
        if (version == 3) {
            PutU64(out, at, keyed[i].key);
            at += 8;
        } else {
            PutU32(out, at, static_cast<uint32_t>(keyed[i].key));
            at += 4;
        }
        PutU32(out, at, static_cast<uint32_t>(offset));
        if (version != 1) PutU32(out, at + 4, static_cast<uint32_t>(data.size()));
        out.insert(out.end(), data.begin(), data.end());
        offset += data.size();
    }
    if (version == 1) PutU32(out, IndexRecordOffset(1, keyed.size()) + 4, static_cast<uint32_t>(offset));
    return out;
}

// Appends to out without clearing it; after a failure the members read so far are still there.
bool CollectFolder(const std::string& disk_folder, std::vector<TPackMember>& out, std::string* error) {
    std::vector<engine::TFolderEntry> table;
    std::vector<engine::TFolderDuplicate> duplicates;
    engine::ScanArchiveFolder(disk_folder, table, duplicates, nullptr);
    for (const engine::TFolderEntry& entry : table) {
        std::string path = *entry.folder + "/" + entry.disk_name;
        std::ifstream in(path, std::ios::binary);
        if (!in) {
            Fail(error, "cannot read " + path);
            return false;
        }
        TPackMember member;
        member.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            Fail(error, "cannot read " + path);
            return false;
        }
        // The key of a folder file already holds its bracket prefix.
        member.name = *entry.prefix + entry.name;
        out.push_back(std::move(member));
    }
    return true;
}

// Readers of path see either the old file or the complete new one, since the rename replaces it in
// one step.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    // The process id keeps two running packers from sharing a temporary file.
    std::string temp = path + ".tmp" + std::to_string(getpid());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Fail(error, "cannot create " + temp);
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (ok && done < bytes.size()) {
        ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        // A write interrupted by a signal is tried again; a short write just moves done forward.
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) ok = false;
        else done += static_cast<size_t>(wrote);
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    ok = ok && fsync(fd) == 0;
    // close stands first so that the descriptor is released even after an earlier failure.
    ok = close(fd) == 0 && ok;
    ok = ok && rename(temp.c_str(), path.c_str()) == 0;
    if (!ok) {
        unlink(temp.c_str());
        Fail(error, "cannot write " + path);
    }
    return ok;
}

}  // namespace arcpack
