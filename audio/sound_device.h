// The one sound device of the program: its start and shutdown, the list of
// secondary buffers the streams play through, and every buffer call under
// SoundBufferLock, the innermost lock of the audio code (taken inside the
// stream locks, never around them).
#pragma once

#include <cstdint>
#include <mutex>

#include "platform/sound.h"

namespace audio {

// One secondary buffer. Held by its id: after ShutdownSound has released the
// buffers, a stream's old id names nothing and every call on it is ignored
// (Lock and the cursor fail), so the stream engine drops the stream.
struct TSoundBuffer {
    uint32_t id = 0;           // the platform buffer
    int32_t lastVolume = 0;    // millibels, as last set
};

struct TSoundDevice {
    bool ready = false;       // under SoundBufferLock
    bool failedOnce = false;
    bool handlersExist = false;
    uint32_t keepAlive = 0;   // silent looping buffer while no stream plays
};

// 44100 Hz stereo, 22050 Hz stereo, 22050 Hz mono, 16-bit PCM, in the order
// they are tried. (The DirectSound description flags had no meaning here.)
extern const platform::SoundFormat PrimaryFormats[3];
// One second of 44100 Hz 16-bit stereo.
constexpr uint32_t kKeepAliveBytes = 176400;

std::recursive_mutex& SoundBufferLock();
const TSoundDevice& SoundDevice();
// Ids of the live buffers, newest first.
int SoundBufferCount();

// 0 ready; 1 at the attempt that failed (after the warning box); -1 ever
// after. The first call registers ShutdownSound as an exit handler.
int InitSound();
bool IsSoundReady();
// Releases every buffer and the keep-alive and clears the ready flag; the
// output stays open for the next InitSound (and a movie's audio).
void ShutdownSound();

// A secondary buffer holding a copy of `bytes` bytes of `data`; 0 when it
// cannot be made (no device, bad format, a failed lock).
uint32_t CreateSoundBuffer(const uint8_t* data, uint32_t bytes, const platform::SoundFormat& format);
void RewindAndPlayBuffer(uint32_t buffer, bool looping);
void PlayBuffer(uint32_t buffer, bool looping);
void StopBuffer(uint32_t buffer);
void ReleaseSoundBuffer(uint32_t buffer);
// A value equal to the last one moves one millibel (mB - 1, or mB + 1 below
// -10000), so every call changes the device's volume.
void SetBufferVolume(uint32_t buffer, int32_t millibels);
void SetBufferPan(uint32_t buffer, int32_t pan);
void SetBufferFrequency(uint32_t buffer, uint32_t hz);
// The stream engine's ring calls; false for a released buffer.
bool LockBuffer(uint32_t buffer, uint32_t offset, uint32_t bytes, platform::SoundLock* out);
bool UnlockBuffer(uint32_t buffer, const platform::SoundLock& lock);
bool GetBufferPlayCursor(uint32_t buffer, uint32_t* playCursor);
// False once the buffer was released (by ShutdownSound or its owner).
bool IsLiveSoundBuffer(uint32_t buffer);

// Per mille (of `full`) to millibels: 2000 x log10(v / full) truncated toward
// zero, within -10000..0; full <= 0 gives 0, v <= 0 -10000.
int32_t VolumeToMillibels(int32_t volume, int32_t full);

// Tests: back to "never started".
void ResetSoundDeviceForTests();

}  // namespace audio
