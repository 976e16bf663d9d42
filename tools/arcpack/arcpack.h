// The archive packer: builds V1, V2 and V3 archives from members in memory
// or from a folder (read by the same rules as a folder mount, so an archive
// and the folder it was packed from answer the same names).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arcpack {

struct TPackMember {
    std::string name;  // CP932 file name with extension, no folder part
    std::vector<uint8_t> data;
};

// The archive bytes, or an empty vector with *error set (bad version, a name
// with a folder part, two names with one key, more than 4 GiB).
std::vector<uint8_t> PackArchive(int version, const std::vector<TPackMember>& members, std::string* error = nullptr);

// Every file a folder mount of disk_folder would serve, under the name it
// would be found by (bracket prefixes included). False with *error on a
// read failure.
bool CollectFolder(const std::string& disk_folder, std::vector<TPackMember>& out, std::string* error = nullptr);

// Writes bytes to path through a temporary file in the same folder.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error = nullptr);

// Layout helpers for tests that damage archives on purpose.
size_t IndexRecordSize(int version);
size_t IndexRecordOffset(int version, size_t record);  // from the file's start
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);
uint32_t GetU32(const std::vector<uint8_t>& bytes, size_t at);

}  // namespace arcpack
