// The JPEG glue around libjpeg: header reading and row-by-row decoding into
// memory the caller supplies (a page's rows), blue-green-red. Library errors
// leave through the error manager's jump inside the glue and become false.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

namespace graphics {

struct TJpegHeader {
    int width = 0;
    int height = 0;
    int components = 0;
};

// Reads the header of a JPEG stream; false when it is not a readable JPEG.
bool ReadJpegHeaderFrom(FILE* file, TJpegHeader& header);

// Where the decoded rows go: given the picture's size, the first byte of the
// top row and the distance between rows (3 * width bytes at least), or null
// to stop.
using JpegRowTarget = std::function<uint8_t*(int width, int height, int& stride)>;

// Decodes a JPEG stream as 24-bit blue-green-red rows into the target. Grey
// pictures are spread to three bytes; CMYK and YCCK are converted to RGB.
// False on any library error or a stream that ends early.
bool DecodeJpegFrom(FILE* file, TJpegHeader& header, const JpegRowTarget& target);

}  // namespace graphics
