// Helpers for the audio source tests: outside encoders and decoders (sox,
// oggenc, oggdec) run as argument lists, files served to the sources from a
// folder or from memory, and small RIFF builders for malformed files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "audio/source.h"

namespace audiotest {

// Runs a program (looked up on PATH) with its output discarded; true when it
// exits with 0.
bool Run(const std::vector<std::string>& argv);

// Sources that read the named files from one folder.
audio::SourceFiles FolderFiles(const std::filesystem::path& folder);

// Sources that see each name as a member of a container file: the stream is
// the container itself positioned at the member's offset (as an archive hands
// it out), and the size is the member's.
struct Member {
    std::string name;
    uint64_t offset = 0;
    uint64_t size = 0;
};
audio::SourceFiles ContainerFiles(const std::filesystem::path& container, const std::vector<Member>& members);

// A RIFF WAVE file from raw chunks (id, body), with no pad bytes added.
struct Chunk {
    std::string id;
    std::vector<uint8_t> body;
    int64_t statedSize = -1;  // written instead of the body's size when >= 0
};
std::vector<uint8_t> Riff(const std::vector<Chunk>& chunks);
// The chunks of a RIFF file (pad bytes are not expected).
std::vector<Chunk> SplitRiff(const std::vector<uint8_t>& file);
const Chunk* FindChunk(const std::vector<Chunk>& chunks, const std::string& id);

void PutU16(std::vector<uint8_t>& b, size_t at, uint16_t v);
int16_t GetS16(const std::vector<uint8_t>& b, size_t at);

}  // namespace audiotest
