// Assembled scripts on the headless platform with expected boxes, a debug
// log under a temporary save root, and the release mode chosen per test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/debug/box_commands.h"
#include "engine/debug/error.h"
#include "engine/debug/save_path.h"
#include "engine/files/archive.h"
#include "engine/system/mainwindow.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "tests/engine/vm/interp_fixture.h"

namespace debugtest {

inline int& EndRunModeCalls() {
    static int n = 0;
    return n;
}
inline int& ComposeCalls() {
    static int n = 0;
    return n;
}

class DebugTest : public vmtest::InterpTest {
protected:
    testsupport::TempDir save_root;

    void SetUp() override {
        InterpTest::SetUp();
        ASSERT_TRUE(platform::Init(platform::BackendKind::Headless));
        engine::ResetMainWindowForTests();
        platform::headless::SetUnexpectedBoxHandler([](const platform::headless::ShownBox& box) {
            ADD_FAILURE() << "unexpected message box: \"" << box.text << "\" flags 0x" << std::hex << box.flags;
        });
        engine::ResetErrorReportHooks();
        EndRunModeCalls() = 0;
        ComposeCalls() = 0;
        engine::ErrorReportHooks.end_run_modes = [] { ++EndRunModeCalls(); };
        engine::RunHooks.compose_frame = [] { ++ComposeCalls(); };
        engine::SetSaveRoot(save_root.path.string());
        engine::SetReleaseMode(0);
        engine::RegisterMessageBoxCommands();
    }
    void TearDown() override {
        EXPECT_EQ(platform::headless::PendingBoxExpectations(), 0u) << "expected message boxes were not shown";
        engine::SetReleaseMode(-2);
        engine::SetSaveRoot("");
        engine::ResetErrorReportHooks();
        engine::ResetMainWindowForTests();
        platform::Shutdown();
        InterpTest::TearDown();
    }

    void Release(bool on) { engine::SetReleaseMode(on ? 2 : 0); }

    // The whole log, or "" when none was written.
    std::string Log() const {
        const auto file = save_root / "debugout.log";
        if (!std::filesystem::exists(file)) return "";
        const auto bytes = testsupport::ReadFileBytes(file);
        return std::string(bytes.begin(), bytes.end());
    }
    bool HasLog() const { return std::filesystem::exists(save_root / "debugout.log"); }
};

// A log text with its "YYMMDD_HHMM " stamps taken off each entry line (the
// lines that begin with one): what was logged, in order.
inline std::string WithoutStamps(const std::string& log) {
    std::string out;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string::npos) end = log.size();
        std::string line = log.substr(at, end - at);
        const bool stamped = line.size() >= 12 && line[6] == '_' && line[11] == ' ' &&
                             line.find_first_not_of("0123456789", 0) == 6 &&
                             line.find_first_not_of("0123456789", 7) == 11;
        out += stamped ? line.substr(12) : line;
        out += '\n';
        at = end + 1;
    }
    return out;
}

}  // namespace debugtest
