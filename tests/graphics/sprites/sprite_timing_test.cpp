// Sprite moves with their easing, the frame and alpha tables, and the
// sprite waits, on the fake clock.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/vm/command_index.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/thread.h"
#include "graphics/sprites/sprite_texts.h"
#include "tests/graphics/sprites/sprite_timing_fixture.h"

using namespace graphics;
using namespace spritetest;

namespace {

// Issues the timed sprite commands through the script handlers, moves the fake clock, lets
// UpdateSprite advance the sprite and then reads its fields. A command mostly records a start,
// targets and times, and the visible position, source rectangle or alpha follows at a later
// update. Hence the usual order is At, Call, At, UpdateSprite, check. In the expected states 0 is
// stopped and 1 is under way, while 2 means arrived for a move and wrapped for a table. The clock
// starts 300 ms before its 32-bit wrap, so cases that run past At(300) also cross it.
TEST_F(SpriteTimingTest, EveryTimedCommandHasItsHandler) {
    const char* names[] = {"sprite_move", "sprite_move_wait", "sprite_get_pos_x", "sprite_get_pos_y",
                           "is_sprite_move", "sprite_animate_define", "sprite_animate_define_sync",
                           "sprite_animate_add", "sprite_animate_wait", "sprite_alfa_define",
                           "sprite_alfa_define_sync", "sprite_alfa_set", "sprite_tl_set", "sprite_alfa_wait"};
    for (const char* name : names) {
        const engine::TCommandInfo* c = engine::FindCommandByName(name);
        // ASSERT rather than EXPECT, because the next lines read through the pointer and a null
        // one would end the run without naming the command.
        ASSERT_NE(c, nullptr) << name;
        EXPECT_STREQ(c->family, "sprite animation");
        const engine::TBuiltinEntry* e = engine::FindBuiltin(c->id);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e->kind, c->kind) << name;
        EXPECT_STREQ(e->name, name);
    }
}

TEST_F(SpriteTimingTest, MovesAndTheirEasing) {
    TPage* page = CreatePage24(10, 10, 0);
    // The time argument carries its easing in high bits: 0x40000000 and 0x20000000 ease x in and
    // out, 0x10000000 and 0x08000000 do so for y, and the ease-in bit wins when both are set.
    // Halfway, ease-in has covered 1 - cos(45 degrees) = 0.293 of the distance, so 100 gives 29;
    // ease-out has covered sin(45 degrees) = 0.707, which gives 70. The bits must be taken off
    // before the rest is used as 1000 ms.
    struct Row {
        const char* name;
        int x0, y0, x1, y1;
        int64_t time;  // -1: no time argument
        int64_t at;
        int want_x, want_y, want_state;
    } rows[] = {
        {"ease-in of x, midway", 0, 0, 100, 0, 1000 + 0x40000000, 500, 29, 0, 1},
        {"ease-in of x, done", 0, 0, 100, 0, 1000 + 0x40000000, 1000, 100, 0, 2},
        {"ease-in of x to -100", 0, 0, -100, 0, 1000 + 0x40000000, 500, -29, 0, 1},
        {"ease-out of x", 0, 0, 100, 0, 1000 + 0x20000000, 500, 70, 0, 1},
        {"both bits of x: ease-in", 0, 0, 100, 0, 1000 + 0x60000000, 500, 29, 0, 1},
        {"linear", 10, 20, 110, 220, 1000, 250, 35, 70, 1},
        {"linear, truncated toward zero", 0, 0, -100, -100, 3, 1, -33, -33, 1},
        {"ease-in of y", 0, 0, 100, 100, 1000 + 0x10000000, 500, 50, 29, 1},
        {"ease-out of y", 0, 0, 100, 100, 1000 + 0x08000000, 500, 50, 70, 1},
        {"both bits of y: ease-in", 0, 0, 0, 100, 1000 + 0x18000000, 500, 0, 29, 1},
        {"every easing bit", 0, 0, 100, 100, 1000 + 0x78000000, 500, 29, 29, 1},
        {"time 0 jumps", 0, 0, 7, 8, 0, 0, 7, 8, 2},
        {"no time jumps", 0, 0, 7, 8, -1, 0, 7, 8, 2},
        {"the sign bit in a duration", 0, 0, 100, 100, int64_t{INT32_MIN} + 1000, 1, 100, 100, 2},
        {"a clock that stepped back", 0, 0, 100, 0, 1000, -50, 0, 0, 1},
        {"across the whole int range", INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 1000, 500, 0, 0, 1},
        {"to the far end", INT32_MIN, 0, INT32_MAX, 0, 1000, 1000, INT32_MAX, 0, 2},
    };
    // The last rows hold the limits. From INT32_MIN to INT32_MAX the distance is 4294967295, more
    // than an int32 holds; half of it lands on -0.5, which truncates to the expected 0. A duration
    // with the sign bit set counts as over at the first update, and a clock 50 ms before the start
    // leaves the sprite at its start, still moving.
    for (const Row& r : rows) {
        At(0);
        TSprite* s = Make(page);
        // Written straight into the sprite, so the move starts from the row's own point with no
        // earlier jump pending.
        s->x = r.x0, s->y = r.y0;
        std::vector<engine::TScriptValue> args{Sp(s), I(r.x1), I(r.y1)};
        // Leaving the argument out is a separate case from passing 0; both must jump to the target
        // at the next update.
        if (r.time != -1) args.push_back(I(static_cast<int32_t>(r.time)));
        EXPECT_EQ(Call(kSpriteMove, args), 0);
        EXPECT_TRUE(errors.empty()) << r.name;
        At(r.at);
        UpdateSprite(s);
        EXPECT_EQ(s->x, r.want_x) << r.name;
        EXPECT_EQ(s->y, r.want_y) << r.name;
        EXPECT_EQ(s->move.state, r.want_state) << r.name;
        Call(kSpriteRelease, {Sp(s)});
    }
}

