// Script names with a chosen CRC-32. Scripts register event handlers by
// name and the engine raises some events by fixed keys, so a test script
// needs a name whose key is the fixed one. CRC-32 is affine over GF(2) in
// the bytes that follow a prefix: four chosen bytes reach any key. zlib's
// crc32 is the outside reference for the key.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace testsupport {

inline uint32_t ZlibCrc32(std::string_view bytes) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// prefix (with "_<n>" added when a try gives a NUL byte) and four bytes
// whose CRC-32 is key; empty when no try works (never seen).
inline std::string ForgeCrc32Name(const std::string& prefix, uint32_t key) {
    for (int attempt = 0; attempt < 256; ++attempt) {
        const std::string base = attempt ? prefix + "_" + std::to_string(attempt) : prefix;
        auto with = [&](uint32_t x) {
            std::string s = base;
            for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((x >> (8 * i)) & 0xff));
            return s;
        };
        const uint32_t f0 = ZlibCrc32(with(0));
        // A basis of the linear part: basis[b] has its top bit at b, and
        // combo[b] names the suffix bits that make it.
        uint32_t basis[32] = {}, combo[32] = {};
        for (int i = 0; i < 32; ++i) {
            uint32_t v = ZlibCrc32(with(1u << i)) ^ f0, m = 1u << i;
            for (int b = 31; b >= 0 && v; --b) {
                if (!((v >> b) & 1)) continue;
                if (!basis[b]) {
                    basis[b] = v;
                    combo[b] = m;
                    break;
                }
                v ^= basis[b];
                m ^= combo[b];
            }
        }
        uint32_t t = key ^ f0, x = 0;
        bool solved = true;
        for (int b = 31; b >= 0; --b) {
            if (!((t >> b) & 1)) continue;
            if (!basis[b]) {
                solved = false;
                break;
            }
            t ^= basis[b];
            x ^= combo[b];
        }
        if (!solved) continue;
        const std::string name = with(x);
        if (name.find('\0') != std::string::npos || ZlibCrc32(name) != key) continue;
        return name;
    }
    return "";
}

// A string token for kvoasm: every byte as \xHH.
inline std::string KasmBytes(std::string_view bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out = "\"";
    for (unsigned char c : bytes) {
        out += "\\x";
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out + "\"";
}

}  // namespace testsupport
