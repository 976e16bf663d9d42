// The lucky draws through CallBuiltin, each beside as many evaluations of
// the same hand: the own player's best of five and a ready computer's best
// of four, with 5000 other globals declared (the bridge's lookups scan the
// variable table). The goal: a command within 1.5x of its evaluations.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/files/crc.h"
#include "engine/library/random.h"
#include "engine/vm/builtin.h"
#include "engine/vm/thread.h"
#include "engine/vm/variables.h"
#include "mahjong/bridge.h"
#include "mahjong/commands.h"
#include "mahjong/hand.h"
#include "mahjong/wall.h"
#include "tests/mahjong/variable_names.h"

namespace {

using namespace mahjong;

// Measures two draw commands called through the script engine's builtin interface, each beside a
// loop of bare hand evaluations. One static Machine sets up the variables, a script thread, the
// commands and a fixed waiting hand, and the four benchmarks share it. The command benchmarks go
// through Call and refill the wall when it runs low. The evaluation benchmarks load the script
// variables into the mahjong state once, then change one tile and evaluate directly.
constexpr uint32_t kMyDraw = 0xd583668c, kComDraw = 0xf0fd9886;

// The order of setup matters: the variable tables exist before names are added, and the mahjong
// variables are declared before Int and Array look them up.
struct Machine {
    Machine() {
        engine::InitVariableTable(engine::PersistentVariables, 0);
        engine::InitVariableTable(engine::GlobalVariables, engine::kInitialTableCapacity);
        // These unrelated names go in ahead of the mahjong variables, to make the table large.
        for (int i = 0; i < 5000; ++i) {
            std::string name = "@other" + std::to_string(i) + "@GLOBAL";
            engine::AppendVariable(engine::GlobalVariables, engine::CalcCrc32(name.c_str()), 1);
        }
        mjtest::DeclareVariables();
        engine::SelectThread(engine::CreateScriptThread(0));
        ResetMahjongVariableAccess();
        RegisterMahjongWallCommands();
        RegisterMahjongHandCommands();
        RegisterMahjongComCommands();
        Int("@M_maj_mode@GLOBAL") = 4;
        for (const char* list : {"@M_dora#@GLOBAL", "@M_dora_ura#@GLOBAL", "@M_my_sute#@GLOBAL", "@M_com_sute#@GLOBAL"})
            for (int& d : Array(list)) d = -1;
        // 2m 3m, 4p 5p 6p, 7s 8s 9s, three east, two south: waits on 1m and 4m.
        const HandInts hand = {20, 30, 140, 150, 160, 270, 280, 290, 310, 311, 312, 320, 321, kEmptySlot};
        // The same thirteen tiles serve the own player and computer 0. The last slot is left empty
        // for the drawn tile.
        std::copy(hand.begin(), hand.end(), Array("@M_my_pre_te#@GLOBAL").begin());
        std::copy(hand.begin(), hand.end(), Array("@M_com_end2#@GLOBAL").begin());
        Int("@M_my_luck@GLOBAL") = 115;
        Int("@M_my_kaze@GLOBAL") = 1;
        Int("@O_is_tumo@GLOBAL") = 1;
        Array("@M_com_is_tenpai#@GLOBAL")[0] = 1;
        Array("@com_luck#@GLOBAL")[0] = 100;
        Array("@M_com_kaze#@GLOBAL")[0] = 2;
        engine::SeedRandom(1);
    }
    // Looks the variable up by the CRC of its full name and returns a reference, so assigning to
    // the result changes the script variable. The name must have been declared, as the lookup's
    // result is used unchecked.
    static int& Int(const char* name) { return engine::FindGlobalVariable(engine::CalcCrc32(name))->i; }
    static std::span<int> Array(const char* name) {
        engine::TScriptArray* a = engine::FindGlobalVariable(engine::CalcCrc32(name))->arr;
        return {engine::ArrayInts(a), static_cast<size_t>(engine::ArrayElementCount(a))};
    }
    // A negative argument means that none is passed: -1 pushes nothing, while 0 pushes a 0. The
    // result is read from the top of the stack and then dropped, which keeps the stack level over
    // many iterations.
    static int Call(uint32_t id, int argument) {
        int n = argument < 0 ? 0 : 1;
        if (n) engine::PushInt(argument);
        engine::CallBuiltin(id, n, 0);
        int result = engine::GetStackTop()->i;
        --engine::CurrentFrame()->sp;
        return result;
    }
    // A fresh wall whenever fewer than ten tiles are left.
    static void KeepWallFilled(benchmark::State& bench) {
        const TMahjongWall& w = GetMahjongWall();
        // With size 136 and position 126 ten tiles are left and the wall stays; at 127 it is
        // renewed.
        if (w.size - w.position >= 10) return;
        // The clock is stopped so that building a wall doesn't count towards the draw.
        bench.PauseTiming();
        Call(0xfaf17b1c, -1);
        bench.ResumeTiming();
    }
};

Machine& GetMachine() {
    static Machine machine;
    return machine;
}

void BM_MyLuckyDraw(benchmark::State& bench) {
    Machine& m = GetMachine();
    for (auto _ : bench) {
        Machine::KeepWallFilled(bench);
        benchmark::DoNotOptimize(m.Call(kMyDraw, -1));
    }
}
BENCHMARK(BM_MyLuckyDraw);

void BM_MyLuckyDrawEvaluations(benchmark::State& bench) {
    GetMachine();
    // Done once before the loop, so the evaluations carry no cost of variable lookups.
    LoadMahjongState();
    TMahjongState& s = GetMahjongState();
    for (auto _ : bench) {
        for (int i = 0; i < 5; ++i) {
            // Slot 13 is the drawn tile. The five passes put in 10, 20, 30, 40 and 50, of which 10
            // and 40 complete the hand.
            s.my_pre_te[13] = 10 * (1 + i);
            benchmark::DoNotOptimize(EvaluatePlayerHand(s, kOwnPlayer));
        }
    }
}
BENCHMARK(BM_MyLuckyDrawEvaluations);

void BM_ComLuckyDraw(benchmark::State& bench) {
    Machine& m = GetMachine();
    for (auto _ : bench) {
        Machine::KeepWallFilled(bench);
        // The argument 0 picks the computer whose entries at index 0 were set up as ready.
        benchmark::DoNotOptimize(m.Call(kComDraw, 0));
    }
}
BENCHMARK(BM_ComLuckyDraw);

void BM_ComLuckyDrawEvaluations(benchmark::State& bench) {
    GetMachine();
    LoadMahjongState();
    TMahjongState& s = GetMahjongState();
    // The evaluation needs the hand in com_pre_te, while the setup filled the variable behind
    // com_end2.
    s.com_pre_te = s.com_end2;
    for (auto _ : bench) {
        for (int i = 0; i < 4; ++i) {
            // The four passes try 10, 20, 30 and 40, so the first and the last complete the hand.
            s.com_pre_te[13] = 10 * (1 + i);
            benchmark::DoNotOptimize(EvaluatePlayerHand(s, 0));
        }
    }
}
BENCHMARK(BM_ComLuckyDrawEvaluations);

}  // namespace
