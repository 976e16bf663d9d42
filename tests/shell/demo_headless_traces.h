// The demo game run headless in development mode for a few seconds (a copy
// without saves, so the run is its first), and the debug_trace lines one
// of its parts wrote.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/run_program.h"
#include "tests/support/test_support.h"

namespace demotraces {

struct TDemoRun {
    int exit_code = 0;
    std::string output;
    std::string log;                  // the whole debug log
    std::vector<std::string> traces;  // "<part> ..." lines, trailing blanks cut
};

// The demo runs until stopped: the headless platform ends it once its clock
// has run `seconds` (SORVEK_HEADLESS_SECONDS), however slowly the machine
// gets there; a run that hangs is killed after two minutes.
inline TDemoRun RunDemoHeadless(const std::string& part, int seconds) {
    namespace fs = std::filesystem;
    testsupport::TempDir copy, config, runtime;
    fs::copy(fs::path(testsupport::BuildFolder()) / "demo", copy.path, fs::copy_options::recursive);
    fs::remove_all(copy.path / "savedata");
    // A loose "update" folder: development mode, so debug_trace writes.
    testsupport::WriteFileText(copy / "update" / "keep.txt", "x");
    auto r = testsupport::RunProgram({"/usr/bin/timeout", "-s", "KILL", "120",
                                      testsupport::BuildFolder() + "/sorvek", "--headless", copy.path.string()},
                                     {{"XDG_CONFIG_HOME", config.path.string()},
                                      {"XDG_RUNTIME_DIR", runtime.path.string()},
                                      {"SORVEK_PLATFORM", "headless"},
                                      {"SORVEK_HEADLESS_SECONDS", std::to_string(seconds)},
                                      {"ASAN_OPTIONS", "detect_leaks=0"}},
                                     "", 150000);
    TDemoRun run;
    run.exit_code = r.exit_code;
    run.output = r.output;
    std::ifstream in(copy / "debugout.log");
    const std::string marker = " " + part + " ";
    for (std::string line; std::getline(in, line);) {
        run.log += line + "\n";
        const size_t at = line.find(marker);
        if (at == std::string::npos) continue;
        std::string t = line.substr(at + 1);
        while (!t.empty() && t.back() == ' ') t.pop_back();
        run.traces.push_back(t);
    }
    return run;
}

}  // namespace demotraces
