// The engine's two name hashes: the CRC-32 that keys every script name and
// V1/V2 archive members, and the 64-bit CRC that keys V3 archives and
// mounted folder tables.
#pragma once

#include <cstdint>
#include <string_view>

namespace engine {

// Standard reflected CRC-32 (polynomial 0xEDB88320, complemented in and out),
// the same value as zlib's crc32. The terminating NUL is not hashed.
uint32_t CalcCrc32(std::string_view text);
inline uint32_t CalcCrc32(const char* text) { return CalcCrc32(std::string_view(text)); }

// 64-bit reflected table CRC: each table entry is built by XORing
// 0x85E1C3D753D46D27 before each right shift when the low bit is set;
// register starts at all ones and is complemented at the end. Not CRC-64/XZ.
uint64_t CalcCrc64(std::string_view text);
inline uint64_t CalcCrc64(const char* text) { return CalcCrc64(std::string_view(text)); }

}  // namespace engine
