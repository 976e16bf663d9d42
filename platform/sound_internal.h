// Internal to platform/: the sound buffers and the mixer's shared state.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/sound.h"

namespace platform::sound {

struct Buffer {
    uint32_t id = 0;
    SoundFormat format;
    uint32_t bytes = 0;
    uint32_t frames = 0;
    // Lock hands out `staging`; Unlock copies the regions into `data`, the
    // only bytes the mixer reads, so the two threads never share a byte.
    std::vector<uint8_t> staging;
    std::vector<uint8_t> data;
    // Under Mixer::lock from here on.
    bool playing = false;
    bool looping = false;
    uint64_t position = 0;  // frames in 32.32 fixed point
    int32_t volume = 0;
    int32_t pan = 0;
    uint32_t frequency = 0;
    float gainLeft = 1.0f;
    float gainRight = 1.0f;
};

struct MovieInput {
    uint32_t id = 0;
    bool open = false;
    uint32_t rate = 0;
    uint16_t channels = 0;
    float gain = 1.0f;
    std::vector<int16_t> ring;  // interleaved frames
    uint32_t capacityFrames = 0;
    uint64_t written = 0;        // frames
    uint64_t position = 0;       // frames read, 32.32 fixed point
    uint64_t played = 0;
};

struct Mixer {
    std::mutex lock;
    std::condition_variable movieRoom;
    std::unordered_map<uint32_t, std::unique_ptr<Buffer>> buffers;
    // The mixer walks this; it never grows in the callback (reserved at
    // creation, under the lock).
    std::vector<Buffer*> live;
    uint32_t nextId = 0;
    bool outputOpen = false;
    SoundFormat output;
    MovieInput movies[kMaxMovieInputs];
    uint32_t nextMovieId = 0;
};

Mixer& State();

// Mixes `frames` output frames into `out` (output channels interleaved).
// Caller holds State().lock. Never allocates.
void MixLocked(int16_t* out, uint32_t frames);
// Moves every playing buffer and the movie input on by `frames` output frames
// as MixLocked would, without producing samples.
void AdvanceLocked(uint32_t frames);

// The gains of a volume and a pan in millibels.
void UpdateGains(Buffer& b);

// Outputs (sound_output.cpp).
bool OpenSdlOutput(const SoundFormat& format);
void CloseSdlOutput();
bool UseSdlOutput();

// The headless test output: mixes what `ms` of the fake clock cover.
void AdvanceTestOutput(uint32_t ms);
// Everything back to its start: no output, no buffers, no faults.
void ResetForTests();

// Test faults (sound_output.cpp): true when this call of the kind fails.
enum class Fault { Open, Create, Lock, Unlock, Cursor, Count };
bool TakeFault(Fault kind);

}  // namespace platform::sound
