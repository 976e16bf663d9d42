// The name hashes against outside references: zlib for the CRC-32, a bitwise
// (table-free) model of the 64-bit CRC, and the known vectors.
#include "engine/files/crc.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>

namespace {

// Bit-at-a-time model written from the definition, sharing nothing with the
// table code: shift right, XOR the folded polynomial when a 1 bit drops out.
uint64_t BitwiseCrc64(std::string_view text) {
    uint64_t reg = ~0ull;
    for (char c : text) {
        reg ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ 0x42F0E1EBA9EA3693ull : reg >> 1;
    }
    return ~reg;
}

uint32_t ZlibCrc32(std::string_view text) {
    return static_cast<uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

struct Vector {
    const char* text;
    uint32_t crc32;
    uint64_t crc64;
};

TEST(Crc, KnownVectors) {
    const Vector rows[] = {
        {"", 0x00000000u, 0x0000000000000000ull},
        {"abc", 0x352441C2u, 0xE11E20057089DB01ull},
        {"123456789", 0xCBF43926u, BitwiseCrc64("123456789")},
    };
    for (const Vector& row : rows) {
        EXPECT_EQ(engine::CalcCrc32(row.text), row.crc32) << row.text;
        EXPECT_EQ(engine::CalcCrc64(row.text), row.crc64) << row.text;
    }
}

TEST(Crc, MatchesOraclesOnRandomBytes) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 500; ++round) {
        std::string text(rng() % 80, '\0');
        for (char& c : text) c = static_cast<char>(1 + rng() % 255);  // NUL-free, high bytes included
        EXPECT_EQ(engine::CalcCrc32(text), ZlibCrc32(text)) << round;
        EXPECT_EQ(engine::CalcCrc64(text), BitwiseCrc64(text)) << round;
    }
}

TEST(Crc, Crc64IsNotXz) {
    // CRC-64/XZ of "123456789" is 0x995DC9BBDF1939FA; the archive key differs.
    EXPECT_NE(engine::CalcCrc64("123456789"), 0x995DC9BBDF1939FAull);
}

TEST(Crc, CharPointerAndViewAgree) {
    const char* name = "\x83\x5C" "bg01.png";  // a trail byte 0x5C must be hashed as data
    EXPECT_EQ(engine::CalcCrc32(name), engine::CalcCrc32(std::string_view(name)));
    EXPECT_EQ(engine::CalcCrc64(name), engine::CalcCrc64(std::string_view(name)));
}

}  // namespace
