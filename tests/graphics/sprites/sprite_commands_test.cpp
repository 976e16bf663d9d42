// The sprite commands' arguments, messages, hiding and stacking order.
#include <gtest/gtest.h>

#include <string>

#include "engine/vm/command_index.h"
#include "graphics/pages/page_texts.h"
#include "graphics/sprites/sprite_texts.h"
#include "tests/graphics/sprites/sprite_fixture.h"

using namespace graphics;
using namespace spritetest;

namespace {

// Drives the sprite commands by id through the fixture's Call and checks three things: the value
// returned, the messages collected in errors, and the state of the sprites and of the dirty grids
// they draw onto. The sprites hang in one linked list whose head is the topmost, and a new sprite
// becomes the head, so tests build a wanted order by creating from the bottom up. Handles are ids,
// not pointers, so a test that needs a released sprite's id must copy it before the release.
// Table-driven tests run many argument sets through the same checks.
TEST_F(SpriteTest, EveryIndexedSpriteCommandHasItsHandler) {
    int seen = 0;
    for (size_t k = 0; k < engine::kCommandIndexSize; ++k) {
        const engine::TCommandInfo& c = engine::kCommandIndex[k];
        if (std::string(c.family) != "sprites") continue;
        ++seen;
        const engine::TBuiltinEntry* e = engine::FindBuiltin(c.id);
        ASSERT_NE(e, nullptr) << c.name;
        EXPECT_EQ(e->kind, c.kind) << c.name;
        EXPECT_STREQ(e->name, c.name);
    }
    // Guards against a filter that matches nothing, which would let the loop pass without a check.
    // A sprite command added to the index needs this number raised.
    EXPECT_EQ(seen, 18);
}

// The prefix and the message macro are adjacent literals, joined when compiled, so the comparison
// covers the exact spacing around the colon.
const std::string kNoPage = "sprite_create : " PAGE_TEXT_NO_PAGE;
const std::string kArgs = "sprite_create : " SPRITE_TEXT_CREATE_ARGS;
const std::string kNoDest = "sprite_create : " PAGE_TEXT_NO_DEST;
const std::string kZero = "sprite_create : " SPRITE_TEXT_ZERO_SIZE;

TEST_F(SpriteTest, CreateArgumentsAndMessages) {
    TPage* page = CreatePage24(20, 10, 0);
    TPage* other = CreatePage24(30, 30, 0);
    // The page is not in args, so a row with three values is a call with four arguments. A wrong
    // count is reported but the sprite is still made, whereas a bad page or destination makes
    // none.
    struct Row {
        const char* name;
        std::vector<int32_t> args;  // after the page; -1000 stands for `other`
        bool page_ok;
        std::vector<std::string> errors;
        bool made;
        TRect src;
        bool on_other;
    } rows[] = {
        {"only the page", {}, true, {}, true, {0, 0, 20, 10}, false},
        {"four arguments", {1, 2, 3}, true, {kArgs}, true, {0, 0, 20, 10}, false},
        {"a rectangle", {1, 2, 3, 4}, true, {}, true, {1, 2, 3, 4}, false},
        {"zero width", {0, 0, 0, 10}, true, {kZero}, true, {0, 0, 1, 10}, false},
        {"negative height", {0, 0, 5, -3}, true, {kZero}, true, {0, 0, 5, 1}, false},
        {"a destination", {1, 1, 5, 5, -1000}, true, {}, true, {1, 1, 5, 5}, true},
        {"seven arguments", {1, 1, 5, 5, -1000, 9}, true, {kArgs}, true, {1, 1, 5, 5}, true},
        {"no destination", {1, 1, 5, 5, 12345}, true, {kNoDest}, false, {}, false},
        {"no page", {}, false, {kNoPage}, false, {}, false},
    };
    for (const Row& r : rows) {
        // 7777 takes the place of a handle that names no page.
        std::vector<engine::TScriptValue> args{r.page_ok ? P(page) : I(7777)};
        for (int32_t v : r.args) args.push_back(v == -1000 ? P(other) : I(v));
        const int before = CountSprites();
        const int32_t id = Call(kSpriteCreate, args);
        // Rows without messages follow rows with one, so this also relies on errors holding just
        // the last call's messages.
        EXPECT_EQ(errors, r.errors) << r.name;
        TSprite* s = Sprite(id);
        // A failed create must return an id that resolves to no sprite; the count below then shows
        // that none was left behind in the list.
        ASSERT_EQ(s != nullptr, r.made) << r.name;
        EXPECT_EQ(CountSprites(), before + (r.made ? 1 : 0)) << r.name;
        if (!s) continue;
        EXPECT_EQ(s->src, r.src) << r.name;
        EXPECT_EQ(s->dest, r.on_other ? other : front) << r.name;
        EXPECT_EQ(s->x, 100000) << r.name;
        EXPECT_EQ(s->y, 100000) << r.name;
        // A new sprite founds its own group, named by its own id.
        EXPECT_EQ(s->group, s->id) << r.name;
        EXPECT_EQ(SpriteList, s) << r.name << ": new sprites go on top";
        EXPECT_EQ(s->transform.on, 0) << r.name;
        EXPECT_EQ(s->scale_x.current, 1.0f);
        EXPECT_EQ(s->rotation.current, 0.0f);
    }
    TSprite* m = Sprite(Call(kSpriteCreateModify, {P(page)}));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->transform.on, 1);
    // These are the rows with a destination and with seven arguments. The failed row with a bad
    // destination must not have added a user, and the last sprite draws onto the front page.
    EXPECT_EQ(FindDirtyGrid(other)->users, 2) << "two sprites draw onto it";
}

