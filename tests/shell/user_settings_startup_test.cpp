// The user settings at start-up, on the real program: the skip-read flag is
// written back at load, and SaveScreenpos decides whether the stored window
// position is used.
#include <gtest/gtest.h>

#include <string>

#include "engine/config/registry.h"
#include "engine/config/regstore.h"
#include "engine/vm/command_index.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tools/kvoasm/kvoasm.h"

namespace {

using testsupport::TempDir;

// These two must match REG_GLOBAL and REG_LOCAL in the definition below, or the test would look in
// another place than the program writes.
const char kG[] = "USER_SETTINGS_TEST";
const char kL[] = "RUN";

// A game that ends itself in its init function, with its registry open to the test. The
// constructor points this process at the folder the child will use, so values can be set before a
// run and read after it. That setting is process-wide and the destructor clears it, so only one
// Game may be alive at a time.
struct Game {
    TempDir dir;
    TempDir config;
    TempDir runtime;
    Game() {
        testsupport::WriteFileText(dir / "sorvek.env",
                                   "TITLEBAR UserSettingsTest\nREG_GLOBAL USER_SETTINGS_TEST\nREG_LOCAL RUN\n[EOF]\n");
        kvoasm::Options options;
        options.builtin_id = engine::FindCommandIdByName;
        auto result = kvoasm::Assemble(
            ".func \"$init@GLOBAL\" init\n.entry main\ninit:\n builtin.pop system_end 0\n ret\nmain:\n ret\n", options);
        EXPECT_TRUE(result.ok()) << result.error;
        testsupport::WriteFileBytes(dir / "start.kvo", result.bytes);
        engine::SetRegistryFolder((config.path / "sorvek").string());
    }
    ~Game() { engine::SetRegistryFolder(""); }
    testsupport::ProgramResult Run() {
        return testsupport::RunProgram({testsupport::BuildFolder() + "/sorvek", "--headless", dir.path.string()},
                                       {{"XDG_CONFIG_HOME", config.path.string()},
                                        {"XDG_RUNTIME_DIR", runtime.path.string()},
                                        {"SORVEK_PLATFORM", "headless"}},
                                       "", 10000);
    }
    // The default is far from any value the tests expect, so a value not stored cannot pass for
    // one that was.
    int Reg(const char* value) { return engine::ReadRegInt(kG, kL, value, -12345); }
    void Set(const char* value, int number) { engine::WriteRegInt(kG, kL, value, number); }
};

TEST(UserSettingsStartup, FastModeFlagIsWrittenBackAtLoad) {
    Game game;
    // The first run starts with nothing stored, so the 0 read below must have been written by the
    // program.
    auto r = game.Run();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(game.Reg("FastModeFlg_AR"), 0) << "the run modes' default, written back";
    // The second run starts from 1, which shows that loading writes back the stored value and not
    // just the default.
    game.Set("FastModeFlg_AR", 1);
    r = game.Run();
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(game.Reg("FastModeFlg_AR"), 1);
}

TEST(UserSettingsStartup, SaveScreenposDecidesTheWindowPlace) {
    struct Row {
        const char* name;
        int save_screenpos;  // -1: not stored
        bool kept;
    };
    // The first row leaves SaveScreenpos out of the registry, to show that a missing value acts
    // like 1.
    const Row rows[] = {
        {"kept by default", -1, true},
        {"kept", 1, true},
        {"the default place", 0, false},
    };
    for (const Row& row : rows) {
        // A new game for each row, so a position written by one run is not the start of the next.
        Game game;
        // The program writes its position at exit over these values. If the window was opened at
        // 100, 100, the same numbers come back; if it went to the default place, both must have
        // changed.
        game.Set("WinPosX", 100);
        game.Set("WinPosY", 100);
        // The position is written at exit only after a run that set the
        // crash marker, as every start does.
        if (row.save_screenpos >= 0) game.Set("SaveScreenpos", row.save_screenpos);
        auto r = game.Run();
        EXPECT_EQ(r.exit_code, 0) << row.name << "\n" << r.output;
        EXPECT_EQ(game.Reg("WinPosX") == 100, row.kept) << row.name << ": x " << game.Reg("WinPosX");
        EXPECT_EQ(game.Reg("WinPosY") == 100, row.kept) << row.name << ": y " << game.Reg("WinPosY");
    }
}

}  // namespace
