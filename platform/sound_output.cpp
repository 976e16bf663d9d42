// Where the mix goes: an SDL2 audio device, or the headless test output,
// which mixes as the fake clock moves and can copy the mix to a raw file
// (SORVEK_HEADLESS_AUDIO). Also the movie inputs and the test faults.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/sound_internal.h"

namespace platform {

using sound::State;

namespace sound {
namespace {

// 0 means no device is open.
SDL_AudioDeviceID g_device = 0;
// Kept apart from g_device, because the subsystem stays started when opening a device fails and
// must still be shut down.
bool g_sdlAudioStarted = false;
bool g_forceSdl = false;
// One counter per kind, with Count as the size: 0 lets calls through, a positive number fails that
// many and a negative one fails them all.
std::array<std::atomic<int>, static_cast<int>(Fault::Count)> g_faults{};

// Test output: the rest of a millisecond's frames carried to the next move,
// the raw file and the capture.
uint64_t g_pendingMilliFrames = 0;
FILE* g_file = nullptr;
bool g_capture = false;
std::vector<int16_t> g_captured;
// When this is reached, later blocks are dropped whole until the capture is taken or cleared.
constexpr size_t kCaptureLimit = size_t{64} << 20;  // samples

// Runs on SDL's audio thread. len is in bytes: 4096 bytes of 16-bit stereo are 1024 frames.
void Callback(void*, Uint8* stream, int len) {
    Mixer& m = State();
    std::lock_guard lock(m.lock);
    const uint32_t frameBytes = 2u * (m.output.channels == 1 ? 1 : 2);
    MixLocked(reinterpret_cast<int16_t*>(stream), static_cast<uint32_t>(len) / frameBytes);
}

}  // namespace

bool TakeFault(Fault kind) {
    std::atomic<int>& n = g_faults[static_cast<int>(kind)];
    int left = n.load();
    while (left != 0) {
        // A failed exchange reloads left and the loop tries again, so concurrent calls never use
        // up the same fault twice. With a count of 2, two calls fail and the third goes through.
        if (left < 0 || n.compare_exchange_weak(left, left - 1)) return true;
    }
    return false;
}

// Headless runs use the test output unless a test forces SDL.
bool UseSdlOutput() { return g_forceSdl || !IsHeadless(); }

// The device starts paused; OpenSoundOutput sets it going once the shared state is ready. On
// failure the subsystem stays up for the next format to try.
bool OpenSdlOutput(const SoundFormat& format) {
    if (!g_sdlAudioStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        g_sdlAudioStarted = true;
    }
    SDL_AudioSpec want{};
    want.freq = static_cast<int>(format.samplesPerSec);
    want.format = AUDIO_S16LSB;
    want.channels = static_cast<Uint8>(format.channels);
    want.samples = 1024;
    want.callback = Callback;
    SDL_AudioSpec have{};
    // The 0 allows no changes, so SDL converts for the hardware and the callback always writes the
    // format asked for.
    g_device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    return g_device != 0;
}

// Call without the mixer lock: closing the device waits for a running callback, which may itself
// be waiting for that lock.
void CloseSdlOutput() {
    if (g_device) SDL_CloseAudioDevice(g_device);
    g_device = 0;
    if (g_sdlAudioStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_sdlAudioStarted = false;
}

void AdvanceTestOutput(uint32_t ms) {
    Mixer& m = State();
    // A real device asks for its own frames, so the fake clock must not move the mix as well.
    if (UseSdlOutput()) return;
    uint32_t frames;
    uint32_t channels;
    {
        std::lock_guard lock(m.lock);
        if (!m.outputOpen) return;
        // Counted in thousandths of a frame, so nothing is lost to rounding. At 44100 Hz, 1 ms
        // gives 44 frames and carries 100; ten such moves give exactly 441.
        g_pendingMilliFrames += static_cast<uint64_t>(ms) * m.output.samplesPerSec;
        frames = static_cast<uint32_t>(std::min<uint64_t>(g_pendingMilliFrames / 1000, UINT32_MAX));
        g_pendingMilliFrames -= static_cast<uint64_t>(frames) * 1000;
        channels = m.output.channels;
        // Nobody wants the samples, so the play state is moved on without mixing.
        if (!g_file && !g_capture) {
            AdvanceLocked(frames);
            return;
        }
    }
    std::vector<int16_t> block;
    while (frames > 0) {
        const uint32_t n = std::min<uint32_t>(frames, 4096);
        block.resize(static_cast<size_t>(n) * channels);
        {
            // Locked for one block at a time, leaving the file write outside. The output may have
            // been closed in between, so it is checked again.
            std::lock_guard lock(m.lock);
            if (!m.outputOpen) return;
            MixLocked(block.data(), n);
        }
        if (g_file) std::fwrite(block.data(), sizeof(int16_t), block.size(), g_file);
        if (g_capture && g_captured.size() < kCaptureLimit) g_captured.insert(g_captured.end(), block.begin(), block.end());
        frames -= n;
    }
    if (g_file) std::fflush(g_file);
}

// Call without the lock, since the close calls take it. The id counters run on, so a handle from
// before the reset does not match a new buffer.
void ResetForTests() {
    CloseSoundOutput();
    CloseAllMovieAudio();
    Mixer& m = State();
    {
        std::lock_guard lock(m.lock);
        // The mixer's raw pointers go before the buffers they point to.
        m.live.clear();
    }
    std::unordered_map<uint32_t, std::unique_ptr<Buffer>> dead;
    {
        std::lock_guard lock(m.lock);
        // Swapped out so that the buffers are freed without the lock.
        dead.swap(m.buffers);
    }
    for (auto& f : g_faults) f = 0;
    g_forceSdl = false;
    g_capture = false;
    g_captured.clear();
}

}  // namespace sound

// Tries the formats in order and returns the index of the first that opens, or -1. An earlier
// output is closed first and stays closed if all of them fail.
int OpenSoundOutput(const SoundFormat* formats, int count) {
    CloseSoundOutput();
    if (sound::TakeFault(sound::Fault::Open)) return -1;
    for (int i = 0; i < count; ++i) {
        const SoundFormat& f = formats[i];
        if (f.formatTag != kSoundFormatPcm || f.bitsPerSample != 16 || f.channels < 1 || f.channels > 2) continue;
        {
            std::lock_guard lock(State().lock);
            // Set before the device is opened, because the callback reads it to size and mix its
            // frames.
            State().output = MakeSoundFormat(f.channels, f.samplesPerSec, 16);
        }
        if (sound::UseSdlOutput()) {
            // The next format may still open, so a failure here is not final.
            if (!sound::OpenSdlOutput(f)) continue;
        } else if (const char* path = std::getenv("SORVEK_HEADLESS_AUDIO"); path && *path) {
            // If the file cannot be opened, g_file stays null and the output runs without it.
            sound::g_file = std::fopen(path, "wb");
        }
        {
            std::lock_guard lock(State().lock);
            State().outputOpen = true;
        }
        sound::g_pendingMilliFrames = 0;
        // Last, so the first callback finds the output marked open.
        if (sound::g_device) SDL_PauseAudioDevice(sound::g_device, 0);
        return i;
    }
    // Shuts down the subsystem that a failed attempt left started.
    if (sound::UseSdlOutput()) sound::CloseSdlOutput();
    return -1;
}

bool IsSoundOutputOpen() {
    std::lock_guard lock(State().lock);
    return State().outputOpen;
}

SoundFormat SoundOutputFormat() {
    std::lock_guard lock(State().lock);
    return State().output;
}

// May be called with nothing open; each part is closed only if it is there.
void CloseSoundOutput() {
    // The device first: its callback may be waiting for the lock.
    if (sound::g_device || sound::g_sdlAudioStarted) sound::CloseSdlOutput();
    std::lock_guard lock(State().lock);
    State().outputOpen = false;
    if (sound::g_file) std::fclose(sound::g_file);
    sound::g_file = nullptr;
}

namespace {

// The input with the id (lock held), or null.
sound::MovieInput* FindMovieInput(uint32_t input) {
    // 0 is what a failed open returns, so it matches no input.
    if (input == 0) return nullptr;
    for (sound::MovieInput& in : State().movies)
        if (in.open && in.id == input) return &in;
    return nullptr;
}

}  // namespace

uint32_t OpenMovieAudio(uint32_t samplesPerSec, uint16_t channels) {
    if (samplesPerSec < kSoundFrequencyMin || samplesPerSec > kSoundFrequencyMax || channels < 1 || channels > 2)
        return 0;
    // The ring is allocated before the lock is taken, so the mixer does not wait for it.
    sound::MovieInput fresh;
    fresh.open = true;
    fresh.rate = samplesPerSec;
    fresh.channels = channels;
    // Half a second of room: enough to ride out a callback, short enough for
    // the picture to stay in step.
    fresh.capacityFrames = std::max<uint32_t>(samplesPerSec / 2, 1024);
    fresh.ring.assign(static_cast<size_t>(fresh.capacityFrames) * channels, 0);
    std::lock_guard lock(State().lock);
    for (sound::MovieInput& in : State().movies) {
        // There is a fixed number of slots; with all of them in use the open fails with 0.
        if (in.open) continue;
        if (++State().nextMovieId == 0) ++State().nextMovieId;
        fresh.id = State().nextMovieId;
        // The old ring goes with `fresh` when it leaves (it is empty: a
        // closed input gave its ring away).
        std::swap(in, fresh);
        return in.id;
    }
    return 0;
}

// Blocks until every frame is in the ring. It depends on something mixing to make room, and gives
// up with false when the input is closed.
bool WriteMovieAudio(uint32_t input, const int16_t* samples, uint32_t frames) {
    sound::Mixer& m = State();
    std::unique_lock lock(m.lock);
    while (frames > 0) {
        // Looked up again after each wait, because the input may have been closed and its slot
        // reused while the lock was free.
        sound::MovieInput* in = FindMovieInput(input);
        if (!in) return false;
        // The mixer's position can lie past written after a long step; without the cap the fill
        // below would underflow.
        const uint64_t read = std::min<uint64_t>(in->position >> 32, in->written);
        // Capacity less the unread frames: with 22050 in all, 22050 written and 4050 read, there
        // is room for 4050.
        const uint64_t room = in->capacityFrames - (in->written - read);
        if (room == 0) {
            // Releases the lock while waiting, so the mixer can run. The room is worked out again
            // after waking.
            m.movieRoom.wait(lock);
            continue;
        }
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(room, frames));
        for (uint32_t i = 0; i < n; ++i) {
            const size_t at = static_cast<size_t>((in->written + i) % in->capacityFrames) * in->channels;
            for (uint16_t c = 0; c < in->channels; ++c)
                in->ring[at + c] = samples[static_cast<size_t>(i) * in->channels + c];
        }
        in->written += n;
        samples += static_cast<size_t>(n) * in->channels;
        frames -= n;
    }
    return true;
}

void SetMovieAudioGain(uint32_t input, float gain) {
    std::lock_guard lock(State().lock);
    // An unknown id is ignored. The clamp means a movie can be turned down but not boosted.
    if (sound::MovieInput* in = FindMovieInput(input)) in->gain = std::clamp(gain, 0.0f, 1.0f);
}

// Counts frames at the movie's own rate, not the output's, and is 0 for an unknown id.
uint64_t MovieAudioFramesPlayed(uint32_t input) {
    std::lock_guard lock(State().lock);
    const sound::MovieInput* in = FindMovieInput(input);
    return in ? in->played : 0;
}

// Lets a lone writer choose a size that WriteMovieAudio takes without waiting.
uint32_t MovieAudioRoom(uint32_t input) {
    std::lock_guard lock(State().lock);
    const sound::MovieInput* in = FindMovieInput(input);
    if (!in) return 0;
    const uint64_t read = std::min<uint64_t>(in->position >> 32, in->written);
    return static_cast<uint32_t>(in->capacityFrames - (in->written - read));
}

void CloseMovieAudio(uint32_t input) {
    sound::MovieInput dead;
    {
        std::lock_guard lock(State().lock);
        sound::MovieInput* in = FindMovieInput(input);
        if (!in) return;
        // The ring is freed outside the lock, away from the mixer.
        dead = std::move(*in);
        *in = sound::MovieInput{};
    }
    // Wakes a writer waiting for room; it finds its input gone and returns false.
    State().movieRoom.notify_all();
}

void CloseAllMovieAudio() {
    for (int i = 0; i < kMaxMovieInputs; ++i) {
        uint32_t id;
        {
            std::lock_guard lock(State().lock);
            // The lock is let go before the close, which takes it itself. An unused slot gives 0,
            // which the close ignores.
            id = State().movies[i].open ? State().movies[i].id : 0;
        }
        CloseMovieAudio(id);
    }
}

namespace headless {

std::vector<int16_t> MixFrames(uint32_t frames) {
    // SoundOutputFormat takes the lock, so the size is settled before MixInto locks in turn.
    std::vector<int16_t> out(static_cast<size_t>(frames) * (SoundOutputFormat().channels == 1 ? 1 : 2));
    MixInto(out.data(), frames);
    return out;
}

// out needs room for frames times the output's channels, with anything but mono counted as two.
void MixInto(int16_t* out, uint32_t frames) {
    // What the SDL callback does.
    std::lock_guard lock(State().lock);
    sound::MixLocked(out, frames);
}

void CaptureAudio(bool on) {
    sound::g_capture = on;
    // Turning the capture off throws away what was not taken.
    if (!on) sound::g_captured.clear();
}

std::vector<int16_t> TakeCapturedAudio() {
    std::vector<int16_t> out;
    // Leaves the capture empty but still on, so the next call returns only newer samples.
    out.swap(sound::g_captured);
    return out;
}

// SoundFault must number its kinds as Fault does, since the cast is all that links them. A new
// count replaces the old one.
void FailSoundCalls(SoundFault kind, int count) { sound::g_faults[static_cast<int>(kind)] = count; }

void UseSdlSoundOutput(bool on) { sound::g_forceSdl = on; }

}  // namespace headless
}  // namespace platform
