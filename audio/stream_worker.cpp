// The stream worker's pass: every stream in list order, one visit each,
// with the locks dropped between streams and around file work.
#include <functional>
#include <vector>

#include "audio/sound_device.h"
#include "audio/source_ogg.h"
#include "audio/source_open.h"
#include "audio/stream.h"
#include "engine/vm/engine_commands.h"
#include "platform/clock.h"

namespace audio {

namespace {

uint32_t g_lastPassStart = 0;
bool g_passedOnce = false;
std::function<void(const std::string&)> g_openHook;

bool IsOgg(const std::string& name) { return name.find(".ogg") != std::string::npos; }

void ApplyVolume(TStream* s) { SetBufferVolume(s->buffer, VolumeToMillibels(s->volume, 1000)); }

void ApplyPanAndFrequency(TStream* s) {
    if (s->panChanged) {
        SetBufferPan(s->buffer, s->pan);
        s->panChanged = false;
    }
    if (s->frequencyChanged) {
        SetBufferFrequency(s->buffer, static_cast<uint32_t>(s->frequency));
        s->frequencyChanged = false;
    }
}

// Whether a time of the stream has come: before now, or implausibly far
// away (a clock that jumped).
bool TimePassed(uint32_t t, uint32_t now) {
    const int32_t d = platform::TimeDiff(now, t);
    return d < 0 || d > kStreamTimeHorizonMs;
}

// A queue set by the main thread reaches an Ogg decoder here; a WAV stream
// takes it at the end of its data.
void HandOverQueue(TStream* s) {
    if (!s->queuePending || !s->source.ogg) return;
    if (IsOgg(s->queuedName)) {
        QueueOggFile(s->source.ogg, s->queuedName.c_str(), s->queuedLoopName.c_str(), s->queuedLoopCount);
        s->queuedName.clear();
        s->queuedLoopName.clear();
        s->oggWaitsForOtherKind = false;
    } else {
        // Another kind: the decoder finishes its current play, then the
        // stream switches readers.
        s->source.ogg->queuedName.clear();
        s->source.ogg->loopCount = 0;
        s->source.ogg->finished = false;
        s->oggWaitsForOtherKind = true;
    }
    s->queuePending = false;
}

// First visit: the source, the buffer and the first two chunks. False when
// the stream was destroyed.
bool StartStream(TStream* s) {
    const std::string name = s->name, loopName = s->loopName;
    const int32_t loops = s->loopCount;
    UnlockStreamLocks();
    if (g_openHook) g_openHook(name);
    StreamSource source;
    int opened = OpenStreamSource(source, name.c_str(), loopName.c_str(), loops);
    // The ring is made with the locks down too: a fresh 8 s buffer takes
    // milliseconds to fill, which the script would otherwise wait out.
    uint32_t buffer = 0;
    if (opened == 0) {
        const WaveFormat& f = source.outputFormat;
        platform::SoundFormat format = platform::MakeSoundFormat(f.channels, f.samplesPerSec, f.bitsPerSample);
        std::vector<uint8_t> silence(kStreamRingBytes);
        FillSilence(source, silence);
        // The ring holds whole frames.
        uint32_t ringBytes = kStreamRingBytes - kStreamRingBytes % format.blockAlign;
        buffer = CreateSoundBuffer(silence.data(), ringBytes, format);
    }
    LockStreamLocks();
    if (opened != 0) {
        CloseStreamSource(source);
        DestroyStream(s);
        UnlockStreamLocks();
        ShowSourceNotFound(name.c_str());
        LockStreamLocks();
        return false;
    }
    s->source = std::move(source);
    s->bufferFormat = s->source.outputFormat;
    s->buffer = buffer;
    if (!s->buffer) {
        DestroyStream(s);
        return false;
    }
    // An Ogg loop part of the other kind waits for the decoder's play to end.
    if (s->source.ogg && !s->loopName.empty() && !IsOgg(s->loopName)) {
        s->source.ogg->loopName.clear();
        s->source.ogg->loopCount = 0;
        s->oggWaitsForOtherKind = true;
    }
    // A queue set before this visit reaches the decoder before it decodes.
    HandOverQueue(s);
    s->playPos = 0;
    s->writePos = 0;
    RefillStream(s, 2);
    if (!s->buffer) return true;
    ApplyVolume(s);
    ApplyPanAndFrequency(s);
    RewindAndPlayBuffer(s->buffer, true);
    return true;
}

void Visit(TStream* s) {
    if (s->buffer && !IsLiveSoundBuffer(s->buffer)) {
        // The device was shut down under it.
        DestroyStream(s);
        return;
    }
    if (!s->buffer) {
        if (!s->active) {
            DestroyStream(s);
            return;
        }
        if (!StartStream(s)) return;
    }
    HandOverQueue(s);
    if (s->pauseState == 1) {
        StopBuffer(s->buffer);
        s->pauseState = -1;
    } else if (s->resumeRequest) {
        PlayBuffer(s->buffer, true);
        s->pauseState = 0;
        s->resumeRequest = false;
    }
    if (s->volumeChanged) {
        ApplyVolume(s);
        s->volumeChanged = false;
    }
    ApplyPanAndFrequency(s);
    if (int chunks = NeedsRefill(s)) RefillStream(s, chunks);
    const uint32_t now = platform::timeGetTime();
    if (s->fadeStart != 0) {
        int64_t elapsed = platform::TimeDiff(s->fadeStart, now);
        if (elapsed < 0) elapsed = -elapsed;
        if (elapsed > s->fadeDuration) elapsed = s->fadeDuration;
        s->volume = static_cast<int32_t>(s->fadeStartVolume + int64_t{s->fadeDelta} * elapsed / s->fadeDuration);
        ApplyVolume(s);
        if (elapsed == s->fadeDuration) {
            s->fadeStart = 0;
            if (s->stopAfterFade) s->active = false;
        }
    }
    if (!s->reachedEnd && s->endTime != 0 && TimePassed(s->endTime, now)) s->reachedEnd = true;
    if (s->stopTime != 0 && TimePassed(s->stopTime, now)) s->active = false;
    if (!s->active) DestroyStream(s);
}

}  // namespace

void ForgetLastStreamPass() { g_passedOnce = false; }

void SetStreamOpenHook(std::function<void(const std::string&)> hook) {
    std::lock_guard lock(StreamLock());
    g_openHook = std::move(hook);
}

void StreamWorkerPass(const std::function<void(uint32_t)>& sleep) {
    sleep(kStreamPassSleepMs);
    if (!IsStreamWorkerStarted()) return;
    LockStreamLocks();
    const uint32_t now = platform::timeGetTime();
    int32_t since = platform::TimeDiff(g_lastPassStart, now);
    if (since < 0) since = -since;
    if (!FirstStream() || (g_passedOnce && since < static_cast<int32_t>(kStreamPassSpacingMs))) {
        UnlockStreamLocks();
        return;
    }
    g_lastPassStart = now;
    g_passedOnce = true;
    TStream* s = FirstStream();
    while (s) {
        // Only this thread unlinks streams, so the next one stays valid
        // while the locks are down.
        TStream* next = s->next;
        UnlockStreamLocks();
        sleep(kStreamVisitSleepMs);
        const bool ready = IsSoundReady();
        LockStreamLocks();
        if (ready) {
            Visit(s);
        } else if (!s->active || (s->buffer && !IsLiveSoundBuffer(s->buffer))) {
            // Without a device only the dead go, so StopAllStreams returns.
            DestroyStream(s);
        }
        s = next;
    }
    UnlockStreamLocks();
}

}  // namespace audio