TEST_F(SpriteTest, IdsAreNeitherPagesNorReused) {
    TPage* page = CreatePage24(4, 4, 0);
    TSprite* a = Make(page);
    // The id is copied now because the sprite itself is gone after the release.
    const uint32_t first = a->id;
    // The test is inverted: 0 means the id is a sprite. Pages and sprites are told apart by id
    // alone, so a page's id must fail here.
    EXPECT_EQ(IsNotSprite(first), 0);
    EXPECT_EQ(IsNotPage(first), 1);
    EXPECT_EQ(IsNotSprite(page->id), 1);
    Call(kSpriteRelease, {Sp(a)});
    EXPECT_EQ(IsNotSprite(first), 1);
    TSprite* b = Make(page);
    EXPECT_NE(b->id, first);
    // Asking whether something is a sprite is not an error, so zero and a released id both give 0
    // without a message.
    EXPECT_EQ(Call(kIsSprite, {I(0)}), 0);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Call(kIsSprite, {I(static_cast<int32_t>(first))}), 0);
    EXPECT_EQ(Call(kIsSprite, {Sp(b)}), 1);
    EXPECT_EQ(Call(kSpriteGetPage, {Sp(b)}), static_cast<int32_t>(page->id));
    EXPECT_EQ(Call(pagetest::kGetAlfaPage, {Sp(b)}), 0) << "get_alfapage takes a sprite";
    EXPECT_TRUE(errors.empty());
}

