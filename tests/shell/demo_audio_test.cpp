// The demo game's sound on a real X server, through SDL's disk audio driver:
// the device starts without a box and its file fills with the mix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

namespace {

TEST(DemoAudio, DiskDriverStartsWithoutABoxAndFillsItsFile) {
    if (!testsupport::HaveProgram("xvfb-run")) SORVEK_SKIP_MISSING() << "xvfb-run missing";
    testsupport::TempDir config, runtime, out;
    std::string build = testsupport::BuildFolder();
    std::string file = (out.path / "demo.raw").string();
    // Display numbers of its own (see the demo's window test).
    auto r = testsupport::RunProgram(
        {"/usr/bin/xvfb-run", "-a", "-n", "150", "-s", "-screen 0 1024x768x24", "/usr/bin/env", "SDL_VIDEODRIVER=x11",
         "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + file, "SORVEK_PLATFORM=sdl", "ASAN_OPTIONS=detect_leaks=0",
         "/usr/bin/timeout", "-s", "KILL", "3", build + "/sorvek", build + "/demo"},
        {{"XDG_CONFIG_HOME", config.path.string()}, {"XDG_RUNTIME_DIR", runtime.path.string()}}, "", 30000);
    EXPECT_EQ(r.exit_code, 137) << r.output;
    EXPECT_EQ(r.output.find("box ["), std::string::npos) << r.output;
    std::vector<uint8_t> bytes = testsupport::ReadFileBytes(file);
    // At least a quarter second of 44.1 kHz 16-bit stereo came out.
    EXPECT_GT(bytes.size(), 44100u);
    EXPECT_EQ(bytes.size() % 4, 0u);
    // Nothing plays yet: only the device's keep-alive.
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(bytes.size()));
}

}  // namespace
