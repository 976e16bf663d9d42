// Rotation, the scale tables and the smooth cross-fade from scripts.
#include <vector>

#include "engine/debug/error.h"
#include "engine/library/args.h"
#include "engine/vm/builtin.h"
#include "graphics/pages/command_args.h"
#include "graphics/sprites/sprite_anim.h"
#include "graphics/sprites/sprite_commands.h"
#include "graphics/sprites/sprite_texts.h"

namespace graphics {

using engine::ReportScriptError;

namespace {

// A float argument; an int cell counts as its value.
float FloatArg(int32_t argc, int k, float fallback) {
    // Arguments count from 1, so k beyond argc is one the script left out, and Arg is not asked
    // for it.
    if (k > argc) return fallback;
    const engine::TScriptValue& c = engine::library::Arg(k);
    return c.type == engine::kTypeInt ? static_cast<float>(c.i) : engine::BitsToFloat(c.bits);
}

int SetSmoothAnimation(int32_t argc, int) {
    TSprite* s = AnimSpriteArg(argc, "ps_sprite_set_smooth_animation: ");
    // A second call on a sprite already smooth leaves before MakeSmoothPage, so its page is not
    // made again.
    if (!s || s->smooth.on) return Result(0);
    s->smooth.on = 1;
    MakeSmoothPage(s);
    s->smooth.frame_changed = 1;
    return Result(0);
}

int SpriteRotate(int32_t argc, int) {
    TCommandArgs a{argc};
    TSprite* s = AnimSpriteArg(argc, "sprite_rotate : ");
    if (!s) return Result(0);
    const float angle = FloatArg(argc, 2, 0.0f);
    TSpriteRotation& r = s->rotation;
    // UpdateSprite returns before StepSpriteRotation while the transform is off.
    s->transform.on = 1;
    // A turn that interrupts another starts at the angle reached so far, not at the old target.
    r.start = r.current;
    r.end = angle;
    // Both values are non-zero, which is what makes UpdateSprite step the rotation.
    r.state = a.Int(4, 0) != 0 ? 2 : 1;
    r.start_time = engine::GetVmTick();
    r.duration = a.Int(3, 0);
    // A duration of 0 sets the angle at once and ends a turn in progress. The stamp is cleared
    // only when the angle differs; a zero stamp is what UpdateSprite tests before
    // RebuildSpriteWork.
    if (r.duration == 0) {
        r.state = 0;
        if (angle != r.current) s->transform.stamp = 0;
        r.current = r.start = angle;
    }
    return Result(0);
}

// Puts the table before its first entry (index -1) and times it from the current tick, with
// previous holding the scale in force. The entries and the count are the caller's to fill.
void StartScaleTable(TScaleAnim& t) {
    t.previous = t.current;
    t.t.state = 1;
    t.t.entry_time = 0;
    t.easing = 0;
    t.t.index = -1;
    t.t.entry_start = engine::GetVmTick();
}

int ModifyDefine(int32_t argc, bool x_axis) {
    const char* name = x_axis ? "sprite_xmodify_define : " : "sprite_ymodify_define : ";
    TSprite* s = AnimSpriteArg(argc, name);
    if (!s) return Result(0);
    TCommandArgs a{argc};
    // Gathered apart from the sprite's table, so a refused call leaves that one untouched. With
    // 2.0, 500, 1.0 after the sprite, argc is 4 and the entries are {2.0, 500} and {1.0, -1}, with
    // one pair counted.
    std::vector<TScaleEntry> entries;
    int pairs = 0;
    for (int k = 2; k <= argc; k += 2) {
        const bool has_time = k + 1 <= argc;
        entries.push_back(TScaleEntry{FloatArg(argc, k, 1.0f), has_time ? a.Int(k + 1) : -1});
        pairs += has_time ? 1 : 0;
    }
    TScaleAnim& t = x_axis ? s->scale_x : s->scale_y;
    // A call with the sprite alone stops the table; the current scale stays as it is.
    if (entries.empty()) {
        t.t.state = t.t.count = t.t.index = 0;
        return Result(0);
    }
    // As the alpha table: no pair on the last of the 32 places.
    if (pairs > kScaleEntries - 1 || static_cast<int>(entries.size()) > kScaleEntries) {
        ReportScriptError("%s" SPRITE_TEXT_TOO_MANY, name);
        return Result(0);
    }
    std::copy(entries.begin(), entries.end(), t.entries);
    t.t.count = static_cast<int>(entries.size());
    s->transform.on = 1;
    StartScaleTable(t);
    return Result(0);
}
int XModifyDefine(int32_t argc, int) { return ModifyDefine(argc, true); }
int YModifyDefine(int32_t argc, int) { return ModifyDefine(argc, false); }

int ModifySet(int32_t argc, bool x_axis) {
    TSprite* s = AnimSpriteArg(argc, x_axis ? "sprite_xmodify_set : " : "sprite_ymodify_set : ");
    if (!s) return Result(0);
    TCommandArgs a{argc};
    const float scale = FloatArg(argc, 2, 1.0f);
    const int32_t time = a.Int(3, 0);
    TScaleAnim& t = x_axis ? s->scale_x : s->scale_y;
    t.entries[0] = TScaleEntry{scale, time};
    // A scale of 2.0 over 300 gives {2.0, 300} and {2.0, -1}, the -1 being the time a lone last
    // scale gets in ModifyDefine.
    t.entries[1] = TScaleEntry{scale, -1};
    t.t.count = 2;
    s->transform.on = 1;
    if (time != 0) {
        StartScaleTable(t);
        return Result(0);
    }
    // Without a time the scale holds at once and no table runs.
    t.t.state = 0;
    if (scale != t.current) s->transform.stamp = 0;
    t.current = scale;
    return Result(0);
}
int XModifySet(int32_t argc, int) { return ModifySet(argc, true); }
int YModifySet(int32_t argc, int) { return ModifySet(argc, false); }

// The "%:" of the command's name prints as ":".
int ModifyGet(int32_t argc, bool x_axis) {
    TSprite* s = AnimSpriteArg(argc, x_axis ? "ps_sprite_xmodify_get: " : "ps_sprite_ymodify_get: ");
    // With no sprite the answer is 1.0, the unscaled size.
    engine::PushFloat(s ? (x_axis ? s->scale_x.current : s->scale_y.current) : 1.0f);
    return 0;
}
int XModifyGet(int32_t argc, int) { return ModifyGet(argc, true); }
int YModifyGet(int32_t argc, int) { return ModifyGet(argc, false); }

}  // namespace

void RegisterSpriteTransformCommands() {
    using engine::RegisterBuiltin;
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    RegisterBuiltin(0x3f34d519, "ps_sprite_set_smooth_animation", O, SetSmoothAnimation);
    RegisterBuiltin(0x661afb43, "sprite_rotate", O, SpriteRotate);
    RegisterBuiltin(0x01b4517c, "sprite_xmodify_define", O, XModifyDefine);
    RegisterBuiltin(0x3b1d5537, "sprite_xmodify_set", O, XModifySet);
    RegisterBuiltin(0x6f384a3d, "sprite_ymodify_define", O, YModifyDefine);
    RegisterBuiltin(0xba383010, "sprite_ymodify_set", O, YModifySet);
    RegisterBuiltin(0xe76f8a65, "ps_sprite_xmodify_get%", O, XModifyGet);
    RegisterBuiltin(0x42e41a6b, "ps_sprite_ymodify_get%", O, YModifyGet);
}

}  // namespace graphics
