// The mixer behind the real SDL2 output: the disk driver's file holds what
// the test output mixes from the same buffers; a writer thread beside the
// dummy driver's callback; and the callback's path allocates nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <thread>
#include <vector>

#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/sound.h"
#include "tests/support/goertzel.h"
#include "tests/support/test_support.h"

// Counts the allocations of the thread that asks for it.
namespace {
// Drives sound buffers through three outputs: SDL's disk driver, whose file is compared sample for
// sample with MixFrames; SDL's dummy driver, while a second thread locks and rewrites a looping
// buffer; and a direct MixInto call with its allocations counted. The two SDL tests set the
// environment and UseSdlSoundOutput before OpenSoundOutput, because the driver is picked on
// opening. Counting works by replacing the global operator new, and this thread-local flag keeps
// other threads' allocations out of the sum.
thread_local bool t_counting = false;
std::atomic<int> g_allocations{0};
}  // namespace

// A replaced global operator new serves the whole program, library code included, so an allocation
// hidden in a container counts as well. Zero bytes become one because malloc(0) may return null,
// which would then be thrown as bad_alloc.
void* operator new(size_t n) {
    if (t_counting) ++g_allocations;
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using namespace platform;

// Sets a variable for one scope and puts the old state back at its end. The flag had tells a
// variable that was unset from one set to an empty string, which old alone can't.
struct EnvVar {
    std::string name, old;
    bool had;
    EnvVar(const char* n, const char* value) : name(n) {
        const char* o = std::getenv(n);
        had = o != nullptr;
        if (o) old = o;
        setenv(n, value, 1);
    }
    ~EnvVar() {
        if (had) setenv(name.c_str(), old.c_str(), 1);
        else unsetenv(name.c_str());
    }
};

class SoundSdl : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Init(BackendKind::Headless)); }
    void TearDown() override { Shutdown(); }

    // A one-shot tone at -602 mB and an 8-bit mono 22050 Hz one-shot with an
    // offset, playing; their mix runs 8820 frames and starts non-zero.
    void MakeBuffers() {
        std::vector<int16_t> sine = testsupport::SineFrames(1000, 44100, 4410, 2, 12000);
        uint32_t a = CreateSoundBuffer(MakeSoundFormat(2, 44100, 16), 4410 * 4);
        Fill(a, sine.data(), 4410 * 4);
        SetSoundBufferVolume(a, -602);
        std::vector<uint8_t> bytes(4410);
        // Unsigned 8-bit samples have their zero at 128; these run from 160 to 209, so this buffer
        // starts non-zero while a sine starts at 0. The disk test finds the start of the mix by
        // that.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(160 + (i * 7) % 50);
        uint32_t b = CreateSoundBuffer(MakeSoundFormat(1, 22050, 8), 4410);
        Fill(b, bytes.data(), 4410);
        SetSoundBufferPan(b, -1500);
        PlaySoundBuffer(a, false);
        PlaySoundBuffer(b, false);
        buffers_ = {a, b};
    }
    void Fill(uint32_t b, const void* data, uint32_t bytes) {
        SoundLock lock;
        ASSERT_TRUE(LockSoundBuffer(b, 0, bytes, &lock));
        std::memcpy(lock.part1, data, bytes);
        ASSERT_TRUE(UnlockSoundBuffer(b, lock));
    }
    bool AnyPlaying() {
        for (uint32_t b : buffers_)
            if (IsSoundBufferPlaying(b)) return true;
        return false;
    }
    std::vector<uint32_t> buffers_;
};

