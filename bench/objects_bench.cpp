// Loading script objects: descrambling a code block, parsing an object image,
// and the string commands' character walk on long texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/files/descramble.h"
#include "engine/vm/objectfile.h"
#include "tools/kvoasm/kvoasm.h"

namespace {

// The buffer is descrambled in place and never refilled, so each pass after the first works on the
// bytes the previous one left. Only the length stays the same from pass to pass.
void BM_DescrambleScriptCode(benchmark::State& state) {
  std::vector<uint8_t> block(static_cast<size_t>(state.range(0)), 0x5a);
  for (auto _ : state) {
    engine::DescrambleScriptCode(block.data(), block.size());
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
// 1023 is one short of a power of two, so a length that is no multiple of 2, 4 or 8 is timed as
// well as a full 1 MiB.
BENCHMARK(BM_DescrambleScriptCode)->Arg(1023)->Arg(1 << 20);

void BM_ParseScrambledObject(benchmark::State& state) {
  std::string text = ".magic scrambled\n.entry top\n";
  for (int i = 0; i < 2000; ++i) text += ".func " + std::to_string(i + 1) + " top\n";
  text += "top:\n";
  for (int i = 0; i < 20000; ++i) text += "  line 1\n  push.s \"text of a message line\"\n  pop\n";
  // Assembled once before the loop, so only parsing is timed. The 2,000 functions all point at the
  // one label.
  std::vector<uint8_t> file = kvoasm::Assemble(text).bytes;
  for (auto _ : state) {
    // A new object for every pass, so no parse starts with the results of the last; building and
    // destroying it is part of the time.
    engine::ObjectFileContents contents;
    benchmark::DoNotOptimize(engine::ParseObjectFile(file, &contents));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ParseScrambledObject);

}  // namespace
