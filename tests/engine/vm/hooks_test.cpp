// Event hooks: registration order, raising with arguments and results,
// hooks of ended owners, removal, thread-targeted raises, purges and pins.
#include <regex>

#include "engine/files/crc.h"
#include "engine/vm/hooks.h"
#include "engine/vm/thread_commands.h"
#include "interp_fixture.h"

using namespace engine;

namespace {

// "#name" in a source becomes the decimal CRC-32 of name (a function key).
std::string Keys(const std::string& source) {
    // The text between two matches is copied as it is, and last marks where the previous match
    // ended. In "push.i #h1" the match starts at 7 and is 3 long, so "push.i " is copied, the
    // number follows, and last becomes 10. Any # before a letter, digit or underscore is replaced,
    // also inside strings.
    std::string out;
    std::regex re("#([A-Za-z0-9_]+)");
    auto begin = std::sregex_iterator(source.begin(), source.end(), re);
    size_t last = 0;
    for (auto it = begin; it != std::sregex_iterator(); ++it) {
        out += source.substr(last, it->position() - last);
        out += std::to_string(CalcCrc32((*it)[1].str()));
        last = it->position() + it->length();
    }
    // Adds what follows the last match, or the whole source when there was none.
    return out + source.substr(last);
}

// Handlers h1, h2, h3 capture their number; "args" captures its count cell
// and its two arguments.
const char kHandlers[] = R"(
    h1:
    push.i 1
    builtin.pop capture 1
    ret
    h2:
    push.i 2
    builtin.pop capture 1
    ret
    h3:
    push.i 3
    builtin.pop capture 1
    ret
    args:
    load int|frame 0 -1
    builtin.pop capture 1
    load int|frame 0 -2
    builtin.pop capture 1
    load str|frame 0 -3
    builtin.pop capture 1
    ret
)";
// Exports the handlers by name. Without these entries a lookup by the CRC-32 of the name, by a
// script or by Handler, would find no address.
const char kHandlerTable[] = ".func \"h1\" h1\n.func \"h2\" h2\n.func \"h3\" h3\n.func \"args\" args\n";

class Hooks : public vmtest::InterpTest {
protected:
    // The base class sets up the machine first. The hook list and its lock are global, so both are
    // cleared before each test as well as after it.
    void SetUp() override {
        InterpTest::SetUp();
        RegisterHookAndThreadCommands();
        FreeAllHooks();
        SetHookLock(0);
    }
    // Hooks refer to threads and to code addresses, so they go before the base class takes down
    // what they point to.
    void TearDown() override {
        FreeAllHooks();
        SetHookLock(0);
        InterpTest::TearDown();
    }
    // The handlers stand behind main's ret, so main does not run into them. Keys runs over the
    // joined source, so a body can write #h1 for a handler's key.
    TScriptObject* StartMain(const std::string& body) {
        return Start(Keys(std::string(".entry main\n") + kHandlerTable + "main:\n" + body + "\nret\n" +
                          kHandlers));
    }
    // Works only after StartMain, since the address comes from the loaded object.
    CodeAddress Handler(const char* name) { return LookupFunctionAddress(CalcCrc32(name), nullptr); }
    std::vector<int32_t> Ints() const {
        std::vector<int32_t> v;
        for (const auto& c : vmtest::CapturedCells()) v.push_back(c.i);
        return v;
    }
};

