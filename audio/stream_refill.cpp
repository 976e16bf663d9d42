// Refilling a stream's ring: reading or decoding (with the locks down), the
// end-of-data rules, the ring write and the end and stop times.
#include <algorithm>

#include "audio/sound_device.h"
#include "audio/source_ogg.h"
#include "audio/source_wav.h"
#include "audio/stream.h"
#include "engine/vm/engine_commands.h"
#include "platform/clock.h"

namespace audio {
namespace {

bool IsOgg(const std::string& name) { return name.find(".ogg") != std::string::npos; }

void MarkCompute(uint32_t& t) {
    if (t == 0) t = kStreamTimeCompute;
}

struct Outcome {
    bool wavDone = false;
    bool oggEnd = false;
    bool oggFinished = false;
    bool openFailed = false;
};

// Bytes per second of a format (rate x block align).
uint64_t BytesPerSecond(const WaveFormat& f) { return uint64_t{f.samplesPerSec} * f.blockAlign; }

// What `bytes` of the ring's format come to in the source's format, so that
// data that is converted does not overfill the ring.
int64_t InSourceBytes(const TStream* s, int64_t bytes) {
    const uint64_t ring = BytesPerSecond(s->bufferFormat), source = BytesPerSecond(s->source.outputFormat);
    if (ring == 0 || source == 0 || ring == source) return bytes;
    return std::max<int64_t>(1, static_cast<int64_t>(static_cast<unsigned __int128>(bytes) * source / ring));
}

// Worker-owned fields only: runs with the locks down.
Outcome Produce(TStream* s, int chunks, int32_t outChunk, std::vector<uint8_t>& pcm) {
    Outcome out;
    if (!s->openNext.empty()) {
        StreamSource next;
        next.files = s->source.files;
        const std::string name = s->openNext;
        int r = IsOgg(name) ? OpenOggSource(next, name.c_str(), s->openNextLoopName.c_str(), s->openNextLoopCount)
                            : OpenWaveSource(next, name.c_str());
        s->openNext.clear();
        if (r != 0) {
            CloseStreamSource(next);
            out.openFailed = true;
            return out;
        }
        CloseStreamSource(s->source);
        s->source = std::move(next);
    }
    if (s->openFailed) return out;
    if (s->source.ogg) {
        const uint32_t block = std::max<uint32_t>(s->source.outputFormat.blockAlign, 1);
        int64_t want = InSourceBytes(s, int64_t{chunks} * outChunk);
        want = std::max<int64_t>(block, want - want % block);
        DecodeOgg(s->source.ogg, static_cast<int32_t>(want), pcm);
        out.oggEnd = IsOggAtEnd(s->source.ogg) == 1;
        out.oggFinished = IsOggLooping(s->source.ogg) == 0;
        return out;
    }
    // Whole source chunks, about as many as the ring's bytes ask for.
    const int64_t sourceChunk = std::max<int32_t>(s->source.outputChunk, 1);
    const int64_t wanted = InSourceBytes(s, int64_t{chunks} * outChunk);
    ReadWaveChunks(s->source, static_cast<int>(std::max<int64_t>(1, (wanted + sourceChunk - 1) / sourceChunk)), pcm);
    out.wavDone = IsWaveDataDone(s->source);
    return out;
}

// The end-of-data rules of a WAV source, in order.
void ApplyWaveEndRules(TStream* s) {
    s->loopCount = LoseOnePlay(s->loopCount);
    const bool queued = !s->queuedName.empty();
    if (queued && (s->loopName.empty() || s->inLoopPart)) {
        s->loopCount = s->queuedLoopCount;
        s->name = s->queuedName;
        s->loopName = s->queuedLoopName;
        s->queuedName.clear();
        s->queuedLoopName.clear();
        s->queuePending = false;
        s->inLoopPart = false;
        MarkCompute(s->endTime);
        s->openNext = s->name;
        s->openNextLoopName = s->loopName;
        s->openNextLoopCount = s->loopCount;
    } else if (!s->loopName.empty() && !s->inLoopPart && s->loopCount != 0) {
        s->inLoopPart = true;
        s->openNext = s->loopName;
        s->openNextLoopName.clear();
        s->openNextLoopCount = s->loopCount;
    } else {
        MarkCompute(s->endTime);
        if (s->loopCount == 0) MarkCompute(s->stopTime);
    }
    // Reading starts over at the data start (of the next file when one
    // opens).
    s->source.consumed = 0;
}

// The decoder has ended the play it was left: the stream goes on with a file
// of the other kind (a queued one, or its loop part), else it ends.
void OggPlayEnded(TStream* s) {
    if (!s->oggWaitsForOtherKind) {
        MarkCompute(s->stopTime);
        return;
    }
    s->oggWaitsForOtherKind = false;
    if (!s->queuedName.empty()) {
        s->loopCount = s->queuedLoopCount;
        s->name = s->queuedName;
        s->loopName = s->queuedLoopName;
        s->queuedName.clear();
        s->queuedLoopName.clear();
        s->inLoopPart = false;
        MarkCompute(s->endTime);
        s->openNext = s->name;
        s->openNextLoopName = s->loopName;
        s->openNextLoopCount = s->loopCount;
    } else if (!s->loopName.empty() && !s->inLoopPart && s->loopCount != 0) {
        s->inLoopPart = true;
        s->openNext = s->loopName;
        s->openNextLoopName.clear();
        s->openNextLoopCount = s->loopCount;
    } else {
        MarkCompute(s->stopTime);
    }
}

uint32_t RingDistance(uint32_t from, uint32_t to) {
    // Signed, then into [0, ring).
    int64_t d = (static_cast<int64_t>(to) - static_cast<int64_t>(from)) % kStreamRingBytes;
    if (d < 0) d += kStreamRingBytes;
    return static_cast<uint32_t>(d);
}

uint32_t TimeFromBuffer(const TStream* s) {
    const WaveFormat& f = s->bufferFormat;
    const uint64_t bytesPerSecond = uint64_t{f.samplesPerSec} * f.blockAlign;
    const uint64_t queued = RingDistance(s->playPos, s->writePos);
    const uint64_t ms = bytesPerSecond ? queued * 1000 / bytesPerSecond : 0;
    return engine::AsDeadline(platform::timeGetTime() + static_cast<uint32_t>(ms));
}

void Silence(const WaveFormat& f, size_t bytes, std::vector<uint8_t>& out) {
    out.assign(bytes, f.bitsPerSample == 8 ? 0x80 : 0);
}

bool SameFormat(const WaveFormat& a, const WaveFormat& b) {
    return a.channels == b.channels && a.samplesPerSec == b.samplesPerSec && a.bitsPerSample == b.bitsPerSample;
}

}  // namespace

int NeedsRefill(TStream* s) {
    uint32_t cursor = 0;
    if (!GetBufferPlayCursor(s->buffer, &cursor)) return 0;
    s->playPos = cursor;
    uint32_t free = RingDistance(s->writePos, s->playPos);
    if (free == 0) free = kStreamRingBytes;  // nothing queued
    if (free <= kStreamRefillFree) return 0;
    const int32_t chunk = std::max(s->source.outputChunk, 1);
    // Enough chunks to come back under the threshold, within the free space.
    int64_t wanted = (int64_t{free} - kStreamRefillFree + chunk - 1) / chunk;
    int64_t room = std::max<int64_t>(1, (int64_t{free} - s->bufferFormat.blockAlign) / chunk);
    return static_cast<int>(std::min(wanted, room));
}

void RefillStream(TStream* s, int chunks) {
    const int32_t outChunk = std::max(s->source.outputChunk, 1);
    const size_t wanted = static_cast<size_t>(chunks) * outChunk;
    std::vector<uint8_t>& pcm = s->scratch;
    pcm.clear();
    WaveFormat dataFormat = s->bufferFormat;
    if (s->stopTime != 0) {
        Silence(s->bufferFormat, wanted, pcm);
    } else if (s->carry.size() < wanted) {
        UnlockStreamLocks();
        Outcome out = Produce(s, chunks, outChunk, pcm);
        LockStreamLocks();
        dataFormat = s->source.outputFormat;
        if (out.openFailed) {
            // A file that cannot be opened ends the data, so waits end.
            s->openFailed = true;
            MarkCompute(s->endTime);
            MarkCompute(s->stopTime);
        }
        if (out.wavDone) ApplyWaveEndRules(s);
        if (s->source.ogg) {
            if (out.oggEnd) {
                MarkCompute(s->endTime);
                // Acted on: kept, it would report the end again right after
                // ClearStreamEnd.
                s->source.ogg->end = false;
            }
            if (out.oggFinished && !s->oggWaitsForOtherKind) {
                MarkCompute(s->stopTime);
            } else if (out.oggFinished) {
                OggPlayEnded(s);
            }
        }
        if (pcm.empty()) {
            Silence(s->bufferFormat, wanted, pcm);
            dataFormat = s->bufferFormat;
        }
    }
    if (!pcm.empty() && !SameFormat(dataFormat, s->bufferFormat)) {
        std::vector<uint8_t> converted;
        ConvertPcm(dataFormat, s->bufferFormat, pcm, converted, s->convertPhase);
        pcm.swap(converted);
    }
    WriteStreamChunk(s, pcm.data(), static_cast<uint32_t>(pcm.size()));
    if (s->endTime == kStreamTimeCompute) SetEndTimeFromBuffer(s);
    if (s->stopTime == kStreamTimeCompute) SetStopTimeFromBuffer(s);
}

void WriteStreamChunk(TStream* s, const uint8_t* data, uint32_t bytes) {
    std::vector<uint8_t> sped;
    const WaveFormat& f = s->bufferFormat;
    if (s->speedUp && f.bitsPerSample == 16 && f.channels == 1 && bytes >= 2) {
        std::vector<int16_t> samples(bytes / 2);
        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<int16_t>(data[2 * i] | (data[2 * i + 1] << 8));
        std::vector<int16_t> kept = SpeedUpVoice(samples.data(), samples.size());
        sped.resize(kept.size() * 2);
        for (size_t i = 0; i < kept.size(); ++i) {
            sped[2 * i] = static_cast<uint8_t>(kept[i] & 0xFF);
            sped[2 * i + 1] = static_cast<uint8_t>((kept[i] >> 8) & 0xFF);
        }
        data = sped.data();
        bytes = static_cast<uint32_t>(sped.size());
    }
    // What did not fit last time goes first.
    std::vector<uint8_t> joined;
    if (!s->carry.empty()) {
        joined.swap(s->carry);
        joined.insert(joined.end(), data, data + bytes);
        data = joined.data();
        bytes = static_cast<uint32_t>(joined.size());
    }
    if (bytes == 0) return;
    uint32_t free = RingDistance(s->writePos, s->playPos);
    if (free == 0) free = kStreamRingBytes;
    // One frame stays free, so a full ring never reads as an empty one.
    const uint32_t block = std::max<uint32_t>(f.blockAlign, 1);
    uint32_t room = free > block ? free - block : 0;
    room -= room % block;
    const uint32_t now = std::min(bytes, room);
    if (now < bytes) s->carry.assign(data + now, data + bytes);
    if (now == 0) return;
    platform::SoundLock region;
    if (!LockBuffer(s->buffer, s->writePos, now, &region)) {
        s->active = false;
        return;
    }
    std::copy(data, data + region.bytes1, region.part1);
    s->writePos += region.bytes1;
    if (s->writePos >= kStreamRingBytes) s->writePos = 0;
    if (region.part2) {
        std::copy(data + region.bytes1, data + region.bytes1 + region.bytes2, region.part2);
        s->writePos = region.bytes2;
    }
    bool unlocked = UnlockBuffer(s->buffer, region);
    for (int retry = 0; retry < 10 && !unlocked; ++retry) {
        platform::Sleep(1);
        unlocked = UnlockBuffer(s->buffer, region);
    }
}

void SetStopTimeFromBuffer(TStream* s) { s->stopTime = TimeFromBuffer(s); }
void SetEndTimeFromBuffer(TStream* s) { s->endTime = TimeFromBuffer(s); }

}  // namespace audio
