// The script's named sound channels: music, voice and the four effect
// channels, each holding at most one stream and remembering what it plays;
// the file lookup and missing-file report every audio command uses, the
// reset, and the play steps the commands share.
#pragma once

#include <cstdint>
#include <string>

namespace audio {

struct TAudioChannel {
    int32_t stream = 0;
    std::string fileName;   // resolved; for the voice the name as the script gave it
    std::string loopName;   // resolved, empty when none
    int32_t loopFlag = 0;
    int32_t nextVolume = 1000;
    int32_t currentVolume = 1000;
    int32_t pendingPan = 0;
};

struct TMusicStore {
    std::string fileName;
    std::string loopName;
    int32_t loopFlag = 0;
};

constexpr int kEffectChannels = 4;
extern TAudioChannel MusicChannel;
extern TAudioChannel VoiceChannel;
extern TAudioChannel EffectChannels[kEffectChannels];
extern TMusicStore MusicStore;

// The channel's name as the commands and reports spell it: "sound",
// "sound2", "sound3", "sound4".
const char* EffectChannelName(int channel);

// User volume x script volume / 1000, in 64 bits and saturated: the script
// volume is any int.
int32_t ScaleVolume(int32_t user, int32_t script);

// The name without folder and extension, with ".wav" when that file exists,
// else ".ogg"; empty when neither does.
std::string FindAudioFile(const char* name);
// "<command> : ファイル[<name>]が存在しません" under the debug switches: a
// script error with ReprotNoVoice, a debug-log line with LogNoVoice.
void ReportMissingAudioFile(const char* command, const char* name);

// Every game reset, SaveAtExit and the movie commands: stops every stream
// and empties the channels (not once after KeepAudioOnNextReset).
void ResetAudio();
void KeepAudioOnNextReset();
// What else a reset empties (the numbered channels), run after the named
// channels are cleared.
void SetResetAudioHook(void (*hook)());

void StartMusic(const char* name, const char* loopName, int32_t loop);
void StopMusic();
// The play steps of an effect channel (the caller checked the device);
// `stopFirst` false leaves an earlier stream alone (a restore after a reset).
void StartEffect(int channel, const char* name, const char* loopName, int32_t loop, bool stopFirst = true);
void StartVoice(const char* name, int32_t loops, int force, int male, int mute);

// The message text layer's "v" control for voice_text ("v<digit><name>");
// without a hook the voice starts under the user's female-voice switch.
void SetVoiceTextHook(void (*hook)(const char* control));
void SendVoiceTextControl(const char* control);

// The waits' shared step: stops the stream under ShouldSkipWait, else asks
// to run again while the stream plays. Returns the handler's answer.
int WaitForStream(int32_t& stream);

void RegisterAudioChannelCommands();

// Tests: channels, store and keep flag back to their start.
void ResetAudioChannelsForTests();

}  // namespace audio