// A raise pushes one call per matching hook in list order, so the last one pushed is on top and
// runs first. event_add appends and event_add_first puts its hook at the head. In the second row
// the list is h3, h1, h2, and the handlers run as h2, h1, h3.
TEST_F(Hooks, HandlersOfOneThreadRunInReverseListOrder) {
    struct Row {
        const char* name;
        const char* adds;
        std::vector<int32_t> order;
    };
    const Row rows[] = {
        {"later event_add runs first",
         "push.i #h1\npush.s \"ev\"\nbuiltin.pop event_add 2\n"
         "push.i #h2\npush.s \"ev\"\nbuiltin.pop event_add 2\n",
         {2, 1}},
        {"event_add_first runs last",
         "push.i #h1\npush.s \"ev\"\nbuiltin.pop event_add 2\n"
         "push.i #h2\npush.s \"ev\"\nbuiltin.pop event_add 2\n"
         "push.i #h3\npush.s \"ev\"\nbuiltin.pop event_add_first 2\n",
         {2, 1, 3}},
        {"a duplicate registration runs twice",
         "push.i #h1\npush.s \"ev\"\nbuiltin.pop event_add 2\n"
         "push.i #h1\npush.s \"ev\"\nbuiltin.pop event_add 2\n",
         {1, 1}},
        {"other events stay silent",
         "push.i #h1\npush.s \"other\"\nbuiltin.pop event_add 2\n"
         "push.i #h2\npush.s \"ev\"\nbuiltin.pop event_add 2\n",
         {2}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FreeAllHooks();
        FreeAllScriptObjects();
        vmtest::CapturedCells().clear();
        ResetThread(thread);
        StartMain(std::string(row.adds) + "push.s \"ev\"\nbuiltin.pop event_raise 1\npush.i 9\nbuiltin.pop capture 1");
        Turn();
        std::vector<int32_t> expected = row.order;
        expected.push_back(9);  // the raiser goes on after its handlers
        EXPECT_EQ(Ints(), expected);
    }
}

// The event name is pushed last and is taken off before the handler is called. Of the three cells
// given to event_raise the handler sees two: a count of 2, then 7 as argument 1 and "x" as
// argument 2.
TEST_F(Hooks, RaiseGivesHandlersTheArgumentsAfterTheName) {
    for (int discard : {1, 0}) {
        SCOPED_TRACE(discard ? "result discarded" : "result kept");
        FreeAllHooks();
        FreeAllScriptObjects();
        vmtest::CapturedCells().clear();
        ResetThread(thread);
        StartMain(std::string("push.i #args\npush.s \"ev\"\nbuiltin.pop event_add 2\n"
                              "push.i 77\n"  // a cell below the call that must stay
                              "push.s \"x\"\npush.i 7\npush.s \"ev\"\n") +
                  (discard ? "builtin.pop event_raise 3" : "builtin event_raise 3"));
        Turn();
        ASSERT_EQ(vmtest::CapturedCells().size(), 3u);
        EXPECT_EQ(vmtest::CapturedCells()[0].i, 2);  // the count cell
        EXPECT_EQ(vmtest::CapturedCells()[1].i, 7);
        EXPECT_EQ(vmtest::CapturedCells()[2].text, "x");
        // The dummy cell and the 77 make 2. When the result is kept, the raise leaves a 0 above
        // them, which makes 3.
        ASSERT_EQ(Sp(), discard ? 2 : 3);
        EXPECT_EQ(thread->stack[1].i, 77);
        if (!discard) EXPECT_EQ(thread->stack[2].i, 0);
    }
}

// The hooks belong to another thread, so the calls are stacked there and wait, while the raiser's
// own depth stays 0. No turn is run, which leaves the new frames in place to be examined.
TEST_F(Hooks, HandlerCallGoesOntoTheOwnerWithCopiesOfTheArguments) {
    StartMain("");
    TScriptThread* other = CreateScriptThread(-1);
    AddHook(other->id, 55, Handler("args"));
    AddHook(other->id, 55, Handler("h1"));
    TScriptValue text = MakeString("shared");
    // A plain pointer that holds no reference of its own. It can be used after the raise because
    // the owner's stack still holds the string, and it must not be used once that thread is
    // destroyed.
    TScriptString* s = text.str;
    PushValue(text);
    PushInt(4);
    FireHook(55, 2, 0);
    EXPECT_EQ(Sp(), 1);       // the raiser's arguments left its stack
    EXPECT_EQ(thread->depth, 0);
    ASSERT_EQ(other->depth, 2);
    EXPECT_EQ(s->refs, 2);    // one copy per pushed call
    // The hook added last is in the top frame, which is the reverse running order seen in the
    // scripts.
    EXPECT_EQ(other->frames[2].ip, Handler("h1"));
    EXPECT_EQ(other->frames[1].ip, Handler("args"));
    EXPECT_EQ(other->frames[1].discard_result, 1);
    const TCallFrame& f = other->frames[1];
    EXPECT_EQ(other->stack[f.base - 1].i, 2);
    EXPECT_EQ(other->stack[f.base - 2].i, 4);
    EXPECT_EQ(other->stack[f.base - 3].str, s);
    // Building calls on the other thread must not leave that thread selected.
    EXPECT_EQ(CurrentThread(), thread);
    DestroyThread(other);
}

// The id 987654 belongs to no thread. Only a raise of the hook's own event notices this and drops
// the hook, unless the hook is pinned or the list is locked.
TEST_F(Hooks, HookOfAGoneOwnerIsDroppedByTheNextRaise) {
    struct Row {
        const char* name;
        bool pinned, locked;
        int32_t left;
    };
    const Row rows[] = {
        {"unpinned goes", false, false, 0},
        {"pinned stays", true, false, 1},
        {"locked stays", false, true, 1},
    };
    StartMain("");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        FreeAllHooks();
        THook* h = AddHook(987654, 7, Handler("h1"));
        h->pinned = row.pinned;
        SetHookLock(row.locked);
        FireHook(8, 0, 0);  // another key: untouched
        EXPECT_EQ(HookList.count, 1);
        FireHook(7, 0, 0);
        EXPECT_EQ(HookList.count, row.left);
        // The lock is lifted at the end of each row so that it does not carry over into the next
        // one.
        SetHookLock(0);
    }
}

