// Table CRCs. The tables are built once, at first use, thread-safely (C++
// static initialisation), since the stream thread hashes names too.
#include "engine/files/crc.h"

#include <array>

namespace engine {

namespace {

std::array<uint32_t, 256> MakeCrc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t value = i;
        for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
        table[i] = value;
    }
    return table;
}

// compatibility: the archive format's 64-bit key XORs the constant before the
// shift, which is the ECMA-182 polynomial driven as a reflected CRC; it is
// neither CRC-64/XZ nor CRC-64/ECMA, and existing archives depend on it.
std::array<uint64_t, 256> MakeCrc64Table() {
    std::array<uint64_t, 256> table{};
    for (uint64_t i = 0; i < 256; ++i) {
        uint64_t value = i;
        for (int bit = 0; bit < 8; ++bit) {
            if (value & 1) value ^= 0x85E1C3D753D46D27ull;
            value >>= 1;
        }
        table[i] = value;
    }
    return table;
}

}  // namespace

uint32_t CalcCrc32(std::string_view text) {
    static const std::array<uint32_t, 256> table = MakeCrc32Table();
    uint32_t reg = 0xFFFFFFFFu;
    for (char c : text) reg = table[(reg ^ static_cast<uint8_t>(c)) & 0xFF] ^ (reg >> 8);
    return ~reg;
}

uint64_t CalcCrc64(std::string_view text) {
    static const std::array<uint64_t, 256> table = MakeCrc64Table();
    uint64_t reg = ~0ull;
    for (char c : text) reg = table[(reg ^ static_cast<uint8_t>(c)) & 0xFF] ^ (reg >> 8);
    return ~reg;
}

}  // namespace engine
