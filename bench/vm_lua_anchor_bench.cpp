// The interpreter's yardstick: the same three workloads as the interpreter
// benchmarks (recursive fib(20), the 100000-turn counting loop, 100000 string
// concatenations), written the same way in Lua 5.4 and run in this process.
// Compare items per second of BM_Lua* with BM_FibCalls, BM_CountingLoop
// (divided by its 11 opcodes a turn) and BM_StringConcat of the same run.
#include "bench/lua_anchor.h"

#ifdef SORVEK_HAVE_LUA
#include <benchmark/benchmark.h>

#include <chrono>
#include <stdexcept>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace {

struct LuaMachine {
    lua_State* state = nullptr;

    explicit LuaMachine(const char* source) {
        state = luaL_newstate();
        luaL_openlibs(state);
        if (luaL_dostring(state, source) != LUA_OK) throw std::runtime_error(lua_tostring(state, -1));
    }
    ~LuaMachine() { lua_close(state); }
    LuaMachine(const LuaMachine&) = delete;
    LuaMachine& operator=(const LuaMachine&) = delete;

    // Calls the global function `main` and drops its result.
    void Run() {
        lua_getglobal(state, "main");
        if (lua_pcall(state, 0, 1, 0) != LUA_OK) throw std::runtime_error(lua_tostring(state, -1));
        lua_pop(state, 1);
    }
};

// Locals, as the script's frame variables are.
constexpr const char* kLuaFib = R"(
    local function fib(n)
        if n < 2 then return n end
        return fib(n - 1) + fib(n - 2)
    end
    function main() return fib(20) end
)";

void BM_LuaFibCalls(benchmark::State& state) {
    LuaMachine m(kLuaFib);
    for (auto _ : state) m.Run();
    state.SetItemsProcessed(state.iterations() * 21891);  // calls of fib(20)
    state.SetLabel("calls (anchor of BM_FibCalls)");
}
BENCHMARK(BM_LuaFibCalls)->Unit(benchmark::kMillisecond);

// A while loop with the same compare, add and post-increment per turn.
constexpr const char* kLuaCountingLoop = R"(
    function main()
        local i, x = 0, 0
        while i < 100000 do
            x = x + i
            i = i + 1
        end
        return x
    end
)";

void BM_LuaCountingLoop(benchmark::State& state) {
    LuaMachine m(kLuaCountingLoop);
    for (auto _ : state) m.Run();
    state.SetItemsProcessed(state.iterations() * 100000);
    state.SetLabel("turns (anchor of BM_CountingLoop / 11)");
}
BENCHMARK(BM_LuaCountingLoop)->Unit(benchmark::kMillisecond);

// Two distinct constant strings joined and dropped each turn.
constexpr const char* kLuaConcat = R"(
    function main()
        local i, s = 0, nil
        local a, b = "abcdefgh", "ijklmnop"
        while i < 100000 do
            s = a .. b
            i = i + 1
        end
        return s
    end
)";

void BM_LuaStringConcat(benchmark::State& state) {
    LuaMachine m(kLuaConcat);
    for (auto _ : state) m.Run();
    state.SetItemsProcessed(state.iterations() * 100000);
    state.SetLabel("concatenations (anchor of BM_StringConcat)");
}
BENCHMARK(BM_LuaStringConcat)->Unit(benchmark::kMillisecond);

}  // namespace

double LuaItemsPerSecond(LuaWorkload workload) {
    const char* source = workload == LuaWorkload::kFib ? kLuaFib
                         : workload == LuaWorkload::kCountingLoop ? kLuaCountingLoop
                                                                  : kLuaConcat;
    const double items = workload == LuaWorkload::kFib ? 21891.0 : 100000.0;
    LuaMachine m(source);
    // The best of a few runs, as the load of the machine only ever slows one.
    double best = 0;
    for (int k = 0; k < 20; ++k) {
        const auto start = std::chrono::steady_clock::now();
        m.Run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        if (took.count() > 0 && items / took.count() > best) best = items / took.count();
    }
    return best;
}
#else
double LuaItemsPerSecond(LuaWorkload) { return 0; }
#endif
