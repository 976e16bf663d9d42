/*
 * Loads rc8 and rct pictures by name into pages and answers size queries from the last header
 * seen. A load reads and remembers the header, sets the difference base name, checks the sizes,
 * reads the compressed data, decodes it as packed rows and spreads these to the page stride. Size
 * queries read a file only when the name differs from the remembered one. A difference picture is
 * returned as decoded; it is not combined with its base here, whose name is left in the shared
 * variable until it is next set.
 */
#include "graphics/images/rc_picture.h"

#include <array>
#include <climits>
#include <cstring>
#include <vector>

#include "engine/files/descramble.h"
#include "engine/files/ffopen.h"
#include "graphics/images/picture_data.h"
#include "graphics/images/rc_decode.h"

namespace graphics {

namespace {

// An empty name means that no header is remembered.
struct RememberedHeader {
    std::string name;
    std::array<uint8_t, kRcHeaderBytes> bytes{};
};
RememberedHeader remembered;
std::string difference_base;

// Closes the stream when the load returns.
struct FileCloser {
    // Owned from here on, and may be null when the picture could not be opened.
    FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

// Gives null for an absent file without calling Ffopen.
FILE* OpenPicture(const char* name) {
    return engine::IsNamedFilePresent(name) ? engine::Ffopen(name) : nullptr;
}

bool ReadExactly(FILE* file, uint8_t* to, size_t bytes) { return std::fread(to, 1, bytes, file) == bytes; }

// The compressed data of a picture: its stated size must lie inside the
// member behind the header.
bool ReadData(FILE* file, const char* name, size_t headerBytes, uint32_t dataSize, std::vector<uint8_t>& data) {
    int64_t member = engine::GetNamedFileSize(name);
    // The sum is made in 64 bits, so a stated size near 4 GB cannot wrap. The test precedes the
    // resize, so a false size causes no large allocation: a member of 1000 bytes with a 788-byte
    // header allows at most 212.
    if (member < 0 || static_cast<uint64_t>(member) < headerBytes + static_cast<uint64_t>(dataSize)) return false;
    data.resize(dataSize);
    return ReadExactly(file, data.data(), dataSize);
}

// Moves packed rows (rowBytes apart) to the page stride, last row first so
// no row is overwritten before it moved.
void RespaceRows(TPage* page, size_t rowBytes) {
    if (static_cast<size_t>(page->stride) == rowBytes) return;
    for (int y = page->height - 1; y > 0; --y) {
        std::memmove(page->bits + static_cast<size_t>(y) * page->stride, page->bits + y * rowBytes, rowBytes);
    }
}

// A value above INT_MAX would turn negative as an int, so the size queries report 0 for it.
int SizeOrZero(uint32_t value) { return value > static_cast<uint32_t>(INT_MAX) ? 0 : static_cast<int>(value); }

}  // namespace

// A header shorter than the buffer leaves zeros behind it, and a longer one is cut.
void RememberRcImage(const char* name, std::span<const uint8_t> header) {
    remembered.name = name;
    remembered.bytes.fill(0);
    std::memcpy(remembered.bytes.data(), header.data(), std::min(header.size(), kRcHeaderBytes));
}

void ReadRcHeader(const char* name) {
    // The comparison is exact, so the same name in other letter case reads the file again.
    if (!remembered.name.empty() && remembered.name == name) return;
    remembered.name = name;
    remembered.bytes.fill(0);
    if (FILE* file = OpenPicture(name)) {
        size_t got = std::fread(remembered.bytes.data(), 1, kRcHeaderBytes, file);
        (void)got;  // a shorter file leaves the rest zero
        std::fclose(file);
    }
    // A missing or foreign file is not remembered, so the next query for it tries the file again.
    if (RcKindOf(remembered.bytes) == RcKind::None) {
        remembered.name.clear();
        remembered.bytes.fill(0);
    }
}

int GetRcWidth(const char* name) {
    ReadRcHeader(name);
    TRcHeader header = ParseRcHeader(remembered.bytes);
    return header.kind == RcKind::None ? 0 : SizeOrZero(header.width);
}

int GetRcHeight(const char* name) {
    ReadRcHeader(name);
    TRcHeader header = ParseRcHeader(remembered.bytes);
    return header.kind == RcKind::None ? 0 : SizeOrZero(header.height);
}

TPage* LoadRc8(const char* name) {
    FileCloser closer{OpenPicture(name)};
    if (!closer.file) return nullptr;
    std::array<uint8_t, kRcHeaderBytes> head{};
    // The 20 fixed bytes and 256 palette entries of 3 bytes make up the 788 bytes read here; a
    // shorter file is refused.
    if (!ReadExactly(closer.file, head.data(), head.size())) return nullptr;
    TRcHeader header = ParseRcHeader(head);
    if (header.kind != RcKind::Rc8) return nullptr;
    // Header and base name are replaced before the remaining checks, so they describe this file
    // even if the load fails further on.
    RememberRcImage(name, head);
    difference_base.clear();
    if (!PictureSizeAllowed(header.width, header.height)) return nullptr;
    std::vector<uint8_t> data;
    if (!ReadData(closer.file, name, kRcHeaderBytes, header.dataSize, data)) return nullptr;

    const int width = static_cast<int>(header.width), height = static_cast<int>(header.height);
    TPage* page = CreatePage8Raw(width, height, 0);
    if (!page) return nullptr;
    for (int i = 0; i < 256; ++i) {
        // Entry 2 starts at byte 20 + 6 = 26. The three bytes keep their file order and the fourth
        // is set to 0.
        const uint8_t* entry = head.data() + kRcFixedHeader + 3 * i;
        page->palette[i] = RgbQuad{entry[0], entry[1], entry[2], 0};
    }
    const size_t packed = static_cast<size_t>(width) * static_cast<size_t>(height);
    // The decoder wants an output of exactly width times height, so the rows first lie packed at
    // the start of the page, without stride padding.
    if (!DecodeRc8Data(data, width, height, std::span<uint8_t>(page->bits, packed))) {
        FreePage(page, 1);
        return nullptr;
    }
    RespaceRows(page, static_cast<size_t>(width));
    return page;
}

TPage* LoadRct(const char* name) {
    FileCloser closer{OpenPicture(name)};
    if (!closer.file) return nullptr;
    // Grows by the base name block of a difference picture, so its size also tells ReadData where
    // the compressed data begins.
    std::vector<uint8_t> head(kRcFixedHeader);
    if (!ReadExactly(closer.file, head.data(), head.size())) return nullptr;
    TRcHeader header = ParseRcHeader(head);
    if (!IsRctKind(header.kind)) return nullptr;
    std::string base;
    if (IsDifferenceKind(header.kind)) {
        uint8_t lengthBytes[2];
        if (!ReadExactly(closer.file, lengthBytes, 2)) return nullptr;
        size_t length = ReadU16(lengthBytes);
        // Checked before the name is read, which bounds both the allocation and the header.
        if (length > kRcMaxBaseName) return nullptr;
        base.resize(length);
        if (!ReadExactly(closer.file, reinterpret_cast<uint8_t*>(base.data()), length)) return nullptr;
        head.insert(head.end(), lengthBytes, lengthBytes + 2);
        head.insert(head.end(), base.begin(), base.end());
    }
    RememberRcImage(name, head);
    // For a whole picture the name is empty, which clears the base of an earlier difference
    // picture.
    SetDifferenceBaseName(base);
    if (!PictureSizeAllowed(header.width, header.height)) return nullptr;
    std::vector<uint8_t> data;
    if (!ReadData(closer.file, name, head.size(), header.dataSize, data)) return nullptr;

    const int width = static_cast<int>(header.width), height = static_cast<int>(header.height);
    if (IsScrambledKind(header.kind)) {
        // Works in place. The last two bytes are the check on the key; they stay in the data,
        // where the decoder ignores what follows a full picture.
        engine::DescrambleImageData(data.data(), data.size());
        if (data.size() < 2 || data[data.size() - 2] != 'T' || data[data.size() - 1] != 'S') {
            // compatibility: a wrong or missing key shows as a black picture.
            return CreatePage24(width, height, 0);
        }
    }
    TPage* page = CreatePage24Raw(width, height, 0);
    if (!page) return nullptr;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    // Packed rows again, three bytes a pixel; a failed decode frees the page, so no partial
    // picture is returned.
    if (!DecodeRctData(data, width, height, std::span<uint8_t>(page->bits, rowBytes * height))) {
        FreePage(page, 1);
        return nullptr;
    }
    RespaceRows(page, rowBytes);
    return page;
}

void SetDifferenceBaseName(const std::string& name) { difference_base = name; }
const std::string& GetDifferenceBaseName() { return difference_base; }

void SetImageKey(const char* key) {
    // A null or empty key leaves the present one in force.
    if (!key || !*key) return;
    engine::SetImageScrambleKey(key);
}

}  // namespace graphics
