// Page movies: decoding and conversion to BGR24 per frame of 640x480 and
// 1280x720 30 fps clips (10 s, made by ffmpeg from its test sources), beside
// ffmpeg itself decoding the same file to null (goal: within 1.3x); and the
// main thread's share of a frame, the fetch into the frame page, beside a
// plain copy of the page's bytes (goal: within 2x); the frame page takes
// its frames without a copy, which would cost several times the hot copy
// (the decode thread wrote the frame on another core). And a window movie:
// presenting a 1920x1080 window with a 640x480 movie frame stretched over
// it beside presenting its client surface alone (goal: within 1.5x), on the
// SDL backend (offscreen when there is no display).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "audio/movie.h"
#include "bench/bench_tools.h"
#include "graphics/pages/page.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/movie.h"
#include "platform/movie_area.h"
#include "platform/paint.h"
#include "platform/platform.h"
#include "platform/window.h"

namespace {

constexpr int kFrames = 300;  // 10 s at 30 fps

struct Clips {
    std::filesystem::path dir;
    bool ok = false;
    Clips() {
        dir = std::filesystem::temp_directory_path() / ("sorvek-movie-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        ok = Make(640, 480) && Make(1280, 720);
    }
    ~Clips() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string Path(int w) const { return (dir / ("clip" + std::to_string(w) + ".mpg")).string(); }
    bool Make(int w, int h) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        return benchtools::RunQuietly({"ffmpeg", "-y", "-v", "error", "-f", "lavfi", "-i", "testsrc2=s=" + size + ":r=30:d=10", "-f",
                    "lavfi", "-i", "sine=frequency=440:sample_rate=44100:duration=10", "-c:v", "mpeg1video", "-q:v",
                    "4", "-c:a", "mp2", Path(w)});
    }
};

const Clips& TheClips() {
    static Clips c;
    return c;
}

int HeightOf(int w) { return w == 640 ? 480 : 720; }

// The whole clip through the player: every frame decoded, converted and
// fetched in turn (the fetch waits for each, so this is the decode thread's
// pace).
void BM_MovieDecodeConvertPerFrame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = HeightOf(w);
    if (!TheClips().ok) return state.SkipWithError("ffmpeg could not make the clips");
    platform::SetMovieFrameWaitForTests(true);
    std::vector<uint8_t> page(static_cast<size_t>(w) * 3 * h);
    int frames = 0;
    for (auto _ : state) {
        std::string error;
        const uint32_t player = platform::OpenMoviePlayer(TheClips().Path(w), &error);
        if (!player) return state.SkipWithError(error.c_str());
        for (int i = 0; i < kFrames; ++i)
            if (platform::TakeMoviePlayerFrame(player, i * 1000 / 30, page.data(), w * 3)) ++frames;
        platform::CloseMoviePlayer(player);
    }
    platform::SetMovieFrameWaitForTests(false);
    state.counters["s_per_frame"] =
        benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MovieDecodeConvertPerFrame)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond)->UseRealTime();

// The yardstick: ffmpeg decoding the same file to null, whole runs timed.
void BM_FfmpegDecodeToNull(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    if (!TheClips().ok) return state.SkipWithError("ffmpeg could not make the clips");
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        if (!benchtools::RunQuietly({"ffmpeg", "-v", "error", "-benchmark", "-i", TheClips().Path(w), "-pix_fmt", "bgr24", "-f", "null",
                  "-"}))
            return state.SkipWithError("ffmpeg failed");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.counters["frames"] = kFrames;
}
BENCHMARK(BM_FfmpegDecodeToNull)->Arg(640)->Arg(1280)->Unit(benchmark::kMillisecond)->UseManualTime();

// The main thread's part of one movie_texture_get_page: the newest frame
// into the frame page, as the page movie takes it (decoded into a block of
// the page's layout and swapped in). Frames are decoded ahead; only the
// fetch is timed.
void BM_MovieFrameFetchIntoPage(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    if (!TheClips().ok) return state.SkipWithError("ffmpeg could not make the clips");
    std::string error;
    uint32_t player = platform::OpenMoviePlayer(TheClips().Path(w), &error);
    if (!player) return state.SkipWithError(error.c_str());
    graphics::TPage* page = graphics::CreatePage24(w, HeightOf(w), 0);
    audio::LendFramePageBlocks(player, page);
    int i = 0;
    int64_t fetched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (i == kFrames) {
            platform::SeekMoviePlayer(player, 0);
            i = 0;
        }
        // The decoder is ahead, as it is at real time.
        std::this_thread::sleep_for(std::chrono::milliseconds(w == 640 ? 3 : 8));
        state.ResumeTiming();
        fetched += audio::TakeFrameIntoPage(player, i++ * 1000 / 30, page) ? 1 : 0;
    }
    state.counters["fetched"] = static_cast<double>(fetched);
    platform::CloseMoviePlayer(player);
    graphics::FreePage(page, 1);
}
// Iterations fixed: the untimed sleeps would else add up to minutes.
BENCHMARK(BM_MovieFrameFetchIntoPage)->Arg(640)->Arg(1280)->Iterations(1500);

