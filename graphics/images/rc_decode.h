// The engine's own picture formats: ".rc8" (8-bit with a palette) and ".rct"
// (24-bit, plain or scrambled, whole or a difference picture on a named
// base). Header parsing and the run / back-reference decoder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace graphics {

// The header bytes the size queries keep: magic, sizes, and the palette of
// an 8-bit picture.
inline constexpr size_t kRcHeaderBytes = 788;
inline constexpr size_t kRcFixedHeader = 20;
inline constexpr size_t kRcMagicBytes = 8;
// Longest base picture name a difference picture may give.
inline constexpr size_t kRcMaxBaseName = 259;

enum class RcKind { None, Rc8, PlainWhole, PlainDifference, ScrambledWhole, ScrambledDifference };

// The kind a header's magic names ("八角8_00", "八角TC00", ...), or None.
RcKind RcKindOf(std::span<const uint8_t> header);
bool IsRctKind(RcKind kind);
bool IsScrambledKind(RcKind kind);
bool IsDifferenceKind(RcKind kind);

// The magic of a kind, 8 bytes in code page 932.
std::string RcMagic(RcKind kind);

struct TRcHeader {
    RcKind kind = RcKind::None;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t dataSize = 0;
};
// Reads the fixed 20 bytes; kind None when the magic is none of the five or
// the bytes are too few.
TRcHeader ParseRcHeader(std::span<const uint8_t> header);

// Decodes w * h packed bytes (rc8) or pixels of three bytes (rct) from the
// compressed data into out (exactly that many bytes). False when the data
// ends early or a back reference reaches outside what is already decoded; a
// final run that would pass the end is cut at the end.
bool DecodeRc8Data(std::span<const uint8_t> data, int width, int height, std::span<uint8_t> out);
bool DecodeRctData(std::span<const uint8_t> data, int width, int height, std::span<uint8_t> out);

// The back-reference distances of the two decoders for a width, in bytes
// (rc8) and pixels (rct).
void Rc8Offsets(int width, int64_t (&offsets)[16]);
void RctOffsets(int width, int64_t (&offsets)[32]);

}  // namespace graphics
