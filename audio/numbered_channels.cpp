// The numbered voice and sound channels' commands. The channel number is
// checked first: outside 0..19 the command reports it and does nothing else.
#include "audio/numbered_channels.h"

#include <string>

#include "audio/audio_channels.h"
#include "audio/sound_device.h"
#include "audio/stream.h"
#include "engine/config/user_settings.h"
#include "engine/debug/error.h"
#include "engine/library/args.h"
#include "engine/vm/builtin.h"
#include "engine/vm/command_index.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "platform/sjis.h"

namespace audio {

// Plays, stops, fades and queries the numbered voice and sound channels for the script. Each
// handler validates the channel number through Channel, then works on the stream handle kept in
// that slot, where 0 stands for no stream. Volumes set ahead of a start are shared by all channels
// of a kind and are used up by the next start, which puts them back to 1000. A pan set ahead
// belongs to one channel for voices but is shared for sounds. Registration also hooks
// ResetNumberedChannels into the audio reset, so that handles do not outlive it.
TNumberedChannels NumberedChannels;

namespace {

using engine::library::ArgInt;

TNumberedChannels& N() { return NumberedChannels; }
std::string Text(int k) { return std::string(engine::library::ArgText(k)); }
int Done(int32_t result = 0) {
    engine::PushInt(result);
    return 0;
}

// The channel of argument 1, or -1 after "<command> : chは0～20です".
int Channel(const char* command) {
    const int32_t ch = ArgInt(1);
    // Accepts 0 to 19, the valid indexes of both arrays; callers index without a further check.
    if (ch >= 0 && ch < kNumberedChannels) return ch;
    // Static, so the conversion to CP932 is done once, on the first bad channel number.
    static const std::string tail = platform::Utf8ToCp932("chは0～%dです");
    // The command name becomes part of a printf format, so it must not contain a percent sign.
    const std::string format = std::string(command) + " : " + tail;
    char text[256];
    std::snprintf(text, sizeof text, format.c_str(), kNumberedChannels);
    // The finished text is passed as an argument, so nothing in it is read as a format again.
    engine::ReportScriptError("%s", text);
    return -1;
}

int CmdVoiceCh(int32_t argc, int) {
    const int ch = Channel("voice_ch");
    if (ch < 0) return Done();
    std::string name = Text(2);
    const int32_t loops = argc >= 3 ? ArgInt(3) : 0;
    // If the sound device cannot be set up, the slot, the next volume and the pending pan all stay
    // as they were for a later try.
    if (InitSound() != 0) return Done();
    TNumberedVoice& v = N().voice[ch];
    // The old voice ends even if the new file turns out to be missing or is not to be played.
    StopStream(v.stream);
    v.stream = 0;
    // Kept whether or not playback follows, so CmdVoiceChGetFn reports the last requested name.
    v.name = name;
    std::string file = FindAudioFile(name.c_str());
    if (file.empty()) {
        ReportMissingAudioFile("voice_ch", name.c_str());
    } else if (engine::IsFemaleVoiceOn() && (loops != 0 || !engine::ShouldSkipWait())) {
        // Reached only with voices switched on, and while waits are skipped only for looping
        // voices. The pan is announced before the stream exists and set again on the handle
        // afterwards.
        if (v.pendingPan) SetNextStreamPan(v.pendingPan);
        v.stream = PlayStream(file.c_str(), ScaleVolume(engine::GetVoiceVolume(), N().voiceNextVolume), loops);
        if (v.pendingPan) SetStreamPan(v.stream, v.pendingPan);
    }
    // Pan and volume are used up even when nothing was played, so they cannot leak into a later
    // voice.
    v.pendingPan = 0;
    N().voiceNextVolume = 1000;
    return Done();
}

// The name stays in the slot; only the handle and the shared next volume are reset.
int CmdVoiceChStop(int32_t, int) {
    const int ch = Channel("voice_ch_stop");
    if (ch < 0) return Done();
    StopStream(N().voice[ch].stream);
    N().voice[ch].stream = 0;
    N().voiceNextVolume = 1000;
    return Done();
}

int CmdVoiceChVol(int32_t, int) {
    const int ch = Channel("voice_ch_vol");
    if (ch < 0) return Done();
    const int32_t v = ArgInt(2);
    if (InitSound() == 0) {
        // Stored even when the channel is playing. After a volume of 500 on channel 3, the next
        // voice on channel 4 also starts at 500, and the one after that at 1000.
        N().voiceNextVolume = v;
        SetStreamVolume(N().voice[ch].stream, ScaleVolume(engine::GetVoiceVolume(), v));
    }
    return Done();
}

// Changes the running stream only; the volume for the next voice is not touched.
int CmdVoiceChFade(int32_t, int) {
    const int ch = Channel("voice_ch_fade");
    if (ch < 0) return Done();
    const int32_t v = ArgInt(2), ms = ArgInt(3);
    FadeStream(N().voice[ch].stream, ScaleVolume(engine::GetVoiceVolume(), v), ms);
    return Done();
}

int CmdVoiceChFadeout(int32_t, int) {
    const int ch = Channel("voice_ch_fadeout");
    if (ch < 0) return Done();
    const int32_t ms = ArgInt(2);
    FadeOutStream(N().voice[ch].stream, 0, engine::ShouldSkipWait() ? 0 : ms);
    // The handle is dropped while the fade still runs, so a new voice on this channel does not cut
    // it off, and state queries no longer see it.
    N().voice[ch].stream = 0;
    N().voiceNextVolume = 1000;
    return Done();
}

int CmdVoiceChStat(int32_t, int) {
    const int ch = Channel("voice_ch_stat");
    // Checks readiness instead of calling InitSound as the start does; a device that is not ready
    // gives 0.
    if (ch < 0 || !IsSoundReady()) return Done();
    return Done(GetStreamState(N().voice[ch].stream));
}

int CmdVoiceChWait(int32_t, int) {
    const int ch = Channel("voice_ch_wait");
    if (ch < 0) {
        // Clears the deadline so that a refused wait leaves nothing behind for the next waiting
        // command in this frame.
        engine::CurrentFrame()->wake_time = 0;
        return Done();
    }
    return WaitForStream(N().voice[ch].stream);
}

int CmdVoiceChGetFn(int32_t, int) {
    const int ch = Channel("voice_ch_get_fn");
    // A bad channel still pushes a string, so the script gets the result type it expects.
    engine::PushString(ch < 0 ? std::string() : N().voice[ch].name);
    return 0;
}

int CmdVoiceChPan(int32_t, int) {
    const int ch = Channel("voice_ch_pan");
    if (ch < 0) return Done();
    const int32_t pan = ArgInt(2);
    // A channel with a handle is panned now and nothing is kept. Without one the value waits for
    // the next voice on this same channel; a pending 0 is the same as none.
    if (N().voice[ch].stream) SetStreamPan(N().voice[ch].stream, pan);
    else N().voice[ch].pendingPan = pan;
    return Done();
}

// Follows the same order as CmdVoiceCh, but the conditions differ: sounds are held back by the
// sound switch and by forced skip, whether they loop or not.
int CmdSoundCh(int32_t argc, int) {
    const int ch = Channel("sound_ch");
    if (ch < 0) return Done();
    std::string name = Text(2);
    const int32_t loops = argc >= 3 ? ArgInt(3) : 0;
    if (InitSound() != 0) return Done();
    TNumberedSound& s = N().sound[ch];
    StopStream(s.stream);
    s.stream = 0;
    s.name = name;
    std::string file = FindAudioFile(name.c_str());
    if (file.empty()) {
        ReportMissingAudioFile("sound_ch", name.c_str());
    } else if (engine::IsSoundOn() && !engine::IsForcedSkip()) {
        s.stream = PlayStream(file.c_str(), ScaleVolume(engine::GetSoundVolume(), N().soundNextVolume), loops);
        if (N().soundPendingPan) SetStreamPan(s.stream, N().soundPendingPan);
    }
    // Both values are shared by all sound channels, so this start consumes them for the others
    // too.
    N().soundNextVolume = 1000;
    N().soundPendingPan = 0;
    return Done();
}

int CmdSoundChStop(int32_t, int) {
    const int ch = Channel("sound_ch_stop");
    if (ch < 0) return Done();
    StopStream(N().sound[ch].stream);
    N().sound[ch].stream = 0;
    N().soundNextVolume = 1000;
    return Done();
}

int CmdSoundChVol(int32_t, int) {
    const int ch = Channel("sound_ch_vol");
    if (ch < 0) return Done();
    const int32_t v = ArgInt(2);
    if (InitSound() == 0) {
        N().soundNextVolume = v;
        SetStreamVolume(N().sound[ch].stream, ScaleVolume(engine::GetSoundVolume(), v));
    }
    return Done();
}

// Unlike the voice version, this both applies the pan and keeps it. A pan given for channel 2
// while it plays is therefore used again by the next sound_ch, even on channel 5.
int CmdSoundChPan(int32_t, int) {
    const int ch = Channel("sound_ch_pan");
    if (ch < 0) return Done();
    const int32_t pan = ArgInt(2);
    N().soundPendingPan = pan;
    SetStreamPan(N().sound[ch].stream, pan);
    return Done();
}

int CmdSoundChFade(int32_t, int) {
    const int ch = Channel("sound_ch_fade");
    if (ch < 0) return Done();
    const int32_t v = ArgInt(2), ms = ArgInt(3);
    FadeStream(N().sound[ch].stream, ScaleVolume(engine::GetSoundVolume(), v), ms);
    return Done();
}

// As with voices, the fading stream is detached from its slot at once, while the name remains.
int CmdSoundChFadeout(int32_t, int) {
    const int ch = Channel("sound_ch_fadeout");
    if (ch < 0) return Done();
    const int32_t ms = ArgInt(2);
    FadeOutStream(N().sound[ch].stream, 0, engine::ShouldSkipWait() ? 0 : ms);
    N().sound[ch].stream = 0;
    N().soundNextVolume = 1000;
    return Done();
}

int CmdSoundChStat(int32_t, int) {
    const int ch = Channel("sound_ch_stat");
    if (ch < 0 || !IsSoundReady()) return Done();
    return Done(GetStreamState(N().sound[ch].stream));
}

int CmdSoundChWait(int32_t, int) {
    const int ch = Channel("sound_ch_wait");
    if (ch < 0) {
        engine::CurrentFrame()->wake_time = 0;
        return Done();
    }
    return WaitForStream(N().sound[ch].stream);
}

int CmdSoundChGetFn(int32_t, int) {
    const int ch = Channel("sound_ch_get_fn");
    engine::PushString(ch < 0 ? std::string() : N().sound[ch].name);
    return 0;
}

// Holds just the id and the handler; the name and kind are looked up by id at registration.
struct Row {
    uint32_t id;
    engine::BuiltinHandler handler;
};
constexpr Row kRows[] = {
    {0x8e8167f2, CmdVoiceCh},        {0x5a981e41, CmdVoiceChStop},    {0xcb665ac0, CmdVoiceChVol},
    {0x19fc7cc7, CmdVoiceChFade},    {0x8f905b3f, CmdVoiceChFadeout}, {0xae47892f, CmdVoiceChStat},
    {0x8eb881ef, CmdVoiceChWait},    {0x4604b9af, CmdVoiceChGetFn},   {0x94eaeffc, CmdVoiceChPan},
    {0x8424cf12, CmdSoundCh},        {0xdfcf9f75, CmdSoundChStop},    {0xf9d7b692, CmdSoundChVol},
    {0xa65b03ae, CmdSoundChPan},     {0x9cabfdf3, CmdSoundChFade},    {0x7b657bab, CmdSoundChFadeout},
    {0x2b10081b, CmdSoundChStat},    {0x0bef00db, CmdSoundChWait},    {0xb2f1993b, CmdSoundChGetFn},
};

}  // namespace

// Only forgets the handles and does not stop their streams. Names, pending pans and next volumes
// return to their starting values too.
void ResetNumberedChannels() {
    for (TNumberedVoice& v : N().voice) v = TNumberedVoice{};
    for (TNumberedSound& s : N().sound) s = TNumberedSound{};
    N().voiceNextVolume = 1000;
    N().soundNextVolume = 1000;
    N().soundPendingPan = 0;
}

// An id that the command index does not know is passed over without a report, so its handler is
// not registered.
void RegisterNumberedChannelCommands() {
    for (const Row& r : kRows)
        if (const engine::TCommandInfo* info = engine::FindCommandInfo(r.id))
            engine::RegisterBuiltin(r.id, info->name, info->kind, r.handler);
    SetResetAudioHook(ResetNumberedChannels);
}

}  // namespace audio