// The -1 selects the calling thread. Every matching hook is called there, whoever owns it, and the
// order is that of the list, not the reverse as with event_raise. The hooks can be added after
// StartMain because the script runs only at Turn.
TEST_F(Hooks, RaiseOnAThreadCallsEveryHandlerThereInListOrder) {
    StartMain("push.s \"ev\"\npush.i -1\nbuiltin.pop event_raise_thread 2");
    TScriptThread* other = CreateScriptThread(-1);
    AddHook(other->id, CalcCrc32("ev"), Handler("h1"));
    AddHook(thread->id, CalcCrc32("ev"), Handler("h2"));
    AddHook(987654, CalcCrc32("ev"), Handler("h3"));  // owner gone: still called, kept
    Turn();
    EXPECT_EQ(Ints(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(other->depth, 0);
    EXPECT_EQ(HookList.count, 3);
    // A thread that does not exist gets nothing; the arguments still go.
    PushString("arg");
    FireThreadHooks(CalcCrc32("ev"), 123456, 1, 0);
    EXPECT_EQ(Sp(), 1);
    EXPECT_EQ(thread->depth, 0);
    DestroyThread(other);
}

// Six hooks are set up, and four of them each miss one condition: another handler, another event,
// another owner, or pinned. The two equal ones that fit are both removed by a single call, so 6
// becomes 4.
TEST_F(Hooks, RemoveTakesOnlyTheCallersUnpinnedMatchingHooks) {
    StartMain("push.i #h1\npush.s \"ev\"\nbuiltin.pop event_remove 2");
    const uint32_t ev = CalcCrc32("ev");
    AddHook(0, ev, Handler("h1"));
    AddHook(0, ev, Handler("h1"));
    AddHook(0, ev, Handler("h2"));
    AddHook(0, CalcCrc32("other"), Handler("h1"));
    AddHook(5, ev, Handler("h1"));
    AddHook(0, ev, Handler("h1"))->pinned = 1;
    SetHookLock(1);
    Turn();
    EXPECT_EQ(HookList.count, 6);  // the lock keeps them all
    SetHookLock(0);
    // Run the script again without a thread reset (which would purge too).
    thread->state = kThreadRunning;
    // The first run ended the script, so the bottom frame is pointed at the entry again after the
    // thread is marked as running.
    thread->frames[0].ip = EntryAddress(*ScriptObjectList);
    Turn();
    EXPECT_EQ(HookList.count, 4);
    for (THook* h = HookList.head; h; h = h->next) {
        EXPECT_FALSE(h->owner == 0 && h->event_key == ev && h->handler == Handler("h1") && !h->pinned);
    }
}

// Destroying the other thread removes its unpinned hook, which takes the count from 3 to 2. A
// locked list then resists both kinds of purge.
TEST_F(Hooks, ThreadResetAndPurgesSparePinnedHooks) {
    StartMain("");
    TScriptThread* other = CreateScriptThread(-1);
    AddHook(other->id, 1, Handler("h1"));
    AddHook(other->id, 2, Handler("h1"))->pinned = 1;
    AddHook(thread->id, 3, Handler("h1"));
    DestroyThread(other);
    EXPECT_EQ(HookList.count, 2);
    SetHookLock(1);
    PurgeHooks();
    PurgeThreadHooks(thread->id);
    EXPECT_EQ(HookList.count, 2);
    SetHookLock(0);
    PinAllHooks();
    PurgeHooks();
    EXPECT_EQ(HookList.count, 2);
    // PinAllHooks affects only the hooks present when it is called. This later one is unpinned, so
    // the purge takes it and the count returns from 3 to 2.
    AddHook(thread->id, 4, Handler("h1"));
    PurgeHooks();
    EXPECT_EQ(HookList.count, 2);
}

}  // namespace
