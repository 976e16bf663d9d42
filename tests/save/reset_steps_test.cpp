// The reset runs every subsystem's added steps, in the reset's order, and
// leaves no screen lock behind.
#include <gtest/gtest.h>

#include <string>

#include "engine/vm/thread.h"
#include "graphics/screen/dirty.h"
#include "save/game_reset.h"

namespace {

// The hooks below are lambdas without captures, so this string is how they report back: each
// appends its name, and the text shows which ran and in what order.
std::string& Calls() {
    static std::string calls;
    return calls;
}

class ResetSteps : public ::testing::Test {
protected:
    void SetUp() override {
        save::ClearResetHooks();
        Calls().clear();
    }
    void TearDown() override {
        // Hooks, lock and threads outlive a test object, so they are undone here or the next test
        // would start with them.
        save::ClearResetHooks();
        graphics::SetUpdateFreeze(0);
        while (engine::GetThreadListHead()) engine::DestroyThread(engine::GetThreadListHead());
        engine::SelectThread(nullptr);
    }
};

TEST_F(ResetSteps, HooksOfSeveralSubsystemsAllRunInStepOrder) {
    // Added out of order by three installers; two share a step.
    save::AddResetHook(save::kResetMenu, [] { Calls() += "menu;"; });
    save::AddResetHook(save::kResetSprites, [] { Calls() += "sprites;"; });
    save::AddResetHook(save::kResetSystemRequests, [] { Calls() += "requests;"; });
    save::AddResetHook(save::kResetAudio, [] { Calls() += "audio;"; });
    // This shares a step with the hook two adds earlier and must run after it: within one step,
    // the order of adding counts.
    save::AddResetHook(save::kResetSprites, [] { Calls() += "sprites-2;"; });
    save::AddResetHook(save::kResetSystemFile, [] { Calls() += "system-file;"; });
    save::ResetGameState();
    EXPECT_EQ(Calls(), "requests;audio;sprites;sprites-2;system-file;menu;");
}

TEST_F(ResetSteps, AnInstallerRunTwiceAddsItsHookOnce) {
    // Both passes evaluate the same lambda expression, so the second add offers a hook already
    // there and must not give a second "input;".
    for (int i = 0; i < 2; ++i) save::AddResetHook(save::kResetInput, [] { Calls() += "input;"; });
    // Neither the step count used as a step nor a null hook may add a call.
    save::AddResetHook(save::kResetStepCount, [] { Calls() += "out of range;"; });
    save::AddResetHook(save::kResetInput, nullptr);
    save::ResetGameState();
    EXPECT_EQ(Calls(), "input;");
}

TEST_F(ResetSteps, TheMenuStepSeesTheNewMainThread) {
    static int seen_id, seen_depth;
    // -1 left at the end means that the hook did not run, -2 that it ran with no current thread.
    seen_id = seen_depth = -1;
    save::AddResetHook(save::kResetMenu, [] {
        seen_id = engine::CurrentThread() ? engine::CurrentThread()->id : -2;
        seen_depth = engine::CurrentThread() ? engine::CurrentThread()->depth : -2;
    });
    save::ResetGameState();
    // The second reset starts with the thread the first one left, so a count of 1 shows that it is
    // replaced, not added to.
    save::ResetGameState();
    EXPECT_EQ(seen_id, 0);
    EXPECT_EQ(seen_depth, 0);
    int threads = 0;
    for (engine::TScriptThread* t = engine::GetThreadListHead(); t; t = t->next) ++threads;
    EXPECT_EQ(threads, 1);
}

TEST_F(ResetSteps, ARunEndedUnderAScreenLockDoesNotFreezeTheNext) {
    // 3 and -2 tell a lock set to 0 from one merely stepped down: 3 less one would leave 2.
    const int locks[] = {1, 3, -2};
    for (int lock : locks) {
        graphics::SetUpdateFreeze(lock);
        save::ResetGameState();
        EXPECT_EQ(graphics::GetUpdateFreeze(), 0) << lock;
    }
}

}  // namespace
