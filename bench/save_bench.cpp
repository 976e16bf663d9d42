// The system file of a large game (10,000 variables, a 65,536-element int
// array, 5,000 shared strings) written and read, beside a plain write and
// read of as many bytes on the same (memory-backed) folder. The sync is left
// out of both: it costs the same whatever was serialised.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/debug/save_path.h"
#include "engine/files/atomic_file.h"
#include "engine/vm/value.h"
#include "engine/vm/variables.h"
#include "save/save_paths.h"
#include "save/system_file.h"

namespace {

namespace fs = std::filesystem;

// Fills the process-wide persistent table and points the save root at a folder of its own, so only
// one Game may exist at a time. The encoded bytes are kept to give the plain benchmarks their
// size.
struct Game {
    fs::path root;
    std::vector<uint8_t> bytes;
    Game() {
        // /dev/shm is memory-backed on Linux; the temporary folder is the fallback when it can't
        // be written. The process id in the name keeps runs side by side apart.
        fs::path base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : fs::temp_directory_path();
        root = base / ("sorvek-save-bench-" + std::to_string(::getpid()));
        fs::create_directories(root / "savedata");
        engine::SetSaveRoot(root.string());
        engine::TVariableTable& t = engine::PersistentVariables;
        // Entries are appended below with no bounds check, so the capacity must stay above the
        // 10,001 that are filled.
        engine::InitVariableTable(t, 20000);
        std::vector<engine::TScriptString*> strings;
        for (int i = 0; i < 5000; ++i) strings.push_back(engine::NewString("string number " + std::to_string(i)));
        for (int i = 0; i < 10000; ++i) {
            // MakeInt serves as a blank to start from; type and payload are replaced below. The
            // numbers run from 1000 to 10999, clear of the 7 used for the array.
            engine::TScriptValue v = engine::MakeInt(0, 1000 + static_cast<uint32_t>(i));
            v.scope = engine::kScopePersistent;
            // Every string is held by two variables.
            v.type = engine::kTypeString;
            v.str = strings[static_cast<size_t>(i) % strings.size()];
            // The first 5,000 variables take over the reference each string was created with, and
            // the second holder adds its own. String 0 is held by variables 0 and 5000, and only
            // the latter calls AddRef.
            if (i >= 5000) engine::AddRef(v.str);
            t.entries[t.count++] = v;
        }
        engine::TScriptValue a = engine::MakeInt(0, 7);
        a.type = engine::kTypeIntArray;
        a.scope = engine::kScopePersistent;
        a.arr = engine::NewArray(engine::kTypeIntArray, 1, 1, 65536);
        t.entries[t.count++] = a;
        bytes = *save::EncodeSystemFile();
    }
    ~Game() {
        engine::FreeVariableTable(engine::PersistentVariables);
        engine::SetSaveRoot("");
        // With an error code remove_all reports failure without throwing, which a destructor must
        // not do.
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // ReadSystemFile is given no path, so this has to be the file it looks for under the save
    // root.
    std::string File() { return (root / "savedata" / "sorvek_system.kvm").string(); }
};

void BM_WriteSystemFile(benchmark::State& state) {
    Game game;
    for (auto _ : state) {
        // Encoding is inside the loop, so the figure is serialising plus writing.
        auto bytes = save::EncodeSystemFile();
        engine::WriteFileAtomically(game.File(), std::span<const uint8_t>(*bytes), nullptr, {.sync = false});
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game.bytes.size()));
}
BENCHMARK(BM_WriteSystemFile);

void BM_PlainWriteOfAsManyBytes(benchmark::State& state) {
    Game game;
    for (auto _ : state) {
        // Opening, truncating and closing are timed with the write, so every pass fills an empty
        // file.
        int fd = open(game.File().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(write(fd, game.bytes.data(), game.bytes.size()));
        close(fd);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game.bytes.size()));
}
BENCHMARK(BM_PlainWriteOfAsManyBytes);

void BM_ReadSystemFile(benchmark::State& state) {
    Game game;
    engine::WriteFileAtomically(game.File(), std::span<const uint8_t>(game.bytes), nullptr, {.sync = false});
    for (auto _ : state) {
        // Each pass drops the variables and the record of the earlier read first, so that the file
        // is loaded anew into an emptied table. This clean-up is timed along with the read.
        engine::FreeVariableTable(engine::PersistentVariables);
        save::ForgetSystemFileRead();
        save::ReadSystemFile();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game.bytes.size()));
}
BENCHMARK(BM_ReadSystemFile);

void BM_PlainReadOfAsManyBytes(benchmark::State& state) {
    Game game;
    engine::WriteFileAtomically(game.File(), std::span<const uint8_t>(game.bytes), nullptr, {.sync = false});
    // Kept outside the loop so that its storage can be reused from pass to pass.
    std::vector<uint8_t> bytes;
    for (auto _ : state) benchmark::DoNotOptimize(save::ReadWholeFile(game.File(), bytes));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(game.bytes.size()));
}
BENCHMARK(BM_PlainReadOfAsManyBytes);

}  // namespace
