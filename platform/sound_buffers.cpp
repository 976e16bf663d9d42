// Secondary sound buffers: the handle table, Lock/Unlock regions and the
// play state the mixer reads.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/sound_internal.h"

namespace platform {

using sound::Buffer;
using sound::Fault;
using sound::State;
using sound::TakeFault;

namespace sound {

// Built on first use and shared by the buffer calls, the mixer and the outputs, so they all meet
// at its one lock.
Mixer& State() {
    static Mixer mixer;
    return mixer;
}

// Run under the lock after a change of volume or pan, so the mixer reads ready factors and never
// calls pow.
void UpdateGains(Buffer& b) {
    // Amplitude falls tenfold per 2000 millibels: 0 gives 1.0, -2000 gives 0.1. At the minimum the
    // result is exactly 0, which MixOne tests for to skip mixing.
    auto gain = [](int32_t mB) { return mB <= kSoundVolumeMin ? 0.0f : static_cast<float>(std::pow(10.0, mB / 2000.0)); };
    // The far side loses |pan| millibels.
    b.gainLeft = gain(b.volume - std::max(b.pan, 0));
    b.gainRight = gain(b.volume - std::max(-b.pan, 0));
}

}  // namespace sound

namespace {

// Call with the mixer lock held and use the pointer only while it is held; a release may free the
// buffer afterwards.
Buffer* Find(uint32_t id) {
    auto& m = State();
    auto it = m.buffers.find(id);
    return it == m.buffers.end() ? nullptr : it->second.get();
}

bool ValidFormat(const SoundFormat& f) {
    if (f.formatTag != kSoundFormatPcm) return false;
    if (f.channels < 1 || f.channels > 2) return false;
    if (f.bitsPerSample != 8 && f.bitsPerSample != 16) return false;
    if (f.samplesPerSec < kSoundFrequencyMin || f.samplesPerSec > kSoundFrequencyMax) return false;
    // Frame sizes are computed, not assumed: 16-bit stereo must say 2 * 16 / 8 = 4. The mixer
    // steps through the data by this layout.
    return f.blockAlign == f.channels * f.bitsPerSample / 8;
}

}  // namespace

// Checks nothing; CreateSoundBuffer and OpenSoundOutput judge the format. formatTag keeps the
// default SoundFormat gives it.
SoundFormat MakeSoundFormat(uint16_t channels, uint32_t samplesPerSec, uint16_t bitsPerSample) {
    SoundFormat f;
    f.channels = channels;
    f.samplesPerSec = samplesPerSec;
    f.bitsPerSample = bitsPerSample;
    f.blockAlign = static_cast<uint16_t>(channels * bitsPerSample / 8);
    f.avgBytesPerSec = samplesPerSec * f.blockAlign;
    return f;
}

// Returns 0 on failure, so 0 is never a buffer's id.
uint32_t CreateSoundBuffer(const SoundFormat& format, uint32_t bytes) {
    if (TakeFault(Fault::Create)) return 0;
    // Whole frames only, and at least one, so the mixer never reads half a frame or divides by an
    // empty length.
    if (!ValidFormat(format) || bytes == 0 || bytes % format.blockAlign != 0) return 0;
    auto b = std::make_unique<Buffer>();
    b->format = format;
    // Derived, whatever the caller put there.
    b->format.avgBytesPerSec = format.samplesPerSec * format.blockAlign;
    b->bytes = bytes;
    b->frames = bytes / format.blockAlign;
    // 8-bit samples are unsigned, with silence in the middle at 0x80; 16-bit silence is 0.
    b->staging.assign(bytes, format.bitsPerSample == 8 ? 0x80 : 0);
    b->data = b->staging;
    auto& m = State();
    std::lock_guard lock(m.lock);
    b->id = ++m.nextId;
    // The counter wrapped; 0 is kept for failure.
    if (b->id == 0) b->id = ++m.nextId;
    m.live.reserve(m.live.size() + 1);
    m.live.push_back(b.get());
    uint32_t id = b->id;
    m.buffers.emplace(id, std::move(b));
    return id;
}

void ReleaseSoundBuffer(uint32_t buffer) {
    auto& m = State();
    // Declared outside the locked block so the sample memory is freed after the lock is dropped
    // and the mixer is not held up.
    std::unique_ptr<Buffer> dead;
    {
        std::lock_guard lock(m.lock);
        auto it = m.buffers.find(buffer);
        if (it == m.buffers.end()) return;
        dead = std::move(it->second);
        m.buffers.erase(it);
        // The mixer walks these raw pointers, so this one must go under the same lock that takes
        // the buffer out of the table.
        m.live.erase(std::remove(m.live.begin(), m.live.end(), dead.get()), m.live.end());
    }
}

bool IsSoundBuffer(uint32_t buffer) {
    std::lock_guard lock(State().lock);
    return Find(buffer) != nullptr;
}

// Hands out pointers into staging, which is never resized, so they stay good until the buffer is
// released. The mixer lock is not kept between Lock and Unlock.
bool LockSoundBuffer(uint32_t buffer, uint32_t offset, uint32_t bytes, SoundLock* out) {
    *out = SoundLock{};
    if (TakeFault(Fault::Lock)) return false;
    std::lock_guard lock(State().lock);
    Buffer* b = Find(buffer);
    if (!b || offset >= b->bytes || bytes > b->bytes) return false;
    uint8_t* base = b->staging.data();
    out->part1 = base + offset;
    out->bytes1 = std::min(bytes, b->bytes - offset);
    // The region wraps to the start. With 1000 bytes, offset 900 and a length of 300, part1 is 100
    // bytes at 900 and part2 is 200 bytes at 0.
    if (out->bytes1 < bytes) {
        out->part2 = base;
        out->bytes2 = bytes - out->bytes1;
    }
    return true;
}

bool UnlockSoundBuffer(uint32_t buffer, const SoundLock& region) {
    if (TakeFault(Fault::Unlock)) return false;
    std::lock_guard lock(State().lock);
    Buffer* b = Find(buffer);
    if (!b) return false;
    auto copy = [b](const uint8_t* part, uint32_t bytes) {
        // An absent or empty part counts as done, so a region that did not wrap passes.
        if (!part || bytes == 0) return true;
        const uint8_t* base = b->staging.data();
        // The part must lie wholly inside this buffer's staging, or the copy below would write
        // outside data.
        if (part < base || part + bytes > base + b->bytes) return false;
        size_t at = static_cast<size_t>(part - base);
        std::memcpy(b->data.data() + at, part, bytes);
        return true;
    };
    return copy(region.part1, region.bytes1) && copy(region.part2, region.bytes2);
}

// The cursor is a byte offset on a frame boundary; on failure playCursor is left as it was.
bool GetSoundBufferPosition(uint32_t buffer, uint32_t* playCursor) {
    if (TakeFault(Fault::Cursor)) return false;
    std::lock_guard lock(State().lock);
    Buffer* b = Find(buffer);
    if (!b) return false;
    *playCursor = static_cast<uint32_t>(b->position >> 32) * b->format.blockAlign;
    return true;
}

bool SetSoundBufferPosition(uint32_t buffer, uint32_t offset) {
    std::lock_guard lock(State().lock);
    Buffer* b = Find(buffer);
    if (!b || offset >= b->bytes) return false;
    // Rounds down to a whole frame and clears the fraction: byte 7 of 4-byte frames becomes frame
    // 1.
    b->position = static_cast<uint64_t>(offset / b->format.blockAlign) << 32;
    return true;
}

// Goes on from the current position. Stop keeps that position, so Stop and then Play resumes.
bool PlaySoundBuffer(uint32_t buffer, bool looping) {
    std::lock_guard lock(State().lock);
    Buffer* b = Find(buffer);
    if (!b) return false;
    b->playing = true;
    b->looping = looping;
    return true;
}

bool StopSoundBuffer(uint32_t buffer) {
    std::lock_guard lock(State().lock);
    Buffer* b = Find(buffer);
    if (!b) return false;
    b->playing = false;
    return true;
}

bool IsSoundBufferPlaying(uint32_t buffer) {
    std::lock_guard lock(State().lock);
    Buffer* b = Find(buffer);
    // Also turns false without a Stop, when the mixer reaches the end of a buffer that does not
    // loop.
    return b && b->playing;
}

bool SetSoundBufferVolume(uint32_t buffer, int32_t millibels) {
    // Out-of-range values are refused, not clamped, and the old volume stays.
    if (millibels < kSoundVolumeMin || millibels > kSoundVolumeMax) return false;
    std::lock_guard lock(State().lock);
    Buffer* b = Find(buffer);
    if (!b) return false;
    b->volume = millibels;
    sound::UpdateGains(*b);
    return true;
}

bool SetSoundBufferPan(uint32_t buffer, int32_t pan) {
    if (pan < kSoundPanLeft || pan > kSoundPanRight) return false;
    std::lock_guard lock(State().lock);
    Buffer* b = Find(buffer);
    if (!b) return false;
    b->pan = pan;
    sound::UpdateGains(*b);
    return true;
}

bool SetSoundBufferFrequency(uint32_t buffer, uint32_t hz) {
    // 0 means the format's own rate, so it passes the range check.
    if (hz != 0 && (hz < kSoundFrequencyMin || hz > kSoundFrequencyMax)) return false;
    std::lock_guard lock(State().lock);
    Buffer* b = Find(buffer);
    if (!b) return false;
    b->frequency = hz;
    return true;
}

}  // namespace platform