TEST_F(SpriteTimingTest, PositionQueriesAndPendingJumps) {
    // The query and the field differ on purpose here: a jump is answered with its target as soon
    // as it is commanded, while s->x keeps the old value until UpdateSprite applies it.
    TPage* page = CreatePage24(10, 10, 0);
    TSprite* s = Make(page);
    EXPECT_EQ(Call(kSpriteGetPosX, {Sp(s)}), 100000) << "never moved";
    Call(kSpriteMove, {Sp(s), I(5), I(6)});
    EXPECT_EQ(Call(kSpriteGetPosX, {Sp(s)}), 5) << "the target at once";
    EXPECT_EQ(Call(kSpriteGetPosY, {Sp(s)}), 6);
    EXPECT_EQ(s->x, 100000) << "moved at the next update";
    EXPECT_EQ(Call(kIsSpriteMove, {Sp(s)}), 0) << "duration 0";
    // A second move before the jump starts from its target.
    Call(kSpriteMove, {Sp(s), I(15), I(6), I(100)});
    // Taking s->x instead would start this move at 100000, since the jump to 5 has not been
    // applied yet. From 5 to 15 over 100 ms, the update at 50 ms gives 5 + 10 * 50 / 100 = 10.
    EXPECT_EQ(s->move.start_x, 5);
    EXPECT_EQ(Call(kIsSpriteMove, {Sp(s)}), 100);
    At(50);
    UpdateSprite(s);
    EXPECT_EQ(s->x, 10);
    EXPECT_EQ(Call(kSpriteGetPosX, {Sp(s)}), 10);
    At(100);
    UpdateSprite(s);
    EXPECT_EQ(Call(kIsSpriteMove, {Sp(s)}), 0) << "arrived";
    const std::string no = SPRITE_TEXT_NO_SPRITE;
    const struct {
        uint32_t id;
        std::string text;
    } stale[] = {{kSpriteMove, "sprite_move : " + no},           {kSpriteGetPosX, "sprite_get_pos_x : " + no},
                 {kSpriteGetPosY, "sprite_get_pos_y : " + no},   {kIsSpriteMove, "is_sprite_move : " + no},
                 {kAnimateDefine, "sprite_animate_define : " + no},
                 {kAnimateDefineSync, "sprite_animate_define : " + no},
                 {kAnimateAdd, "sprite_animate_add : " + no},    {kAlfaDefine, "sprite_alfa_define : " + no},
                 {kAlfaDefineSync, "sprite_alfa_define : " + no}, {kAlfaSet, "sprite_alfa_set : " + no},
                 {kTlSet, "sprite_tl_set : " + no}};
    for (const auto& r : stale) {
        // A page's id serves as a handle that is valid but is no sprite. The same three extra
        // integers suit every command in the list, and each returns 0. The sync variants report
        // under the name of the plain define, so a message does not tell the two apart.
        EXPECT_EQ(Call(r.id, {I(static_cast<int32_t>(page->id)), I(1), I(2), I(3)}), 0) << r.text;
        EXPECT_EQ(Error(), r.text);
    }
}

