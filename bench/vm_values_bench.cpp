// Push/pop and variable lookup rates of the script machine's value layer.
#include <benchmark/benchmark.h>

#include "engine/vm/thread.h"
#include "engine/vm/variables.h"

using namespace engine;

namespace {

// Each benchmark builds a MachineScope, which sets up the global variable table and one selected
// script thread, then times stack calls or FindVariable on them. The push and pop calls name no
// thread, so SelectThread has to come first. The lookup benchmarks fill a table with n consecutive
// keys before the timed loop and search for the last one. The destructor takes the thread down
// before the global table.
struct MachineScope {
    MachineScope() {
        InitVariableTable(GlobalVariables, kInitialTableCapacity);
        thread = CreateScriptThread(0);
        SelectThread(thread);
    }
    ~MachineScope() {
        DestroyThread(thread);
        FreeVariableTable(GlobalVariables);
    }
    TScriptThread* thread;
};

void BM_PushPopInt(benchmark::State& state) {
    MachineScope m;
    for (auto _ : state) {
        PushInt(1);
        PushInt(2);
        PopValue();
        PopValue();
    }
    // Two pushes and two pops make four items an iteration, so the rate counts single stack
    // operations.
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_PushPopInt);

void BM_PushPopString(benchmark::State& state) {
    MachineScope m;
    for (auto _ : state) {
        PushString("text");
        PopValue();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_PushPopString);

// Lookup of the last of n game-global variables, with and without a slot hint.
void BM_GlobalLookup(benchmark::State& state) {
    MachineScope m;
    const int n = static_cast<int>(state.range(0));
    for (int k = 0; k < n; ++k) AppendVariable(GlobalVariables, 0x1000 + k, kScopeGlobal);
    // With n = 100 the keys run from 0x1000 to 0x1063, and 0x1063, appended last, is the one
    // sought.
    TScriptValue d = MakeInt(0, 0x1000 + n - 1);
    d.scope = kScopeGlobal;
    uint8_t slot[2] = {0xFF, 0xFF};
    const bool cached = state.range(1) != 0;
    for (auto _ : state) {
        // Without this reset, whatever FindVariable left in slot would carry over to the next
        // iteration, as it does in the cached run.
        if (!cached) WriteSlot(slot, -1);
        benchmark::DoNotOptimize(FindVariable(d, slot));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_GlobalLookup)->Args({100, 0})->Args({2000, 0})->Args({2000, 1});

void BM_ThreadLookup(benchmark::State& state) {
    MachineScope m;
    const int n = static_cast<int>(state.range(0));
    for (int k = 0; k < n; ++k) AppendVariable(m.thread->variables, 0x1000 + k, kScopeThread);
    TScriptValue d = MakeInt(0, 0x1000 + n - 1);
    d.scope = kScopeThread;
    for (auto _ : state) benchmark::DoNotOptimize(FindVariable(d, nullptr));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ThreadLookup)->Arg(100)->Arg(2000);

}  // namespace