TEST_F(SpriteTest, StaleHandlesReportAndChangeNothing) {
    TPage* page = CreatePage24(8, 8, 0);
    TSprite* live = Make(page);
    TSprite* gone = Make(page);
    const int32_t released = static_cast<int32_t>(gone->id);
    Call(kSpriteRelease, {Sp(gone)});
    const std::string no = SPRITE_TEXT_NO_SPRITE;
    struct Row {
        uint32_t id;
        std::string text;
        std::vector<engine::TScriptValue> rest;  // after the handle
    } rows[] = {
        {kSpritePush, "sprite_push: " + no, {}},
        {kSpritePop, "sprite_pop: " + no, {}},
        {kSpriteClip, "sprite_clip: " + no, {I(0), I(0), I(2), I(2)}},
        {kSpritePaste, "sprite_paste : " + no, {P(page)}},
        {kSpriteRelease, "sprite_release : " + no, {}},
        {kSpriteAutoRelease, "sprite_page_auto_release : " + no, {}},
        {kSpriteGetPage, "ps_sprite_get_page: " + no, {}},
        {kSpriteLenX, "sprite_len_x : " + no, {}},
        {kSpriteLenY, "sprite_len_x : " + no, {}},
        {kPriorityLow, "sprite_priority_low : " SPRITE_TEXT_NO_FIRST, {Sp(live)}},
        {kPriorityHigh, "sprite_priority_high : " SPRITE_TEXT_NO_FIRST, {Sp(live)}},
        {kPriorityLowSingle, "sprite_priority_low_single : " SPRITE_TEXT_NO_FIRST, {Sp(live)}},
        {kPriorityHighSingle, "sprite_priority_high_single : " SPRITE_TEXT_NO_FIRST, {Sp(live)}},
        {kIsSprite, "", {}},
    };
    for (const Row& r : rows) {
        // Three ways to be wrong: no handle, an id that was valid once, and a live id of the wrong
        // kind.
        for (int32_t handle : {0, released, static_cast<int32_t>(page->id)}) {
            std::vector<engine::TScriptValue> args{I(handle)};
            args.insert(args.end(), r.rest.begin(), r.rest.end());
            // A copy by value, so the checks after the call compare the live sprite with its state
            // before it.
            const TSprite before = *live;
            EXPECT_EQ(Call(r.id, args), 0) << r.text << " " << handle;
            // An empty text stands for a command that must report nothing, not for an empty
            // message.
            EXPECT_EQ(errors, r.text.empty() ? std::vector<std::string>{} : std::vector<std::string>{r.text})
                << handle;
            EXPECT_EQ(Order(), std::vector<TSprite*>{live}) << r.text;
            EXPECT_EQ(live->hide, before.hide) << r.text;
            EXPECT_EQ(live->src, before.src) << r.text;
            EXPECT_EQ(live->group, before.group) << r.text;
        }
    }
    // The second argument of the priority commands.
    const char* names[] = {"sprite_priority_low", "sprite_priority_high", "sprite_priority_low_single",
                           "sprite_priority_high_single"};
    const uint32_t ids[] = {kPriorityLow, kPriorityHigh, kPriorityLowSingle, kPriorityHighSingle};
    for (int k = 0; k < 4; ++k) {
        // The first handle is good this time, so the error can only come from the second.
        EXPECT_EQ(Call(ids[k], {Sp(live), I(released)}), 0);
        EXPECT_EQ(Error(), std::string(names[k]) + " : " SPRITE_TEXT_NO_SECOND);
    }
    EXPECT_EQ(Call(kSpritePaste, {Sp(live), I(released)}), 0);
    EXPECT_EQ(Error(), "sprite_paste : " SPRITE_TEXT_NO_TARGET);
}

TEST_F(SpriteTest, ClipAndLengths) {
    TPage* page = CreatePage24(40, 40, 0);
    TSprite* s = Make(page);
    s->x = 3, s->y = 4;
    graphics::TDirtyGrid* g = FindDirtyGrid(front);
    // Read once to drop the marks left by the setup, so that the next reading shows the clip's
    // marks alone.
    Marked(g);
    EXPECT_EQ(Call(kSpriteClip, {Sp(s), I(10), I(12), I(5), I(6)}), 0);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(s->src, (TRect{10, 12, 5, 6}));
    EXPECT_EQ(s->initial_x, 0) << "the initial origin stays";
    // Both areas start at (3, 4), so the old 40 by 40 one contains the new 5 by 6 one and is the
    // whole result. Marking only the new area would leave the old pixels on screen.
    EXPECT_EQ(Marked(g), (TRect{3, 4, 40, 40})) << "the old rectangle's place and the new one";
    EXPECT_EQ(Call(kSpriteLenX, {Sp(s)}), 5);
    EXPECT_EQ(Call(kSpriteLenY, {Sp(s)}), 6);
    EXPECT_EQ(Call(kSpriteClip, {Sp(s), I(1), I(2), I(0), I(-4)}), 0);
    EXPECT_EQ(Error(), kZero);
    // Unlike sprite_create, which raises a zero or negative size to 1, the clip reports it and
    // stores it unchanged.
    EXPECT_EQ(s->src, (TRect{1, 2, 0, -4})) << "kept as given";
}

TEST_F(SpriteTest, PushAndPop) {
    TPage* page = CreatePage24(8, 8, 0);
    TSprite* a = Make(page);
    TSprite* b = Make(page);
    // Without an argument the command acts on all sprites. Each push lowers hide by one, so two
    // pushes and one pop leave -1, and a sprite is shown again only at 0.
    Call(kSpritePush, {});
    Call(kSpritePush, {});
    Call(kSpritePop, {});
    EXPECT_EQ(a->hide, -1);
    EXPECT_EQ(b->hide, -1);
    Call(kSpritePop, {});
    EXPECT_EQ(a->hide, 0);
    // A surplus pop is not saved up: hide stays at 0, so the single push that follows is enough to
    // hide b.
    Call(kSpritePop, {});
    EXPECT_EQ(a->hide, 0) << "never above 0";
    Call(kSpritePush, {Sp(b)});
    EXPECT_EQ(a->hide, 0);
    EXPECT_EQ(b->hide, -1);
    a->x = 10, a->y = 20;
    graphics::TDirtyGrid* g = FindDirtyGrid(front);
    Marked(g);
    Call(kSpritePush, {Sp(a)});
    EXPECT_EQ(Marked(g), TRect{}) << "hiding marks nothing";
    Call(kSpritePop, {Sp(a)});
    // The mark comes from the pop, which brings hide back to 0 and so makes the sprite visible at
    // (10, 20).
    EXPECT_EQ(Marked(g), (TRect{10, 20, 8, 8})) << "shown again: its rectangle";
}

