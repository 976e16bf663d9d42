// The movie players' table and the main thread's side of each: open, the
// frame fetch, seeks, the clock, close. Ids are never reused.
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <utility>

#include "platform/movie_internal.h"
#include "platform/process.h"
#include "platform/sound.h"

namespace platform {

using movie::Player;

namespace {

std::unordered_map<uint32_t, std::unique_ptr<Player>> g_players;
uint32_t g_next_id = 0;
bool g_exit_handler = false;
std::atomic<bool> g_wait_for_frames{false};

// Bounds every wait on the decode thread, so a decoder that never answers
// cannot hang the program.
constexpr auto kAnswerWait = std::chrono::seconds(5);

Player* Find(uint32_t id) {
    auto it = g_players.find(id);
    return it == g_players.end() ? nullptr : it->second.get();
}

// The frame due is decoded (a later one is), and the sound up to a little
// past it is in the input (or can go no further).
bool DueFrameDecoded(const Player& p, int64_t due) {
    if (p.stop || p.seek_wanted || p.paused) return true;
    const bool sound = !p.audio || p.audio_done || p.audio_stuck || p.audio_through_ms >= due + 300;
    if (!sound) return false;
    if (p.decoded_all) return true;
    for (const movie::Frame& f : p.queue)
        if (f.pts_ms > due) return true;
    return false;
}

}  // namespace

uint32_t OpenMoviePlayer(const std::string& disk_path, std::string* error) {
    // The libraries' own chatter stays out of the console; failures come
    // back as the error text.
    av_log_set_level(AV_LOG_FATAL);
    auto p = std::make_unique<Player>();
    if (!movie::OpenContexts(*p, disk_path, error)) {
        movie::FreeContexts(*p);
        return 0;
    }
    if (!g_exit_handler) {
        g_exit_handler = true;
        // Registered after the sound device's handler, so it runs before it.
        AddExitHandler(CloseAllMoviePlayers);
    }
    if (++g_next_id == 0) ++g_next_id;
    const uint32_t id = g_next_id;
    Player* raw = p.get();
    g_players.emplace(id, std::move(p));
    raw->thread = std::thread(movie::DecodeLoop, std::ref(*raw));
    return id;
}

bool GetMoviePlayerInfo(uint32_t id, TMovieInfo* info) {
    Player* p = Find(id);
    if (!p || !info) return false;
    *info = p->info;
    return true;
}

bool SeekMoviePlayer(uint32_t id, int64_t ms) {
    Player* p = Find(id);
    if (!p || ms < 0) return false;
    std::unique_lock lock(p->lock);
    p->seek_wanted = true;
    p->seek_ms = ms;
    p->seek_result = 0;
    p->wake.notify_all();
    p->wake.wait_for(lock, kAnswerWait, [p] { return p->seek_result != 0; });
    return p->seek_result == 1;
}

void SetMoviePlayerClock(uint32_t id, int64_t base_ms, uint32_t tick) {
    Player* p = Find(id);
    if (!p) return;
    std::lock_guard lock(p->lock);
    p->clock_base_ms = base_ms;
    p->clock_tick = tick;
    p->clock_set = true;
}

namespace {

// Pops the frame due into *frame (dropping those before it); false when no
// new one is due. Caller holds the lock.
bool PopDueFrame(Player& p, std::unique_lock<std::mutex>& lock, int64_t due_ms, movie::Frame* frame) {
    p.last_due_ms = due_ms;
    p.wake.notify_all();
    if (g_wait_for_frames) p.wake.wait_for(lock, kAnswerWait, [&] { return DueFrameDecoded(p, due_ms); });
    while (p.queue.size() >= 2 && p.queue[1].pts_ms <= due_ms) {
        movie::RecycleFrame(p, p.queue.front());
        p.queue.pop_front();
    }
    if (p.queue.empty() || p.queue.front().pts_ms > due_ms) return false;
    *frame = std::move(p.queue.front());
    p.queue.pop_front();
    return true;
}

void CopyFrame(const Player& p, const movie::Frame& frame, uint8_t* pixels, int stride) {
    const size_t row = static_cast<size_t>(p.info.width) * 3;
    const uint8_t* from = frame.Pixels();
    for (int y = 0; y < p.info.height; ++y)
        std::memcpy(pixels + static_cast<ptrdiff_t>(y) * stride, from + row * y, row);
}

}  // namespace

bool TakeMoviePlayerFrame(uint32_t id, int64_t due_ms, uint8_t* pixels, int stride) {
    Player* p = Find(id);
    if (!p || !pixels) return false;
    movie::Frame frame;
    {
        std::unique_lock lock(p->lock);
        if (!PopDueFrame(*p, lock, due_ms, &frame)) return false;
    }
    CopyFrame(*p, frame, pixels, stride);
    std::lock_guard lock(p->lock);
    movie::RecycleFrame(*p, frame);
    p->wake.notify_all();
    return true;
}

bool ExchangeMoviePlayerFrame(uint32_t id, int64_t due_ms, TMovieFrameBuffer* buffer) {
    Player* p = Find(id);
    if (!p || !buffer || !buffer->pixels) return false;
    movie::Frame frame;
    {
        std::unique_lock lock(p->lock);
        if (!PopDueFrame(*p, lock, due_ms, &frame)) return false;
        if (frame.lent.pixels) {
            p->lent_spare.push_back(std::exchange(*buffer, frame.lent));
            p->wake.notify_all();
            return true;
        }
    }
    CopyFrame(*p, frame, buffer->pixels, p->info.width * 3);
    std::lock_guard lock(p->lock);
    movie::RecycleFrame(*p, frame);
    p->wake.notify_all();
    return true;
}

void LendMoviePlayerBuffers(uint32_t id, const std::vector<TMovieFrameBuffer>& buffers, void (*release)(void* owner)) {
    Player* p = Find(id);
    if (!p || !release) return;
    std::lock_guard lock(p->lock);
    p->release_lent = release;
    for (const TMovieFrameBuffer& b : buffers)
        if (b.pixels) p->lent_spare.push_back(b);
    p->wake.notify_all();
}

void PauseMoviePlayer(uint32_t id) {
    Player* p = Find(id);
    if (!p) return;
    std::lock_guard lock(p->lock);
    p->paused = true;
    p->wake.notify_all();
}

bool IsMoviePlayerAtEnd(uint32_t id) {
    Player* p = Find(id);
    if (!p) return true;
    std::lock_guard lock(p->lock);
    return p->decoded_all && p->queue.empty();
}

void SetMoviePlayerGain(uint32_t id, float gain) {
    Player* p = Find(id);
    if (!p) return;
    {
        std::lock_guard lock(p->lock);
        p->gain = gain;
    }
    if (p->audio) SetMovieAudioGain(p->audio_input, gain);
}

void CloseMoviePlayer(uint32_t id) {
    auto it = g_players.find(id);
    if (it == g_players.end()) return;
    std::unique_ptr<Player> p = std::move(it->second);
    g_players.erase(it);
    {
        std::lock_guard lock(p->lock);
        p->stop = true;
        p->wake.notify_all();
    }
    if (p->thread.joinable()) p->thread.join();
    movie::FreeContexts(*p);
    // The lent buffers go back to their owner, those holding frames too.
    for (movie::Frame& f : p->queue) movie::RecycleFrame(*p, f);
    p->queue.clear();
    for (const TMovieFrameBuffer& b : p->lent_spare) p->release_lent(b.owner);
    p->lent_spare.clear();
    CloseMovieAudio(p->audio_input.exchange(0));
}

void CloseAllMoviePlayers() {
    while (!g_players.empty()) CloseMoviePlayer(g_players.begin()->first);
}

int CountMoviePlayers() { return static_cast<int>(g_players.size()); }

void SetMovieFrameWaitForTests(bool wait) { g_wait_for_frames = wait; }

}  // namespace platform
