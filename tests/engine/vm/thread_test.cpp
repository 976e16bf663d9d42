// Script threads: creation, ids, list order, reset/destroy, frames, the
// stack helpers, the built-in epilogue and orphan ending.
#include "engine/library/random.h"
#include "engine/system/mainwindow.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "platform/sjis.h"
#include "vm_fixture.h"

using namespace engine;

namespace {

// Tests script threads without running any script: they are created, reset, linked and destroyed
// directly, and their fields are then read. The fixture supplies one current thread with id 0, and
// new threads go in front of it in the list. The stack helpers work on the current thread, whose
// stack begins with a dummy cell, so an empty stack has sp 1. Code arrays here merely provide
// addresses and are never executed. A test that destroys the fixture's thread also clears its
// pointer.
class Threads : public vmtest::VmFixture {};

TEST_F(Threads, NewThreadStartsEmptyAtTheHeadAndIsNotCurrent) {
    TScriptThread* t = CreateScriptThread(77);
    EXPECT_EQ(GetThreadListHead(), t);
    EXPECT_EQ(t->next, thread);
    EXPECT_EQ(ThreadList.tail, thread);
    EXPECT_EQ(GetThreadCount(), 2);
    EXPECT_EQ(CurrentThread(), thread);
    EXPECT_EQ(t->id, 77);
    EXPECT_EQ(t->depth, 0);
    EXPECT_EQ(t->state, kThreadRunning);
    // Both start at 1 because cell 0 is the dummy, an integer 0 that is never popped.
    EXPECT_EQ(t->frames[0].base, 1);
    EXPECT_EQ(t->frames[0].sp, 1);
    EXPECT_EQ(t->frames[0].ip, nullptr);
    EXPECT_EQ(t->stack_capacity, 1024);
    EXPECT_EQ(t->variables.capacity, 1024);
    EXPECT_EQ(t->stack[0].type, kTypeInt);
    EXPECT_EQ(t->stack[0].scope, kScopeLocal);
    EXPECT_EQ(t->stack[0].i, 0);
    EXPECT_EQ(FindThreadById(77), t);
    EXPECT_EQ(FindThreadById(0), thread);
    EXPECT_EQ(FindThreadById(5), nullptr);
}

TEST_F(Threads, FirstFreshIdIsSeededFromTheRandomSequence) {
    // Find a seed whose first draw is a multiple of 16386 to cover the "or 1".
    uint32_t zero_seed = 0;
    // About one draw in 16386 has the remainder 0, so the search normally ends long before its
    // limit; the assertion below catches the case where it doesn't.
    for (uint32_t s = 1; s < 2000000; ++s) {
        SeedRandom(s);
        if (NextRandom() % 16386 == 0) {
            zero_seed = s;
            break;
        }
    }
    ASSERT_NE(zero_seed, 0u);
    for (uint32_t seed : {1u, 12345u, 0xDEADBEEFu, zero_seed}) {
        SeedRandom(seed);
        // Takes the draw that the id will be made from. The same seed is set again below, so
        // CreateScriptThread sees the same number.
        const int r = NextRandom();
        // A remainder of 1 gives 65536, and the largest, 16385, gives 1073807360, which still fits
        // in 32 bits. The remainder 0 would give the id 0, hence the 1.
        const int32_t expected = r % 16386 ? (r % 16386) * 65536 : 1;
        // Marks the counter as not yet seeded, so the next request for a fresh id draws from the
        // random sequence again.
        SetThreadIdCounter({false, false, 0});
        SeedRandom(seed);
        TScriptThread* a = CreateScriptThread(-1);
        TScriptThread* b = CreateScriptThread(-1);
        EXPECT_EQ(a->id, expected) << seed;
        // The sequence is used for the first id only; the second is simply one higher.
        EXPECT_EQ(b->id, expected + 1) << seed;
        DestroyThread(a);
        DestroyThread(b);
    }
}

struct WrapRow {
    const char* name;
    // The next id to hand out, unsigned so that it can roll over.
    uint32_t start;
    bool wrapped;
    // Ids held by other threads before the first fresh id is requested.
    std::vector<int32_t> live;
    std::vector<int32_t> expected;
};

TEST_F(Threads, IdsWrapPastMinusTwoAndThenSkipLiveIds) {
    // Starting at -4, the ids are -4 and -3; -2, -1 and 0 are passed over, and 1 and 2 follow.
    // Before the wrap a live id isn't checked, so 5 is given out twice. After it, with 1, 2 and 4
    // live, the results are 3 and 5.
    const WrapRow rows[] = {
        {"no check before the wrap", 5, false, {5}, {5, 6}},
        {"minus three then one", static_cast<uint32_t>(-4), false, {}, {-4, -3, 1, 2}},
        {"int max rolls into negatives", 0x7FFFFFFF, false, {}, {INT32_MAX, INT32_MIN}},
        {"after the wrap live ids are skipped", 1, true, {1, 2, 4}, {3, 5}},
        {"skip across the wrap point", static_cast<uint32_t>(-3), true, {-3, 1}, {2}},
    };
    for (const WrapRow& r : rows) {
        std::vector<TScriptThread*> held;
        for (int32_t id : r.live) held.push_back(CreateScriptThread(id));
        SetThreadIdCounter({true, r.wrapped, r.start});
        for (int32_t id : r.expected) {
            TScriptThread* t = CreateScriptThread(-1);
            EXPECT_EQ(t->id, id) << r.name;
            // These three values are never handed out as fresh ids: 0 belongs to the fixture's
            // main thread, and -1 is how a caller asks for a fresh id.
            EXPECT_NE(t->id, 0);
            EXPECT_NE(t->id, -1);
            EXPECT_NE(t->id, -2);
            held.push_back(t);
        }
        // Releases the ids, which would otherwise still be live in the next row.
        for (TScriptThread* t : held) DestroyThread(t);
    }
}

TEST_F(Threads, SnapshotsAreNewestFirstAndIndependent) {
    TScriptThread* a = CreateScriptThread(1);
    TScriptThread* b = CreateScriptThread(2);
    // A copy of the pointers, so destroying a thread doesn't shorten it; the pointer to the
    // destroyed thread stays in it.
    std::vector<TScriptThread*> outer = SnapshotThreads();
    ASSERT_EQ(outer, (std::vector<TScriptThread*>{b, a, thread}));
    DestroyThread(a);
    std::vector<TScriptThread*> inner = SnapshotThreads();
    EXPECT_EQ(inner, (std::vector<TScriptThread*>{b, thread}));
    EXPECT_EQ(outer.size(), 3u);  // the outer list is untouched
    // This is how a walk over a snapshot finds out that an entry is gone, which it must do before
    // using the pointer.
    EXPECT_EQ(FindThreadByPointer(outer[1]), nullptr);
    EXPECT_EQ(FindThreadByPointer(b), b);
    DestroyThread(b);
    DestroyThread(thread);
    EXPECT_TRUE(SnapshotThreads().empty());
    EXPECT_EQ(CurrentThread(), nullptr);  // destroying the current thread clears it
    EXPECT_EQ(CurrentFrame(), nullptr);
    thread = nullptr;
}

int g_reset_calls = 0;
void CountReset(TScriptThread*) { ++g_reset_calls; }

TEST_F(Threads, ResetEmptiesStackAndFramesButKeepsEndFunctionAndFlags) {
    static const uint8_t code[4] = {};
    // Hooks accumulate, so the test compares with the count taken just before the reset rather
    // than with a fixed number.
    AddThreadResetHook(CountReset);  // stays registered; harmless for later tests
    PushString("a");
    PushString("b");
    PushFrame(thread);
    PushString("c");
    // Stored in the pushed frame, frame 1, which is checked after the reset to show that frames
    // above the first are cleared too.
    CurrentFrame()->wake_time = 99;
    thread->end_function = code + 2;
    thread->decide_flag = 1234;
    thread->hit_offset_x = 5;
    thread->state = kThreadEndRequested;
    const int before = g_reset_calls;
    ResetThread(thread);
    EXPECT_EQ(g_reset_calls, before + 1);
    EXPECT_EQ(thread->depth, 0);
    EXPECT_EQ(thread->state, kThreadRunning);
    EXPECT_EQ(CurrentFrame(), &thread->frames[0]);
    EXPECT_EQ(Sp(), 1);
    EXPECT_EQ(thread->frames[0].base, 1);
    EXPECT_EQ(thread->frames[1].wake_time, 0u);
    // What describes the thread as a whole survives: the end function, the trigger flag and the
    // hit offset. Callers that want those cleared must do it themselves.
    EXPECT_EQ(thread->end_function, code + 2);
    EXPECT_EQ(thread->decide_flag, 1234u);
    EXPECT_EQ(thread->hit_offset_x, 5);
    EXPECT_EQ(thread->stack[0].type, kTypeInt);
}

TEST_F(Threads, PushFrameInheritsIpSpAndLine) {
    static const uint8_t code[8] = {};
    CurrentFrame()->ip = code + 3;
    CurrentFrame()->line = 41;
    CurrentFrame()->decide_handler = code + 5;
    PushInt(1);
    PushInt(2);
    PushFrame(thread);
    EXPECT_EQ(thread->depth, 1);
    EXPECT_EQ(CurrentFrame(), &thread->frames[1]);
    EXPECT_EQ(CurrentFrame()->ip, code + 3);
    EXPECT_EQ(CurrentFrame()->line, 41);
    // The dummy and two integers make sp 3. The new frame takes 3 as its base as well, so it
    // starts out empty above its caller's cells.
    EXPECT_EQ(CurrentFrame()->sp, 3);
    EXPECT_EQ(CurrentFrame()->base, 3);
    // Handlers belong to the frame that set them; only ip, line and sp are passed on.
    EXPECT_EQ(CurrentFrame()->decide_handler, nullptr);
    SetThreadDepth(thread, 0);
    EXPECT_EQ(CurrentFrame(), &thread->frames[0]);
}

TEST_F(Threads, DepthBeyond255IsFatalWithMinusOne) {
    // Starting at depth 0, 255 pushes fill frames 1 to 255, the last depth allowed.
    for (int k = 0; k < 255; ++k) PushFrame(thread);
    ASSERT_EQ(thread->depth, 255);
    // The exit status keeps the low eight bits, so -1 is seen as 255. The check runs in a child
    // process, which leaves this one alive.
    EXPECT_EXIT(PushFrame(thread), ::testing::ExitedWithCode(255), "");
}

TEST_F(Threads, StackOverflowRunsTheExitStepsWhicheverButton) {
    for (int k = 0; k < 255; ++k) PushFrame(thread);
    // "スタックオーバーフロー : ネストが深すぎます"
    const std::string text = platform::Utf8ToCp932("スタックオーバーフロー : ネストが深すぎます");
    // Retry and Cancel must both end the process; neither may let the script go on.
    for (int answer : {platform::IDRETRY, platform::IDCANCEL}) {
        // The backend is set up inside the statement because that part runs in the child process.
        // An unexpected box exits with 3 and so fails the check for 255, and the exit hook proves
        // that it ran by writing to stderr.
        EXPECT_EXIT(
            {
                platform::Init(platform::BackendKind::Headless);
                platform::headless::ExpectBox({text, "", -1, answer});
                platform::headless::SetUnexpectedBoxHandler([](const auto&) { std::_Exit(3); });
                SetExitHook([] { std::fprintf(stderr, "exit steps ran\n"); });
                PushFrame(thread);
            },
            ::testing::ExitedWithCode(255), "exit steps ran")
            << answer;
    }
}

TEST_F(Threads, StackGrowsByTheRuleAndKeepsItsCells) {
    // 1014 values on top of the dummy give sp 1015, the last position that still fits the old
    // capacity. The next push grows the stack by 256 cells to 1280, before all 1024 are used.
    for (int k = 1; k <= 1014; ++k) PushInt(k);
    EXPECT_EQ(Sp(), 1015);
    EXPECT_EQ(thread->stack_capacity, 1024);
    PushString("grow");
    EXPECT_EQ(Sp(), 1016);
    EXPECT_EQ(thread->stack_capacity, 1280);
    EXPECT_EQ(StringView(GetStackTop()->str), "grow");
    PopValue();
    // Shows that the cells moved intact: the integer below the string still has its value after
    // the growth.
    EXPECT_EQ(GetStackTop()->i, 1014);
    PushFloat(2.5f);
    EXPECT_EQ(GetStackTop()->type, kTypeFloat);
    EXPECT_EQ(GetStackTop()->scope, kScopeLocal);
    EXPECT_EQ(BitsToFloat(GetStackTop()->bits), 2.5f);
    PushString("");
    // The length includes the terminating zero, so an empty string has length 1.
    EXPECT_EQ(GetStackTop()->str->length, 1);
    EXPECT_EQ(GetStackTop()->str->text[0], '\0');
    // Far more pops than there are cells; the surplus ones must do nothing.
    for (int k = 0; k < 3000; ++k) PopValue();
    EXPECT_EQ(Sp(), 1);  // never below the dummy cell
}

struct EpilogueRow {
    const char* name;
    int args;
    int discard;
};

// With three arguments the base is 2, the arguments bring sp to 5 and the result to 6. Afterwards
// sp is 3 with the result in cell 2, or 2 when the result is discarded.
TEST_F(Threads, FinishBuiltinCallLeavesTheResultWhereTheArgumentsWere) {
    const EpilogueRow rows[] = {
        {"no arguments kept", 0, 0}, {"three arguments kept", 3, 0},
        {"no arguments dropped", 0, 1}, {"three arguments dropped", 3, 1},
    };
    for (const EpilogueRow& r : rows) {
        PushInt(-5);  // a caller's cell below the call
        const int32_t base = Sp();
        TScriptString* arg = NewString("arg");
        for (int k = 0; k < r.args; ++k) {
            // Each stack cell owns one reference, so three arguments raise the count from 1 to 4.
            // The check for 1 after the call then proves that each was released exactly once.
            AddRef(arg);
            TScriptValue c = MakeInt(0);
            c.type = kTypeString;
            c.str = arg;
            PushValue(c);
        }
        PushString("result");
        FinishBuiltinCall(base, Sp(), r.discard);
        EXPECT_EQ(arg->refs, 1) << r.name;  // every argument released
        ReleaseString(arg);
        if (r.discard) {
            EXPECT_EQ(Sp(), base) << r.name;
        } else {
            EXPECT_EQ(Sp(), base + 1) << r.name;
            EXPECT_EQ(StringView(GetStackTop()->str), "result") << r.name;
            PopValue();
        }
        // The caller's cell must be on top again, neither overwritten nor popped.
        EXPECT_EQ(GetStackTop()->i, -5) << r.name;
        PopValue();
    }
}

struct OrphanRow {
    const char* name;
    int parent_state;       // the parent's state, or 99 = destroyed
    int child_state;
    // 1 means asked to end. A child that is already further along, in state 2, must keep its
    // state.
    int expected_child_state;
    // The function's return value: 1 as soon as an orphan exists, even if its state doesn't need
    // to change.
    int answer;
};

TEST_F(Threads, OrphansAreAskedToEnd) {
    const OrphanRow rows[] = {
        {"parent running", 0, 0, 0, 0},
        {"parent ending", 1, 0, 1, 1},
        {"parent to be destroyed", -1, 0, 1, 1},
        {"parent destroyed", 99, 0, 1, 1},
        {"parent destroyed, child already ending", 99, 2, 2, 1},
    };
    for (const OrphanRow& r : rows) {
        TScriptThread* parent = CreateScriptThread(10);
        TScriptThread* child = CreateScriptThread(11);
        // Links the child by hand; CreateScriptThread is not told of any parent.
        child->parent = parent;
        child->state = r.child_state;
        if (r.parent_state == 99) {
            DestroyThread(parent);
            // A new thread may well get the freed record: it must not hide
            // the orphan.
            parent = CreateScriptThread(12);
        } else {
            parent->state = r.parent_state;
        }
        EXPECT_EQ(EndOrphanThreads(), r.answer) << r.name;
        EXPECT_EQ(child->state, r.expected_child_state) << r.name;
        // Checked for children that were newly asked to end: the link to the parent is cut, so it
        // can't point at a record that is reused later.
        if (r.expected_child_state == 1 && r.child_state == 0) {
            EXPECT_EQ(child->parent, nullptr) << r.name;
        }
        DestroyThread(child);
        DestroyThread(parent);
    }
}

}  // namespace
