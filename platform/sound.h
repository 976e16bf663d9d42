// The sound device in the shape the audio code was written for: secondary
// buffers of PCM that play, loop, stop, report a play cursor and are written
// through Lock/Unlock regions, mixed into one output (SDL2, or the headless
// test output driven by the fake clock). Buffers are checked handles: a
// released or unknown id ignores every call and fails Lock and the cursor.
// All calls are thread-safe; the output's mixer takes only one short mutex.
#pragma once

#include <cstdint>

namespace platform {

constexpr uint16_t kSoundFormatPcm = 1;

// The part of WAVEFORMATEX a buffer is described by.
struct SoundFormat {
    uint16_t formatTag = kSoundFormatPcm;
    uint16_t channels = 0;
    uint32_t samplesPerSec = 0;
    uint32_t avgBytesPerSec = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
};

SoundFormat MakeSoundFormat(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample);

constexpr int32_t kSoundVolumeMin = -10000;  // millibels: silence
constexpr int32_t kSoundVolumeMax = 0;
constexpr int32_t kSoundPanLeft = -10000;
constexpr int32_t kSoundPanRight = 10000;
constexpr uint32_t kSoundFrequencyMin = 100;
constexpr uint32_t kSoundFrequencyMax = 200000;

// The output: tries the formats in order (16-bit PCM, 1 or 2 channels) and
// keeps the first that opens. Returns its index, -1 when none opened. An
// open output stays open until CloseSoundOutput.
int OpenSoundOutput(const SoundFormat* formats, int count);
bool IsSoundOutputOpen();
SoundFormat SoundOutputFormat();
void CloseSoundOutput();

// A secondary buffer of `bytes` bytes of silence-free zeros; 0 when the
// format is not PCM of 1-2 channels, 8 or 16 bits, 100..200000 Hz, or the
// block does not divide `bytes`. Buffers do not need an open output.
uint32_t CreateSoundBuffer(const SoundFormat& format, uint32_t bytes);
void ReleaseSoundBuffer(uint32_t buffer);
bool IsSoundBuffer(uint32_t buffer);

// Up to two regions from `offset` for `bytes` bytes (at most the buffer
// size), the second when the range wraps at the end. What is written there
// reaches the mixer at Unlock.
struct SoundLock {
    uint8_t* part1 = nullptr;
    uint32_t bytes1 = 0;
    uint8_t* part2 = nullptr;
    uint32_t bytes2 = 0;
};
bool LockSoundBuffer(uint32_t buffer, uint32_t offset, uint32_t bytes, SoundLock* out);
bool UnlockSoundBuffer(uint32_t buffer, const SoundLock& lock);

// The block-aligned byte offset being played.
bool GetSoundBufferPosition(uint32_t buffer, uint32_t* playCursor);
bool SetSoundBufferPosition(uint32_t buffer, uint32_t offset);
bool PlaySoundBuffer(uint32_t buffer, bool looping);
// Stops; the position stays where it was.
bool StopSoundBuffer(uint32_t buffer);
bool IsSoundBufferPlaying(uint32_t buffer);
// Out-of-range values are refused and the old value stays.
bool SetSoundBufferVolume(uint32_t buffer, int32_t millibels);
bool SetSoundBufferPan(uint32_t buffer, int32_t pan);
// 0 plays at the buffer's own rate.
bool SetSoundBufferFrequency(uint32_t buffer, uint32_t hz);

// The movies' audio beside the buffers: up to kMaxMovieInputs inputs (a
// window movie beside a page movie), each of interleaved 16-bit samples
// written by a decoding thread, which waits for room (WriteMovieAudio returns
// false once the input is closed). They play whether or not the audio code
// calls its device ready. Inputs are nonzero ids, never reused; 0 is none.
constexpr int kMaxMovieInputs = 4;
uint32_t OpenMovieAudio(uint32_t samplesPerSec, uint16_t channels);
bool WriteMovieAudio(uint32_t input, const int16_t* samples, uint32_t frames);
void SetMovieAudioGain(uint32_t input, float gain);
uint64_t MovieAudioFramesPlayed(uint32_t input);
// Frames WriteMovieAudio takes now without waiting (0 when closed).
uint32_t MovieAudioRoom(uint32_t input);
void CloseMovieAudio(uint32_t input);
void CloseAllMovieAudio();

}  // namespace platform