// Three sprites a (top), b, c (bottom), b and c in one group; then d, on
// top, is moved relative to another.
TEST_F(SpriteTest, PriorityOrderAndGroups) {
    // The plain commands move s past the whole run of o's group, while the single ones put it
    // right next to o. From the order d, a, b, c with b and c grouped, raising d to c gives a, d,
    // b, c, but the single form gives a, b, d, c. With one argument s goes to the very top or
    // bottom and keeps its group.
    TPage* page = CreatePage24(4, 4, 0);
    struct Row {
        const char* name;
        uint32_t command;
        char s, o;              // o = 0: one argument
        std::string order;      // head first
        char group_of;          // whose founder's group s ends in
    } rows[] = {
        {"high of d to c: above the run", kPriorityHigh, 'd', 'c', "adbc", 'c'},
        {"high single of d to c", kPriorityHighSingle, 'd', 'c', "abdc", 'c'},
        {"low of d to b: below the run", kPriorityLow, 'd', 'b', "abcd", 'b'},
        {"low single of d to b", kPriorityLowSingle, 'd', 'b', "abdc", 'b'},
        {"low of d to a", kPriorityLow, 'd', 'a', "adbc", 'a'},
        {"high of d to a", kPriorityHigh, 'd', 'a', "dabc", 'a'},
        {"low alone", kPriorityLow, 'a', 0, "dbca", 'a'},
        {"high alone", kPriorityHigh, 'c', 0, "cdab", 'c'},
        {"s = o, high", kPriorityHigh, 'b', 'b', "dabc", 'b'},
        {"s = o, low single", kPriorityLowSingle, 'c', 'c', "dabc", 'c'},
        {"s ends o's run: stays", kPriorityLow, 'c', 'b', "dabc", 'b'},
        {"s ends o's run toward the head: stays", kPriorityHigh, 'b', 'c', "dabc", 'c'},
        {"s inside o's run, moved to its end", kPriorityHigh, 'c', 'c', "dacb", 'c'},
        {"s below o's run, high", kPriorityHigh, 'c', 'b', "dacb", 'b'},
        {"s just above o, low single", kPriorityLowSingle, 'b', 'c', "dacb", 'b'},
    };
    for (const Row& r : rows) {
        // Each row needs the same starting order, as the command before it has moved and regrouped
        // sprites.
        DestroyAllSprites();
        RegisterSpriteCommands();
        CreateFrontPageGrid(1);
        TSprite* all[3];
        for (int k = 2; k >= 0; --k) all[k] = Make(page);  // c, b, a: a ends on top
        all[2]->group = all[1]->id;                      // c joins b's group
        TSprite* d = Make(page);
        auto by = [&](char n) { return n == 'd' ? d : all[n - 'a']; };
        // Read before the call, because the command may change the group of s, and s can be the
        // very sprite named here.
        const uint32_t want_group = by(r.group_of)->group;
        std::vector<engine::TScriptValue> args{Sp(by(r.s))};
        if (r.o) args.push_back(Sp(by(r.o)));
        Call(r.command, args);
        EXPECT_TRUE(errors.empty()) << r.name;
        std::string order;
        // d is not in the array, so it is named apart; for the others the position in the array
        // gives the letter, so index 2 is c.
        for (TSprite* s : Order()) order += s == d ? 'd' : static_cast<char>('a' + (std::find(all, all + 3, s) - all));
        EXPECT_EQ(order, r.order) << r.name;
        EXPECT_EQ(by(r.s)->group, want_group) << r.name;
        // The links hold both ways.
        TSprite* last = nullptr;
        // Following next while checking prev against the sprite just left catches a link mended on
        // one side only. The head must have a null prev, and the last sprite reached must be the
        // recorded tail.
        for (TSprite* s = SpriteList; s; s = s->next) {
            EXPECT_EQ(s->prev, last) << r.name;
            last = s;
        }
        EXPECT_EQ(SpriteListTail(), last) << r.name;
    }
}

}  // namespace
