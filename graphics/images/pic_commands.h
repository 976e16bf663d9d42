// The picture lookup that the picture and sprite commands share: a missing
// picture is reported with the command's name and looked up again after each
// Retry of the error box.
#pragma once

#include <string>

namespace graphics {

// Whether a report is followed by another lookup: only in a development run
// with a person to answer the box (never headless, fuzzing or off the main
// thread, which stop after one report as release mode does).
bool RetryAfterReport();
// The file of a picture name, reporting "<command> : ファイル[name]が存在しません"
// (not in release mode) until it resolves or no retry follows; false then.
bool ResolveOrReport(const std::string& name, std::string& file, const char* command);

}  // namespace graphics
