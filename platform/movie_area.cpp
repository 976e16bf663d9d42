// Movie areas: the table, the clock of each, the frame it holds, and the
// composite the headless read-back shows. Ids are never reused.
#include "platform/movie_area.h"

#include <algorithm>
#include <map>

#include "platform/clock.h"
#include "platform/core.h"
#include "platform/movie.h"
#include "platform/window.h"

namespace platform {

namespace {

struct Area {
    Window* parent = nullptr;
    uint32_t player = 0;
    TMovieInfo info;
    RECT rect;
    bool placed = false;
    std::vector<uint8_t> frame;  // info.width * 3 a row, top-down
    bool has_frame = false;
    uint64_t serial = 0;
    bool playing = false;
    bool loop = false;
    int64_t from_ms = 0;
    int64_t stop_ms = -1;
    uint32_t start_tick = 0;
    int64_t position = 0;
};

std::map<uint32_t, Area> g_areas;
uint32_t g_next_area = 0;

Area* Find(uint32_t id) {
    auto it = g_areas.find(id);
    return it == g_areas.end() ? nullptr : &it->second;
}

// Where the movie stops: the stop asked for, else its length (0 unknown).
int64_t Limit(const Area& a) { return a.stop_ms >= 0 ? a.stop_ms : a.info.duration_ms; }

void Take(Area& a, int64_t due) {
    if (TakeMoviePlayerFrame(a.player, due, a.frame.data(), a.info.width * 3)) {
        a.has_frame = true;
        ++a.serial;
    }
}

// The player drops the frames its clock has passed. Its clock goes to the
// new place before the seek, so the first frames decoded there are not
// measured against the old clock (still running past them) and dropped;
// the clock starts properly once the seek is done.
bool Seek(Area& a, int64_t ms) {
    SetMoviePlayerClock(a.player, ms, timeGetTime());
    if (SeekMoviePlayer(a.player, ms)) return true;
    if (a.playing) SetMoviePlayerClock(a.player, a.position, timeGetTime());
    return false;
}

void StartClock(Area& a) {
    a.start_tick = timeGetTime();
    a.position = a.from_ms;
    SetMoviePlayerClock(a.player, a.from_ms, a.start_tick);
}

void Update(Area& a) {
    if (!a.playing) return;
    const int64_t due = a.from_ms + TimeDiff(a.start_tick, timeGetTime());
    const int64_t limit = Limit(a);
    const bool ended = limit > 0 ? due >= limit : IsMoviePlayerAtEnd(a.player);
    if (!ended) {
        a.position = due;
        Take(a, due);
        return;
    }
    // The last frame before the stop is the one that stays.
    if (limit > 0) Take(a, limit - 1);
    if (a.loop && Seek(a, a.from_ms)) {
        StartClock(a);
        return;
    }
    a.position = limit > 0 ? limit : due;
    a.playing = false;
    PauseMoviePlayer(a.player);
}

}  // namespace

uint32_t CreateMovieArea(HWND parent, uint32_t player) {
    TMovieInfo info;
    if (!IsWindow(parent) || !GetMoviePlayerInfo(player, &info)) return 0;
    if (++g_next_area == 0) ++g_next_area;
    Area& a = g_areas[g_next_area];
    a.parent = parent;
    a.player = player;
    a.info = info;
    a.frame.assign(static_cast<size_t>(info.width) * 3 * info.height, 0);
    return g_next_area;
}

bool MoveMovieArea(uint32_t id, const RECT& client) {
    Area* a = Find(id);
    if (!a) return false;
    a->rect = client;
    a->placed = true;
    // The backend shows the move with the next frame it draws.
    ++a->serial;
    return true;
}

bool GetMovieAreaRect(uint32_t id, RECT* client) {
    Area* a = Find(id);
    if (!a || !client) return false;
    *client = a->rect;
    return true;
}

bool PlayMovieArea(uint32_t id, int64_t from_ms, int64_t stop_ms, bool loop) {
    Area* a = Find(id);
    if (!a || from_ms < 0 || !Seek(*a, from_ms)) return false;
    a->from_ms = from_ms;
    a->stop_ms = stop_ms;
    a->loop = loop;
    a->playing = true;
    StartClock(*a);
    return true;
}

bool IsMovieAreaPlaying(uint32_t id) {
    Area* a = Find(id);
    if (a) Update(*a);
    return a && a->playing;
}

int64_t MovieAreaPosition(uint32_t id) {
    Area* a = Find(id);
    if (!a) return 0;
    Update(*a);
    return a->position;
}

void DestroyMovieArea(uint32_t id) { g_areas.erase(id); }

int CountMovieAreas() { return static_cast<int>(g_areas.size()); }

void UpdateMovieAreas() {
    for (auto& [id, a] : g_areas)
        if (IsWindow(a.parent)) Update(a);
}

namespace core {

std::vector<MovieAreaView> MovieAreasOf(const Window* w) {
    std::vector<MovieAreaView> views;
    for (const auto& [id, a] : g_areas) {
        if (a.parent != w || !a.placed || !a.has_frame || a.rect.Empty()) continue;
        views.push_back(MovieAreaView{id, a.rect, a.info.width, a.info.height, &a.frame, a.serial});
    }
    return views;
}

void CompositeMovieAreas(const Window* w, Surface& s) {
    for (const MovieAreaView& v : MovieAreasOf(w)) {
        const int left = std::max(v.rect.left, 0), right = std::min(v.rect.right, s.width);
        const int top = std::max(v.rect.top, 0), bottom = std::min(v.rect.bottom, s.height);
        const int64_t dw = v.rect.Width(), dh = v.rect.Height();
        for (int y = top; y < bottom; ++y) {
            const int sy = static_cast<int>((y - v.rect.top) * int64_t{v.height} / dh);
            const uint8_t* row = v.bgr->data() + static_cast<size_t>(sy) * v.width * 3;
            uint8_t* out = s.pixels.data() + static_cast<size_t>(y) * s.stride;
            for (int x = left; x < right; ++x) {
                const int sx = static_cast<int>((x - v.rect.left) * int64_t{v.width} / dw);
                std::copy_n(row + sx * 3, 3, out + x * 3);
            }
        }
    }
}

void ForgetAllMovieAreas() { g_areas.clear(); }

}  // namespace core
}  // namespace platform
