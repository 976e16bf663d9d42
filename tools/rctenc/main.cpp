// rctenc: writes an engine picture from a raw pixel file.
//   rctenc rc8 WIDTH HEIGHT PIXELS PALETTE OUT
//   rctenc rct KIND WIDTH HEIGHT PIXELS OUT [BASE] [KEY]
// PIXELS are packed rows (1 byte per pixel for rc8, blue-green-red for rct);
// PALETTE is 768 bytes of blue, green, red; KIND is plain, diff, scrambled or
// scrambled-diff.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/rctenc/rctenc.h"

namespace {

bool ReadAll(const char* path, std::vector<uint8_t>& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

bool WriteAll(const char* path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int Usage() {
    std::fprintf(stderr,
                 "usage: rctenc rc8 WIDTH HEIGHT PIXELS PALETTE OUT\n"
                 "       rctenc rct plain|diff|scrambled|scrambled-diff WIDTH HEIGHT PIXELS OUT [BASE] [KEY]\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 7 && std::strcmp(argv[1], "rc8") == 0) {
        int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
        std::vector<uint8_t> pixels, palette;
        if (width < 1 || height < 1 || !ReadAll(argv[4], pixels) || !ReadAll(argv[5], palette)) return Usage();
        if (pixels.size() != static_cast<size_t>(width) * height) return Usage();
        return WriteAll(argv[6], rctenc::EncodeRc8(pixels, width, height, palette)) ? 0 : 1;
    }
    if (argc >= 7 && std::strcmp(argv[1], "rct") == 0) {
        std::string kindName = argv[2];
        rctenc::RctKind kind;
        if (kindName == "plain") kind = rctenc::RctKind::Plain;
        else if (kindName == "diff") kind = rctenc::RctKind::Difference;
        else if (kindName == "scrambled") kind = rctenc::RctKind::Scrambled;
        else if (kindName == "scrambled-diff") kind = rctenc::RctKind::ScrambledDifference;
        else return Usage();
        int width = std::atoi(argv[3]), height = std::atoi(argv[4]);
        std::vector<uint8_t> pixels;
        if (width < 1 || height < 1 || !ReadAll(argv[5], pixels)) return Usage();
        if (pixels.size() != static_cast<size_t>(width) * height * 3) return Usage();
        std::string base = argc > 7 ? argv[7] : "";
        std::string key = argc > 8 ? argv[8] : "";
        return WriteAll(argv[6], rctenc::EncodeRct(pixels, width, height, kind, base, key)) ? 0 : 1;
    }
    return Usage();
}
