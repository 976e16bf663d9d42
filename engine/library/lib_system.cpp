// The engine's settings and mode, archives, the wallpaper, and the date:
// is_debug_mode, get_client_width, get_client_height, debug_report_no_voice,
// debug_report_no_pic, debug_log_no_voice, debug_log_no_pic, get_difficulty,
// get_game_speed, fast_mode_flag_set, always_zero, archive_open,
// archive_close, set_wallpaper, get_date_string, get_time_string,
// get_system_lcid.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "engine/config/settings.h"
#include "engine/config/settings_globals.h"
#include "engine/files/archive.h"
#include "engine/library/args.h"
#include "engine/library/general.h"
#include "engine/system/sysinfo.h"
#include "engine/vm/builtin.h"
#include "engine/vm/run_modes.h"
#include "platform/clock.h"
#include "platform/pathmap.h"
#include "platform/sjis.h"

namespace engine {

namespace {

using library::ArgInt;
using library::ArgText;

// Gives scripts the engine's settings, archive mounting, the wallpaper, the local date and time,
// and the locale id. Most rows of kRows point at a small template that wraps a plain getter, so a
// new setting needs only a getter and a row. The development switches pass through IsDevelopment
// first, which hides their stored values in release mode. The remaining commands have handlers of
// their own, and RegisterSystemCommands hands the whole table to the dispatch.
bool IsDevelopment() { return GetReleaseMode() != 1; }

// The getter is a template argument because a row holds a bare function pointer with no room for
// extra data; each setting thus gets its own handler.
template <int (*kGet)()>
int PushSetting(int32_t, int) {
    PushInt(kGet());
    return 0;
}

// The development switches read 0 in release mode.
template <int (*kGet)()>
int PushDevelopmentSetting(int32_t, int) {
    // The mode is asked on each call, and the getter is not called at all in release mode.
    PushInt(IsDevelopment() ? kGet() : 0);
    return 0;
}

int IsDebugMode() { return IsDevelopment() ? 1 : 0; }
int Zero() { return 0; }

int FastModeFlagSet(int32_t, int) {
    const int32_t value = ArgInt(1);
    SetFastModeFlag(value);
    // The script gets back the value it passed, not one read back from the flag.
    PushInt(value);
    return 0;
}

template <bool kOpen>
int ArchiveCommand(int32_t, int) {
    // Opening and closing reduce the name in the same way, so an archive opened with a folder and
    // extension can be closed by its bare name.
    std::string name = PlainArchiveName(ArgText(1));
    if (kOpen) {
        MountArchive(name.c_str(), 0);
    } else {
        CloseArchive(name.c_str());
    }
    // The result is 0 whether or not the archive could be mounted.
    PushInt(0);
    return 0;
}

int SetWallpaperCommand(int32_t, int) {
    std::string path(ArgText(1));
    // Both arguments are read and the wallpaper call has returned before the push, which may move
    // the stack.
    PushInt(SetWallpaper(path.c_str(), ArgInt(2)));
    return 0;
}

std::tm LocalNow() {
    const std::time_t now = static_cast<std::time_t>(platform::GetWallClock());
    // localtime_r fills the caller's own struct, so the result does not depend on the C library's
    // shared buffer.
    std::tm t{};
    localtime_r(&now, &t);
    return t;
}

std::string TwoDigits(int v) {
    // Two digits is a minimum width, not a limit; 16 bytes hold any 32-bit int with its sign.
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

int DateString(int32_t, int) {
    std::tm t = LocalNow();
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, so 5 March 2024 (124, 2, 5) becomes 24/03/05.
    // The temporary strings live until the whole call ends, which keeps their c_str pointers
    // valid.
    std::snprintf(text, sizeof text, "%s/%s/%s", TwoDigits(t.tm_year % 100).c_str(), TwoDigits(t.tm_mon + 1).c_str(),
                  TwoDigits(t.tm_mday).c_str());
    PushString(text);
    return 0;
}

int TimeString(int32_t, int) {
    // The clock is read once, so hour, minute and second belong to the same instant.
    std::tm t = LocalNow();
    std::string text = TwoDigits(t.tm_hour) + ":" + TwoDigits(t.tm_min) + ":" + TwoDigits(t.tm_sec);
    PushString(text);
    return 0;
}

int SystemLcid(int32_t, int) {
    PushInt(LocaleIdFromEnvironment());
    return 0;
}

const TBuiltinRow kRows[] = {
    {0x6e6c641a, "is_debug_mode", TBuiltinKind::kOrdinary, PushSetting<IsDebugMode>},
    {0xe06200c4, "get_client_width", TBuiltinKind::kOrdinary, PushSetting<GetClientWidth>},
    {0x8c283f7f, "get_client_height", TBuiltinKind::kOrdinary, PushSetting<GetClientHeight>},
    {0x067b44a4, "debug_report_no_voice", TBuiltinKind::kOrdinary, PushDevelopmentSetting<GetReprotNoVoice>},
    {0x619de833, "debug_report_no_pic", TBuiltinKind::kOrdinary, PushDevelopmentSetting<GetReprotNoPic>},
    {0x3d4b9052, "debug_log_no_voice", TBuiltinKind::kOrdinary, PushDevelopmentSetting<GetLogNoVoice>},
    {0x4b5ac64b, "debug_log_no_pic", TBuiltinKind::kOrdinary, PushDevelopmentSetting<GetLogNoPic>},
    {0x0692314a, "get_difficulty", TBuiltinKind::kOrdinary, PushSetting<GetNanido>},
    {0x140c298e, "get_game_speed", TBuiltinKind::kOrdinary, PushSetting<GetGameSpeed>},
    {0xc1d2b85a, "fast_mode_flag_set", TBuiltinKind::kOrdinary, FastModeFlagSet},
    {0x87a631a6, "always_zero", TBuiltinKind::kOrdinary, PushSetting<Zero>},
    {0x4fac462c, "archive_open", TBuiltinKind::kOrdinary, ArchiveCommand<true>},
    {0xf4bb403d, "archive_close", TBuiltinKind::kOrdinary, ArchiveCommand<false>},
    {0x4afc6e20, "set_wallpaper", TBuiltinKind::kOrdinary, SetWallpaperCommand},
    {0xfed7bfe9, "get_date_string", TBuiltinKind::kOrdinary, DateString},
    {0x0d389c2f, "get_time_string", TBuiltinKind::kOrdinary, TimeString},
    {0xf66cd6ea, "get_system_lcid", TBuiltinKind::kOrdinary, SystemLcid},
};

}  // namespace

std::string PlainArchiveName(std::string_view name) { return platform::FileStem(name); }

int LocaleIdFromEnvironment() {
    const char* locale = nullptr;
    // The first variable that is set and not empty decides, even if its locale turns out to be
    // unknown; later ones are not consulted.
    for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            locale = v;
            break;
        }
    }
    if (!locale) return 1033;
    std::string tag(locale);
    // Drops the encoding and the modifier: "ja_JP.UTF-8" becomes "ja_JP" and "de_DE@euro" becomes
    // "de_DE". A tag with neither stays whole, as substr accepts npos.
    tag = tag.substr(0, tag.find_first_of(".@"));
    struct Row {
        const char* tag;
        int lcid;
    };
    // Full tags first, then the language alone.
    static const Row kTable[] = {
        {"ja_JP", 1041}, {"en_US", 1033}, {"en_GB", 2057}, {"zh_CN", 2052}, {"zh_TW", 1028}, {"ko_KR", 1042},
        {"de_DE", 1031}, {"fr_FR", 1036}, {"ja", 1041},    {"en", 1033},    {"zh", 2052},    {"ko", 1042},
        {"de", 1031},    {"fr", 1036},
    };
    for (const Row& row : kTable)
        if (tag == row.tag) return row.lcid;
    // An unlisted region falls back to its language: "en_AU" is cut to "en" and gives 1033,
    // "zh_HK" to "zh" and gives 2052.
    std::string language = tag.substr(0, tag.find('_'));
    for (const Row& row : kTable)
        if (language == row.tag) return row.lcid;
    // "C" and "POSIX" match no row in either pass and end here.
    return 1033;
}

void RegisterSystemCommands() { RegisterBuiltinRows(kRows); }

}  // namespace engine
