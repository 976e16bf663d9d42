// The twenty numbered voice and sound channels (voice_ch, sound_ch), the
// audio block that every save carries, and the re-application of the user's
// volumes and switches to what plays.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace audio {

constexpr int kNumberedChannels = 20;

struct TNumberedVoice {
    int32_t stream = 0;
    std::string name;  // as the script gave it
    int32_t pendingPan = 0;
};
struct TNumberedSound {
    int32_t stream = 0;
    std::string name;
};
struct TNumberedChannels {
    TNumberedVoice voice[kNumberedChannels];
    TNumberedSound sound[kNumberedChannels];
    int32_t voiceNextVolume = 1000;
    int32_t soundNextVolume = 1000;
    int32_t soundPendingPan = 0;
};
extern TNumberedChannels NumberedChannels;

// Registers the family's 18 commands and empties the channels with every
// ResetAudio.
void RegisterNumberedChannelCommands();
void ResetNumberedChannels();

// The audio block of the save header: 1776 bytes that start at header
// offset 556 (the offsets in saved_audio.cpp are the header's). Only the
// named fields are written; the reserved bytes keep what the block holds.
constexpr size_t kSavedAudioOffset = 556;
constexpr size_t kSavedAudioSize = 1776;
void SaveAudioState(std::span<uint8_t, kSavedAudioSize> block);
void RestoreAudioState(std::span<const uint8_t, kSavedAudioSize> block);

void ApplyMusicVolume(int32_t user);
void ApplySoundVolume(int32_t user);
void ApplyVoiceVolume(int32_t user);
void ApplyAudioSwitches();

}  // namespace audio
