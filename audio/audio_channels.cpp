/*
 * Starts, stops and tracks the script's sounds. A start resolves the name to an existing file,
 * scales the channel's nextVolume by the user's setting and keeps the stream handle in the
 * channel, where 0 means that no stream is held. nextVolume is spent by a start and goes back to
 * 1000, while currentVolume remembers what was used. The channels are globals shared by the
 * commands, the reset and the waits, and a stream has to be stopped before its handle is cleared.
 */
#include "audio/audio_channels.h"

#include <algorithm>
#include <climits>
#include <string_view>

#include "audio/sound_device.h"
#include "audio/stream.h"
#include "engine/config/settings_globals.h"
#include "engine/config/user_settings.h"
#include "engine/debug/debug_log.h"
#include "engine/debug/error.h"
#include "engine/files/ffopen.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "engine/vm/vm_clock.h"
#include "platform/pathmap.h"
#include "platform/sjis.h"

namespace audio {

TAudioChannel MusicChannel;
TAudioChannel VoiceChannel;
TAudioChannel EffectChannels[kEffectChannels];
TMusicStore MusicStore;

namespace {

bool g_keepOnNextReset = false;
void (*g_resetHook)() = nullptr;
void (*g_voiceTextHook)(const char*) = nullptr;

std::string BaseName(std::string_view name) { return platform::FileStem(name); }

// Forgets the handle without stopping the stream, so the stream has to be stopped first, as
// ResetAudio does.
void EmptyChannel(TAudioChannel& c) {
    c.stream = 0;
    c.fileName.clear();
    c.loopName.clear();
    c.pendingPan = 0;
    c.nextVolume = 1000;
}

// The user's voice setting for a voice start.
bool VoiceAllowed(int force, int male, int mute) {
    // mute wins over force, and force wins over the user's settings: force 1 with mute 0 is
    // allowed even where the male or female switch is off or the voice volume is 0.
    bool allowed = !mute;
    if (!force && !mute) {
        allowed = male ? engine::IsMaleVoiceOn() : engine::IsFemaleVoiceOn();
        if (engine::GetVoiceVolume() == 0) allowed = false;
    }
    return allowed;
}

}  // namespace

const char* EffectChannelName(int channel) {
    static const char* const kNames[kEffectChannels] = {"sound", "sound2", "sound3", "sound4"};
    return channel >= 0 && channel < kEffectChannels ? kNames[channel] : "sound";
}

int32_t ScaleVolume(int32_t user, int32_t script) {
    // A user volume of 800 and a script volume of 500 give 800 * 500 / 1000 = 400; the division
    // truncates toward zero.
    const int64_t v = int64_t{user} * script / 1000;
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

std::string FindAudioFile(const char* name) {
    const std::string base = BaseName(name ? name : "");
    if (base.empty()) return "";
    for (const char* ext : {".wav", ".ogg"}) {
        std::string file = base + ext;
        if (engine::IsNamedFilePresent(file.c_str())) return file;
    }
    return "";
}

void ReportMissingAudioFile(const char* command, const char* name) {
    static const std::string tail = platform::Utf8ToCp932("]が存在しません");
    static const std::string file = platform::Utf8ToCp932("ファイル[");
    const std::string text = std::string(command) + " : " + file + (name ? name : "") + tail;
    if (engine::GetReprotNoVoice()) engine::ReportScriptError("%s", text.c_str());
    if (engine::GetLogNoVoice()) engine::WriteDebugLog(text);
}

void KeepAudioOnNextReset() { g_keepOnNextReset = true; }
void SetResetAudioHook(void (*hook)()) { g_resetHook = hook; }

void ResetAudio() {
    // The flag serves one reset: it is cleared here, and the early return also leaves MusicStore
    // and the hook alone.
    if (g_keepOnNextReset) {
        g_keepOnNextReset = false;
        return;
    }
    StopAllStreams();
    // Current volumes and loop flags stay as they were.
    EmptyChannel(MusicChannel);
    EmptyChannel(VoiceChannel);
    for (TAudioChannel& c : EffectChannels) EmptyChannel(c);
    MusicStore = TMusicStore{};
    if (g_resetHook) g_resetHook();
}

void StopMusic() {
    StopStream(MusicChannel.stream);
    MusicChannel.stream = 0;
    MusicChannel.nextVolume = 1000;
    MusicChannel.fileName.clear();
    MusicChannel.loopName.clear();
}

void StartMusic(const char* name, const char* loopName, int32_t loop) {
    if (!name || !*name) {
        StopMusic();
        return;
    }
    // Both files are looked up before anything changes, so a missing one leaves the present music
    // playing.
    std::string file = FindAudioFile(name), loopFile;
    const bool hasLoop = loopName && *loopName;
    if (hasLoop) loopFile = FindAudioFile(loopName);
    if (file.empty() || (hasLoop && loopFile.empty())) {
        ReportMissingAudioFile("music", name);
        return;
    }
    TAudioChannel& m = MusicChannel;
    // Asking for the same pair again while the stream lives does not restart it, and nextVolume
    // stays stored for a later start.
    if (GetStreamState(m.stream) != 0 && platform::EqualNoCase(file, m.fileName) &&
        platform::EqualNoCase(loopFile, m.loopName))
        return;
    m.fileName = file;
    m.loopName = loopFile;
    m.loopFlag = loop;
    StopStream(m.stream);
    m.stream = 0;
    if (!engine::IsForcedSkip())
        m.stream = PlayStreamWithLoop(file.c_str(), loopFile.c_str(),
                                      ScaleVolume(engine::GetMusicVolume(), m.nextVolume), loop);
    m.currentVolume = m.nextVolume;
    m.nextVolume = 1000;
}

// Unlike StartMusic, clears the old names before the lookup, so a missing file leaves the channel
// without names; nextVolume and pendingPan then wait for the next start. channel indexes the array
// directly and must be 0 to 3.
void StartEffect(int channel, const char* name, const char* loopName, int32_t loop, bool stopFirst) {
    TAudioChannel& c = EffectChannels[channel];
    if (stopFirst) StopStream(c.stream);
    if (stopFirst) c.stream = 0;
    c.loopFlag = loop;
    c.fileName.clear();
    c.loopName.clear();
    std::string file = FindAudioFile(name), loopFile;
    const bool hasLoop = loopName && *loopName;
    if (hasLoop) loopFile = FindAudioFile(loopName);
    if (file.empty() || (hasLoop && loopFile.empty())) {
        ReportMissingAudioFile(EffectChannelName(channel), name);
        return;
    }
    c.fileName = file;
    c.loopName = loopFile;
    // With sound off or under a forced skip the names stay recorded, but volume and pan are spent
    // all the same.
    if (engine::IsSoundOn() && !engine::IsForcedSkip()) {
        c.stream = PlayStreamWithLoop(file.c_str(), loopFile.c_str(),
                                      ScaleVolume(engine::GetSoundVolume(), c.nextVolume), c.loopFlag);
        if (c.pendingPan) SetStreamPan(c.stream, c.pendingPan);
    }
    c.currentVolume = c.nextVolume;
    c.nextVolume = 1000;
    c.pendingPan = 0;
}

void StartVoice(const char* name, int32_t loops, int force, int male, int mute) {
    const bool allowed = VoiceAllowed(force, male, mute);
    // This name leaves a playing voice and the pending volume and pan untouched.
    if (platform::EqualNoCase(name ? name : "", "##nw##")) return;
    TAudioChannel& v = VoiceChannel;
    StopStream(v.stream);
    v.stream = 0;
    // The old voice is already stopped, so a missing file means silence. A voice with loops 0 is
    // also dropped while waits are skipped, and in either case the pending volume and pan are
    // spent below.
    std::string file = FindAudioFile(name);
    if (file.empty()) {
        ReportMissingAudioFile("voice", name);
    } else if (allowed && (loops != 0 || !engine::ShouldSkipWait())) {
        if (engine::GetFastVoicePlay()) SetNextVoiceSpeedUp();
        if (v.pendingPan) SetNextStreamPan(v.pendingPan);
        v.stream = PlayStream(file.c_str(), ScaleVolume(engine::GetVoiceVolume(), v.nextVolume), loops);
        if (v.pendingPan) SetStreamPan(v.stream, v.pendingPan);
    }
    v.currentVolume = v.nextVolume;
    v.pendingPan = 0;
    v.nextVolume = 1000;
}

void SetVoiceTextHook(void (*hook)(const char*)) { g_voiceTextHook = hook; }

void SendVoiceTextControl(const char* control) {
    if (g_voiceTextHook) {
        g_voiceTextHook(control);
        return;
    }
    // "v<digit><name>"
    if (!control || control[0] != 'v' || control[1] < '0' || control[1] > '9') return;
    // "v3abc" starts "abc" with 3 as loops, neither forced nor muted.
    StartVoice(control + 2, control[1] - '0', 0, 0, 0);
}

// Returns 1 without pushing a result while the stream plays, having set a wake time 10 ticks
// ahead; only the final pass pushes the 0, so the command leaves one value however often it runs.
int WaitForStream(int32_t& stream) {
    engine::TCallFrame* f = engine::CurrentFrame();
    if (engine::ShouldSkipWait()) {
        StopStream(stream);
        stream = 0;
    } else if (GetStreamState(stream) == 1) {
        f->wake_time = engine::AsDeadline(engine::GetVmTick() + 10);
        return 1;
    }
    f->wake_time = 0;
    engine::PushInt(0);
    return 0;
}

void ResetAudioChannelsForTests() {
    MusicChannel = TAudioChannel{};
    VoiceChannel = TAudioChannel{};
    for (TAudioChannel& c : EffectChannels) c = TAudioChannel{};
    MusicStore = TMusicStore{};
    g_keepOnNextReset = false;
    g_voiceTextHook = nullptr;
}

}  // namespace audio
