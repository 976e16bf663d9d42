// Page movies: a player decoding into a 24-bit frame page that the script
// fetches once per frame. The time due is the movie's start plus the time
// since its start by the multimedia clock, so a fetch shows where the sound
// stands whatever the script's frame rate.
#include <cmath>
#include <filesystem>
#include <vector>

#include "audio/movie.h"
#include "audio/sound_device.h"
#include "engine/files/archive.h"
#include "platform/clock.h"
#include "platform/movie.h"
#include "platform/pathmap.h"

namespace audio {

TMovieState MovieState;

namespace {

// True while ClosePageMovie frees the page itself, so the free hook does not take that for a page
// lost to someone else.
bool g_closing_page = false;

float GainOf(int32_t volume) {
    // Millibels are hundredths of a decibel: -2000 gives 10^-1 = 0.1 and 0 gives a gain of 1.
    return static_cast<float>(std::pow(10.0, VolumeToMillibels(volume, 1000) / 2000.0));
}

// Hands the player the same start time that UpdateMovieTexture measures from, so player and
// start_ms must be in MovieState before the call.
void StartClock() {
    MovieState.start_time = platform::timeGetTime();
    platform::SetMoviePlayerClock(MovieState.player, MovieState.start_ms, MovieState.start_time);
}

}  // namespace

void SetMovieMethod(int method) { MovieState.engine = method == 1 || method == 2 ? method : 0; }

std::optional<std::string> FindMovieFile(std::string_view name) {
    const std::string base = engine::GetArchiveBaseDirOnDisk();
    for (const std::string& candidate : {std::string(name), "movie\\" + std::string(name)}) {
        auto path = platform::ResolvePath(candidate, base);
        std::error_code ec;
        // The error_code form makes a failing check count as not found instead of throwing, and a
        // directory of that name is passed over.
        if (path && std::filesystem::is_regular_file(*path, ec)) return path;
    }
    return std::nullopt;
}

bool PlayMovieTexture(const std::string& disk_path, int loop, int32_t start_ms, int32_t end_ms, std::string* error) {
    CloseVideo();
    const uint32_t player = platform::OpenMoviePlayer(disk_path, error);
    if (!player) return false;
    platform::TMovieInfo info;
    platform::GetMoviePlayerInfo(player, &info);
    graphics::TPage* page = graphics::CreatePage24(info.width, info.height, 0);
    if (!page) {
        // The player is not in MovieState yet, so it is closed by hand; once the fields are set,
        // CloseVideo closes player and page.
        platform::CloseMoviePlayer(player);
        if (error) *error = "no frame page";
        return false;
    }
    LendFramePageBlocks(player, page);
    MovieState.player = player;
    MovieState.frame_page = page;
    MovieState.frame_page_lost = false;
    MovieState.end_ms = end_ms != -1 ? end_ms : static_cast<int32_t>(std::min<int64_t>(info.duration_ms, INT32_MAX));
    MovieState.start_ms = start_ms;
    MovieState.loop = loop;
    StartClock();
    // A negative start seeks to 0 but stays negative in MovieState, so with -500 the due time
    // reaches 0 only after 500 ms.
    if (start_ms != 0 && !platform::SeekMoviePlayer(player, start_ms < 0 ? 0 : start_ms)) {
        CloseVideo();
        if (error) *error = "seek to the start failed";
        return false;
    }
    platform::SetMoviePlayerGain(player, GainOf(MovieState.ds_next_volume));
    MovieState.ds_next_volume = 1000;
    return true;
}

graphics::TPage* UpdateMovieTexture() {
    if (MovieState.frame_page_lost) {
        CloseVideo();
        return nullptr;
    }
    graphics::TPage* page = MovieState.frame_page;
    if (!page) return nullptr;
    int64_t elapsed = platform::TimeDiff(MovieState.start_time, platform::timeGetTime());
    // With start 2000 and end 5000 the movie runs 3000 ms: a fetch at 3000 still takes the frame
    // due, one at 3001 ends or rewinds it.
    if (elapsed > static_cast<int64_t>(MovieState.end_ms) - MovieState.start_ms) {
        if (!MovieState.loop) {
            CloseVideo();
            return nullptr;
        }
        // The clock starts anew with each round, so time past the end is not carried over.
        StartClock();
        if (!platform::SeekMoviePlayer(MovieState.player, MovieState.start_ms < 0 ? 0 : MovieState.start_ms))
            return nullptr;
        elapsed = 0;
    }
    // Rows top-down as the page keeps them; the page is not marked dirty
    // (the script draws it like any page).
    TakeFrameIntoPage(MovieState.player, MovieState.start_ms + elapsed, page);
    return page;
}

void LendFramePageBlocks(uint32_t player, const graphics::TPage* page) {
    platform::TMovieInfo info;
    if (!page || !platform::GetMoviePlayerInfo(player, &info)) return;
    // A lent block may become the page's own pixels, so the layouts must match exactly: a width of
    // 101 needs a stride of 303, and a padded 304 lends nothing.
    if (page->is8bit || page->width != info.width || page->height != info.height ||
        page->stride != static_cast<int64_t>(info.width) * 3)
        return;
    std::vector<platform::TMovieFrameBuffer> blocks;
    for (int i = 0; i < platform::kMovieQueueFrames; ++i) {
        const graphics::TPixelBlock b = graphics::AllocPixelBlock(page);
        blocks.push_back({b.bits, b.block});
    }
    platform::LendMoviePlayerBuffers(player, blocks, graphics::FreePixelBlock);
}

// Padded rows are filled by the player using the page's stride. Otherwise the page's block is
// offered for exchange, and a different pointer coming back means that the frame sits in another
// block, which becomes the page's pixels.
bool TakeFrameIntoPage(uint32_t player, int64_t due_ms, graphics::TPage* page) {
    if (page->stride != static_cast<int64_t>(page->width) * 3)
        return platform::TakeMoviePlayerFrame(player, due_ms, page->bits, page->stride);
    platform::TMovieFrameBuffer mine{page->bits, page->block};
    if (!platform::ExchangeMoviePlayerFrame(player, due_ms, &mine)) return false;
    if (mine.pixels != page->bits) {
        // The two structs list their fields in opposite order: pixels then owner there, block then
        // bits here.
        graphics::TPixelBlock frame{mine.owner, mine.pixels};
        graphics::SwapPagePixels(page, &frame);
    }
    return true;
}

void SetVideoVolume(int32_t volume) { MovieState.ds_next_volume = volume; }

void ClosePageMovie() {
    // A lost page leaves the player set, so either one is enough to go on.
    if (!MovieState.player && !MovieState.frame_page) return;
    platform::CloseMoviePlayer(MovieState.player);
    if (MovieState.frame_page) {
        g_closing_page = true;
        graphics::FreePage(MovieState.frame_page, 1);
        g_closing_page = false;
    }
    MovieState.player = 0;
    MovieState.frame_page = nullptr;
    MovieState.frame_page_lost = false;
    MovieState.loop = 0;
    MovieState.start_ms = MovieState.end_ms = 0;
    MovieState.start_time = 0;
}


// A page_release or a game reset that frees the frame page under a playing
// movie: the movie forgets it, and the next fetch closes the movie.
void ForgetFreedFramePage(graphics::TPage* page) {
    if (g_closing_page || page != MovieState.frame_page) return;
    MovieState.frame_page = nullptr;
    MovieState.frame_page_lost = true;
}

void ResetMoviesForTests() {
    // Closes first, because overwriting MovieState would lose the handles needed to close the
    // movies.
    CloseMovie();
    MovieState = TMovieState{};
    SetMovieStartProbeForTests(nullptr);
}

}  // namespace audio