TEST_F(SoundSdl, DiskDriverFileEqualsTheTestOutputMix) {
    testsupport::TempDir dir;
    std::string file = (dir.path / "mix.raw").string();
    {
        EnvVar driver("SDL_AUDIODRIVER", "disk"), out("SDL_DISKAUDIOFILE", file.c_str()),
            delay("SDL_DISKAUDIODELAY", "0");
        headless::UseSdlSoundOutput(true);
        MakeBuffers();
        SoundFormat formats[] = {MakeSoundFormat(2, 44100, 16)};
        ASSERT_EQ(OpenSoundOutput(formats, 1), 0);
        for (int i = 0; i < 10000 && AnyPlaying(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_FALSE(AnyPlaying());
        CloseSoundOutput();
        headless::UseSdlSoundOutput(false);
    }
    std::ifstream in(file, std::ios::binary);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> disk(raw.size() / 2);
    std::memcpy(disk.data(), raw.data(), disk.size() * 2);
    // Blocks written while the device was still paused are silence.
    size_t first = 0;
    while (first + 1 < disk.size() && disk[first] == 0 && disk[first + 1] == 0) first += 2;
    // first counts samples, two per frame, so 8820 frames need 17640 samples after it. The slower
    // buffer sets that length: 4410 frames at 22050 Hz last 0.2 seconds.
    ASSERT_GE(disk.size(), first + 2 * 8820);
    disk = std::vector<int16_t>(disk.begin() + first, disk.begin() + first + 2 * 8820);

    for (uint32_t b : buffers_) ReleaseSoundBuffer(b);
    SoundFormat formats[] = {MakeSoundFormat(2, 44100, 16)};
    ASSERT_EQ(OpenSoundOutput(formats, 1), 0);
    MakeBuffers();
    std::vector<int16_t> mix = headless::MixFrames(8820);
    EXPECT_EQ(disk, mix);
    EXPECT_GT(testsupport::ToneAmplitude(disk, 2, 1000, 44100, 0, 4410), 5000);
}

TEST_F(SoundSdl, AWriterThreadBesideTheCallback) {
    EnvVar driver("SDL_AUDIODRIVER", "dummy");
    headless::UseSdlSoundOutput(true);
    uint32_t b = CreateSoundBuffer(MakeSoundFormat(2, 44100, 16), 176400);
    ASSERT_NE(b, 0u);
    PlaySoundBuffer(b, true);
    SoundFormat formats[] = {MakeSoundFormat(2, 44100, 16)};
    ASSERT_EQ(OpenSoundOutput(formats, 1), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> writes{0};
    std::thread writer([&] {
        uint32_t offset = 0;
        while (!stop) {
            SoundLock lock;
            uint32_t cursor = 0;
            if (!GetSoundBufferPosition(b, &cursor)) break;
            if (!LockSoundBuffer(b, offset, 70560, &lock)) break;
            std::memset(lock.part1, 0x11, lock.bytes1);
            if (lock.part2) std::memset(lock.part2, 0x22, lock.bytes2);
            if (!UnlockSoundBuffer(b, lock)) break;
            SetSoundBufferVolume(b, -(writes % 1000));
            // The buffer holds 2.5 blocks, so the offsets run 0, 70560, 141120, 35280, 105840 and
            // round again. At 141120 only 35280 bytes are left before the end, and the lock wraps
            // into part2.
            offset = (offset + 70560) % 176400;
            ++writes;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    uint32_t start = 0, cursor = 0;
    GetSoundBufferPosition(b, &start);
    for (int i = 0; i < 5000 && (cursor == start || writes < 20); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        GetSoundBufferPosition(b, &cursor);
    }
    stop = true;
    // The writer uses this test's locals by reference, so it must be joined before they go. An
    // ASSERT between its start and this join would return with the thread still joinable, which
    // ends the process.
    writer.join();
    EXPECT_GE(writes.load(), 20);
    EXPECT_NE(cursor, start) << "the dummy driver's callback never mixed";
    CloseSoundOutput();
}

TEST_F(SoundSdl, TheCallbackPathAllocatesNothing) {
    SoundFormat formats[] = {MakeSoundFormat(2, 44100, 16)};
    ASSERT_EQ(OpenSoundOutput(formats, 1), 0);
    const uint32_t rates[] = {44100, 22050, 11025, 48000, 32000};
    // The indices run through every pairing of five rates, two channel counts and two sample
    // widths. One buffer in four plays once: at 44100 Hz its 20000 frames end inside the 44100
    // mixed below, so a buffer's end is covered too.
    for (int i = 0; i < 46; ++i) {
        uint16_t channels = 1 + i % 2, bits = i % 3 ? 16 : 8;
        SoundFormat f = MakeSoundFormat(channels, rates[i % 5], bits);
        uint32_t b = CreateSoundBuffer(f, f.blockAlign * 20000);
        SetSoundBufferVolume(b, -(i * 37));
        SetSoundBufferPan(b, (i - 23) * 100);
        PlaySoundBuffer(b, i % 4 != 0);
    }
    const uint32_t input = OpenMovieAudio(48000, 2);
    ASSERT_NE(input, 0u);
    std::vector<int16_t> movie(2 * 4800, 1000);
    ASSERT_TRUE(WriteMovieAudio(input, movie.data(), 4800));
    std::vector<int16_t> out(2 * 44100);
    g_allocations = 0;
    // out is sized and the counter zeroed before this, and the check waits until the flag is down,
    // since gtest's macros may allocate on this thread too.
    t_counting = true;
    headless::MixInto(out.data(), 44100);
    t_counting = false;
    EXPECT_EQ(g_allocations.load(), 0);
}

}  // namespace
