#pragma once
// Lua 5.4's rate on the interpreter benchmarks' workloads, measured in this
// process (0 when the benchmark was built without Lua).

enum class LuaWorkload { kFib, kCountingLoop, kConcat };

// Items (calls, turns, concatenations) per second, the best of a few runs.
double LuaItemsPerSecond(LuaWorkload workload);
