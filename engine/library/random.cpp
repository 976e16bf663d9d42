/*
 * Serves each draw from a queue of scripted values until that runs out, then from a linear
 * congruential generator, all in unlocked globals.
 */
#include "engine/library/random.h"

#include <vector>

namespace engine {

namespace {
uint32_t RandomState = 1;
std::vector<int> Scripted;
size_t ScriptedAt = 0;
// Seeding, restoring the state and scripting never reset this.
uint64_t Draws = 0;
}

void SeedRandom(uint32_t seed) { RandomState = seed; }

int NextRandom() {
    ++Draws;
    if (ScriptedAt < Scripted.size()) return Scripted[ScriptedAt++];
    RandomState = RandomState * 214013u + 2531011u;
    // From state 1 the step gives 2745024, and 2745024 >> 16 is 41.
    return static_cast<int>((RandomState >> 16) & 0x7FFF);
}

uint32_t GetRandomState() { return RandomState; }
void SetRandomState(uint32_t state) { RandomState = state; }

void ScriptRandom(std::span<const int> values) {
    Scripted.assign(values.begin(), values.end());
    ScriptedAt = 0;
}
void ClearScriptedRandom() {
    Scripted.clear();
    ScriptedAt = 0;
}
// ScriptedAt never passes the size, so this cannot wrap below 0.
size_t ScriptedRandomLeft() { return Scripted.size() - ScriptedAt; }
uint64_t RandomDrawCount() { return Draws; }

}  // namespace engine
