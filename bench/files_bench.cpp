// Named-file lookups in a large archive and a large folder mount, and the
// cost of reading a member through its bounded stream against a plain file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/files/archive.h"
#include "engine/files/ffopen.h"
#include "tools/arcpack/arcpack.h"

namespace {

namespace fs = std::filesystem;

// Measures lookups by name in an archive of 50000 members and in a folder tree of 10000 files,
// then the open and read of one large file from either source. Folder gives a benchmark its own
// temporary directory and deletes it on scope exit. Each benchmark fills that directory, points
// the engine's base directory at it and mounts "data" before the timed loop. Archives and base
// directory are reset afterwards, while the directory still exists, because the engine keeps them
// between benchmarks.
struct Folder {
    fs::path path;
    Folder() {
        // The process id keeps two runs at once out of each other's directory.
        path = fs::temp_directory_path() / ("sorvek-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
    }
    ~Folder() {
        // The overload with an error code doesn't throw on a file system error, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

std::string MemberName(int i) { return "bg" + std::to_string(i) + ".png"; }

void BM_ArchiveLookup(benchmark::State& state) {
    Folder folder;
    std::vector<arcpack::TPackMember> members;
    // One byte per member keeps the archive small; the value wraps, so member 300 holds 44.
    for (int i = 0; i < 50000; ++i) members.push_back({MemberName(i), {uint8_t(i)}});
    arcpack::WriteFileAtomically((folder.path / "data.arc").string(), arcpack::PackArchive(3, members));
    engine::ResetArchives();
    engine::SetArchiveBaseDirOnDisk(folder.path.string());
    engine::MountArchive("data", 0);
    fs::remove(folder.path / "data.arc");  // lookups must not touch the disk
    int i = 0;
    for (auto _ : state) {
        // Building the name is part of the measured time, here and in the folder benchmark.
        std::string name = MemberName(i++ % 50000);
        benchmark::DoNotOptimize(engine::GetNamedFileSize(name.c_str()));
    }
    state.SetItemsProcessed(state.iterations());
    engine::ResetArchives();
    engine::SetArchiveBaseDirOnDisk("");
}
BENCHMARK(BM_ArchiveLookup);

void BM_FolderLookup(benchmark::State& state) {
    Folder folder;
    for (int i = 0; i < 10000; ++i) {
        // File 27 becomes data/sub7/bg27.png, yet the loop asks for plain "bg27.png", so the
        // subfolder has to be found by the mount.
        fs::path file = folder.path / "data" / ("sub" + std::to_string(i % 10)) / MemberName(i);
        fs::create_directories(file.parent_path());
        std::fclose(std::fopen(file.c_str(), "wb"));
    }
    engine::ResetArchives();
    engine::SetArchiveBaseDirOnDisk(folder.path.string());
    engine::MountArchive("data", 0);
    int i = 0;
    for (auto _ : state) {
        std::string name = MemberName(i++ % 10000);
        benchmark::DoNotOptimize(engine::GetNamedFileSize(name.c_str()));
    }
    state.SetItemsProcessed(state.iterations());
    engine::ResetArchives();
    engine::SetArchiveBaseDirOnDisk("");
}
BENCHMARK(BM_FolderLookup);

// arg 0: a member of an archive, arg 1: the same bytes as a plain file.
void BM_OpenAndRead(benchmark::State& state) {
    Folder folder;
    std::vector<uint8_t> data(1 << 20);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7);
    // The second member means that the archive holds more than big.bin, so reading to the end of
    // the archive would give a wrong total.
    arcpack::WriteFileAtomically((folder.path / "data.arc").string(),
                                 arcpack::PackArchive(3, {{"big.bin", data}, {"tail.bin", {1}}}));
    arcpack::WriteFileAtomically((folder.path / "plain.bin").string(), data);
    engine::ResetArchives();
    engine::SetArchiveBaseDirOnDisk(folder.path.string());
    engine::MountArchive("data", 0);
    const bool member = state.range(0) == 0;
    // The 1 MiB file takes sixteen full reads of 64 KiB, and a last read of 0 bytes ends the loop.
    // Opening and closing are timed as well.
    std::vector<char> buffer(65536);
    for (auto _ : state) {
        FILE* f = member ? engine::OpenNamedFile("big.bin", "rb") : std::fopen((folder.path / "plain.bin").c_str(), "rb");
        size_t total = 0, got;
        while ((got = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) total += got;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
    engine::ResetArchives();
    engine::SetArchiveBaseDirOnDisk("");
}
BENCHMARK(BM_OpenAndRead)->Arg(0)->Arg(1);

}  // namespace
