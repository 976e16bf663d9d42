// Fuzz target: arbitrary bytes as an archive file of any version. The index
// checks from memory and from the file must agree; an archive they accept is
// mounted and every member is read through its bounded stream, in binary and
// in text mode, and looked up by name.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "engine/files/archive.h"
#include "engine/files/archive_format.h"
#include "engine/files/ffopen.h"
#include "engine/files/member_stream.h"
#include "fuzz/support/fuzz_folder.h"

namespace {

size_t Drain(FILE* f) {
    size_t total = 0, got;
    char buffer[700];  // odd size: chunk edges land everywhere
    while ((got = std::fread(buffer, 1, sizeof buffer, f)) > 0) total += got;
    std::fclose(f);
    return total;
}

void ReadMember(const std::string& path, uint64_t offset, uint64_t size) {
    for (bool text : {false, true}) {
        FILE* f = engine::OpenRangeStream(open(path.c_str(), O_RDONLY | O_CLOEXEC), offset, size, text);
        if (!f) std::abort();
        size_t got = Drain(f);
        if (text ? got > size : got != size) std::abort();  // never past the member's end
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    engine::TArchiveHeader header;
    engine::TArchiveIndex index;
    engine::ArchiveDamage in_memory = engine::ParseArchiveHeader(bytes, header);
    if (in_memory == engine::ArchiveDamage::None) {
        uint64_t index_size = engine::ArchiveIndexSize(header);
        if (index_size > size - engine::kArchiveHeaderSize) in_memory = engine::ArchiveDamage::ShortIndex;
        else in_memory = engine::ParseArchiveIndex(header, bytes.subspan(engine::kArchiveHeaderSize, index_size), size, index);
    }

    const std::string& folder = fuzzsupport::ScratchFolder();
    const std::string path = folder + "/fuzz.arc";
    fuzzsupport::WriteScratchFile(path, data, size);
    engine::TArchiveHeader file_header;
    engine::TArchiveIndex file_index;
    if (engine::ReadArchiveFile(path, file_header, file_index) != in_memory) std::abort();
    if (in_memory != engine::ArchiveDamage::None) return 0;  // a mount would show the box and exit

    engine::ResetArchives();
    engine::SetArchiveBaseDirOnDisk(folder);
    int mounted = engine::MountArchive("fuzz", 0);
    if (mounted != (header.version == 3 ? 2 : 1)) std::abort();
    size_t reads = 0;
    for (const auto& e : index.entries)
        if (reads++ < 64) ReadMember(path, e.offset, e.size);
    for (const auto& e : index.entries64)
        if (reads++ < 64) ReadMember(path, e.offset, e.size);
    for (const char* name : {"a.png", "start.kvo", "x.ogg", "BG01.PNG"}) {
        int64_t member_size = engine::GetNamedFileSize(name);
        if (FILE* f = engine::OpenNamedFile(name, "rb"))
            if (static_cast<int64_t>(Drain(f)) != member_size) std::abort();
    }
    engine::ResetArchives();
    engine::SetArchiveBaseDirOnDisk("");
    return 0;
}
