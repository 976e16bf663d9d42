// The frame and alpha tables from scripts: define, define in phase with the
// clock, append, and the alpha shortcuts.
#include <vector>

#include "engine/debug/error.h"
#include "engine/vm/builtin.h"
#include "graphics/pages/command_args.h"
#include "graphics/screen/dirty.h"
#include "graphics/sprites/sprite_anim.h"
#include "graphics/sprites/sprite_commands.h"
#include "graphics/sprites/sprite_texts.h"

namespace graphics {

using engine::ReportScriptError;

namespace {

// The (value, time) entries after the sprite; a trailing value gets time -1
// so the table stops on it. `pairs` counts the entries that had a time.
std::vector<TAnimEntry> ReadEntries(int32_t argc, int* pairs) {
    TCommandArgs a{argc};
    std::vector<TAnimEntry> out;
    *pairs = 0;
    for (int k = 2; k <= argc; k += 2) {
        const bool has_time = k + 1 <= argc;
        out.push_back(TAnimEntry{a.Int(k), has_time ? a.Int(k + 1) : -1});
        if (has_time) ++*pairs;
    }
    return out;
}

// A pair may not land on the table's last place or beyond; only a trailing
// value may take the last place.
bool Fits(int first, const std::vector<TAnimEntry>& entries, int pairs, int capacity) {
    return first + static_cast<int64_t>(entries.size()) <= capacity && (pairs == 0 || first + pairs <= capacity - 1);
}

// The start of a table played in phase with the clock: a multiple of the
// cycle's length S (the pairs' times; 1 when that is 0 or less).
uint32_t SyncStart(const std::vector<TAnimEntry>& entries, int pairs) {
    int64_t cycle = 0;
    for (int k = 0; k < pairs; ++k) cycle += entries[static_cast<size_t>(k)].time;
    if (cycle <= 0) cycle = 1;
    const int64_t clock = engine::GetVmTick();
    return static_cast<uint32_t>(cycle * (clock / cycle));
}

void StartTable(TTableState& t, uint32_t start) {
    t.state = 1;
    t.entry_time = 0;
    t.index = -1;
    t.entry_start = start;
}

int AnimateDefine(int32_t argc, bool sync) {
    TSprite* s = AnimSpriteArg(argc, "sprite_animate_define : ");
    if (!s) return Result(0);
    int pairs;
    const std::vector<TAnimEntry> entries = ReadEntries(argc, &pairs);
    TTableState& t = s->frame.t;
    if (entries.empty()) {
        t.state = t.count = t.index = 0;
        return Result(0);
    }
    if (!Fits(0, entries, pairs, kFrameEntries)) {
        ReportScriptError("sprite_animate_define : " SPRITE_TEXT_TOO_MANY);
        return Result(0);
    }
    std::copy(entries.begin(), entries.end(), s->frame.entries);
    t.count = static_cast<int>(entries.size());
    StartTable(t, sync ? SyncStart(entries, pairs) : engine::GetVmTick());
    if (t.count == 1) MarkDirtyRect(s->source, s->src);
    return Result(0);
}
int SpriteAnimateDefine(int32_t argc, int) { return AnimateDefine(argc, false); }
int SpriteAnimateDefineSync(int32_t argc, int) { return AnimateDefine(argc, true); }

int SpriteAnimateAdd(int32_t argc, int) {
    TSprite* s = AnimSpriteArg(argc, "sprite_animate_add : ");
    if (!s) return Result(0);
    int pairs;
    const std::vector<TAnimEntry> entries = ReadEntries(argc, &pairs);
    TTableState& t = s->frame.t;
    if (entries.empty()) return Result(0);
    if (!Fits(t.count, entries, pairs, kFrameEntries)) {
        ReportScriptError("sprite_animate_add : " SPRITE_TEXT_TOO_MANY);
        return Result(0);
    }
    const bool was_empty = t.count == 0;
    std::copy(entries.begin(), entries.end(), s->frame.entries + t.count);
    t.count += static_cast<int>(entries.size());
    if (was_empty) {
        StartTable(t, engine::GetVmTick());
        if (t.count == 1) MarkDirtyRect(s->source, s->src);
    }
    return Result(0);
}

int AlfaDefine(int32_t argc, bool sync) {
    TSprite* s = AnimSpriteArg(argc, "sprite_alfa_define : ");
    if (!s) return Result(0);
    int pairs;
    const std::vector<TAnimEntry> entries = ReadEntries(argc, &pairs);
    TAlphaAnim& a = s->alpha_anim;
    if (entries.empty()) {
        // Stopped, so no stale entries replay.
        a.t.state = a.t.count = a.t.index = 0;
        return Result(0);
    }
    if (!Fits(0, entries, pairs, kAlphaEntries)) {
        ReportScriptError("sprite_alfa_define : " SPRITE_TEXT_TOO_MANY);
        return Result(0);
    }
    std::copy(entries.begin(), entries.end(), a.entries);
    a.t.count = static_cast<int>(entries.size());
    a.previous = s->alpha;
    StartTable(a.t, sync ? SyncStart(entries, pairs) : engine::GetVmTick());
    return Result(0);
}
int SpriteAlfaDefine(int32_t argc, int) { return AlfaDefine(argc, false); }
int SpriteAlfaDefineSync(int32_t argc, int) { return AlfaDefine(argc, true); }

int SpriteAlfaSet(int32_t argc, int) {
    TCommandArgs a{argc};
    TSprite* s = AnimSpriteArg(argc, "sprite_alfa_set : ");
    if (!s) return Result(0);
    const int32_t alpha = a.Int(2);
    const int32_t time = argc >= 3 ? a.Int(3) : 0;
    TAlphaAnim& t = s->alpha_anim;
    t.entries[0] = TAnimEntry{alpha, time};
    t.entries[1] = TAnimEntry{alpha, -1};
    t.t.count = 2;
    if (time != 0) {
        t.previous = s->alpha;
        StartTable(t.t, engine::GetVmTick());
        return Result(0);
    }
    // Held to the levels a draw takes, as the fades hold theirs.
    s->alpha = ClampByte(alpha);
    t.t.state = 0;
    MarkSpriteArea(s);
    return Result(0);
}

int SpriteTlSet(int32_t argc, int) {
    TCommandArgs a{argc};
    TSprite* s = AnimSpriteArg(argc, "sprite_tl_set : ");
    if (!s) return Result(0);
    TAlphaAnim& t = s->alpha_anim;
    t.entries[0] = t.entries[1] = TAnimEntry{a.Int(2), -1};
    t.t.count = 1;
    t.t.entry_time = 0;
    t.t.index = -1;
    return Result(0);
}

}  // namespace

void RegisterSpriteTableCommands() {
    using engine::RegisterBuiltin;
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    RegisterBuiltin(0xc29b30e3, "sprite_animate_define", O, SpriteAnimateDefine);
    RegisterBuiltin(0x52819912, "sprite_animate_define_sync", O, SpriteAnimateDefineSync);
    RegisterBuiltin(0xdfdba8e4, "sprite_animate_add", O, SpriteAnimateAdd);
    RegisterBuiltin(0xf80bc9b6, "sprite_alfa_define", O, SpriteAlfaDefine);
    RegisterBuiltin(0xa30a7d75, "sprite_alfa_define_sync", O, SpriteAlfaDefineSync);
    RegisterBuiltin(0xff7c52e6, "sprite_alfa_set", O, SpriteAlfaSet);
    RegisterBuiltin(0xedca8992, "sprite_tl_set", O, SpriteTlSet);
}

}  // namespace graphics
