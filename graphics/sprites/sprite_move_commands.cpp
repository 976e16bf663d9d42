// Timed sprite moves from scripts, the position queries, and the three
// sprite waits.
#include "engine/debug/error.h"
#include "engine/vm/builtin.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/thread.h"
#include "graphics/pages/command_args.h"
#include "graphics/screen/dirty.h"
#include "graphics/sprites/sprite_anim.h"
#include "graphics/sprites/sprite_commands.h"
#include "graphics/sprites/sprite_texts.h"

namespace graphics {

using engine::ReportScriptError;

// Takes the sprite from argument 1 for the move, wait and table commands. A missing argument and a
// dead handle both give the report and null.
TSprite* AnimSpriteArg(int32_t argc, const char* prefix) {
    TCommandArgs a{argc};
    TSprite* s = a.Has(1) ? SpriteFromHandle(a.Handle(1)) : nullptr;
    if (!s) ReportScriptError("%s" SPRITE_TEXT_NO_SPRITE, prefix);
    return s;
}

namespace {

// A move without duration only records its target. Until an update carries it out, s->x and s->y
// still hold the old place, so the commands below must ask the move instead.
bool PendingJump(const TSprite* s) { return s->move.state == 1 && s->move.duration == 0; }

int SpriteMove(int32_t argc, int) {
    TCommandArgs a{argc};
    TSprite* s = AnimSpriteArg(argc, "sprite_move : ");
    if (!s) return Result(0);
    TSpriteMove& m = s->move;
    // A jump not yet made moves on from its target.
    int64_t ox = s->x, oy = s->y;
    // Example: a sprite at x 100 is sent to 300 with no time, then to 500 over 1000. The second
    // move starts at 300 with a delta of 200; from s->x it would start at 100 and lose the jump.
    if (PendingJump(s)) ox = m.start_x + m.delta_x, oy = m.start_y + m.delta_y;
    MarkSpriteArea(s);
    // Subtracted in 64 bits, because two 32-bit positions can lie further apart than 32 bits hold.
    m.delta_x = int64_t{a.Int(2)} - ox;
    m.delta_y = int64_t{a.Int(3)} - oy;
    // One argument carries both duration and easing: 0x400003E8 splits into a duration of 1000 and
    // kEaseInX. Without it the time is 0, which makes the move a jump.
    const uint32_t time = argc >= 4 ? static_cast<uint32_t>(a.Int(4)) : 0;
    m.duration = static_cast<int32_t>(time & kTimeMask);
    m.easing = time & kEasingMask;
    m.state = 1;
    m.start_x = ClampToInt(ox);
    m.start_y = ClampToInt(oy);
    m.start = engine::GetVmTick();
    return Result(0);
}

int SpriteGetPos(int32_t argc, bool want_x) {
    TSprite* s = AnimSpriteArg(argc, want_x ? "sprite_get_pos_x : " : "sprite_get_pos_y : ");
    if (!s) return Result(0);
    // A script that reads the position straight after a jump gets the target. During a timed move
    // it gets the place the last update reached.
    if (PendingJump(s))
        return Result(want_x ? ClampToInt(s->move.start_x + s->move.delta_x)
                             : ClampToInt(s->move.start_y + s->move.delta_y));
    return Result(want_x ? s->x : s->y);
}
int SpriteGetPosX(int32_t argc, int) { return SpriteGetPos(argc, true); }
int SpriteGetPosY(int32_t argc, int) { return SpriteGetPos(argc, false); }

// Answers the whole duration, not the time left. A pending jump therefore answers 0 although its
// state is 1.
int IsSpriteMove(int32_t argc, int) {
    TSprite* s = AnimSpriteArg(argc, "is_sprite_move : ");
    return Result(s && s->move.state == 1 ? s->move.duration : 0);
}

// Waits while the watched state is 1. The main thread under a screen lock
// would wait for a frame that never comes, so it ends at once.
int SpriteWait(int32_t argc, const char* prefix, int (*state)(const TSprite*)) {
    // The handle is looked up afresh on each call, so a sprite released during the wait ends it
    // instead of leaving a stale pointer.
    engine::TCallFrame* f = engine::CurrentFrame();
    TSprite* s = AnimSpriteArg(argc, prefix);
    const bool frozen_main = engine::CurrentThread()->id == 0 && GetUpdateFreeze() != 0;
    if (s && state(s) == 1 && !frozen_main) {
        // Still waiting: the state is looked at again one tick later, and no result is pushed yet.
        f->wake_time = engine::AsDeadline(engine::GetVmTick() + 1);
        return 1;
    }
    // The wait is over: its deadline and counter are cleared, and the script's result is pushed
    // here because this path does not go through Result.
    f->wake_time = 0;
    f->wait_counter = 0;
    engine::PushInt(0);
    return 0;
}

int SpriteMoveWait(int32_t argc, int) {
    return SpriteWait(argc, "sprite_move_wait : ", [](const TSprite* s) { return s->move.state; });
}
// StepTable sets state 2 when a table wraps round and 0 when it stops, so the wait on a looping
// table ends after its first full pass.
int SpriteAnimateWait(int32_t argc, int) {
    return SpriteWait(argc, "sprite_animate_wait : ", [](const TSprite* s) { return s->frame.t.state; });
}
int SpriteAlfaWait(int32_t argc, int) {
    return SpriteWait(argc, "sprite_alfa_wait : ", [](const TSprite* s) { return s->alpha_anim.t.state; });
}

}  // namespace

void RegisterSpriteMoveCommands() {
    using engine::RegisterBuiltin;
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    // Handlers of this kind return 1 to go on waiting and 0 when done, unlike the ordinary ones,
    // which return through Result.
    constexpr auto W = engine::TBuiltinKind::kWaiting;
    RegisterBuiltin(0xe119d5ba, "sprite_move", O, SpriteMove);
    RegisterBuiltin(0x40258a56, "sprite_move_wait", W, SpriteMoveWait);
    RegisterBuiltin(0x6b4a7873, "sprite_get_pos_x", O, SpriteGetPosX);
    RegisterBuiltin(0xf6459905, "sprite_get_pos_y", O, SpriteGetPosY);
    RegisterBuiltin(0x68ef2987, "is_sprite_move", O, IsSpriteMove);
    RegisterBuiltin(0x103edac0, "sprite_animate_wait", W, SpriteAnimateWait);
    RegisterBuiltin(0xd7771b72, "sprite_alfa_wait", W, SpriteAlfaWait);
}

}  // namespace graphics