TEST_F(SpriteTimingTest, AMovedPlainSpriteDirtiesItsOldAndNewRectangles) {
    TPage* page = CreatePage24(6, 5, 0);
    TSprite* s = Make(page);
    // With a known old position, both rectangles can be worked out by hand: 6 x 5 at (2, 3) and 6
    // x 5 at (30, 20).
    s->x = 2, s->y = 3;
    TDirtyGrid* g = FindDirtyGrid(front);
    Call(kSpriteMove, {Sp(s), I(30), I(20)});
    // The result is dropped: the comparison below starts from an all-zero grid, so it has to see
    // the marks of the update alone and none from the setup or the command.
    Marked(g);
    UpdateSprite(s);
    std::vector<uint8_t> want(g->cells.size(), 0);
    // The pixel rectangles index the cells directly, so one cell stands for one pixel in this
    // fixture. Comparing the whole grid also catches marks that reach too far, such as one
    // rectangle spanning both places.
    for (TRect r : {TRect{2, 3, 6, 5}, TRect{30, 20, 6, 5}})
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) want[static_cast<size_t>(y) * g->columns + x] = 1;
    EXPECT_EQ(g->cells, want);
    EXPECT_EQ(s->updated, 1);
}

// Frames of a 32 x 32 rectangle on a 64 x 64 page: 2 columns.
TEST_F(SpriteTimingTest, FrameTables) {
    // A frame n sits at column n % 2 and row n / 2, so frame 2 has its source at (0, 32) and frame
    // 3 at (32, 32). C++ division truncates toward zero, which puts frame -3 at column -1, row -1,
    // that is (-32, -32).
    TPage* page = CreatePage24(64, 64, 0);
    struct Row {
        const char* name;
        // Pairs of frame and milliseconds, then perhaps a lone trailing frame. A trailing frame or
        // a negative time stops the table on that frame; without either it starts over.
        std::vector<int32_t> table;
        std::vector<std::pair<int64_t, TRect>> steps;  // clock, then the source rectangle
        int end_state;
    } rows[] = {
        {"stops on its last frame", {0, 100, 1, 100, 2}, {{0, {0, 0, 32, 32}}, {100, {32, 0, 32, 32}}, {250, {0, 32, 32, 32}}}, 0},
        {"wraps for ever", {1, 100, 0, 100}, {{0, {32, 0, 32, 32}}, {150, {0, 0, 32, 32}}, {200, {32, 0, 32, 32}}}, 2},
        {"frame -2: the initial origin", {3, 10, -2, -1}, {{0, {32, 32, 32, 32}}, {10, {16, 8, 32, 32}}}, 0},
        {"negative frames lie off the page", {-3, -1}, {{0, {-32, -32, 32, 32}}}, 0},
        {"a negative time ends at once", {1, -5, 0, 100}, {{0, {32, 0, 32, 32}}}, 0},
    };
    for (const Row& r : rows) {
        At(0);
        // The origin (16, 8) is no multiple of the 32-pixel frame, so the row for frame -2 can
        // tell a return to the initial origin from any computed frame.
        TSprite* s = Sprite(Call(kSpriteCreate, {P(page), I(16), I(8), I(32), I(32)}));
        std::vector<engine::TScriptValue> args{Sp(s)};
        for (int32_t v : r.table) args.push_back(I(v));
        Call(kAnimateDefine, args);
        EXPECT_TRUE(errors.empty()) << r.name;
        for (const auto& [at, rect] : r.steps) {
            // Steps may jump over entries: from 100 to 250 the second entry, which ends at 200,
            // runs out between two updates, and the table must already be on its trailing frame.
            At(at);
            UpdateSprite(s);
            EXPECT_EQ(s->src, rect) << r.name << " at " << at;
        }
        EXPECT_EQ(s->frame.t.state, r.end_state) << r.name;
        // Both end states release the wait: 0 because the table stopped, 2 because it has wrapped
        // once although it goes on running.
        EXPECT_EQ(RunWait(kAnimateWait, static_cast<int32_t>(s->id)), 0) << r.name << ": the wait ends";
        Call(kSpriteRelease, {Sp(s)});
    }
}

