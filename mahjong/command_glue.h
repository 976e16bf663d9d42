// The frame every mahjong built-in shares: its arguments (a missing one
// reads -1), the state loaded around its body, the refusal path.
#pragma once

#include "engine/debug/error.h"
#include "engine/library/args.h"
#include "engine/vm/thread.h"
#include "mahjong/bridge.h"

namespace mahjong {

// "引数が範囲外です", "面子を作れません"
inline constexpr const char* kOutOfRange = "%s : \x88\xf8\x90\x94\x82\xaa\x94\xcd\x88\xcd\x8a\x4f\x82\xc5\x82\xb7";
inline constexpr const char* kNoMeld = "%s : \x96\xca\x8e\x71\x82\xf0\x8d\xec\x82\xea\x82\xdc\x82\xb9\x82\xf1";

struct TArgs {
    const char* name;
    int v[3];
};

struct TOutcome {
    int value;
    bool store;
};

inline TOutcome Stored(int value) { return {value, true}; }
inline TOutcome ReadOnly(int value) { return {value, false}; }
inline TOutcome Refuse(const char* format, const TArgs& a, int value = 0) {
    engine::ReportScriptError(format, a.name);
    return {value, false};
}

using Body = TOutcome (*)(TMahjongState&, const TArgs&);

template <Body B, int N, const char* Name>
inline int Run(int32_t argument_count, int) {
    TArgs a{Name, {-1, -1, -1}};
    // A missing argument reads as -1 (no player, no tile, no kind).
    for (int k = 1; k <= N; ++k) a.v[k - 1] = argument_count >= k ? engine::library::ArgInt(k) : -1;
    LoadMahjongState();
    TOutcome out = B(GetMahjongState(), a);
    if (out.store) StoreMahjongState();
    engine::PushInt(out.value);
    return 0;
}

}  // namespace mahjong
