// A cross-object call in development mode, where every call first checks
// that the object is current against its source (a few stats, no reads or
// scans), beside the same loop in release mode.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/debug/devtools.h"
#include "engine/files/archive.h"
#include "engine/files/crc.h"
#include "engine/vm/command_index.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/thread.h"
#include "engine/vm/thread_commands.h"
#include "engine/vm/variables.h"
#include "platform/pathmap.h"
#include "tools/kvoasm/kvoasm.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

// Times a script loop that calls a function in another script object, in development or release
// mode by the benchmark argument. The setup assembles a library and a main script into a temporary
// folder, mounts it, sets the mode and opens the main object. Each iteration restarts the same
// script thread at the entry point and runs turns until its bottom frame has no instruction
// pointer left. The engine's state is process-wide, so the end of the function undoes the setup
// before the other mode runs.
constexpr int kCalls = 1000;

// Command names in the source are resolved through FindCommandIdByName, and an assembly error is
// thrown with its message. The stream is a temporary, so the file is flushed and closed when Write
// returns.
void Write(const fs::path& path, const std::string& source) {
    kvoasm::Options options;
    options.builtin_id = FindCommandIdByName;
    kvoasm::Result r = kvoasm::Assemble(source, options);
    if (!r.ok()) throw std::runtime_error(r.error);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
}

void BM_ObjectCallFunc(benchmark::State& state) {
    const bool development = state.range(0) != 0;
    fs::path dir = fs::temp_directory_path() / ("sorvek_bench_dev_" + std::to_string(::getpid()));
    fs::create_directories(dir / "scenario");
    const std::string library = ".func \"f\" f\nf:\n push.i 1\n ret\n";
    // The source is older than the object: the object is current.
    std::ofstream(dir / "lib.txt") << library;
    Write(dir / "scenario" / "lib.kvo", library);
    // With the counter in frame slot 0 starting at 0, it runs from 0 to 999 and the loop makes
    // 1000 calls. The function is named by the CRC of "f", not by its text.
    Write(dir / "main.kvo", ".entry main\nmain:\n locals 0\nloop:\n load int|frame 0 0\n push.i " +
                                std::to_string(kCalls) + "\n lt.i\n jf done\n push.i " +
                                std::to_string(CalcCrc32("f")) +
                                "\n push.s \"lib\"\n builtin.pop object_call_func 2\n load int|frame|postinc 0 0\n"
                                " pop\n jmp loop\ndone:\n ret\n");
    ResetArchives();
    platform::ForgetFolderCache();
    SetArchiveBaseDirOnDisk(dir.string());
    MountArchive("scenario", 0);
    SetReleaseMode(development ? 0 : 2);
    RegisterHookAndThreadCommands();
    InstallDevelopmentTools();
    InitVariableTable(GlobalVariables, kInitialTableCapacity);
    TScriptThread* thread = CreateScriptThread(0);
    const uint8_t* entry = EntryAddress(*OpenScriptObject("main.kvo"));
    for (auto _ : state) {
        ResetThread(thread);
        // Set after the reset, so that the thread starts again at the script's entry.
        thread->frames[0].ip = entry;
        SelectThread(thread);
        VmState = kVmRunOn;
        // Each call returns to the loop in the same turn.
        while (thread->frames[0].ip && VmState == kVmRunOn) ExecuteTurn();
    }
    state.SetItemsProcessed(state.iterations() * kCalls);
    state.SetLabel(development ? "calls, development mode" : "calls, release mode");
    DestroyThread(thread);
    FreeVariableTable(GlobalVariables);
    FreeAllScriptObjects();
    SetLoadObjectHook(nullptr);
    SetReleaseMode(-2);
    ResetArchives();
    SetArchiveBaseDirOnDisk("");
    // The folder goes last, after the objects are freed and the archives unmounted.
    fs::remove_all(dir);
}
BENCHMARK(BM_ObjectCallFunc)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