TEST_F(SpriteTimingTest, LateFramesCatchUpAtMostAHundredEntries) {
    TPage* page = CreatePage24(64, 64, 0);
    // A 1 x 1 rectangle on a page 64 wide gives 64 columns, so frames 0 to 59 all lie in the first
    // row and src.x equals the frame number.
    TSprite* s = Sprite(Call(kSpriteCreate, {P(page), I(0), I(0), I(1), I(1)}));
    std::vector<engine::TScriptValue> args{Sp(s)};
    for (int k = 0; k < 60; ++k) args.insert(args.end(), {I(k), I(10)});
    Call(kAnimateDefine, args);
    At(0);
    UpdateSprite(s);
    EXPECT_EQ(s->frame.t.index, 0);
    At(250);
    UpdateSprite(s);
    EXPECT_EQ(s->frame.t.index, 25) << "250 ms of 10 ms entries";
    EXPECT_EQ(s->src.x, 25);
    At(250 + 10000);
    UpdateSprite(s);
    EXPECT_EQ(s->frame.t.index, (25 + 100) % 60) << "at most 100 entries per update";
    EXPECT_EQ(s->frame.t.state, 2);
}

TEST_F(SpriteTimingTest, FrameWidthZeroGivesOneColumn) {
    TPage* page = CreatePage24(64, 64, 0);
    TSprite* s = Make(page);
    // The clip has width 0 and height 7. Dividing the page width by it is impossible, so one
    // column is used, and frame 3 lies at y = 3 * 7 = 21.
    Call(kSpriteClip, {Sp(s), I(0), I(0), I(0), I(7)});
    Call(kAnimateDefine, {Sp(s), I(3), I(-1)});
    UpdateSprite(s);
    EXPECT_EQ(s->src, (TRect{0, 21, 0, 7}));
}

TEST_F(SpriteTimingTest, SyncedTablesShowTheSameFrame) {
    TPage* page = CreatePage24(64, 64, 0);
    TSprite* a = Sprite(Call(kSpriteCreate, {P(page), I(0), I(0), I(1), I(1)}));
    TSprite* b = Sprite(Call(kSpriteCreate, {P(page), I(0), I(0), I(1), I(1)}));
    // The tick at 130 is 26 ms past a multiple of 300 and the tick at 270 is 166 ms past the same
    // one, kBase + 104. Both tables therefore share an entry start although they were defined 140
    // ms apart; two defines in different cycles would not have equal starts.
    At(130);
    Call(kAnimateDefineSync, {Sp(a), I(0), I(100), I(1), I(100), I(2), I(100)});
    At(270);
    Call(kAnimateDefineSync, {Sp(b), I(0), I(100), I(1), I(100), I(2), I(100)});
    // The phase is the clock's: a multiple of the 300 ms cycle of the tick.
    EXPECT_EQ(a->frame.t.entry_start, b->frame.t.entry_start);
    EXPECT_EQ(b->frame.t.entry_start % 300, 0u);
    for (int64_t t : {300, 420, 555, 999}) {
        At(t);
        UpdateSprite(a);
        UpdateSprite(b);
        EXPECT_EQ(a->src.x, b->src.x) << t;
    }
}

