// The one random sequence that the script commands and the mahjong game share.
#pragma once

#include <cstdint>

namespace engine {

// state = state * 214013 + 2531011 (mod 2^32); the value is bits 16-30.
void SeedRandom(uint32_t seed);
int NextRandom();  // 0 .. 32767
uint32_t GetRandomState();
void SetRandomState(uint32_t state);

}  // namespace engine
