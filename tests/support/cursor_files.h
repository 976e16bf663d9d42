// Cursor files made by the tests: one 32-bit image per size, each filled
// with its own colour so a reader shows which one it took.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport {

struct TCursorImageSpec {
    int width;
    int height;
    uint32_t argb;  // every pixel
};

inline void PutLe(std::vector<uint8_t>& v, uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) v.push_back(static_cast<uint8_t>(x >> (8 * i)));
}

// A .cur file (type 2) with the images in order; hot spot at the centre.
inline std::vector<uint8_t> MakeCursorFile(const std::vector<TCursorImageSpec>& images) {
    std::vector<std::vector<uint8_t>> dibs;
    for (const TCursorImageSpec& s : images) {
        std::vector<uint8_t> dib;
        PutLe(dib, 40, 4);
        PutLe(dib, static_cast<uint32_t>(s.width), 4);
        PutLe(dib, static_cast<uint32_t>(s.height * 2), 4);
        PutLe(dib, 1, 2);
        PutLe(dib, 32, 2);
        for (int i = 0; i < 6; ++i) PutLe(dib, 0, 4);
        for (int p = 0; p < s.width * s.height; ++p) PutLe(dib, s.argb, 4);  // BGRA in memory
        const int mask_stride = ((s.width + 31) / 32) * 4;
        dib.insert(dib.end(), static_cast<size_t>(mask_stride) * s.height, 0);
        dibs.push_back(std::move(dib));
    }
    std::vector<uint8_t> file;
    PutLe(file, 0, 2);
    PutLe(file, 2, 2);
    PutLe(file, static_cast<uint32_t>(images.size()), 2);
    uint32_t offset = static_cast<uint32_t>(6 + 16 * images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        file.push_back(static_cast<uint8_t>(images[i].width & 0xFF));  // 256 is written as 0
        file.push_back(static_cast<uint8_t>(images[i].height & 0xFF));
        file.push_back(0);
        file.push_back(0);
        PutLe(file, static_cast<uint32_t>(images[i].width / 2), 2);
        PutLe(file, static_cast<uint32_t>(images[i].height / 2), 2);
        PutLe(file, static_cast<uint32_t>(dibs[i].size()), 4);
        PutLe(file, offset, 4);
        offset += static_cast<uint32_t>(dibs[i].size());
    }
    for (const auto& d : dibs) file.insert(file.end(), d.begin(), d.end());
    return file;
}

}  // namespace testsupport
