// The voice channel's commands.
#include <cstdio>
#include <string>

#include "audio/audio_channels.h"
#include "audio/sound_device.h"
#include "audio/stream.h"
#include "engine/config/user_settings.h"
#include "engine/library/args.h"
#include "engine/vm/builtin.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"

namespace audio {

using engine::library::ArgInt;

namespace {

TAudioChannel& V() { return VoiceChannel; }
std::string Text(int k) { return std::string(engine::library::ArgText(k)); }
// Commands that end here leave one integer for the script, 0 when they have nothing to report,
// whether or not the sound device came up.
int Done(int32_t result = 0) {
    engine::PushInt(result);
    return 0;
}

// The name is stored only once InitSound succeeds, so after a failure CmdVoiceGetFn still gives
// the earlier one.
int CmdVoice(int32_t argc, int) {
    std::string name = Text(1);
    int32_t loops = argc >= 2 ? ArgInt(2) : 0;
    if (InitSound() == 0) {
        V().fileName = name;
        // The forced form: the user's voice switches do not apply.
        StartVoice(name.c_str(), loops, 1, 0, 0);
    }
    return Done();
}

int CmdVoiceText(int32_t argc, int) {
    std::string name = Text(1);
    int32_t loops = argc >= 2 ? ArgInt(2) : 0;
    if (InitSound() == 0) {
        V().fileName = name;
        // One digit: a count outside 0..9 loops on (1) instead of running
        // into the name.
        const int digit = loops >= 0 && loops <= 9 ? loops : 1;
        // With the name a.ogg, a count of 3 gives v3a.ogg, while 12 or -1 gives v1a.ogg.
        std::string control = "v" + std::to_string(digit) + name;
        SendVoiceTextControl(control.c_str());
    }
    return Done();
}

int CmdVoiceStop(int32_t, int) {
    StopStream(V().stream);
    V().stream = 0;
    V().nextVolume = 1000;
    return Done();
}

int CmdVoiceVol(int32_t, int) {
    int32_t v = ArgInt(1);
    if (InitSound() == 0) {
        // With a nonzero state the volume applies now: currentVolume keeps v as passed, and the
        // stream gets v scaled by the user's voice volume. Otherwise v waits in nextVolume, which
        // CmdVoiceStop and CmdVoiceFadeout put back to 1000.
        if (GetStreamState(V().stream) != 0) {
            V().currentVolume = v;
            SetStreamVolume(V().stream, ScaleVolume(engine::GetVoiceVolume(), v));
        } else {
            V().nextVolume = v;
        }
    }
    return Done();
}

int CmdVoicePan(int32_t, int) {
    int32_t pan = ArgInt(1);
    if (InitSound() == 0) {
        if (V().stream) SetStreamPan(V().stream, pan);
        else V().pendingPan = pan;
    }
    return Done();
}

int CmdVoiceFade(int32_t, int) {
    int32_t v = ArgInt(1), ms = ArgInt(2);
    FadeStream(V().stream, ScaleVolume(engine::GetVoiceVolume(), v), ms);
    return Done();
}

int CmdVoiceFadeout(int32_t, int) {
    int32_t ms = ArgInt(1);
    // The duration drops to 0 while waits are being skipped. The handle is cleared right after the
    // request, not when the fade ends, so a following CmdVoiceWait or CmdVoiceStat works on handle
    // 0 and not on the fading stream.
    FadeOutStream(V().stream, 0, engine::ShouldSkipWait() ? 0 : ms);
    V().stream = 0;
    V().currentVolume = 0;
    V().nextVolume = 1000;
    return Done();
}

int CmdVoiceStat(int32_t, int) { return Done(IsSoundReady() ? GetStreamState(V().stream) : 0); }
int CmdVoiceWait(int32_t, int) { return WaitForStream(V().stream); }

// Stopping or fading out leaves fileName alone, so the name can still be read afterwards.
int CmdVoiceGetFn(int32_t, int) {
    engine::PushString(V().fileName);
    return 0;
}

}  // namespace

// A const at namespace scope has internal linkage by default; these extern declarations let other
// files link to the table and its count.
extern const std::pair<uint32_t, engine::BuiltinHandler> kVoiceCommands[];
extern const size_t kVoiceCommandCount;
const std::pair<uint32_t, engine::BuiltinHandler> kVoiceCommands[] = {
    {0x90d5298a, CmdVoice},     {0x32d0236c, CmdVoiceText}, {0x05d6ed69, CmdVoiceStop},
    {0x801d7af9, CmdVoiceVol},  {0xdf91cfc5, CmdVoicePan},  {0x46b28fef, CmdVoiceFade},
    {0x173b92d1, CmdVoiceFadeout}, {0xf1097a07, CmdVoiceStat}, {0xd1f672c7, CmdVoiceWait},
    {0xdeaf7041, CmdVoiceGetFn},
};
const size_t kVoiceCommandCount = sizeof kVoiceCommands / sizeof kVoiceCommands[0];

}  // namespace audio
