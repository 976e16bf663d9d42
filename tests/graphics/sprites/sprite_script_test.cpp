// The sprite waits in assembled scripts: the waiting command runs again each
// turn until the composition has finished the move, on the fake clock.
#include <gtest/gtest.h>

#include "engine/vm/command_index.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "graphics/screen/screen_commands.h"
#include "tests/graphics/sprites/sprite_timing_fixture.h"
#include "tools/kvoasm/kvoasm.h"

using namespace graphics;
using namespace spritetest;

namespace {

class SpriteScriptTest : public SpriteTimingTest {
public:
    void TearDown() override {
        // The script objects go first, while the fixture they were opened under is still in place.
        engine::FreeAllScriptObjects();
        SpriteTimingTest::TearDown();
    }
    // Assembles the body under a main label, writes it to the test folder and points the thread's
    // first frame at its entry. Command names are looked up here, so the commands must be
    // registered before this is called.
    void Start(const std::string& body) {
        kvoasm::Options options;
        options.builtin_id = engine::FindCommandIdByName;
        kvoasm::Result r = kvoasm::Assemble(".entry main\nmain:\n" + body, options);
        ASSERT_TRUE(r.ok()) << r.error;
        testsupport::WriteFileBytes(dir / "waits.kvo", r.bytes);
        engine::TScriptObject* object = engine::OpenScriptObject("waits.kvo");
        ASSERT_NE(object, nullptr);
        thread->frames[0].ip = engine::EntryAddress(*object);
    }
    void Turn() {
        engine::SelectThread(thread);
        // Set again for every turn, as a waiting command ends the turn before.
        engine::VmState = engine::kVmRunOn;
        engine::ExecuteTurn();
    }
};

// A sprite moved over 100 ms, waited for, then released; optionally under a
// screen lock taken before the wait.
std::string Script(bool lock) {
    // Arguments are pushed last one first, so the 100 ms go in before the target and the sprite.
    // Slot 0 holds the page and slot 1 the sprite. The loop at the end keeps the thread busy after
    // the release.
    return std::string("    locals 0 0\n    push.i 8\n    push.i 8\n    builtin page_create 2\n"
                       "    set.i.pop int|frame 0 0\n    load int|frame 0 0\n    builtin sprite_create 1\n"
                       "    set.i.pop int|frame 0 1\n    push.i 100\n    push.i 0\n    push.i 50\n"
                       "    load int|frame 0 1\n    builtin.pop sprite_move 4\n") +
           (lock ? "    builtin.pop screen_lock 0\n" : "") +
           "    load int|frame 0 1\n    builtin.pop sprite_move_wait 1\n    load int|frame 0 1\n"
           "    builtin.pop sprite_release 1\nhold:\n    push.i 1000\n    builtin.pop time_wait 1\n    jmp hold\n";
}

TEST_F(SpriteScriptTest, MoveWaitEndsOnTheTurnAfterTheMoveArrives) {
    engine::RegisterEngineCommands();
    Start(Script(false));
    At(0);
    Turn();
    ASSERT_EQ(CountSprites(), 1) << "waiting";
    int64_t ended = -1;
    // Steps of 16 ms pass 96, which is too early, and reach 112. The frame is composed before the
    // turn, so the wait sees the finished move at once; the other order would end it a step later.
    for (int64_t t = 16; t <= 200 && ended < 0; t += 16) {
        At(t);
        ComposeFrame();
        Turn();
        if (CountSprites() == 0) ended = t;
    }
    EXPECT_EQ(ended, 112) << "the first frame at or past 100 ms";
}

// No frame is composed here, so the move cannot have finished. The sprite is gone after one turn
// only because the wait lets the script run on to its release.
TEST_F(SpriteScriptTest, TheMainThreadDoesNotWaitUnderAScreenLock) {
    engine::RegisterEngineCommands();
    RegisterScreenCommands();
    Start(Script(true));
    At(0);
    Turn();
    EXPECT_EQ(CountSprites(), 0) << "the wait ended at once";
    // The script never unlocks the screen, so the lock is cleared here for the tests that follow.
    SetUpdateFreeze(0);
}

}  // namespace
