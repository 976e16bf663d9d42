// Definition-key accessors with their first-use caches.
#include "engine/config/settings.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "engine/config/deffile.h"
#include "engine/config/registry.h"
#include "platform/win32_types.h"
#include "platform/window.h"

namespace engine {

namespace {

// Filled at start-up before any thread but the main one runs.
std::vector<SettingsHooks> g_hooks;

// Member is a pointer to a SettingsHooks field that itself holds a function pointer, so one loop
// serves all the hooks; args are copied, and each set receives the same values.
template <typename Member, typename... Args>
void CallHooks(Member member, Args... args) {
    for (const SettingsHooks& hooks : g_hooks)
        if (hooks.*member) (hooks.*member)(args...);
}

// One cached integer: looked up while the cache holds the unread marker (a
// key whose value equals the marker is therefore looked up every time).
struct IntSetting {
    const char* key;
    int default_value;
    // Must differ from the values worth caching. INDENTOFFSET uses -999 so that a stored -1 is
    // kept like any other offset.
    int marker;
    std::atomic<int> cache;
    IntSetting(const char* k, int d, int m = -1) : key(k), default_value(d), marker(m), cache(m) {}
    // No lock is taken: threads that find the marker together each do the lookup and store their
    // own result. Relaxed order is enough because no other data is published through the integer.
    int Get() {
        int value = cache.load(std::memory_order_relaxed);
        if (value == marker) {
            value = GetDefInt(key, default_value);
            cache.store(value, std::memory_order_relaxed);
        }
        return value;
    }
    void Reset() { cache = marker; }
};

// One cached string (empty = unread, as in a 2048-byte buffer).
struct StringSetting {
    const char* key;
    const char* default_value;
    std::mutex lock;
    std::string cache;
    // The pointer leads into cache and is used after the lock is released, so it holds only until
    // cache changes: on Reset, or on a later Get that finds the cache empty. A key with an empty
    // value is looked up on each call.
    const char* Get() {
        std::lock_guard<std::mutex> guard(lock);
        if (cache.empty()) {
            char buffer[2048];
            cache = GetDefString(key, buffer, sizeof buffer, default_value);
        }
        return cache.c_str();
    }
    void Reset() {
        std::lock_guard<std::mutex> guard(lock);
        cache.clear();
    }
};

// "ＳＯＲＶＥＫ　スクリプトエンジン"
StringSetting g_title{"TITLEBAR",
                      "\x82r\x82n\x82q\x82u\x82" "d\x82j\x81@\x83X\x83N\x83\x8A\x83v\x83g\x83G\x83\x93\x83W\x83\x93", {}, {}};
// The default is not empty because an empty cache counts as unread; "-" can be cached and is
// turned into nullptr by GetAltGender.
StringSetting g_alt_gender{"ALTGENDER", "-", {}, {}};

// Marker 0 means a configured 0 is looked up on each call, and the getters then replace it with
// 640 or 480.
IntSetting g_client_width{"CLIENT_WIDTH", 640, 0}, g_client_height{"CLIENT_HEIGHT", 480, 0};
IntSetting g_space_indent{"SPACEINDENT", 1}, g_indent_offset{"INDENTOFFSET", 0, -999}, g_name_popup{"NAMEPOPUP", 1};
IntSetting g_kiva_menu{"KIVAMENU", 0}, g_kinsoku_type{"KINSOKU_TYPE", 0};
IntSetting g_effect_speed{"EFFECTSPEED", 1000}, g_moji_speed{"MOJISPEED", 1000}, g_auto_speed{"AUTOSPEED", 1000};
IntSetting g_music_vol{"MUSICVOL", 650}, g_voice_vol{"VOICEVOL", 1000}, g_sound_vol{"SOUNDVOL", 650};
IntSetting g_talk_male{"ISTALKMALE", 1}, g_talk_female{"ISTALKFEMALE", 1};
IntSetting g_play_music{"ISPLAYMUSIC", 1}, g_play_sound{"ISPLAYSOUND", 1}, g_gender_free{"GENDERFREE", 0};
IntSetting g_voice_skip_def{"VOICESKIPDEF", 0}, g_no_update_on_wait0{"NOUPDATEONWAIT0", 0};
IntSetting g_voice_continue{"ISVOICECONTINUE", 0}, g_voice_panning{"ISVOICEPANNING", 0};
IntSetting g_ctrl_key_def{"CTRLKEYDEF", 0}, g_load_save_disable{"LOADSAVEDISABLE", 0};
IntSetting g_font_cache_smart{"FONTCACHESMART", 0}, g_ignore_screen_mode{"IGNORESCREENMODE", 0};
IntSetting g_hamide_out{"HAMIDEOUT", 1}, g_detect_wide{"DETECTWIDEMONITOR", 1}, g_caps_mode{"CAPSMODE", 0};
IntSetting g_tategaki{"TATEGAKI", 0};
IntSetting g_quickload_failsafe{"QUICKLOAD_FAILSAFE", 2}, g_quicksave_failsafe{"QUICKSAVE_FAILSAFE", 0};

// Used by ResetSettingsCaches alone. A new IntSetting must be added here too, or its old value
// survives a reset.
IntSetting* const kAllInts[] = {
    &g_client_width,  &g_client_height,   &g_space_indent,      &g_indent_offset,    &g_name_popup,
    &g_kiva_menu,     &g_kinsoku_type,    &g_effect_speed,      &g_moji_speed,       &g_auto_speed,
    &g_music_vol,     &g_voice_vol,       &g_sound_vol,         &g_talk_male,        &g_talk_female,
    &g_play_music,    &g_play_sound,      &g_gender_free,       &g_voice_skip_def,   &g_no_update_on_wait0,
    &g_voice_continue, &g_voice_panning,  &g_ctrl_key_def,      &g_load_save_disable, &g_font_cache_smart,
    &g_ignore_screen_mode, &g_hamide_out, &g_detect_wide,       &g_caps_mode,        &g_tategaki,
    &g_quickload_failsafe, &g_quicksave_failsafe,
};

std::atomic<int> g_default_is_wide{-1};
std::atomic<bool> g_movie_checked{false};
// -1 means the desktop is not measured yet; AspectClassOf returns 0 to 2, so it cannot collide.
std::atomic<int> g_aspect_class{-1};
std::atomic<int> g_screen_width{0}, g_screen_height{0};

// Nothing is cached at this level: the two keys and the value are asked for on each call, unlike
// the definition keys above.
int ReadUserInt(const char* value, int default_value) {
    return ReadRegInt(GetRegGlobalKey(), GetRegLocalKey(), value, default_value);
}
void WriteUserInt(const char* value, int number) { WriteRegInt(GetRegGlobalKey(), GetRegLocalKey(), value, number); }

void MeasureDesktop() {
    if (g_aspect_class.load() >= 0) return;
    int width = platform::GetSystemMetrics(platform::SM_CXSCREEN);
    int height = platform::GetSystemMetrics(platform::SM_CYSCREEN);
    g_screen_width = width;
    g_screen_height = height;
    // Stored last because it doubles as the "measured" flag: a thread that sees a class of 0 or
    // more also sees the width and height stored before it.
    g_aspect_class = AspectClassOf(width, height);
}

}  // namespace

const char* GetTitleBar() { return g_title.Get(); }

int GetClientWidth() {
    int value = g_client_width.Get();
    return value > 0 ? value : 640;
}
int GetClientHeight() {
    int value = g_client_height.Get();
    return value > 0 ? value : 480;
}
int GetSpaceIndent() { return g_space_indent.Get(); }
int GetIndentOffset() { return g_indent_offset.Get(); }
int GetNamePopup() { return g_name_popup.Get(); }
int GetKivaMenu() { return g_kiva_menu.Get(); }
int GetKinsokuType() { return g_kinsoku_type.Get(); }
int GetEffectSpeed() { return g_effect_speed.Get(); }
int GetMojiSpeed() { return g_moji_speed.Get(); }
int GetAutoSpeed() { return g_auto_speed.Get(); }
int GetMusicVol() { return g_music_vol.Get(); }
int GetVoiceVol() { return g_voice_vol.Get(); }
int GetSoundVol() { return g_sound_vol.Get(); }
int GetIsTalkMale() { return g_talk_male.Get(); }
int GetIsTalkFemale() { return g_talk_female.Get(); }
int GetIsPlayMusic() { return g_play_music.Get(); }
int GetIsPlaySound() { return g_play_sound.Get(); }
int GetGenderFree() { return g_gender_free.Get(); }
const char* GetAltGender() {
    const char* value = g_alt_gender.Get();
    return std::strcmp(value, "-") == 0 ? nullptr : value;
}
int GetVoiceSkipDef() { return g_voice_skip_def.Get(); }
int GetNoUpdateOnWait0() { return g_no_update_on_wait0.Get(); }
int GetIsVoiceContinue() { return g_voice_continue.Get(); }
int GetIsVoicePanning() { return g_voice_panning.Get(); }
int GetCtrlKeyDef() { return g_ctrl_key_def.Get(); }
int GetLoadSaveDisable() {
    // Sampled before Get, which overwrites the marker. With LOADSAVEDISABLE at 1 the first call
    // runs the hook, while later ones find 1 in the cache and skip it.
    bool first = g_load_save_disable.cache.load() == g_load_save_disable.marker;
    int value = g_load_save_disable.Get();
    if (first && value == 1) CallHooks(&SettingsHooks::disable_load_save_menu);
    return value;
}
int GetFontCacheSmart() { return g_font_cache_smart.Get(); }
int GetIgnoreScreenMode() { return g_ignore_screen_mode.Get(); }
int GetHamideOut() { return g_hamide_out.Get(); }
int GetDetectWideMonitor() { return g_detect_wide.Get(); }
int GetCapsMode() { return g_caps_mode.Get(); }
int GetTategaki() { return g_tategaki.Get(); }
int PeekTategaki() { return g_tategaki.cache.load(); }
int GetQuickloadFailsafeDefault() { return g_quickload_failsafe.Get(); }
int GetQuicksaveFailsafeDefault() { return g_quicksave_failsafe.Get(); }

int GetDefaultIsWide() {
    int value = g_default_is_wide.load();
    if (value == -1) {
        // 640 x 480 gives 133, so the default is 1; 1280 x 720 gives 177, so it is 0. The product
        // is 64-bit to avoid overflow, and GetClientHeight never returns 0, which keeps the
        // division valid.
        int ratio = static_cast<int>(int64_t(GetClientWidth()) * 100 / GetClientHeight());
        value = GetDefInt("DEFAULTISWIDE", ratio < 136 ? 1 : 0);
        g_default_is_wide = value;
    }
    return value;
}

int GetMoviePlayMethod() {
    const bool method_on = GetDefInt("MOVIEMETHOD", 1) != 0;
    // The exchange lets one call per process do this check, even when several threads arrive
    // together, and marks it done whether or not the flag was set.
    if (!g_movie_checked.exchange(true) && ReadUserInt("AbnormalMovieTerminateFlg", 0) != 0) {
        // The last run died while a movie played: try another engine.
        int stored = ReadUserInt("MoviePlayMethod", 3);
        int next = stored;
        // With the method on, repeated crashes step 3, 1, 2, 0; with it off, 3, 2, 1, 0. 0 and
        // values outside 1 to 3 stay as they are.
        if (method_on) next = stored == 1 ? 2 : stored == 2 ? 0 : stored == 3 ? 1 : stored;
        else next = stored == 1 ? 0 : stored == 2 ? 1 : stored == 3 ? 2 : stored;
        WriteUserInt("MoviePlayMethod", next);
        // Cleared so that the next start does not step again unless the flag is set anew.
        WriteUserInt("AbnormalMovieTerminateFlg", 0);
    }
    // Read after the step above, so a method just changed there is the one returned. The hook runs
    // on every call, not only the first.
    int method = ReadUserInt("MoviePlayMethod", method_on ? 2 : 1);
    CallHooks(&SettingsHooks::set_movie_method, method);
    return method;
}

// 1024 x 768 gives 133 and class 0, 1280 x 800 gives 160 and class 1, 1920 x 1080 gives 177 and
// class 2. A height of 0 or less returns 2 before the division.
int AspectClassOf(int width, int height) {
    if (height <= 0) return 2;
    int64_t ratio = int64_t(width) * 100 / height;
    return ratio <= 135 ? 0 : ratio < 175 ? 1 : 2;
}

int GetScreenAspectClass() {
    MeasureDesktop();
    return g_aspect_class;
}
int GetScreenWidth() {
    MeasureDesktop();
    return g_screen_width;
}
int GetScreenHeight() {
    MeasureDesktop();
    return g_screen_height;
}

int GetFullScWide5() {
    int aspect = GetScreenAspectClass();
    if (aspect == 0) return 0;
    // The default depends on the client: with DEFAULTISWIDE unset, a 640 x 480 client gets 0,
    // while a 1280 x 720 client gets the desktop's class. A stored value is returned without a
    // range check.
    return ReadUserInt("FullScWide5", GetDefaultIsWide() != 0 ? 0 : aspect);
}

int GetRegSyukusyou() {
    if (GetClientWidth() < 1280) return 0;
    int value = ReadUserInt("RegSyukusyou", 0);
    int desktop = GetScreenWidth();
    // The desktop only raises the stored value, and the result is not written back. A width of
    // 1152 turns 0 into 1 and leaves 2 alone; a width of 800 turns 0 into 1 and then 2.
    if (desktop < 1280 && value < 1) value = 1;
    if (desktop < 1024 && value < 2) value = 2;
    return value;
}

// 0 passes through unclamped; other values are forced into 640 to 2560, so 320 becomes 640 and
// 3000 becomes 2560.
int GetRegWidth3() {
    int value = ReadUserInt("RegWidth3", 0);
    return value == 0 ? 0 : value < 640 ? 640 : value > 2560 ? 2560 : value;
}
int GetRegHeight3() {
    int value = ReadUserInt("RegHeight3", 0);
    return value == 0 ? 0 : value < 480 ? 480 : value > 2560 ? 2560 : value;
}

void SetFullScreenFit(int value) {
    // With nothing stored, a FITTOSCREEN of 2 gives 1 and other values give 0. The result is
    // written back below, so later calls with -1 find a stored fit and no longer depend on
    // FITTOSCREEN.
    if (value == -1) value = ReadUserInt("FullScreenFit", GetDefInt("FITTOSCREEN", 0) == 2 ? 1 : 0);
    WriteUserInt("FullScreenFit", value);
    CallHooks(&SettingsHooks::apply_full_screen_fit, value);
}

void SetJoyUse(int value) {
    // Out-of-range values become 0 rather than the nearest bound (3 gives 0, not 2), before both
    // the write and the hook.
    if (value < 0 || value > 2) value = 0;
    WriteUserInt("JoyUse", value);
    CallHooks(&SettingsHooks::apply_joy_use, value);
}

// Takes a copy of the set. g_hooks has no lock, so it must not grow while another thread may be in
// CallHooks.
void AddSettingsHooks(const SettingsHooks& hooks) { g_hooks.push_back(hooks); }
void SetSettingsHooks(const SettingsHooks& hooks) {
    g_hooks.clear();
    g_hooks.push_back(hooks);
}

// Pointers obtained from GetTitleBar or GetAltGender must not be used after this. The hooks and
// the user's registry values are left alone, but the movie crash check will run again.
void ResetSettingsCaches() {
    for (IntSetting* s : kAllInts) s->Reset();
    g_title.Reset();
    g_alt_gender.Reset();
    g_default_is_wide = -1;
    g_movie_checked = false;
    g_aspect_class = -1;
    g_screen_width = 0;
    g_screen_height = 0;
}

}  // namespace engine
