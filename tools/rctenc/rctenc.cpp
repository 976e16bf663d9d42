/*
 * Compresses packed pixels into a stream of literal runs and back references, and wraps it in a
 * picture header. Compress is shared by both formats; a Codes value supplies the pixel size, the
 * bit layout of a reference and the distances, which come from the decoder's own tables for the
 * given width. The Encode functions compress first because the header stores the data size, then
 * add the palette, or the base name and key stream.
 */
#include "tools/rctenc/rctenc.h"

#include "engine/files/descramble.h"
#include "graphics/images/rc_decode.h"

namespace rctenc {

namespace {

void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// The code layout of one format, in units of 1 byte (rc8) or 3 (rct).
struct Codes {
    size_t unit;
    // A length field with all these bits set marks the long form, so short references must stay
    // below it.
    int lengthMask;     // low bits of a reference code
    size_t lengthBase;  // shortest reference
    size_t longBase;    // length of the long form with the value 0
    int offsetShift;
    std::vector<int64_t> offsets;  // in units
};

// Codes 0 to 126 stand for 1 to 127 units; 0x7F is followed by a 16-bit count starting at 128. A
// run of 200 units becomes 7F 48 00 and then the pixels. The top bit stays clear, which tells
// literals from references. Longer runs are split at 65663 units.
void FlushLiterals(std::vector<uint8_t>& out, std::span<const uint8_t> src, size_t from, size_t count,
                   const Codes& codes) {
    while (count > 0) {
        size_t run = count > 128 + 65535 ? 128 + 65535 : count;
        if (run >= 128) {
            out.push_back(0x7F);
            PutU16(out, static_cast<uint32_t>(run - 128));
        } else {
            out.push_back(static_cast<uint8_t>(run - 1));
        }
        out.insert(out.end(), src.begin() + from * codes.unit, src.begin() + (from + run) * codes.unit);
        from += run;
        count -= run;
    }
}

// Greedy: at each unit, the longest match among the format's distances.
std::vector<uint8_t> Compress(std::span<const uint8_t> src, size_t units, const Codes& codes) {
    std::vector<uint8_t> out;
    if (units == 0) return out;
    // The first unit has nothing before it to refer to and is stored bare, without a run code.
    out.insert(out.end(), src.begin(), src.begin() + codes.unit);
    const size_t maxRef = codes.longBase + 65535;
    size_t pos = 1, literalStart = 1;
    auto same = [&](size_t a, size_t b) {
        for (size_t i = 0; i < codes.unit; ++i)
            if (src[a * codes.unit + i] != src[b * codes.unit + i]) return false;
        return true;
    };
    while (pos < units) {
        size_t bestLength = 0, bestIndex = 0;
        for (size_t i = 0; i < codes.offsets.size(); ++i) {
            int64_t d = codes.offsets[i];
            // Skips distances that don't point backwards or would reach before the first pixel.
            if (d >= 0 || static_cast<int64_t>(pos) + d < 0) continue;
            size_t from = static_cast<size_t>(static_cast<int64_t>(pos) + d);
            // The source may run into the units being matched, so distance -1 can cover a long run
            // of one colour.
            size_t length = 0;
            while (pos + length < units && length < maxRef && same(from + length, pos + length)) ++length;
            // On equal lengths the earlier table entry wins.
            if (length > bestLength) {
                bestLength = length;
                bestIndex = i;
            }
        }
        // Too short for a reference: the unit joins the pending literals, as literalStart stays
        // put.
        if (bestLength < codes.lengthBase) {
            ++pos;
            continue;
        }
        FlushLiterals(out, src, literalStart, pos - literalStart, codes);
        // Short forms cover lengthBase .. longBase - 1; the long form the rest.
        uint8_t code = static_cast<uint8_t>(0x80 | (bestIndex << codes.offsetShift));
        // With rc8, table entry 2 and length 5 give 0x80 | 2 << 3 | 2 = 0x92. Length 12 gives 0x97
        // followed by 12 - 10 = 2 as 02 00.
        if (bestLength < codes.longBase) {
            out.push_back(static_cast<uint8_t>(code | (bestLength - codes.lengthBase)));
        } else {
            out.push_back(static_cast<uint8_t>(code | codes.lengthMask));
            PutU16(out, static_cast<uint32_t>(bestLength - codes.longBase));
        }
        pos += bestLength;
        literalStart = pos;
    }
    // Writes the literals after the last match; with none left it adds nothing.
    FlushLiterals(out, src, literalStart, pos - literalStart, codes);
    return out;
}

// Short lengths run from 3 to 9, and four bits select one of 16 distances.
Codes Rc8Codes(int width) {
    int64_t table[16];
    graphics::Rc8Offsets(width, table);
    return Codes{1, 7, 3, 10, 3, std::vector<int64_t>(table, table + 16)};
}

// Short lengths run from 1 to 3. Even one matching pixel pays off, as one code byte replaces
// three.
Codes RctCodes(int width) {
    int64_t table[32];
    graphics::RctOffsets(width, table);
    return Codes{3, 3, 1, 4, 2, std::vector<int64_t>(table, table + 32)};
}

// dataSize counts only the compressed stream, not the palette or the base name with its length.
void PutHeader(std::vector<uint8_t>& out, graphics::RcKind kind, int width, int height, size_t dataSize) {
    std::string magic = graphics::RcMagic(kind);
    out.insert(out.end(), magic.begin(), magic.end());
    PutU32(out, static_cast<uint32_t>(width));
    PutU32(out, static_cast<uint32_t>(height));
    PutU32(out, static_cast<uint32_t>(dataSize));
}

}  // namespace

// Reads width * height bytes without checking that pixels holds them.
std::vector<uint8_t> CompressRc8(std::span<const uint8_t> pixels, int width, int height) {
    return Compress(pixels, static_cast<size_t>(width) * height, Rc8Codes(width));
}

std::vector<uint8_t> CompressRct(std::span<const uint8_t> pixels, int width, int height) {
    return Compress(pixels, static_cast<size_t>(width) * height, RctCodes(width));
}

std::vector<uint8_t> EncodeRc8(std::span<const uint8_t> pixels, int width, int height,
                               std::span<const uint8_t> palette) {
    std::vector<uint8_t> data = CompressRc8(pixels, width, height);
    std::vector<uint8_t> out;
    PutHeader(out, graphics::RcKind::Rc8, width, height, data.size());
    // The palette block has a fixed size: a short palette is padded with zeros, a long one cut.
    for (size_t i = 0; i < 768; ++i) out.push_back(i < palette.size() ? palette[i] : 0);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The pixels are compressed as given for every kind. For a difference picture the caller must
// supply the difference already; the base name is only recorded.
std::vector<uint8_t> EncodeRct(std::span<const uint8_t> pixels, int width, int height, RctKind kind,
                               const std::string& baseName, const std::string& key) {
    std::vector<uint8_t> data = CompressRct(pixels, width, height);
    const bool scrambled = kind == RctKind::Scrambled || kind == RctKind::ScrambledDifference;
    const bool difference = kind == RctKind::Difference || kind == RctKind::ScrambledDifference;
    if (scrambled) {
        // The two marker bytes go in before the key stream is applied, so they are scrambled with
        // the data and counted in its size. The header and base name stay readable.
        data.push_back('T');
        data.push_back('S');
        engine::ApplyKeyStream(engine::MakeImageKeyStream(key), data.data(), data.size());
    }
    graphics::RcKind magic = scrambled ? (difference ? graphics::RcKind::ScrambledDifference
                                                     : graphics::RcKind::ScrambledWhole)
                                       : (difference ? graphics::RcKind::PlainDifference
                                                     : graphics::RcKind::PlainWhole);
    std::vector<uint8_t> out;
    PutHeader(out, magic, width, height, data.size());
    if (difference) {
        PutU16(out, static_cast<uint32_t>(baseName.size()));
        out.insert(out.end(), baseName.begin(), baseName.end());
    }
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

}  // namespace rctenc
