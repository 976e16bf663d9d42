// A fixture game in a temporary folder: its definition file and start
// object, its own registry and runtime folders, run as the real program or
// in-process in a death test's child on the headless platform.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>

#include "engine/config/registry.h"
#include "engine/config/regstore.h"
#include "engine/vm/command_index.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "shell/winmain.h"
#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tools/kvoasm/kvoasm.h"

namespace shelltest {

inline std::vector<uint8_t> Assemble(const std::string& text) {
    kvoasm::Options options;
    options.builtin_id = engine::FindCommandIdByName;
    auto result = kvoasm::Assemble(text, options);
    EXPECT_TRUE(result.ok()) << result.error;
    return result.bytes;
}

inline const char* kGameDefinition = "TITLEBAR RunLoopTest\nREG_GLOBAL RUN_LOOP_TEST\nREG_LOCAL RUN\n";

struct FixtureGame {
    testsupport::TempDir dir;
    testsupport::TempDir config;
    testsupport::TempDir runtime;
    testsupport::TempDir home;

    // extra: definition lines put in front of the end marker.
    void Write(const std::string& start_kvo, const std::string& extra = "") {
        testsupport::WriteFileText(dir / "sorvek.env", std::string(kGameDefinition) + extra + "[EOF]\n");
        WriteObject("start.kvo", start_kvo);
    }
    void WriteObject(const std::string& file, const std::string& kvo) {
        testsupport::WriteFileBytes(dir / file, Assemble(kvo));
    }
    // A loose "update" folder: the game runs in development mode.
    void MakeDevelopment() { testsupport::WriteFileText(dir / "update" / "note.txt", "x"); }

    std::vector<std::pair<std::string, std::string>> Environment() const {
        return {{"XDG_CONFIG_HOME", config.path.string()},
                {"XDG_RUNTIME_DIR", runtime.path.string()},
                {"HOME", home.path.string()},
                {"SORVEK_PLATFORM", "headless"}};
    }
    testsupport::ProgramResult Run(int timeout_ms = 10000) const {
        return testsupport::RunProgram({testsupport::BuildFolder() + "/sorvek", "--headless", dir.path.string()},
                                       Environment(), "", timeout_ms);
    }
    void UseRegistry() const { engine::SetRegistryFolder((config.path / "sorvek").string()); }
    std::string Reg(const char* value) const {
        UseRegistry();
        char text[512];
        engine::ReadRegString("RUN_LOOP_TEST", "RUN", value, "(none)", text, sizeof text);
        return text;
    }
    void SetReg(const char* value, const std::string& text) const {
        UseRegistry();
        engine::WriteRegStringFlush("RUN_LOOP_TEST", "RUN", value, text.c_str());
    }

    // In a death test's child: the program's entry from the game folder on
    // the headless platform; never returns (the exit steps end the process).
    void RunHere(const std::function<void()>& setup) const {
        for (const auto& [k, v] : Environment()) setenv(k.c_str(), v.c_str(), 1);
        if (chdir(dir.path.c_str()) != 0) std::_Exit(3);
        // The parent may have pointed the store at another game's folder.
        UseRegistry();
        platform::Init(platform::BackendKind::Headless);
        if (setup) setup();
        shell::WinMain({"sorvek"});
        std::fprintf(stderr, "WinMain returned\n");
        std::_Exit(4);
    }
};

}  // namespace shelltest
