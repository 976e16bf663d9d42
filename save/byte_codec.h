// Little-endian fields of the save formats, written and read one by one.
// The reader never reads past its end: a short read fails and leaves the
// reader failed, so a parser can read a whole record and test once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

namespace save {

struct TByteWriter {
    std::vector<uint8_t> bytes;
    void U32(uint32_t v) {
        const size_t at = bytes.size();
        bytes.resize(at + 4);
        uint8_t* p = bytes.data() + at;
        p[0] = uint8_t(v);
        p[1] = uint8_t(v >> 8);
        p[2] = uint8_t(v >> 16);
        p[3] = uint8_t(v >> 24);
    }
    void I32(int32_t v) { U32(static_cast<uint32_t>(v)); }
    void Bytes(const void* data, size_t size) {
        if (size == 0) return;
        const size_t at = bytes.size();
        bytes.resize(at + size);
        std::memcpy(bytes.data() + at, data, size);
    }
    void Zeros(size_t size) { bytes.insert(bytes.end(), size, 0); }
};

inline uint32_t LoadU32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void StoreU32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

struct TByteReader {
    std::span<const uint8_t> data;
    size_t pos = 0;
    bool failed = false;

    explicit TByteReader(std::span<const uint8_t> d, size_t at = 0) : data(d), pos(at) {
        if (pos > data.size()) failed = true;
    }
    size_t Left() const { return failed ? 0 : data.size() - pos; }
    bool Has(uint64_t size) const { return !failed && size <= data.size() - pos; }
    uint32_t U32() {
        if (!Has(4)) {
            failed = true;
            return 0;
        }
        uint32_t v = LoadU32(data.data() + pos);
        pos += 4;
        return v;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    // Copies size bytes into out (zeros when they are not there).
    void Bytes(void* out, size_t size) {
        if (!Has(size)) {
            failed = true;
            std::memset(out, 0, size);
            return;
        }
        std::memcpy(out, data.data() + pos, size);
        pos += size;
    }
    // A view of the next size bytes (empty when they are not there).
    std::span<const uint8_t> Span(uint64_t size) {
        if (!Has(size)) {
            failed = true;
            return {};
        }
        auto s = data.subspan(pos, static_cast<size_t>(size));
        pos += static_cast<size_t>(size);
        return s;
    }
};

}  // namespace save
