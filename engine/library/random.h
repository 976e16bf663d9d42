// The one random sequence that the script commands and the mahjong game share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace engine {

// state = state * 214013 + 2531011 (mod 2^32); the value is bits 16-30.
void SeedRandom(uint32_t seed);
int NextRandom();  // 0 .. 32767
uint32_t GetRandomState();
void SetRandomState(uint32_t state);

// A seam for the tests of code whose behaviour is its order of draws: while
// scripted values (0 to 32767) remain, NextRandom answers them in turn (the sequence's
// state is left alone), then the sequence goes on. Every NextRandom counts.
void ScriptRandom(std::span<const int> values);
void ClearScriptedRandom();
size_t ScriptedRandomLeft();
uint64_t RandomDrawCount();

}  // namespace engine