TEST_F(SpriteTimingTest, RefusedTablesChangeNothing) {
    TPage* page = CreatePage24(8, 8, 0);
    TSprite* s = Make(page);
    // Builds the arguments for the given number of pairs. The time can be chosen so that a refused
    // call carries a value which no accepted table has used.
    auto table = [&](int pairs, bool trailing, int32_t time = 10) {
        std::vector<engine::TScriptValue> args{Sp(s)};
        for (int k = 0; k < pairs; ++k) args.insert(args.end(), {I(k % 2), I(time)});
        if (trailing) args.push_back(I(1));
        return args;
    };
    const std::string too_many = SPRITE_TEXT_TOO_MANY;
    // A table holds 64 places. 63 pairs with a trailing frame are accepted, while 64 pairs are
    // refused in the rows below.
    Call(kAnimateDefine, table(63, true));
    EXPECT_TRUE(errors.empty()) << "63 pairs and a trailing frame fill the 64 places";
    EXPECT_EQ(s->frame.t.count, 64);
    Call(kAnimateDefine, table(3, false));
    // Copied by value, so it keeps the count and state of the accepted three-pair table for
    // comparison after each refusal.
    const TFrameAnim before = s->frame;
    struct Row {
        uint32_t id;
        int pairs;
        bool trailing;
        std::string text;
    } rows[] = {
        {kAnimateDefine, 64, false, "sprite_animate_define : " + too_many},
        {kAnimateDefineSync, 64, false, "sprite_animate_define : " + too_many},
        {kAnimateAdd, 61, false, "sprite_animate_add : " + too_many},
    };
    for (const Row& r : rows) {
        Call(r.id, table(r.pairs, r.trailing, 77));
        EXPECT_EQ(Error(), r.text);
        EXPECT_EQ(s->frame.t.count, before.t.count);
        EXPECT_EQ(s->frame.t.state, before.t.state);
        // All the places are searched, not just the three in use, since a command that wrote first
        // and checked later would leave its 77 beyond the count.
        for (int k = 0; k < kFrameEntries; ++k) EXPECT_NE(s->frame.entries[k].time, 77) << "no entry written";
    }
    // Appending counts from the 3 entries already there: 3 + 59 + 1 = 63. A lone frame then takes
    // the last place, and one more is refused.
    Call(kAnimateAdd, table(59, true));
    EXPECT_TRUE(errors.empty()) << "3 + 59 pairs and a trailing frame";
    EXPECT_EQ(s->frame.t.count, 63);
    Call(kAnimateAdd, {Sp(s), I(1)});
    EXPECT_EQ(s->frame.t.count, 64);
    Call(kAnimateAdd, {Sp(s), I(1)});
    EXPECT_EQ(Error(), "sprite_animate_add : " + too_many) << "full";
    // Alpha tables hold 32.
    Call(kAlfaDefine, table(31, true));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(s->alpha_anim.t.count, 32);
    Call(kAlfaDefine, table(32, false));
    EXPECT_EQ(Error(), "sprite_alfa_define : " + too_many);
    EXPECT_EQ(s->alpha_anim.t.count, 32);
    Call(kAlfaDefineSync, table(32, false));
    EXPECT_EQ(Error(), "sprite_alfa_define : " + too_many);
    // Only the sprite: stopped.
    Call(kAlfaDefine, {Sp(s)});
    EXPECT_EQ(s->alpha_anim.t.state, 0);
    EXPECT_EQ(s->alpha_anim.t.count, 0);
    Call(kAnimateDefine, {Sp(s)});
    EXPECT_EQ(s->frame.t.state, 0);
    EXPECT_EQ(s->frame.t.count, 0);
}

TEST_F(SpriteTimingTest, AlphaFades) {
    TPage* page = CreatePage24(8, 8, 0);
    struct Row {
        const char* name;
        int start_alpha;
        std::vector<int32_t> set;  // sprite_alfa_set arguments after the sprite
        std::vector<std::pair<int64_t, int>> steps;
        int end_state;
    } rows[] = {
        {"rises linearly", 0, {255, 1000}, {{0, 0}, {500, 127}, {999, 254}, {1000, 255}}, 0},
        {"falls", 200, {0, 100}, {{50, 100}, {100, 0}}, 0},
        {"at once", 10, {90}, {{0, 90}}, 0},
        {"time 0: at once", 10, {90, 0}, {{0, 90}}, 0},
        {"a long fade keeps its alpha", 0, {255, 10000000}, {{5000000, 127}, {10000000, 255}}, 0},
    };
    // Values truncate: 255 * 500 / 1000 = 127.5 gives 127, and 999 ms gives 254, so 255 appears no
    // earlier than the end. In the long fade alpha times elapsed time reaches 2550000000, which is
    // beyond int32.
    for (const Row& r : rows) {
        At(0);
        TSprite* s = Make(page);
        s->alpha = r.start_alpha;
        std::vector<engine::TScriptValue> args{Sp(s)};
        for (int32_t v : r.set) args.push_back(I(v));
        Call(kAlfaSet, args);
        for (const auto& [at, alpha] : r.steps) {
            At(at);
            UpdateSprite(s);
            EXPECT_EQ(s->alpha, alpha) << r.name << " at " << at;
        }
        EXPECT_EQ(s->alpha_anim.t.state, r.end_state) << r.name;
        Call(kSpriteRelease, {Sp(s)});
    }
}

