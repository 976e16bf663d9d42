// Interpreter speed on assembled scripts: a counting loop (opcodes per
// second), recursive calls (fib), string concatenation, a string variable
// grown by appends, and a variable found late in a 2000-entry thread table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/debug/debugger.h"
#include "engine/files/archive.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/thread.h"
#include "engine/vm/variables.h"
#include "bench/lua_anchor.h"
#include "tools/kvoasm/kvoasm.h"

using namespace engine;

namespace {

struct Machine {
    std::filesystem::path dir;
    TScriptThread* thread = nullptr;
    const uint8_t* entry = nullptr;

    explicit Machine(const std::string& source) {
        dir = std::filesystem::temp_directory_path() / ("sorvek_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        kvoasm::Result r = kvoasm::Assemble(source);
        if (!r.ok()) throw std::runtime_error(r.error);
        std::ofstream(dir / "bench.kvo", std::ios::binary)
            .write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
        ResetArchives();
        SetArchiveBaseDirOnDisk(dir.string());
        InitVariableTable(GlobalVariables, kInitialTableCapacity);
        thread = CreateScriptThread(0);
        SelectThread(thread);
        entry = EntryAddress(*OpenScriptObject("bench.kvo"));
    }
    ~Machine() {
        DestroyThread(thread);
        FreeVariableTable(GlobalVariables);
        FreeAllScriptObjects();
        SetArchiveBaseDirOnDisk("");
        std::filesystem::remove_all(dir);
    }
    // Runs the entry until its return at depth 0.
    void Run() {
        ResetThread(thread);
        thread->frames[0].ip = entry;
        SelectThread(thread);
        VmState = kVmRunOn;
        ExecuteTurn();
    }
};

constexpr int kLoops = 100000;

// Runs the benchmark loop and prints, beside the rate, "vs_lua": the best
// run's items per second over Lua 5.4's best on the same workload, measured
// just before in this process (at least 1 is the goal).
void RunAgainstLua(benchmark::State& state, Machine& m, double items_per_run, LuaWorkload workload) {
    const double lua = LuaItemsPerSecond(workload);
    double best = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        m.Run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() > 0 && items_per_run / took.count() > best) best = items_per_run / took.count();
    }
    if (lua > 0) state.counters["vs_lua"] = best / lua;
}

// 11 opcodes per iteration.
const std::string kCountingLoop = R"(
    .entry main
    main:
    locals 0 0
    loop:
    load int|frame 0 0
    push.i 100000
    lt.i
    jf done
    load int|frame 0 1
    load int|frame 0 0
    add.i
    set.i.pop int|frame 0 1
    load int|frame|postinc 0 0
    pop
    jmp loop
    done:
    ret
)";

void BM_CountingLoop(benchmark::State& state) {
    Machine m(kCountingLoop);
    RunAgainstLua(state, m, kLoops, LuaWorkload::kCountingLoop);
    state.SetItemsProcessed(state.iterations() * kLoops * 11);
    state.SetLabel("opcodes");
}
BENCHMARK(BM_CountingLoop)->Unit(benchmark::kMillisecond);

// The same loop with a line instruction in its body: without a debugger,
// and linked with 64 break points that never hit (the test every line makes).
const std::string kCountingLoopWithLines = [] {
    std::string text = kCountingLoop;
    text.replace(text.find("loop:\n"), 6, "loop:\n    line 5\n");
    return text;
}();

void BM_CountingLoopWithLines(benchmark::State& state) {
    const bool linked = state.range(0) != 0;
    Machine m(kCountingLoopWithLines);
    ResetDebuggerForTests();
    InstallDebuggerLink();
    if (linked) {
        LinkDebuggerForTests();
        for (int i = 0; i < kMaxBreakPoints; ++i) HandleDebuggerMessage(nullptr, kDbgAddBreakPoint, 0x1234, 1000 + i);
    }
    for (auto _ : state) m.Run();
    ResetDebuggerForTests();
    ResetRunHooks();
    state.SetItemsProcessed(state.iterations() * kLoops * 12);
    state.SetLabel(linked ? "opcodes, linked, 64 break points" : "opcodes, unlinked");
}
BENCHMARK(BM_CountingLoopWithLines)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

const std::string kFib = R"(
    .entry main
    .func "fib" fib
    main:
    push.i 20
    call.pop "fib" 1
    ret
    fib:
    args 0
    load int|frame 0 -2
    push.i 2
    lt.i
    jf more
    load int|frame 0 -2
    ret
    more:
    load int|frame 0 -2
    push.i 1
    sub.i
    call "fib" 1
    load int|frame 0 -2
    push.i 2
    sub.i
    call "fib" 1
    add.i
    ret
)";

void BM_FibCalls(benchmark::State& state) {
    Machine m(kFib);
    RunAgainstLua(state, m, 21891, LuaWorkload::kFib);
    state.SetItemsProcessed(state.iterations() * 21891);  // calls of fib(20)
    state.SetLabel("calls");
}
BENCHMARK(BM_FibCalls)->Unit(benchmark::kMillisecond);

const std::string kConcat = R"(
    .entry main
    main:
    locals 0
    loop:
    load int|frame|postinc 0 0
    push.i 100000
    lt.i
    jf done
    push.s "abcdefgh"
    push.s "ijklmnop"
    add.s
    pop
    jmp loop
    done:
    ret
)";

void BM_StringConcat(benchmark::State& state) {
    Machine m(kConcat);
    RunAgainstLua(state, m, kLoops, LuaWorkload::kConcat);
    state.SetItemsProcessed(state.iterations() * kLoops);
    state.SetLabel("concatenations");
}
BENCHMARK(BM_StringConcat)->Unit(benchmark::kMillisecond);

// A string variable grown by appends, as a script builds a line: 10000
// appends of 8 bytes, an 80 KB string at the end.
const std::string kAppend = R"(
    .entry main
    main:
    locals 0 2
    loop:
    load int|frame|postinc 0 0
    push.i 10000
    lt.i
    jf done
    push.s "abcdefgh"
    addset.s.pop str|frame 0 1
    jmp loop
    done:
    ret
)";

void BM_StringAppendToVariable(benchmark::State& state) {
    Machine m(kAppend);
    for (auto _ : state) m.Run();
    state.SetItemsProcessed(state.iterations() * 10000);
    state.SetLabel("appends");
}
BENCHMARK(BM_StringAppendToVariable)->Unit(benchmark::kMillisecond);

const std::string kLateLookup = R"(
    .entry main
    main:
    locals 0
    loop:
    load int|frame|postinc 0 0
    push.i 100000
    lt.i
    jf done
    load int|thread 0x00ffffff 0
    pop
    jmp loop
    done:
    ret
)";

void BM_LateThreadVariable(benchmark::State& state) {
    Machine m(kLateLookup);
    for (uint32_t k = 0; k < 1999; ++k) AppendVariable(m.thread->variables, 0x1000 + k, kScopeThread);
    AppendVariable(m.thread->variables, 0x00ffffff, kScopeThread);
    for (auto _ : state) {
        m.thread->frames[0].ip = m.entry;
        m.thread->frames[0].sp = m.thread->frames[0].base = 1;
        m.thread->depth = 0;
        m.thread->state = kThreadRunning;
        SelectThread(m.thread);
        VmState = kVmRunOn;
        ExecuteTurn();
    }
    state.SetItemsProcessed(state.iterations() * kLoops);
    state.SetLabel("lookups");
}
BENCHMARK(BM_LateThreadVariable)->Unit(benchmark::kMillisecond);

}  // namespace
