/*
 * Serves test audio to the sources and takes RIFF files apart or builds them. The two providers
 * return callbacks that open a name as a stdio stream and give its size; an unknown name yields
 * null from the one and -1 from the other. Chunks from SplitRiff can be altered and handed back to
 * Riff, which is how a good file becomes a malformed one. The numbers in these files are
 * little-endian, and the helpers that read or patch them expect the caller to stay within the
 * buffer.
 */
#include "tests/audio/audio_fixtures.h"

#include <map>
#include <memory>

#include "tests/support/run_quietly.h"

namespace audiotest {

bool Run(const std::vector<std::string>& argv) { return testsupport::RunQuietly(argv); }

audio::SourceFiles FolderFiles(const std::filesystem::path& folder) {
    return audio::SourceFiles{
        [folder](const char* name) { return std::fopen((folder / name).c_str(), "rb"); },
        [folder](const char* name) -> int64_t {
            // With an error code, file_size does not throw for a missing file, and the failure
            // becomes -1.
            std::error_code ec;
            auto size = std::filesystem::file_size(folder / name, ec);
            return ec ? -1 : static_cast<int64_t>(size);
        },
        {},
    };
}

audio::SourceFiles ContainerFiles(const std::filesystem::path& container, const std::vector<Member>& members) {
    // Both callbacks share this table, which lives as long as either of them. Of two members with
    // the same name the later one wins.
    auto table = std::make_shared<std::map<std::string, Member>>();
    for (const auto& m : members) (*table)[m.name] = m;
    return audio::SourceFiles{
        [container, table](const char* name) -> FILE* {
            auto it = table->find(name);
            if (it == table->end()) return nullptr;
            FILE* f = std::fopen(container.c_str(), "rb");
            // A stream that cannot be positioned is closed here, since the caller gets null and
            // could not close it. Nothing stops a read at the member's end; only the size callback
            // tells where that is.
            if (f && std::fseek(f, static_cast<long>(it->second.offset), SEEK_SET) != 0) {
                std::fclose(f);
                return nullptr;
            }
            return f;
        },
        [table](const char* name) -> int64_t {
            auto it = table->find(name);
            return it == table->end() ? -1 : static_cast<int64_t>(it->second.size);
        },
        {},
    };
}

namespace {
// Appends the low byte first: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
uint32_t GetU32(const std::vector<uint8_t>& b, size_t at) {
    return static_cast<uint32_t>(b[at]) | (static_cast<uint32_t>(b[at + 1]) << 8) |
           (static_cast<uint32_t>(b[at + 2]) << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
}  // namespace

std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks) {
    std::vector<uint8_t> body = {'W', 'A', 'V', 'E'};
    for (const auto& c : chunks) {
        body.insert(body.end(), c.id.begin(), c.id.end());
        // Any stated size from 0 up is written as it is, so a chunk can claim more or less than
        // its body holds. The outer RIFF size still counts the real bytes.
        PutU32(body, static_cast<uint32_t>(c.statedSize >= 0 ? c.statedSize : static_cast<int64_t>(c.body.size())));
        body.insert(body.end(), c.body.begin(), c.body.end());
    }
    std::vector<uint8_t> file = {'R', 'I', 'F', 'F'};
    PutU32(file, static_cast<uint32_t>(body.size()));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

std::vector<Chunk> SplitRiff(const std::vector<uint8_t>& file) {
    std::vector<Chunk> chunks;
    // Skips "RIFF", the size and "WAVE", four bytes each.
    size_t at = 12;
    while (at + 8 <= file.size()) {
        Chunk c;
        c.id.assign(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + 4));
        size_t size = GetU32(file, at + 4);
        // A chunk that claims more than is left gets only the remaining bytes. The end lies at
        // least 8 bytes further on, so the loop advances even for a size of 0.
        size_t end = std::min(file.size(), at + 8 + size);
        c.body.assign(file.begin() + static_cast<long>(at + 8), file.begin() + static_cast<long>(end));
        chunks.push_back(std::move(c));
        at = end;
    }
    return chunks;
}

// The pointer refers into the caller's vector and is lost when that vector changes or goes away.
// The first match wins.
const Chunk* FindChunk(const std::vector<Chunk>& chunks, const std::string& id) {
    for (const auto& c : chunks)
        if (c.id == id) return &c;
    return nullptr;
}

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}

// Bytes FE FF join to 0xFFFE, which the cast turns into -2.
int16_t GetS16(const std::vector<uint8_t>& b, size_t at) { return static_cast<int16_t>(b[at] | (b[at + 1] << 8)); }

}  // namespace audiotest
