#include "engine/library/random.h"

namespace engine {

namespace {
uint32_t RandomState = 1;
}

void SeedRandom(uint32_t seed) { RandomState = seed; }

int NextRandom() {
    RandomState = RandomState * 214013u + 2531011u;
    return static_cast<int>((RandomState >> 16) & 0x7FFF);
}

uint32_t GetRandomState() { return RandomState; }
void SetRandomState(uint32_t state) { RandomState = state; }

}  // namespace engine
