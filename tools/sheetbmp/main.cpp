// sheetbmp: writes the demo's sprite sheet and its alpha picture.
//   sheetbmp OUT_FOLDER
// "sheet.bmp" is 24-bit, 96 x 96: four cells of 48 x 48, each a gradient in
// its own colour with a light ring. "sheet_.bmp" is its 8-bit alpha picture
// (inverted: 0 opaque, 255 clear): a disk per cell, a little smaller in each
// later cell, with a soft edge.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int kSide = 96, kCell = 48;

void Put(std::vector<uint8_t>& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An uncompressed bottom-up BMP of top-down rows (bits 8: grey palette).
std::vector<uint8_t> Bmp(int bits, const std::vector<uint8_t>& rows) {
    const uint32_t row_bytes = kSide * bits / 8, stride = (row_bytes + 3) & ~3u;
    const uint32_t palette = bits == 8 ? 1024 : 0, offset = 14 + 40 + palette;
    std::vector<uint8_t> out = {'B', 'M'};
    Put(out, offset + stride * kSide, 4);
    Put(out, 0, 4);
    Put(out, offset, 4);
    Put(out, 40, 4);
    Put(out, kSide, 4);
    Put(out, kSide, 4);
    Put(out, 1, 2);
    Put(out, static_cast<uint32_t>(bits), 2);
    for (int i = 0; i < 6; ++i) Put(out, i == 1 ? stride * kSide : 0, 4);
    for (uint32_t i = 0; i < palette / 4; ++i) Put(out, i * 0x010101u, 4);
    for (int y = kSide - 1; y >= 0; --y) {
        out.insert(out.end(), rows.begin() + y * row_bytes, rows.begin() + (y + 1) * row_bytes);
        out.insert(out.end(), stride - row_bytes, 0);
    }
    return out;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: sheetbmp OUT_FOLDER\n");
        return 2;
    }
    // Blue, green, red of each cell's colour.
    const uint8_t colours[4][3] = {{40, 60, 230}, {60, 200, 60}, {230, 150, 40}, {200, 60, 200}};
    std::vector<uint8_t> colour(kSide * kSide * 3), alpha(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
            const int cell = (y / kCell) * 2 + x / kCell;
            const double dx = x % kCell - 23.5, dy = y % kCell - 23.5, r = std::sqrt(dx * dx + dy * dy);
            const double radius = 22.0 - 3.0 * cell;
            uint8_t* p = &colour[static_cast<size_t>(y * kSide + x) * 3];
            const bool ring = std::fabs(r - (radius - 4.0)) < 1.5;
            for (int c = 0; c < 3; ++c) {
                const int shade = colours[cell][c] * (48 + (y % kCell)) / 96;
                p[c] = static_cast<uint8_t>(ring ? 255 : shade);
            }
            // Opaque inside, clear outside, a two-pixel ramp between.
            const double clear = std::clamp((r - radius) / 2.0, 0.0, 1.0);
            alpha[static_cast<size_t>(y * kSide + x)] = static_cast<uint8_t>(std::lround(clear * 255.0));
        }
    }
    const std::string folder = argv[1];
    if (!Write(folder + "/sheet.bmp", Bmp(24, colour)) || !Write(folder + "/sheet_.bmp", Bmp(8, alpha))) {
        std::fprintf(stderr, "sheetbmp: cannot write into %s\n", folder.c_str());
        return 1;
    }
    return 0;
}
