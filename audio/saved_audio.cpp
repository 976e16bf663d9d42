// The audio block of every save, field by field, little-endian: what plays
// on the music and effect channels, and how loud; and the user's volumes and
// switches applied to what plays.
#include <algorithm>
#include <cstring>
#include <string>

#include "audio/audio_channels.h"
#include "audio/numbered_channels.h"
#include "audio/sound_device.h"
#include "audio/stream.h"
#include "engine/config/user_settings.h"
#include "platform/sjis.h"

namespace audio {
namespace {

// Header offsets of the fields.
constexpr size_t kMusicName = 556, kMusicLoop = 812, kMusicNameSize = 256;
constexpr size_t kEffectNames = 1068, kEffectNameSize = 128;
constexpr size_t kMusicVolume = 2092, kMusicLoopFlag = 2100, kVoiceVolume = 2124, kEffectVolumes = 2228;

size_t At(size_t headerOffset) { return headerOffset - kSavedAudioOffset; }

void PutName(std::span<uint8_t, kSavedAudioSize> b, size_t offset, size_t size, const std::string& name) {
    // At most size - 1 bytes, cut at a whole character, zero-padded.
    size_t n = 0;
    while (n < name.size()) {
        size_t next = n + platform::CharLength(name, n);
        if (next > size - 1) break;
        n = next;
    }
    uint8_t* field = b.data() + At(offset);
    std::memset(field, 0, size);
    std::memcpy(field, name.data(), n);
}

// A field with no NUL ends at its size.
std::string GetName(std::span<const uint8_t, kSavedAudioSize> b, size_t offset, size_t size) {
    const char* field = reinterpret_cast<const char*>(b.data() + At(offset));
    return std::string(field, strnlen(field, size));
}

void PutI32(std::span<uint8_t, kSavedAudioSize> b, size_t offset, int32_t v) {
    const uint32_t u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i) b[At(offset) + i] = static_cast<uint8_t>(u >> (8 * i));
}

int32_t GetI32(std::span<const uint8_t, kSavedAudioSize> b, size_t offset) {
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i) u |= static_cast<uint32_t>(b[At(offset) + i]) << (8 * i);
    return static_cast<int32_t>(u);
}

// Endless loops only: counted plays are not saved.
bool EffectSaved(const TAudioChannel& c) {
    if (c.loopFlag == 0 || (c.loopFlag & kCountedLoopBit)) return false;
    // Without a device the names a restore recorded are kept for the next save.
    return GetStreamState(c.stream) != 0 || (!IsSoundReady() && !c.fileName.empty());
}

}  // namespace

void SaveAudioState(std::span<uint8_t, kSavedAudioSize> b) {
    const bool music = !MusicChannel.fileName.empty();
    PutName(b, kMusicName, kMusicNameSize, music ? MusicChannel.fileName : "");
    PutName(b, kMusicLoop, kMusicNameSize, music ? MusicChannel.loopName : "");
    for (int k = 0; k < kEffectChannels; ++k) {
        const TAudioChannel& c = EffectChannels[k];
        const bool saved = EffectSaved(c);
        PutName(b, kEffectNames + 2 * k * kEffectNameSize, kEffectNameSize, saved ? c.fileName : "");
        PutName(b, kEffectNames + (2 * k + 1) * kEffectNameSize, kEffectNameSize, saved ? c.loopName : "");
    }
    PutI32(b, kMusicVolume, MusicChannel.currentVolume);
    PutI32(b, kMusicLoopFlag, MusicChannel.loopFlag);
    PutI32(b, kVoiceVolume, VoiceChannel.currentVolume);
    for (int k = 0; k < kEffectChannels; ++k) PutI32(b, kEffectVolumes + 4 * k, EffectChannels[k].currentVolume);
}

void RestoreAudioState(std::span<const uint8_t, kSavedAudioSize> b) {
    MusicChannel.nextVolume = GetI32(b, kMusicVolume);
    const std::string music = GetName(b, kMusicName, kMusicNameSize);
    const std::string musicLoop = GetName(b, kMusicLoop, kMusicNameSize);
    if (!music.empty()) StartMusic(music.c_str(), musicLoop.c_str(), GetI32(b, kMusicLoopFlag));
    for (int k = 0; k < kEffectChannels; ++k) {
        const std::string name = GetName(b, kEffectNames + 2 * k * kEffectNameSize, kEffectNameSize);
        const std::string loop = GetName(b, kEffectNames + (2 * k + 1) * kEffectNameSize, kEffectNameSize);
        if (name.empty()) continue;
        TAudioChannel& c = EffectChannels[k];
        c.nextVolume = GetI32(b, kEffectVolumes + 4 * k);
        if (InitSound() == 0) {
            // Every channel the same way, its loop flag set to 1 (no stop of
            // an earlier stream: the reset left none).
            StartEffect(k, name.c_str(), loop.c_str(), 1, false);
        } else {
            // No device: the names and the loop flag are kept, so a save
            // made now still holds them.
            c.fileName = name;
            c.loopName = loop;
            c.loopFlag = 1;
        }
    }
    // The voice volume is not restored.
}

void ApplyMusicVolume(int32_t user) {
    SetStreamVolume(MusicChannel.stream, ScaleVolume(user, MusicChannel.currentVolume));
}

void ApplyVoiceVolume(int32_t user) {
    SetStreamVolume(VoiceChannel.stream, ScaleVolume(user, VoiceChannel.currentVolume));
}

void ApplySoundVolume(int32_t user) {
    for (const TAudioChannel& c : EffectChannels) SetStreamVolume(c.stream, ScaleVolume(user, c.currentVolume));
}

void ApplyAudioSwitches() {
    TAudioChannel& m = MusicChannel;
    if (m.stream == 0 && !m.fileName.empty()) {
        const int32_t volume = ScaleVolume(engine::GetMusicVolume(), m.currentVolume);
        m.stream = m.loopName.empty() ? PlayStream(m.fileName.c_str(), volume, m.loopFlag)
                                      : PlayStreamWithLoop(m.fileName.c_str(), m.loopName.c_str(), volume, m.loopFlag);
    }
    if (!engine::IsSoundOn()) {
        for (TAudioChannel& c : EffectChannels) {
            StopStream(c.stream);
            c.stream = 0;
        }
    }
}

}  // namespace audio
