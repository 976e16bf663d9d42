// Backlog appends (a text line of a typical length and a short control)
// beside a bare 40,000-byte memmove of the same distance: the goal is
// within 1.2x, with no allocation per append.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/text/backlog_buffer.h"

namespace {

const std::string kLine(60, 'a');

void BM_BacklogAppendText(benchmark::State& state) {
    std::vector<uint8_t> buf(graphics::kBacklogBufferBytes, 1);
    for (auto _ : state) {
        graphics::AppendBacklogText(buf.data(), kLine);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BacklogAppendText);

void BM_BacklogAppendControl(benchmark::State& state) {
    std::vector<uint8_t> buf(graphics::kBacklogBufferBytes, 1);
    for (auto _ : state) {
        graphics::AppendBacklogControl(buf.data(), "n");
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BacklogAppendControl);

// The yardstick: the move alone, by the text entry's 63 bytes.
void BM_BareMemmove(benchmark::State& state) {
    std::vector<uint8_t> buf(graphics::kBacklogBufferBytes, 1);
    const size_t n = kLine.size() + 3;
    for (auto _ : state) {
        std::memmove(buf.data(), buf.data() + n, buf.size() - n);
        benchmark::DoNotOptimize(buf.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareMemmove);

}  // namespace
