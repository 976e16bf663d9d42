// Streams: every sound the player makes is one file (with an optional loop
// part and a queued next file) played through its own looping 8-second ring
// buffer, refilled by the stream worker. The main thread only sets fields
// under StreamLock; the worker opens, reads, decodes and writes the rings.
// Lock order: StreamLock, StreamWorkerLock, SoundBufferLock.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "audio/source.h"

namespace audio {

constexpr uint32_t kStreamRingBytes = 1411200;       // 8 s of 44.1 kHz 16-bit stereo
constexpr uint32_t kStreamRefillFree = 987839;       // refill above this much free space
constexpr uint32_t kStreamPassSleepMs = 100;
constexpr uint32_t kStreamPassSpacingMs = 80;
constexpr uint32_t kStreamVisitSleepMs = 10;
constexpr uint32_t kStreamStopWaitMs = 50;
constexpr int32_t kStreamTimeHorizonMs = 79999;      // further away counts as passed
constexpr uint32_t kStreamTimeCompute = 0xFFFFFFFFu;  // "set it after the next write"

struct TStream {
    // Shared with the main thread: under StreamLock.
    std::string name;            // lower-cased, with extension
    std::string loopName;        // lower-cased, empty when none
    std::string queuedName;
    std::string queuedLoopName;
    bool queuePending = false;   // not yet handed to the source
    int32_t id = 0;
    uint32_t buffer = 0;         // the sound buffer; 0 until the first visit
    uint32_t writePos = 0;
    uint32_t playPos = 0;
    bool reachedEnd = false;
    bool inLoopPart = false;
    bool active = true;
    int32_t loopCount = 0;
    int32_t queuedLoopCount = 0;
    int32_t volume = 0;
    uint32_t fadeStart = 0;      // 0: no fade
    int32_t fadeDuration = 1;
    int32_t fadeStartVolume = 0;
    int32_t fadeDelta = 0;
    bool volumeChanged = false;
    bool stopAfterFade = false;
    uint32_t stopTime = 0;       // 0 unset, kStreamTimeCompute pending
    uint32_t endTime = 0;
    int pauseState = 0;          // 0 playing, 1 pause requested, -1 paused
    bool resumeRequest = false;
    bool panChanged = false;
    int32_t pan = 0;
    bool frequencyChanged = false;
    int32_t frequency = 0;
    bool speedUp = false;
    TStream* prev = nullptr;
    TStream* next = nullptr;

    // The worker's own: never touched by the main thread.
    StreamSource source;
    WaveFormat bufferFormat;     // what the ring holds
    std::string openNext;        // a file to open before the next read
    std::string openNextLoopName;
    bool openNextIsLoopPart = false;
    int32_t openNextLoopCount = 0;
    bool openFailed = false;
    bool oggWaitsForOtherKind = false;  // the decoder ends its play, then the stream switches
    std::vector<uint8_t> scratch;
    std::vector<uint8_t> carry;  // decoded data that did not fit the ring yet
    uint64_t convertPhase = 0;   // resampling position between writes, 32.32
};

std::recursive_mutex& StreamLock();
std::mutex& StreamWorkerLock();

int32_t PlayStream(const char* name, int32_t volume, int32_t loopCount);
int32_t PlayStreamWithLoop(const char* name, const char* loopName, int32_t volume, int32_t loopCount);
// 0 when the sound device cannot start.
int32_t CreateStream(const char* name, const char* loopName, int32_t volume, int32_t loopCount);
void QueueStreamFile(int32_t id, const char* name, const char* loopName, int32_t loopCount);
void FadeStream(int32_t id, int32_t volume, int32_t ms);
void FadeOutStream(int32_t id, int32_t volume, int32_t ms);
void SetStreamVolume(int32_t id, int32_t volume);
void StopStream(int32_t id);
// 0 no such stream or inactive; -1 its data has ended and played; 1 else.
int GetStreamState(int32_t id);
void ClearStreamEnd(int32_t id);
void PauseStream(int32_t id);
void ResumeStream(int32_t id);
void SetStreamPan(int32_t id, int32_t pan);
void SetStreamFrequency(int32_t id, int32_t hz);
void SetNextVoiceSpeedUp();
void SetNextStreamPan(int32_t pan);
// Starts the worker on its first call; makes every stream inactive and waits
// until the list is empty.
void StopAllStreams();
// Exit handler: stops the worker, waits for it and destroys what is left.
void ShutdownStreams();

// The worker. One pass: sleep, then visit every stream. `sleep` is
// platform::Sleep on the worker thread; tests run passes on the main thread.
void StreamWorkerPass(const std::function<void(uint32_t)>& sleep);
// With false, StopAllStreams starts no thread and runs passes itself while
// it waits (tests).
void SetStreamWorkerThreaded(bool threaded);
// Called with the file name while the worker opens a source (tests hold the
// worker there).
void SetStreamOpenHook(std::function<void(const std::string&)> hook);

// Inside the engine (stream_worker.cpp, stream_refill.cpp); StreamLock and
// StreamWorkerLock held on entry and on return unless said otherwise.
TStream* FindStream(int32_t id);
TStream* FirstStream();
void DestroyStream(TStream* s);
// Chunks to write now: 0 when the free space is not above the threshold (or
// the cursor cannot be read).
int NeedsRefill(TStream* s);
void RefillStream(TStream* s, int chunks);
void WriteStreamChunk(TStream* s, const uint8_t* data, uint32_t bytes);
void SetStopTimeFromBuffer(TStream* s);
void SetEndTimeFromBuffer(TStream* s);
// Drops every other segment of 16-bit mono samples (about double speed at
// the same pitch); fewer than 512 samples are left as they are.
std::vector<int16_t> SpeedUpVoice(const int16_t* samples, size_t count);
// Converts PCM between formats (channels, rate, 8/16 bits); `phase` carries
// the resampling position from one call to the next.
void ConvertPcm(const WaveFormat& from, const WaveFormat& to, const std::vector<uint8_t>& in,
                std::vector<uint8_t>& out, uint64_t& phase);
void UnlockStreamLocks();
void LockStreamLocks();
bool IsStreamWorkerStarted();

// Tests: stops a worker thread, forgets every stream and the first-call
// state.
void ResetStreamsForTests();
int StreamCount();

}  // namespace audio
