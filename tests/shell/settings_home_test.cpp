// The settings that start-up reads from the registry live in the engine's
// globals: every part reads them there, and the exit steps write back what
// the run left in them.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "engine/config/registry.h"
#include "engine/config/regstore.h"
#include "engine/config/settings_globals.h"
#include "engine/vm/builtin.h"
#include "engine/vm/command_index.h"
#include "engine/vm/thread.h"
#include "platform/platform.h"
#include "shell/winmain.h"
#include "tests/support/test_support.h"
#include "tools/kvoasm/kvoasm.h"

namespace {

using testsupport::TempDir;

constexpr uint32_t kCheckId = 0x7e57c106;

struct Setting {
    const char* name;
    int stored;
    int (*get)();
};

// Values unlike every default, so a getter left at its start value fails.
const Setting kSettings[] = {
    {"NANIDO", 3, engine::GetNanido},
    {"GameSpeed", 2, engine::GetGameSpeed},
    {"FullScFreq", 75, engine::GetFullScreenRate},
    {"FullScBits", 16, engine::GetFullScreenDepth},
    {"ReprotNoVoice", 1, engine::GetReprotNoVoice},
    {"ReprotNoPic", 1, engine::GetReprotNoPic},
    {"LogNoVoice", 0, engine::GetLogNoVoice},
    {"LogNoPic", 0, engine::GetLogNoPic},
    {"AutoOpenErrorLine", 0, engine::GetAutoOpenErrorLine},
    {"FastVoicePlay", 1, engine::GetFastVoicePlay},
};

TEST(SettingsHomeDeathTest, StartUpFillsTheEngineGlobalsAndTheExitStepsWriteThem) {
    TempDir dir, config, runtime;
    testsupport::WriteFileText(dir / "sorvek.env", "TITLEBAR SettingsHome\nREG_GLOBAL SETTINGS_HOME\nREG_LOCAL RUN\n[EOF]\n");
    // Development mode (a loose update folder), so FastVoicePlay is not
    // forced off.
    testsupport::WriteFileText(dir / "update" / "note.txt", "x");
    kvoasm::Options options;
    options.builtin_id = engine::FindCommandIdByName;
    auto kvo = kvoasm::Assemble(
        ".func \"$init@GLOBAL\" init\n.entry main\ninit:\n builtin.pop 0x7e57c106 0\n builtin.pop system_end 0\n ret\n"
        "main:\n ret\n",
        options);
    ASSERT_TRUE(kvo.ok()) << kvo.error;
    testsupport::WriteFileBytes(dir / "start.kvo", kvo.bytes);
    engine::SetRegistryFolder((config.path / "sorvek").string());
    for (const Setting& s : kSettings) engine::WriteRegInt("SETTINGS_HOME", "RUN", s.name, s.stored);
    // The exit steps write the run's values only after a run that set the
    // crash marker, which start-up does itself.
    EXPECT_EXIT(
        {
            setenv("XDG_CONFIG_HOME", config.path.c_str(), 1);
            setenv("XDG_RUNTIME_DIR", runtime.path.c_str(), 1);
            if (chdir(dir.path.c_str()) != 0) std::_Exit(3);
            engine::SetRegistryFolder("");
            platform::Init(platform::BackendKind::Headless);
            engine::RegisterBuiltin(kCheckId, "t_check", engine::TBuiltinKind::kOrdinary, [](int32_t, int) {
                bool wrong = false;
                for (const Setting& s : kSettings) {
                    if (s.get() == s.stored) continue;
                    std::fprintf(stderr, "%s reads %d\n", s.name, s.get());
                    wrong = true;
                }
                if (wrong) std::_Exit(5);
                // What the run changes is what the exit steps keep.
                engine::SetNanido(1);
                engine::SetGameSpeed(0);
                engine::SetFullScreenRate(60);
                engine::SetFullScreenDepth(32);
                engine::PushInt(0);
                return 0;
            });
            shell::WinMain({"sorvek"});
            std::_Exit(4);
        },
        testing::ExitedWithCode(0), "");
    engine::SetRegistryFolder((config.path / "sorvek").string());
    EXPECT_EQ(engine::ReadRegInt("SETTINGS_HOME", "RUN", "NANIDO", -1), 1);
    EXPECT_EQ(engine::ReadRegInt("SETTINGS_HOME", "RUN", "GameSpeed", -1), 0);
    EXPECT_EQ(engine::ReadRegInt("SETTINGS_HOME", "RUN", "FullScFreq", -1), 60);
    EXPECT_EQ(engine::ReadRegInt("SETTINGS_HOME", "RUN", "FullScBits", -1), 32);
    engine::SetRegistryFolder("");
}

}  // namespace