TEST_F(SpriteTimingTest, AlphaTablesAndTlSet) {
    TPage* page = CreatePage24(8, 8, 0);
    TSprite* s = Make(page);
    s->alpha = 100;
    At(0);
    // Each alpha is the goal of its time span, not a value held for it as in frame tables. From
    // 100 to 200 in 100 ms gives 150 at 50; from 200 to 0 gives 100 at 150; the trailing 50 is set
    // when the second span ends at 200.
    Call(kAlfaDefine, {Sp(s), I(200), I(100), I(0), I(100), I(50)});
    UpdateSprite(s);
    EXPECT_EQ(s->alpha, 100) << "starts from the current alpha";
    At(50);
    UpdateSprite(s);
    EXPECT_EQ(s->alpha, 150);
    At(150);
    UpdateSprite(s);
    EXPECT_EQ(s->alpha, 100);
    At(250);
    UpdateSprite(s);
    EXPECT_EQ(s->alpha, 50) << "ends on its trailing value";
    EXPECT_EQ(s->alpha_anim.t.state, 0);
    // sprite_tl_set without a fade changes nothing.
    Call(kTlSet, {Sp(s), I(9)});
    At(300);
    UpdateSprite(s);
    EXPECT_EQ(s->alpha, 50);
    // With a fade it settles on the alpha and stops.
    Call(kAlfaSet, {Sp(s), I(250), I(1000)});
    At(400);
    UpdateSprite(s);
    // The command only prepares the stop: the state is still 1 right after it, and the next update
    // sets alpha to 9 and ends the fade.
    Call(kTlSet, {Sp(s), I(9)});
    EXPECT_EQ(s->alpha_anim.t.state, 1);
    At(410);
    UpdateSprite(s);
    EXPECT_EQ(s->alpha, 9);
    EXPECT_EQ(s->alpha_anim.t.state, 0);
}

TEST_F(SpriteTimingTest, Waits) {
    TPage* page = CreatePage24(8, 8, 0);
    TSprite* s = Make(page);
    const int32_t id = static_cast<int32_t>(s->id);
    Call(kSpriteMove, {Sp(s), I(10), I(10), I(100)});
    // A waiting command asks to be run again and puts the thread to sleep until the next tick, so
    // the wait is a poll and not a sleep for the whole move.
    EXPECT_EQ(RunWait(kSpriteMoveWait, id), 1);
    EXPECT_EQ(engine::CurrentFrame()->wake_time, engine::AsDeadline(engine::GetVmTick() + 1));
    // The main thread under a screen lock: no frame would come.
    LockScreen();
    // Ending the wait also clears wake_time; the deadline left by the call before would otherwise
    // still stand.
    EXPECT_EQ(RunWait(kSpriteMoveWait, id), 0);
    EXPECT_EQ(engine::CurrentFrame()->wake_time, 0u);
    // Another thread waits on.
    engine::TScriptThread* other = engine::CreateScriptThread(5);
    engine::SelectThread(other);
    EXPECT_EQ(RunWait(kSpriteMoveWait, id), 1);
    // The main thread is selected again before the other is destroyed, because the checks that
    // follow use CurrentFrame and RunWait on the current thread.
    engine::SelectThread(thread);
    engine::DestroyThread(other);
    UnlockScreen();
    // Released mid-wait: reported, ended.
    Call(kSpriteRelease, {Sp(s)});
    ::testing::internal::CaptureStderr();
    // The failure goes to stderr, so it is captured there and not read through Error(). The wait
    // must end, since a released sprite can never arrive.
    EXPECT_EQ(RunWait(kSpriteMoveWait, id), 0);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("sprite_move_wait : " SPRITE_TEXT_NO_SPRITE),
              std::string::npos);
    EXPECT_EQ(engine::CurrentFrame()->wake_time, 0u);
    // The table waits end on a wrap or a stop.
    TSprite* t = Make(page);
    Call(kAlfaSet, {Sp(t), I(200), I(100)});
    EXPECT_EQ(RunWait(kAlfaWait, static_cast<int32_t>(t->id)), 1);
    At(100);
    // The fade ends in the update, so moving the clock alone is not enough before the wait is
    // asked again.
    UpdateSprite(t);
    EXPECT_EQ(RunWait(kAlfaWait, static_cast<int32_t>(t->id)), 0);
}

TEST_F(SpriteTimingTest, AMoveAcrossTheClockWrap) {
    TPage* page = CreatePage24(8, 8, 0);
    TSprite* s = Make(page);
    s->x = 0, s->y = 0;
    At(100);  // 200 ms before the wrap
    Call(kSpriteMove, {Sp(s), I(1000), I(0), I(1000)});
    // The raw tick goes from 0xFFFFFF38 to 300, a smaller number. Unsigned subtraction still
    // yields 500 ms, half of the move, hence x = 500.
    At(600);  // past the wrap
    UpdateSprite(s);
    EXPECT_EQ(s->x, 500);
    EXPECT_EQ(s->move.state, 1);
}

}  // namespace
