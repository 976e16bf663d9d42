// For engine tests that are not about the error path: while one of these
// lives, script errors go to stderr ("script error: TEXT") instead of the
// Retry/Cancel box (which, with no one to answer, would end the process),
// and the debug log goes to a temporary save root instead of the current
// directory. Development mode (where errors are reported) holds meanwhile,
// whatever an earlier test in the same process left.
#pragma once

#include <cstdio>

#include "engine/debug/error.h"
#include "engine/debug/save_path.h"
#include "engine/files/archive.h"
#include "tests/support/test_support.h"

namespace testsupport {

struct ScriptErrorsToStderr {
    TempDir save_root;
    ScriptErrorsToStderr() {
        engine::ErrorReportHooks.show_error_box = [](const char* text) {
            std::fprintf(stderr, "script error: %s\n", text);
        };
        engine::SetSaveRoot(save_root.path.string());
        engine::SetReleaseMode(0);
    }
    ~ScriptErrorsToStderr() {
        engine::ResetErrorReportHooks();
        engine::SetSaveRoot("");
        engine::SetReleaseMode(-2);
    }
    ScriptErrorsToStderr(const ScriptErrorsToStderr&) = delete;
    ScriptErrorsToStderr& operator=(const ScriptErrorsToStderr&) = delete;
};

}  // namespace testsupport
