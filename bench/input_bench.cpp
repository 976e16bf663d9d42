// The input layer's costs: the per-pass snapshot beside a plain copy of the
// same bytes (goal: within 2x), and 10,000 input messages through the pump
// and the handler chain beside the same messages with no handler (goal:
// within 1.5x). Neither allocates.
#include <benchmark/benchmark.h>

#include <cstring>

#include "engine/system/mainwindow.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/window.h"
#include "shell/input_state.h"

namespace {

using namespace platform;

// Measures the per-pass copy of the input state and the handling of queued input messages, each
// beside a baseline. The snapshot is compared with two plain memcpy calls over the same arrays.
// For messages, PumpTenThousand creates a headless window, queues key, mouse and wheel events with
// the clock stopped, and times the pump that empties the queue, with or without the input handler.
void BM_SnapshotInput(benchmark::State& state) {
    shell::ResetInputLayerForTests();
    for (auto _ : state) {
        shell::SnapshotInput();
        benchmark::DoNotOptimize(shell::InputState.snapshot_times[130]);
    }
}
BENCHMARK(BM_SnapshotInput);

void BM_CopyOfTheSnapshotBytes(benchmark::State& state) {
    static shell::TInputState s;
    for (auto _ : state) {
        std::memcpy(s.snapshot_flags, s.flags, sizeof s.flags);
        std::memcpy(s.snapshot_times, s.press_times, sizeof s.press_times);
        // Nothing reads the copies, so without this the compiler could drop them.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CopyOfTheSnapshotBytes);

// The platform must be initialised before the class is registered, and the class before the window
// is created. Messages go to the engine's own window procedure, so the engine's path is what gets
// measured.
HWND MakeWindow() {
    Init(BackendKind::Headless);
    engine::ResetMainWindowForTests();
    WNDCLASS cls;
    cls.style = CS_DBLCLKS;
    cls.lpfnWndProc = engine::MainWindowProc;
    cls.className = "SORVEK_EXEC_CLASS";
    RegisterClass(cls);
    HWND w = CreateWindowEx(0, "SORVEK_EXEC_CLASS", "bench", WS_CAPTION, 0, 0, 640, 480, nullptr, false);
    engine::SetMainWindow(w);
    ShowWindow(w, SW_SHOW);
    return w;
}

void PumpTenThousand(benchmark::State& state, bool with_handler) {
    MakeWindow();
    shell::ResetInputLayerForTests();
    // The one difference between the two pump benchmarks.
    if (with_handler) shell::ResetInput();
    // Handles messages left from creating and showing the window, so they don't count in the first
    // iteration.
    engine::PumpMessages();
    for (auto _ : state) {
        state.PauseTiming();
        // Four events per pass make 10000. The mouse position changes from pass to pass: pass 700
        // moves to (60, 220).
        for (int i = 0; i < 2500; ++i) {
            headless::KeyDown(VK_RETURN);
            headless::KeyUp(VK_RETURN);
            headless::MouseMove(i % 640, i % 480);
            headless::Wheel(120, 10, 10);
        }
        state.ResumeTiming();
        engine::PumpMessages();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    engine::ResetMainWindowForTests();
    shell::ResetInputLayerForTests();
    // Last, because the window and the input layer are reset while the platform is still up.
    Shutdown();
}

void BM_PumpWithTheInputHandler(benchmark::State& state) { PumpTenThousand(state, true); }
void BM_PumpWithNoHandler(benchmark::State& state) { PumpTenThousand(state, false); }
BENCHMARK(BM_PumpWithTheInputHandler)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PumpWithNoHandler)->Unit(benchmark::kMillisecond);

}  // namespace
