// The demo game on a real X server: it starts, shows its window and keeps
// running without a box until it is stopped from outside.
#include <gtest/gtest.h>

#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

namespace {

TEST(Demo, RunsUnderXvfb) {
    if (!testsupport::HaveProgram("xvfb-run")) SORVEK_SKIP_MISSING() << "xvfb-run missing";
    testsupport::TempDir config, runtime;
    std::string build = testsupport::BuildFolder();
    // Its own range of display numbers, so it never races the platform's
    // Xvfb test for one. timeout kills it after three seconds (137); an
    // earlier end is a fault.
    auto r = testsupport::RunProgram(
        {"/usr/bin/xvfb-run", "-a", "-n", "140", "-s", "-screen 0 1024x768x24", "/usr/bin/env", "SDL_VIDEODRIVER=x11",
         "SORVEK_PLATFORM=sdl", "ASAN_OPTIONS=detect_leaks=0:alloc_dealloc_mismatch=0", "/usr/bin/timeout", "-s", "KILL", "3", build + "/sorvek",
         build + "/demo"},
        {{"XDG_CONFIG_HOME", config.path.string()}, {"XDG_RUNTIME_DIR", runtime.path.string()}}, "", 30000);
    EXPECT_EQ(r.exit_code, 137) << r.output;
    EXPECT_EQ(r.output.find("box ["), std::string::npos) << r.output;
}

}  // namespace
