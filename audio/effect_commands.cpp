// The four effect channels' commands (one handler per channel, made from one
// template), sound_exist, and the registration of the whole family.
#include <string>
#include <utility>

#include "audio/audio_channels.h"
#include "audio/sound_device.h"
#include "audio/stream.h"
#include "engine/config/user_settings.h"
#include "engine/library/args.h"
#include "engine/vm/builtin.h"
#include "engine/vm/command_index.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"

namespace audio {

extern const std::pair<uint32_t, engine::BuiltinHandler> kMusicCommands[];
extern const size_t kMusicCommandCount;
extern const std::pair<uint32_t, engine::BuiltinHandler> kVoiceCommands[];
extern const size_t kVoiceCommandCount;

using engine::library::ArgInt;

namespace {

std::string Text(int k) { return std::string(engine::library::ArgText(k)); }
int Done(int32_t result = 0) {
    engine::PushInt(result);
    return 0;
}

// A handler takes no channel argument, so the channel is a template parameter and each channel
// gets its own set of functions from one body.
template <int C>
struct Effect {
    static TAudioChannel& Ch() { return EffectChannels[C]; }
    // Passes loop flag 1 whatever the script gives; an empty second text means no loop file. When
    // InitSound does not return 0 nothing starts, but the result 0 is still pushed.
    static int Intro(int32_t, int) {
        std::string name = Text(1), loop = Text(2);
        if (InitSound() == 0) StartEffect(C, name.c_str(), loop.c_str(), 1);
        return Done();
    }
    static int Play(int32_t argc, int) {
        std::string name = Text(1);
        int32_t loop = argc >= 2 ? ArgInt(2) : 0;
        if (InitSound() == 0) StartEffect(C, name.c_str(), "", loop);
        return Done();
    }
    // The file names stay in the channel; GetFn hides them by testing the handle.
    static int Stop(int32_t, int) {
        StopStream(Ch().stream);
        Ch().stream = 0;
        Ch().nextVolume = 1000;
        return Done();
    }
    // A live stream changes at once: 500 under a user volume of 800 sets 400. Without one the
    // value is stored for StartEffect to use and reset.
    static int Vol(int32_t, int) {
        int32_t v = ArgInt(1);
        if (GetStreamState(Ch().stream) != 0) {
            Ch().currentVolume = v;
            SetStreamVolume(Ch().stream, ScaleVolume(engine::GetSoundVolume(), v));
        } else {
            Ch().nextVolume = v;
        }
        return Done();
    }
    // Applied to the stream now and also kept, so the next start on this channel gets the same
    // pan; StartEffect then clears it.
    static int Pan(int32_t, int) {
        int32_t pan = ArgInt(1);
        SetStreamPan(Ch().stream, pan);
        Ch().pendingPan = pan;
        return Done();
    }
    static int Fade(int32_t, int) {
        int32_t v = ArgInt(1), ms = ArgInt(2);
        Ch().currentVolume = v;
        FadeStream(Ch().stream, ScaleVolume(engine::GetSoundVolume(), v), ms);
        return Done();
    }
    // Lets go of the handle while the stream may still be fading, so later commands on the channel
    // no longer reach that stream and a new sound can start over it. Skipped waits cut the fade to
    // length 0.
    static int Fadeout(int32_t, int) {
        int32_t ms = ArgInt(1);
        FadeOutStream(Ch().stream, 0, engine::ShouldSkipWait() ? 0 : ms);
        Ch().stream = 0;
        Ch().currentVolume = 0;
        Ch().nextVolume = 1000;
        return Done();
    }
    static int Stat(int32_t, int) { return Done(GetStreamState(Ch().stream)); }
    static int Wait(int32_t, int) { return WaitForStream(Ch().stream); }
    // Needs state 1 exactly, so a held stream in another state gives an empty string, while
    // GetLoop looks at the handle alone.
    static int GetFn(int32_t, int) {
        const bool playing = Ch().stream != 0 && GetStreamState(Ch().stream) == 1;
        engine::PushString(playing ? Ch().fileName : std::string());
        return 0;
    }
    static int GetLoop(int32_t, int) { return Done(Ch().stream != 0 ? Ch().loopFlag : 0); }
};

int CmdSoundExist(int32_t, int) {
    std::string name = Text(1);
    return Done(FindAudioFile(name.c_str()).empty() ? 0 : 1);
}

// Per channel, in the order intro, play, stop, vol, pan, fade, fadeout,
// stat, wait, get_fn, get_loop.
constexpr uint32_t kEffectIds[kEffectChannels][11] = {
    {0xb268f04f, 0xf62e3ca7, 0x83a53ffa, 0x201d3d29, 0x7f918815, 0xc0c15d7c, 0x926c13e5, 0x777aa894, 0x5785a054,
     0x5bf8f175, 0x5c4020e6},
    {0xde1e2ed0, 0x708b0256, 0x546f69c3, 0xe799eac8, 0xb8155ff4, 0x170b0b45, 0x2e861c51, 0xa0b0fead, 0x804ff66d,
     0xe712fec1, 0xe0aa2f52},
    {0x4311cfa6, 0xed84e320, 0x838de99b, 0x08cb5c29, 0x5747e915, 0xc0e98b1d, 0x39ae7891, 0x77527ef5, 0x57ad7635,
     0xf03a9a01, 0xf7824b92},
    {0x26dc6566, 0x884949e0, 0xc9b362d0, 0xe9e5564d, 0xb669e371, 0x8ad70056, 0x5c7746d1, 0x3d6cf5be, 0x1d93fd7e,
     0x95e3a441, 0x925b75d2},
};

// The entries must keep the order of the kEffectIds columns, since both are read with the same
// index; a swap would bind an id to the wrong handler.
template <int C>
constexpr engine::BuiltinHandler kEffectHandlers[11] = {
    Effect<C>::Intro, Effect<C>::Play, Effect<C>::Stop, Effect<C>::Vol,   Effect<C>::Pan,    Effect<C>::Fade,
    Effect<C>::Fadeout, Effect<C>::Stat, Effect<C>::Wait, Effect<C>::GetFn, Effect<C>::GetLoop,
};

// An id the command index does not know is passed over without a report.
void Register(uint32_t id, engine::BuiltinHandler handler) {
    // Name and kind as the command index gives them.
    if (const engine::TCommandInfo* info = engine::FindCommandInfo(id))
        engine::RegisterBuiltin(id, info->name, info->kind, handler);
}

}  // namespace

void RegisterAudioChannelCommands() {
    for (size_t i = 0; i < kMusicCommandCount; ++i) Register(kMusicCommands[i].first, kMusicCommands[i].second);
    for (size_t i = 0; i < kVoiceCommandCount; ++i) Register(kVoiceCommands[i].first, kVoiceCommands[i].second);
    // Template arguments must be constants, so this table turns them into something the loop can
    // index at run time.
    const engine::BuiltinHandler* handlers[kEffectChannels] = {kEffectHandlers<0>, kEffectHandlers<1>,
                                                               kEffectHandlers<2>, kEffectHandlers<3>};
    for (int c = 0; c < kEffectChannels; ++c)
        for (int k = 0; k < 11; ++k) Register(kEffectIds[c][k], handlers[c][k]);
    Register(0x45ad5f4d, CmdSoundExist);
    Register(0x649cfc79, CmdSoundExist);
}

}  // namespace audio
