// Assembled script objects run on the main thread of a clean machine, with a
// fake clock and a capture command that records the cells a script hands it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files/archive.h"
#include "engine/vm/builtin.h"
#include "engine/vm/command_index.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/read_all.h"
#include "engine/vm/run_hooks.h"
#include "engine/vm/vm_clock.h"
#include "platform/pathmap.h"
#include "tests/support/test_support.h"
#include "tools/kvoasm/kvoasm.h"
#include "vm_fixture.h"

namespace vmtest {

// The capture command: records argument 1 (a copy of the cell) and answers 0.
constexpr uint32_t kCaptureId = 0x7e570001;
// Records every argument, first to last, as strings like "i:5", "f:1.5", "s:abc".
constexpr uint32_t kCaptureAllId = 0x7e570002;

struct Captured {
    uint16_t type;
    int32_t i;
    uint32_t bits;
    std::string text;  // strings only
};

inline std::vector<Captured>& CapturedCells() {
    static std::vector<Captured> cells;
    return cells;
}

inline Captured Capture(const engine::TScriptValue& c) {
    Captured r{c.type, c.i, c.bits, {}};
    if (c.type == engine::kTypeString) r.text = std::string(engine::StringView(c.str));
    return r;
}

inline int CaptureHandler(int32_t argc, int) {
    if (argc >= 1) CapturedCells().push_back(Capture(*engine::GetStackTop()));
    engine::PushInt(0);
    return 0;
}

inline int CaptureAllHandler(int32_t argc, int) {
    for (int32_t k = 0; k < argc; ++k) CapturedCells().push_back(Capture(engine::GetStackTop()[-k]));
    engine::PushInt(0);
    return 0;
}

inline uint32_t& FakeNow() {
    static uint32_t now = 1000;
    return now;
}

class InterpTest : public VmFixture {
protected:
    testsupport::TempDir dir;

    void SetUp() override {
        VmFixture::SetUp();
        engine::FreeAllScriptObjects();
        engine::ResetArchives();
        platform::ForgetFolderCache();
        engine::SetArchiveBaseDirOnDisk(dir.path.string());
        engine::ResetRunHooks();
        engine::ResetEngineCommandHooks();
        engine::ForgetRunLoopSettings();
        engine::SetReadAllNames("");
        FakeNow() = 1000;
        engine::SetVmTimeSource([] { return FakeNow(); });
        engine::RunHooks.sleep_ms = [](uint32_t ms) { FakeNow() += ms; };
        engine::VmClock = {};
        engine::RunModeFlags = {};
        engine::SetReadAllNames("");  // a test that set it must not make every later line read
        engine::VmState = engine::kVmRunOn;
        engine::RegisterBuiltin(kCaptureId, "capture", engine::TBuiltinKind::kOrdinary, CaptureHandler);
        engine::RegisterBuiltin(kCaptureAllId, "capture_all", engine::TBuiltinKind::kOrdinary,
                                CaptureAllHandler);
        CapturedCells().clear();
    }
    void TearDown() override {
        VmFixture::TearDown();
        engine::FreeAllScriptObjects();
        engine::ResetArchives();
        engine::SetArchiveBaseDirOnDisk("");
        engine::ResetRunHooks();
        engine::SetVmTimeSource(nullptr);
    }

    // Assembles `source` into NAME.kvo in the game folder and loads it.
    engine::TScriptObject* Load(const std::string& name, const std::string& source) {
        kvoasm::Options options;
        options.builtin_id = [](std::string_view n) -> std::optional<uint32_t> {
            if (n == "capture") return kCaptureId;
            if (n == "capture_all") return kCaptureAllId;
            return engine::FindCommandIdByName(n);
        };
        kvoasm::Result r = kvoasm::Assemble(source, options);
        EXPECT_TRUE(r.ok()) << r.error;
        testsupport::WriteFileBytes(dir / (name + ".kvo"), r.bytes);
        return engine::OpenScriptObject((name + ".kvo").c_str());
    }

    // Loads the object and points the main thread's bottom frame at its entry.
    engine::TScriptObject* Start(const std::string& source, const std::string& name = "test") {
        engine::TScriptObject* obj = Load(name, source);
        EXPECT_NE(obj, nullptr);
        if (obj) thread->frames[0].ip = engine::EntryAddress(*obj);
        return obj;
    }

    // One turn of the main thread.
    void Turn() {
        engine::SelectThread(thread);
        engine::VmState = engine::kVmRunOn;
        engine::ExecuteTurn();
    }

    // Runs a turn, capturing what the script error path printed.
    std::string TurnReporting() {
        ::testing::internal::CaptureStderr();
        Turn();
        return ::testing::internal::GetCapturedStderr();
    }
};

}  // namespace vmtest
