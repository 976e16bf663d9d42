/*
 * Opens the sound output if it is not open yet, keeps the live secondary buffers in a list with an
 * id index, and passes buffer calls on to the platform layer. InitSound has to succeed before
 * CreateSoundBuffer makes anything. A new buffer joins the list only when it is filled, and its id
 * is the handle from then on. The play, stop, volume and ring calls look that id up under
 * SoundBufferLock and pass nothing on for one no longer listed. ShutdownSound empties the list, so
 * ids still held by callers stop matching.
 */
#include "audio/sound_device.h"

#include <cmath>
#include <cstring>
#include <list>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/system/msgbox.h"
#include "platform/clock.h"
#include "platform/process.h"
#include "platform/sjis.h"

namespace audio {

const platform::SoundFormat PrimaryFormats[3] = {
    platform::MakeSoundFormat(2, 44100, 16),
    platform::MakeSoundFormat(2, 22050, 16),
    platform::MakeSoundFormat(1, 22050, 16),
};

namespace {

TSoundDevice g_device;
// SoundBufferList: newest at the head, with an index for the id checks.
std::list<TSoundBuffer> g_list;
// List iterators stay valid while other entries come and go, so the index can hold them; both
// containers have to change together.
std::unordered_map<uint32_t, std::list<TSoundBuffer>::iterator> g_index;

TSoundBuffer* Find(uint32_t id) {
    auto it = g_index.find(id);
    return it == g_index.end() ? nullptr : &*it->second;
}

// Drops the bookkeeping only; the caller releases the platform buffer. The list entry goes first
// because its iterator is read from the index entry.
void Unlink(uint32_t id) {
    auto it = g_index.find(id);
    if (it == g_index.end()) return;
    g_list.erase(it->second);
    g_index.erase(it);
}

void StartKeepAlive() {
    std::vector<uint8_t> silence(kKeepAliveBytes, 0);
    g_device.keepAlive = CreateSoundBuffer(silence.data(), kKeepAliveBytes, PrimaryFormats[0]);
    // If the buffer could not be made, the device still counts as ready, just without the silent
    // loop.
    if (g_device.keepAlive) RewindAndPlayBuffer(g_device.keepAlive, true);
}

}  // namespace

// Recursive because InitSound holds it while StartKeepAlive calls CreateSoundBuffer and
// RewindAndPlayBuffer, which take it again on the same thread.
std::recursive_mutex& SoundBufferLock() {
    static std::recursive_mutex lock;
    return lock;
}

const TSoundDevice& SoundDevice() { return g_device; }

int SoundBufferCount() {
    std::lock_guard lock(SoundBufferLock());
    return static_cast<int>(g_list.size());
}

int InitSound() {
    {
        std::lock_guard lock(SoundBufferLock());
        if (g_device.ready) return 0;
        if (g_device.failedOnce) return -1;
        if (!g_device.handlersExist) {
            // Stays set across ShutdownSound, so a later restart does not register the handler
            // twice.
            g_device.handlersExist = true;
            // The output closes with it: the stream handler, registered
            // later, has run by then.
            platform::AddExitHandler([] {
                ShutdownSound();
                platform::CloseSoundOutput();
            });
        }
        // The output opens once and stays open across shutdowns (a movie's
        // audio plays through it).
        if (platform::IsSoundOutputOpen() || platform::OpenSoundOutput(PrimaryFormats, 3) >= 0) {
            // Has to be set before StartKeepAlive, since CreateSoundBuffer returns 0 while the
            // device is not ready.
            g_device.ready = true;
            StartKeepAlive();
            return 0;
        }
        g_device.failedOnce = true;
    }
    // Outside the lock: the box's nested loop must not hold up the worker.
    static const std::string text = platform::Utf8ToCp932("DirectSoundのイニシャライズに失敗しました");
    engine::ShowWarningBox("%s", text.c_str());
    return 1;
}

bool IsSoundReady() {
    std::lock_guard lock(SoundBufferLock());
    return g_device.ready;
}

void ShutdownSound() {
    std::unique_lock lock(SoundBufferLock());
    if (!g_device.ready) return;
    // Cleared before the first unlock below, so CreateSoundBuffer refuses a thread let in between
    // two buffers. The keep-alive is in the list as well, and the loop releases it with the rest.
    g_device.ready = false;
    g_device.keepAlive = 0;
    while (!g_list.empty()) {
        uint32_t id = g_list.front().id;
        Unlink(id);
        platform::ReleaseSoundBuffer(id);
        if (g_list.empty()) break;
        // Let a waiting worker through between two buffers.
        lock.unlock();
        platform::Sleep(0);
        lock.lock();
    }
}

uint32_t CreateSoundBuffer(const uint8_t* data, uint32_t bytes, const platform::SoundFormat& format) {
    std::lock_guard lock(SoundBufferLock());
    if (!g_device.ready) return 0;
    uint32_t id = platform::CreateSoundBuffer(format, bytes);
    if (!id) return 0;
    platform::SoundLock region;
    bool filled = platform::LockSoundBuffer(id, 0, bytes, &region);
    if (filled) {
        std::memcpy(region.part1, data, region.bytes1);
        // The locked region can come in two parts; the second continues in the data where the
        // first stopped.
        if (region.part2) std::memcpy(region.part2, data + region.bytes1, region.bytes2);
        filled = platform::UnlockSoundBuffer(id, region);
    }
    if (!filled) {
        platform::ReleaseSoundBuffer(id);
        return 0;
    }
    // Listed only after the fill, so the failure path above releases the platform buffer without
    // unlinking anything. The 0 counts as the last volume set.
    g_list.push_front(TSoundBuffer{id, 0});
    g_index[id] = g_list.begin();
    return id;
}

void RewindAndPlayBuffer(uint32_t buffer, bool looping) {
    std::lock_guard lock(SoundBufferLock());
    if (!Find(buffer)) return;
    platform::SetSoundBufferPosition(buffer, 0);
    platform::PlaySoundBuffer(buffer, looping);
}

void PlayBuffer(uint32_t buffer, bool looping) {
    std::lock_guard lock(SoundBufferLock());
    if (Find(buffer)) platform::PlaySoundBuffer(buffer, looping);
}

void StopBuffer(uint32_t buffer) {
    std::lock_guard lock(SoundBufferLock());
    if (Find(buffer)) platform::StopSoundBuffer(buffer);
}

void ReleaseSoundBuffer(uint32_t buffer) {
    std::lock_guard lock(SoundBufferLock());
    if (!Find(buffer)) return;
    Unlink(buffer);
    platform::ReleaseSoundBuffer(buffer);
}

void SetBufferVolume(uint32_t buffer, int32_t millibels) {
    std::lock_guard lock(SoundBufferLock());
    TSoundBuffer* b = Find(buffer);
    if (!b) return;
    // With -600 already set, another -600 is sent as -601; at the floor, a repeated -10000 becomes
    // -9999. A new buffer starts at 0, so a first call with 0 sends -1.
    if (millibels == b->lastVolume) millibels = millibels - 1 < platform::kSoundVolumeMin ? millibels + 1 : millibels - 1;
    if (platform::SetSoundBufferVolume(buffer, millibels)) b->lastVolume = millibels;
}

void SetBufferPan(uint32_t buffer, int32_t pan) {
    std::lock_guard lock(SoundBufferLock());
    if (Find(buffer)) platform::SetSoundBufferPan(buffer, pan);
}

void SetBufferFrequency(uint32_t buffer, uint32_t hz) {
    std::lock_guard lock(SoundBufferLock());
    if (Find(buffer)) platform::SetSoundBufferFrequency(buffer, hz);
}

bool LockBuffer(uint32_t buffer, uint32_t offset, uint32_t bytes, platform::SoundLock* out) {
    std::lock_guard lock(SoundBufferLock());
    *out = platform::SoundLock{};
    // The mutex covers this call only, not the time until UnlockBuffer, which therefore checks the
    // id again.
    return Find(buffer) && platform::LockSoundBuffer(buffer, offset, bytes, out);
}

bool UnlockBuffer(uint32_t buffer, const platform::SoundLock& region) {
    std::lock_guard lock(SoundBufferLock());
    return Find(buffer) && platform::UnlockSoundBuffer(buffer, region);
}

bool GetBufferPlayCursor(uint32_t buffer, uint32_t* playCursor) {
    std::lock_guard lock(SoundBufferLock());
    return Find(buffer) && platform::GetSoundBufferPosition(buffer, playCursor);
}

bool IsLiveSoundBuffer(uint32_t buffer) {
    std::lock_guard lock(SoundBufferLock());
    return Find(buffer) != nullptr;
}

// For example, 500 of 1000 gives 2000 x log10(0.5) = -602.06, cut to -602. A volume above full
// would come out positive and is held at 0. The early return for volume <= 0 keeps log10 away from
// zero and negative input.
int32_t VolumeToMillibels(int32_t volume, int32_t full) {
    if (full <= 0) return 0;
    if (volume <= 0) return platform::kSoundVolumeMin;
    double mB = std::trunc(2000.0 * std::log10(static_cast<double>(volume) / full));
    if (mB <= platform::kSoundVolumeMin) return platform::kSoundVolumeMin;
    if (mB >= 0) return 0;
    return static_cast<int32_t>(mB);
}

// Clears failedOnce too, so InitSound tries the output again after an earlier failure.
void ResetSoundDeviceForTests() {
    std::lock_guard lock(SoundBufferLock());
    for (auto& b : g_list) platform::ReleaseSoundBuffer(b.id);
    g_list.clear();
    g_index.clear();
    g_device = TSoundDevice{};
}

}  // namespace audio
