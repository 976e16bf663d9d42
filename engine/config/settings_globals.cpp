// Settings globals. Names from script or shell data are copied with a bound
// (the 260-byte buffers of the format they come from).
#include "engine/config/settings_globals.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "engine/files/archive.h"

namespace engine {

namespace {

// One less than the buffer size, leaving room for the terminating zero.
constexpr size_t kNameLimit = 259;

std::atomic<int> g_rate{0}, g_depth{0}, g_nanido{0}, g_game_speed{0};
std::atomic<int> g_log_no_voice{0}, g_log_no_pic{0}, g_reprot_no_voice{0}, g_reprot_no_pic{0};
std::atomic<int> g_auto_open_error_line{0}, g_fast_voice_play{0};

// Guards both names; the getters return copies made under it, so a later set cannot change a
// string a caller already holds.
std::mutex g_names_lock;
std::string g_dropped;
std::string g_next_object;

int Clamp(int value, int low, int high) { return value < low ? low : value > high ? high : value; }

// Null gives an empty string. strnlen looks at no more than 259 bytes, so longer text is cut
// there, counted in bytes and not in characters.
std::string Bounded(const char* text) {
    if (!text) return {};
    return std::string(text, strnlen(text, kNameLimit));
}

}  // namespace

int GetFullScreenRate() { return g_rate; }
void SetFullScreenRate(int hz) { g_rate = hz; }
int GetFullScreenDepth() { return g_depth; }
void SetFullScreenDepth(int bits) { g_depth = bits; }
int GetNanido() { return g_nanido; }
// Out-of-range values move to the nearest bound: -1 is stored as 0 and 7 as 4.
void SetNanido(int value) { g_nanido = Clamp(value, 0, 4); }
int GetGameSpeed() { return g_game_speed; }
void SetGameSpeed(int value) { g_game_speed = Clamp(value, 0, 3); }

int GetLogNoVoice() { return g_log_no_voice; }
void SetLogNoVoice(int value) { g_log_no_voice = value; }
int GetLogNoPic() { return g_log_no_pic; }
void SetLogNoPic(int value) { g_log_no_pic = value; }
int GetReprotNoVoice() { return g_reprot_no_voice; }
void SetReprotNoVoice(int value) { g_reprot_no_voice = value; }
int GetReprotNoPic() { return g_reprot_no_pic; }
void SetReprotNoPic(int value) { g_reprot_no_pic = value; }
int GetAutoOpenErrorLine() { return g_auto_open_error_line; }
void SetAutoOpenErrorLine(int value) { g_auto_open_error_line = value; }
// Release mode 1 hides the stored value without erasing it, so the setting shows again once the
// mode is different.
int GetFastVoicePlay() { return GetReleaseMode() == 1 ? 0 : g_fast_voice_play.load(); }
void SetFastVoicePlay(int value) { g_fast_voice_play = value; }

std::string GetDroppedFileName() {
    std::lock_guard<std::mutex> guard(g_names_lock);
    return g_dropped;
}
void SetDroppedFileName(const char* name) {
    std::lock_guard<std::mutex> guard(g_names_lock);
    g_dropped = Bounded(name);
}

int SetNextObjectName(const char* name) {
    std::lock_guard<std::mutex> guard(g_names_lock);
    g_next_object = Bounded(name);
    // The length counts the terminating zero: "abc" returns 4, null returns 1 and a 300-byte name
    // returns 260. It is taken while the lock is held, so it belongs to the name just stored.
    return static_cast<int>(g_next_object.size()) + 1;
}
std::string GetNextObjectName() {
    std::lock_guard<std::mutex> guard(g_names_lock);
    return g_next_object;
}
// Leaves the same state as SetNextObjectName with null: the getter then returns an empty string.
void ClearNextObjectName() {
    std::lock_guard<std::mutex> guard(g_names_lock);
    g_next_object.clear();
}

}  // namespace engine
