// Runs a program as a child process (argument list, no shell; looked up on
// PATH) and collects what it printed.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

struct ProgramResult {
    int exit_code = -1000;  // -1000 when it did not end by itself in time
    std::string output;     // stdout and stderr together
};

// With keep_stderr false, only stdout is collected (stderr is dropped), for
// programs whose output is data.
ProgramResult RunProgram(const std::vector<std::string>& args,
                         const std::vector<std::pair<std::string, std::string>>& env, const std::string& folder,
                         int timeout_ms, bool keep_stderr = true);

// The build folder (SORVEK_BUILD, set by CTest).
std::string BuildFolder();

}  // namespace testsupport
