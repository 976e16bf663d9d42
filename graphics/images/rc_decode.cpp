/*
 * Recognises the rc8 and rct formats by their magic, reads the fixed header and unpacks the
 * compressed pixels. The two public decoders differ only in unit size, code layout and offset
 * table; each builds the table for the picture's width and hands it to the shared DecodeRuns. All
 * work is done on the caller's memory and no state is kept. Failure comes back as kind None or as
 * false, in which case the output may be partly written.
 */
#include "graphics/images/rc_decode.h"

#include <cstring>

#include "graphics/images/picture_data.h"

namespace graphics {

namespace {

// "八角" in code page 932.
constexpr uint8_t kMagicLead[4] = {0x94, 0xAA, 0x8A, 0x70};

// The second half of a magic, compared after the lead bytes that all kinds share.
struct MagicTail {
    const char* tail;
    RcKind kind;
};
// Serves both directions, RcKindOf and RcMagic, so a kind added here is known to both.
constexpr MagicTail kMagics[] = {
    {"8_00", RcKind::Rc8},
    {"TC00", RcKind::PlainWhole},
    {"TC01", RcKind::PlainDifference},
    {"TS00", RcKind::ScrambledWhole},
    {"TS01", RcKind::ScrambledDifference},
};

// Shared decoder: unit is 1 byte (rc8) or 3 (rct). Literal and reference
// lengths are counted in units.
struct RunCodes {
    int refLengthMask;   // low bits of a reference code holding the length
    int refLengthBase;   // added to those bits
    int refLongBase;     // length base of the long form (mask all set)
    int offsetShift;     // where the offset index starts in the code
    int offsetMask;
};

// The first unit is stored raw, since nothing before it could be referred to. After it each code
// byte starts either a literal run (below 0x80) or a reference to earlier output, until the
// picture is full; input left over then is ignored.
bool DecodeRuns(std::span<const uint8_t> data, size_t units, size_t unit, const int64_t* offsets,
                const RunCodes& codes, std::span<uint8_t> out) {
    const size_t total = units * unit;
    // A picture without pixels has no room even for the first unit.
    if (total == 0 || out.size() != total || data.size() < unit) return false;
    std::memcpy(out.data(), data.data(), unit);
    size_t written = unit;
    size_t in = unit;
    auto readU16 = [&](size_t& value) {
        // The read position never passes the end of the data, so this subtraction cannot wrap.
        if (data.size() - in < 2) return false;
        value = ReadU16(data.data() + in);
        in += 2;
        return true;
    };
    while (written < total) {
        if (in >= data.size()) return false;
        const int c = data[in++];
        size_t count = 0;
        if (c < 0x80) {
            // Code 0x05 copies 6 units. The short form ends at 127 units (0x7E), and 0x7F takes a
            // 16-bit count plus 128, so the long form goes on where the short one stops.
            count = static_cast<size_t>(c) + 1;
            if (c == 0x7F) {
                if (!readU16(count)) return false;
                count += 128;
            }
            size_t bytes = count * unit;
            if (bytes > total - written) bytes = total - written;  // the final run ends with the picture
            if (data.size() - in < bytes) return false;
            std::memcpy(out.data() + written, data.data() + in, bytes);
            in += bytes;
            written += bytes;
            continue;
        }
        // For rc8, code 0xA9 has length bits 1, giving 4 units, and offset index (0xA9 >> 3) & 15
        // = 5. For rct, 0x85 gives 2 pixels and index 1.
        const int lengthBits = c & codes.refLengthMask;
        count = static_cast<size_t>(lengthBits + codes.refLengthBase);
        // All length bits set means that a 16-bit count follows. The long base is one more than
        // the longest short length: 10 after 9 for rc8, 4 after 3 for rct.
        if (lengthBits == codes.refLengthMask) {
            if (!readU16(count)) return false;
            count += static_cast<size_t>(codes.refLongBase);
        }
        // The table counts units. In very narrow pictures some entries are zero or positive, such
        // as 3 - w = 1 at width 2, and these are refused below.
        const int64_t distance = offsets[(c >> codes.offsetShift) & codes.offsetMask] * static_cast<int64_t>(unit);
        // Only bytes already decoded may be copied from.
        if (distance >= 0 || static_cast<int64_t>(written) + distance < 0) return false;
        size_t bytes = count * unit;
        if (bytes > total - written) bytes = total - written;
        // The source may overlap the destination: distance -1 over five bytes repeats the last
        // byte five times.
        const uint8_t* from = out.data() + (static_cast<int64_t>(written) + distance);
        uint8_t* to = out.data() + written;
        // Forward, one byte at a time: a reference may repeat what it writes.
        for (size_t i = 0; i < bytes; ++i) to[i] = from[i];
        written += bytes;
    }
    return true;
}

}  // namespace

// The size check comes first, because both comparisons read the full eight bytes.
RcKind RcKindOf(std::span<const uint8_t> header) {
    if (header.size() < kRcMagicBytes || std::memcmp(header.data(), kMagicLead, 4) != 0) return RcKind::None;
    for (const MagicTail& magic : kMagics) {
        if (std::memcmp(header.data() + 4, magic.tail, 4) == 0) return magic.kind;
    }
    return RcKind::None;
}

bool IsRctKind(RcKind kind) { return kind != RcKind::None && kind != RcKind::Rc8; }
bool IsScrambledKind(RcKind kind) { return kind == RcKind::ScrambledWhole || kind == RcKind::ScrambledDifference; }
bool IsDifferenceKind(RcKind kind) { return kind == RcKind::PlainDifference || kind == RcKind::ScrambledDifference; }

// None has no table entry and gives an empty string.
std::string RcMagic(RcKind kind) {
    for (const MagicTail& magic : kMagics) {
        if (magic.kind == kind) return std::string(reinterpret_cast<const char*>(kMagicLead), 4) + magic.tail;
    }
    return std::string();
}

// The sizes are returned as stored, unchecked; a caller must test them before it allocates or
// converts to int.
TRcHeader ParseRcHeader(std::span<const uint8_t> header) {
    TRcHeader parsed;
    if (header.size() < kRcFixedHeader) return parsed;
    parsed.kind = RcKindOf(header);
    if (parsed.kind == RcKind::None) return parsed;
    parsed.width = ReadU32(header.data() + 8);
    parsed.height = ReadU32(header.data() + 12);
    parsed.dataSize = ReadU32(header.data() + 16);
    return parsed;
}

// Four pixels to the left, then the row above from 3 right to 3 left, then two rows above from 2
// right to 2 left. At width 10, index 5 is 2 - 10 = -8, the pixel above and two to the right. The
// order is part of the format.
void Rc8Offsets(int width, int64_t (&offsets)[16]) {
    const int64_t w = width;
    const int64_t table[16] = {-1, -2, -3, -4, 3 - w, 2 - w, 1 - w, -w,
                               -w - 1, -w - 2, -w - 3, 2 - 2 * w, 1 - 2 * w, -2 * w, -2 * w - 1, -2 * w - 2};
    std::memcpy(offsets, table, sizeof table);
}

// Six pixels to the left, seven in each of the three rows above and five in the fourth: 6 + 21 + 5
// fills the 32 entries exactly. At width 100, index 6 is 3 - 100 = -97.
void RctOffsets(int width, int64_t (&offsets)[32]) {
    const int64_t w = width;
    int n = 0;
    for (int64_t d = -1; d >= -6; --d) offsets[n++] = d;
    for (int row = 1; row <= 3; ++row) {
        for (int64_t d = 3; d >= -3; --d) offsets[n++] = d - row * w;
    }
    for (int64_t d = 2; d >= -2; --d) offsets[n++] = d - 4 * w;
}

bool DecodeRc8Data(std::span<const uint8_t> data, int width, int height, std::span<uint8_t> out) {
    int64_t offsets[16];
    // Must precede the casts to size_t, which would turn a negative side into a huge one.
    if (width <= 0 || height <= 0) return false;
    Rc8Offsets(width, offsets);
    // Below the reference flag a code holds four offset bits and then three length bits.
    const RunCodes codes{7, 3, 10, 3, 15};
    return DecodeRuns(data, static_cast<size_t>(width) * static_cast<size_t>(height), 1, offsets, codes, out);
}

bool DecodeRctData(std::span<const uint8_t> data, int width, int height, std::span<uint8_t> out) {
    int64_t offsets[32];
    if (width <= 0 || height <= 0) return false;
    RctOffsets(width, offsets);
    // Here five bits choose the offset, for the larger table, and only two hold the length.
    const RunCodes codes{3, 1, 4, 2, 31};
    return DecodeRuns(data, static_cast<size_t>(width) * static_cast<size_t>(height), 3, offsets, codes, out);
}

}  // namespace graphics
