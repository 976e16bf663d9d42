// Native entry into script code: calls per second through
// CallScriptFunction, and one raise of an event that 100 hooks listen to.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "engine/files/archive.h"
#include "engine/files/crc.h"
#include "engine/vm/hooks.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/thread.h"
#include "engine/vm/variables.h"
#include "tools/kvoasm/kvoasm.h"

using namespace engine;

namespace {

// "add1" answers its argument plus one; "park" is where the thread waits.
const char kSource[] = R"(
    .entry park
    .func "add1" add1
    .func "h" h
    add1:
    load int|frame 0 -2
    push.i 1
    add.i
    ret
    h:
    ret
    park:
    ret
)";

struct Machine {
    std::filesystem::path dir;
    TScriptThread* thread = nullptr;
    const uint8_t* park = nullptr;

    Machine() {
        dir = std::filesystem::temp_directory_path() / ("sorvek_hooks_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        kvoasm::Result r = kvoasm::Assemble(kSource);
        if (!r.ok()) throw std::runtime_error(r.error);
        std::ofstream(dir / "bench.kvo", std::ios::binary)
            .write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
        ResetArchives();
        SetArchiveBaseDirOnDisk(dir.string());
        InitVariableTable(GlobalVariables, kInitialTableCapacity);
        thread = CreateScriptThread(0);
        SelectThread(thread);
        park = EntryAddress(*OpenScriptObject("bench.kvo"));
    }
    ~Machine() {
        FreeAllHooks();
        DestroyThread(thread);
        FreeVariableTable(GlobalVariables);
        FreeAllScriptObjects();
        SetArchiveBaseDirOnDisk("");
        std::filesystem::remove_all(dir);
    }
    // Runs what was pushed on the thread until its park frame returns.
    void Run() {
        SelectThread(thread);
        thread->state = kThreadRunning;
        VmState = kVmRunOn;
        ExecuteTurn();
    }
    // Back to the park frame; the stack keeps only the dummy cell.
    void Park() {
        while (thread->frames[0].sp > 1) PopValue();
        thread->frames[0].ip = park;
    }
};

void BM_CallScriptFunction(benchmark::State& state) {
    Machine m;
    const uint32_t key = CalcCrc32("add1");
    for (auto _ : state) {
        m.Park();
        PushInt(41);
        CallScriptFunction(key, 1, 0);
        m.Run();
        benchmark::DoNotOptimize(m.thread->stack[1].i);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("calls");
}

void BM_FireHook100(benchmark::State& state) {
    Machine m;
    const uint32_t key = CalcCrc32("ev");
    const CodeAddress h = LookupFunctionAddress(CalcCrc32("h"), nullptr);
    for (int k = 0; k < 100; ++k) AddHook(0, key, h);
    for (auto _ : state) {
        m.Park();
        PushInt(1);
        PushString("arg");
        FireHook(key, 2, 0);
        m.Run();  // the 100 handler calls, then the park frame
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel("raises of 100 hooks");
}

}  // namespace

BENCHMARK(BM_CallScriptFunction);
BENCHMARK(BM_FireHook100)->Unit(benchmark::kMicrosecond);
