// The music channel's commands.
#include <string>

#include "audio/audio_channels.h"
#include "audio/stream.h"
#include "engine/config/user_settings.h"
#include "engine/library/args.h"
#include "engine/vm/builtin.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "engine/vm/vm_clock.h"
#include "platform/sjis.h"

namespace audio {

using engine::library::ArgInt;

namespace {

// Carries out the script's music commands on the single MusicChannel, which M() returns. The
// channel pairs a stream handle with the file names, loop flag and volumes that belong to it, so
// handlers that drop or swap the music must keep these in step. Plain starts and stops go to
// StartMusic and StopMusic, while replacing, fading and pausing work on the handle directly.
// MusicStore holds a remembered track between CmdMusicStore and CmdMusicRestore.
TAudioChannel& M() { return MusicChannel; }

std::string Text(int k) { return std::string(engine::library::ArgText(k)); }
// Pushes the command's one result and returns 0, which tells the caller that the command has
// finished.
int Done(int32_t result = 0) {
    engine::PushInt(result);
    return 0;
}

// The handle is given up at once while the stream fades on its own, so later commands no longer
// reach it. Clearing the names makes a following CmdMusicRestore see a different track and start
// the stored one.
void FadeOutMusic(int32_t ms) {
    FadeOutStream(M().stream, 0, engine::ShouldSkipWait() ? 0 : ms);
    M().stream = 0;
    M().currentVolume = 0;
    M().nextVolume = 1000;
    M().fileName.clear();
    M().loopName.clear();
}

// music_replace and music_replace_intro: the file follows the current data.
void Replace(const std::string& name, const std::string& loopName, int32_t loop) {
    // Both files are looked up before the channel is changed, so a failed replacement leaves the
    // current music and its names as they were.
    std::string file = FindAudioFile(name.c_str()), loopFile;
    if (!loopName.empty()) loopFile = FindAudioFile(loopName.c_str());
    if (file.empty() || (!loopName.empty() && loopFile.empty())) {
        ReportMissingAudioFile("music_replace", name.c_str());
        return;
    }
    // The channel keeps the paths that were found, not the names from the script.
    M().fileName = file;
    M().loopName = loopFile;
    M().loopFlag = loop;
    // Under forced skip nothing is queued, yet the channel already names the new track.
    if (!engine::IsForcedSkip()) QueueStreamFile(M().stream, file.c_str(), loopFile.c_str(), loop);
}

// An empty name stops the music; without a second argument the loop value is 1.
int CmdMusic(int32_t argc, int) {
    std::string name = Text(1);
    int32_t loop = argc >= 2 ? ArgInt(2) : 1;
    if (name.empty()) StopMusic();
    else StartMusic(name.c_str(), "", loop);
    return Done();
}

int CmdMusicIntro(int32_t, int) {
    std::string name = Text(1), loop = Text(2);
    if (name.empty()) StopMusic();
    else StartMusic(name.c_str(), loop.c_str(), 1);
    return Done();
}

int CmdMusicReplace(int32_t argc, int) {
    std::string name = Text(1);
    Replace(name, "", argc >= 2 ? ArgInt(2) : 1);
    return Done();
}

int CmdMusicReplaceIntro(int32_t, int) {
    std::string name = Text(1), loop = Text(2);
    Replace(name, loop, 1);
    return Done();
}

int CmdMusicStop(int32_t, int) {
    StopMusic();
    return Done();
}

int CmdMusicPause(int32_t, int) {
    PauseStream(M().stream);
    return Done();
}

int CmdMusicResume(int32_t, int) {
    ResumeStream(M().stream);
    return Done();
}

// With a stream active the volume applies now and becomes the current one; otherwise it is kept as
// nextVolume and currentVolume stays.
int CmdMusicVol(int32_t, int) {
    int32_t v = ArgInt(1);
    if (GetStreamState(M().stream) != 0) {
        SetStreamVolume(M().stream, ScaleVolume(engine::GetMusicVolume(), v));
        M().currentVolume = v;
    } else {
        M().nextVolume = v;
    }
    return Done();
}

int CmdMusicFade(int32_t, int) {
    int32_t v = ArgInt(1), ms = ArgInt(2);
    // Takes the target value at once, not when the fade is over.
    M().currentVolume = v;
    FadeStream(M().stream, ScaleVolume(engine::GetMusicVolume(), v), ms);
    return Done();
}

int CmdMusicFadeout(int32_t, int) {
    FadeOutMusic(ArgInt(1));
    return Done();
}

// Runs in two phases told apart by wake_time: 0 means the fade has not begun. With ms = 800 at
// tick 5000, the first call starts the fade, sets the deadline near 5800 and returns 1; later
// calls return 1 until that tick is reached.
int CmdMusicFadeoutWait(int32_t, int) {
    engine::TCallFrame* f = engine::CurrentFrame();
    const uint32_t tick = engine::GetVmTick();
    if (f->wake_time == 0) {
        // When waits are skipped the time becomes 0, which leads to the immediate stop below.
        const int32_t ms = engine::ShouldSkipWait() ? 0 : ArgInt(1);
        if (ms != 0) {
            FadeOutMusic(ms);
            f->wake_time = engine::AsDeadline(tick + static_cast<uint32_t>(ms));
            return 1;
        }
        // The names stay: only the stream goes.
        StopStream(M().stream);
        M().stream = 0;
        return Done();
    }
    // Twelve hours ahead or more counts as passed (a clock that jumped).
    if (!engine::DeadlineReached(tick, f->wake_time)) return 1;
    // Back to 0, or the next waiting command in this frame would take the old deadline for its
    // own.
    f->wake_time = 0;
    return Done();
}

int CmdMusicStat(int32_t, int) { return Done(GetStreamState(M().stream)); }
int CmdMusicWait(int32_t, int) { return WaitForStream(M().stream); }

int CmdMusicClearEnd(int32_t, int) {
    ClearStreamEnd(M().stream);
    return Done();
}

int CmdMusicFreq(int32_t, int) {
    SetStreamFrequency(M().stream, ArgInt(1));
    return Done();
}

int CmdMusicStore(int32_t, int) {
    // Only the names and the loop flag are remembered, not the volume or the position.
    MusicStore = TMusicStore{M().fileName, M().loopName, M().loopFlag};
    return Done();
}

int CmdMusicRestore(int32_t, int) {
    const TMusicStore slot = MusicStore;
    // The same track with the same loop flag is left alone, so restoring does not restart it from
    // the beginning. Names are compared without regard to case.
    if (platform::EqualNoCase(slot.fileName, M().fileName) && platform::EqualNoCase(slot.loopName, M().loopName) &&
        slot.loopFlag == M().loopFlag)
        return Done();
    // An empty stored name means there was no music, so restoring it brings back silence.
    if (!slot.fileName.empty()) StartMusic(slot.fileName.c_str(), slot.loopName.c_str(), slot.loopFlag);
    else StopMusic();
    return Done();
}

}  // namespace

// Handlers by id, for the family's registration.
extern const std::pair<uint32_t, engine::BuiltinHandler> kMusicCommands[];
// A const object at namespace scope is private to its file in C++; these extern declarations make
// the table and its count visible to the registration code.
extern const size_t kMusicCommandCount;
const std::pair<uint32_t, engine::BuiltinHandler> kMusicCommands[] = {
    {0x4980f82c, CmdMusic},        {0x0dc634c4, CmdMusicIntro},      {0xabb7fcfb, CmdMusicReplace},
    {0x844d2028, CmdMusicReplaceIntro}, {0x0c070535, CmdMusicStop}, {0x2626fe02, CmdMusicPause},
    {0xd011ff32, CmdMusicResume},  {0xe7b90df5, CmdMusicVol},        {0x4f6367b3, CmdMusicFade},
    {0x15eedeaa, CmdMusicFadeout}, {0x379fdb39, CmdMusicFadeoutWait}, {0xf8d8925b, CmdMusicStat},
    {0xd8279a9b, CmdMusicWait},    {0x91ceacf2, CmdMusicClearEnd},   {0xeeaa9104, CmdMusicFreq},
    {0xa589dbd1, CmdMusicStore},   {0xf86fc950, CmdMusicRestore},
};
// Derived from the array, so it follows added rows; at present it gives 17.
const size_t kMusicCommandCount = sizeof kMusicCommands / sizeof kMusicCommands[0];

}  // namespace audio