// The same fetch copied into a buffer at the page's stride (a frame page
// with padded rows, and the window movies, take their frames so).
void BM_MovieFrameCopyIntoBuffer(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = HeightOf(w);
    if (!TheClips().ok) return state.SkipWithError("ffmpeg could not make the clips");
    const int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> page(static_cast<size_t>(stride) * h);
    std::string error;
    uint32_t player = platform::OpenMoviePlayer(TheClips().Path(w), &error);
    if (!player) return state.SkipWithError(error.c_str());
    int i = 0;
    int64_t fetched = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (i == kFrames) {
            platform::SeekMoviePlayer(player, 0);
            i = 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(w == 640 ? 3 : 8));
        state.ResumeTiming();
        fetched += platform::TakeMoviePlayerFrame(player, i++ * 1000 / 30, page.data(), stride) ? 1 : 0;
    }
    state.counters["fetched"] = static_cast<double>(fetched);
    platform::CloseMoviePlayer(player);
}
BENCHMARK(BM_MovieFrameCopyIntoBuffer)->Arg(640)->Arg(1280)->Iterations(1500);

// Frames dropped at real time (goal: none): the clip played by the clock
// for its 10 s, fetched 60 times a second as a script's frame loop would;
// every frame of its 300 should have been shown once.
void BM_MovieDroppedFramesAtRealTime(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = HeightOf(w);
    if (!TheClips().ok) return state.SkipWithError("ffmpeg could not make the clips");
    const int stride = (w * 3 + 3) & ~3;
    std::vector<uint8_t> page(static_cast<size_t>(stride) * h);
    int64_t shown = 0;
    for (auto _ : state) {
        std::string error;
        const uint32_t player = platform::OpenMoviePlayer(TheClips().Path(w), &error);
        if (!player) return state.SkipWithError(error.c_str());
        const auto t0 = std::chrono::steady_clock::now();
        platform::SetMoviePlayerClock(player, 0, platform::timeGetTime());
        for (;;) {
            const int64_t ms =
                std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
            if (ms > kFrames * 1000 / 30 + 100) break;
            if (platform::TakeMoviePlayerFrame(player, ms, page.data(), stride)) ++shown;
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
        platform::CloseMoviePlayer(player);
    }
    state.counters["dropped"] =
        benchmark::Counter(static_cast<double>(kFrames * state.iterations() - shown), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_MovieDroppedFramesAtRealTime)->Arg(640)->Arg(1280)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The yardstick of the fetch: the page's bytes copied once.
void BM_PageMemcpy(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = HeightOf(w);
    const size_t bytes = static_cast<size_t>((w * 3 + 3) & ~3) * h;
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PageMemcpy)->Arg(640)->Arg(1280);

platform::LRESULT PaintProc(platform::HWND w, platform::UINT m, platform::WPARAM wp, platform::LPARAM lp) {
    if (m != platform::WM_PAINT) return platform::DefWindowProc(w, m, wp, lp);
    platform::PAINTSTRUCT ps;
    platform::BeginPaint(w, &ps);
    platform::EndPaint(w, &ps);
    return 0;
}

// A 1920x1080 window on the SDL backend, shown.
platform::HWND BigWindow() {
    if (!std::getenv("DISPLAY")) setenv("SDL_VIDEODRIVER", "offscreen", 0);
    if (!platform::Init(platform::BackendKind::Sdl)) return nullptr;
    platform::WNDCLASS cls;
    cls.lpfnWndProc = PaintProc;
    cls.className = "MOVIE_BENCH";
    platform::RegisterClass(cls);
    platform::RECT r{0, 0, 1920, 1080};
    platform::AdjustWindowRect(&r, platform::WS_POPUP, false);
    platform::HWND w = platform::CreateWindowEx(0, "MOVIE_BENCH", "bench", platform::WS_POPUP, 0, 0, r.Width(),
                                                r.Height(), nullptr, false);
    platform::ShowWindow(w, platform::SW_SHOW);
    return w;
}

// One present: the whole client invalidated and painted, then the pump's
// poll, which renders and presents.
void PresentOnce(platform::HWND w) {
    platform::InvalidateRect(w, nullptr, false);
    platform::MSG m;
    while (platform::PeekMessage(&m, nullptr, 0, 0, platform::PM_REMOVE)) platform::DispatchMessage(&m);
    platform::PeekMessage(&m, nullptr, 0, 0, platform::PM_NOREMOVE);
}

void BM_PresentClientAlone(benchmark::State& state) {
    platform::HWND w = BigWindow();
    if (!w) return state.SkipWithError("no SDL video");
    for (auto _ : state) PresentOnce(w);
    platform::Shutdown();
}
BENCHMARK(BM_PresentClientAlone)->Unit(benchmark::kMillisecond);

void BM_PresentWithMovieFrame(benchmark::State& state) {
    if (!TheClips().ok) return state.SkipWithError("ffmpeg could not make the clips");
    platform::HWND w = BigWindow();
    if (!w) return state.SkipWithError("no SDL video");
    std::string error;
    const uint32_t player = platform::OpenMoviePlayer(TheClips().Path(640), &error);
    const uint32_t area = player ? platform::CreateMovieArea(w, player) : 0;
    if (!area) {
        platform::Shutdown();
        return state.SkipWithError(error.c_str());
    }
    platform::PlayMovieArea(area, 0, -1, true);
    for (auto _ : state) {
        // A new frame for every present (the move marks it so).
        platform::MoveMovieArea(area, platform::RECT{0, 0, 1920, 1080});
        PresentOnce(w);
    }
    platform::DestroyMovieArea(area);
    platform::CloseMoviePlayer(player);
    platform::Shutdown();
}
BENCHMARK(BM_PresentWithMovieFrame)->Unit(benchmark::kMillisecond);

}  // namespace
