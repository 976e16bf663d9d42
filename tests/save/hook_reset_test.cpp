// Hooks that the start-up script registers, on any thread, survive every
// game reset; the ones registered later do not.
#include <gtest/gtest.h>

#include "engine/files/crc.h"
#include "engine/vm/command_index.h"
#include "engine/vm/hooks.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/thread.h"
#include "engine/vm/thread_commands.h"
#include "save/game_reset.h"
#include "tests/support/script_errors.h"
#include "tools/kvoasm/kvoasm.h"

using namespace engine;

namespace {

std::string Key(const char* name) { return std::to_string(CalcCrc32(name)); }

class HookReset : public ::testing::Test {
protected:
    testsupport::ScriptErrorsToStderr errors_;
    void SetUp() override {
        RegisterHookAndThreadCommands();
        FreeAllHooks();
        SetHookLock(0);
    }
    void TearDown() override {
        while (GetThreadListHead()) DestroyThread(GetThreadListHead());
        SelectThread(nullptr);
        FreeAllHooks();
        FreeAllScriptObjects();
    }
};

TEST_F(HookReset, StartUpHooksArePinnedForTheRun) {
    // The start script registers h1 on the main thread and, from a second
    // thread that then ends, h2.
    const std::string source =
        ".entry main\n.func \"h1\" h1\n.func \"t\" t\nmain:\n"
        "push.i " + Key("h1") + "\npush.s \"ev\"\nbuiltin.pop event_add 2\n"
        "push.i " + Key("t") + "\nbuiltin.pop thread_create 1\nret\n"
        "t:\npush.i " + Key("h1") + "\npush.s \"ev\"\nbuiltin.pop event_add 2\nret\n"
        "h1:\nret\n";
    kvoasm::Options options;
    options.builtin_id = FindCommandIdByName;
    kvoasm::Result r = kvoasm::Assemble(source, options);
    ASSERT_TRUE(r.ok()) << r.error;
    TScriptObject* start = AddScriptObjectFromBytes("start", r.bytes);
    ASSERT_NE(start, nullptr);

    save::ResetGameState();
    CurrentFrame()->ip = EntryAddress(*start);
    SetHookLock(1);
    EXPECT_EQ(RunInterpreter(), kVmStop);  // the lock kept the ended thread's hook
    PinAllHooks();
    SetHookLock(0);
    ASSERT_EQ(HookList.count, 2);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        save::ResetGameState();
        EXPECT_EQ(HookList.count, 2);
        AddHook(CurrentThread()->id, CalcCrc32("ev"), EntryAddress(*start));  // unpinned
    }
    save::ResetGameState();
    EXPECT_EQ(HookList.count, 2);
    // The main thread's pinned hook runs on the new main thread (id 0).
    FireHook(CalcCrc32("ev"), 0, 0);
    EXPECT_EQ(CurrentThread()->id, 0);
    EXPECT_EQ(CurrentThread()->depth, 1);
    EXPECT_EQ(HookList.count, 2);  // the gone thread's hook is pinned
}

}  // namespace
