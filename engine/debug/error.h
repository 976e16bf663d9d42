// The one error path of script commands.
#pragma once

namespace engine {

// printf-style message (at most four arguments) that begins with the
// command's name and a colon, e.g. "page_release : ページが存在しません".
void ReportScriptError(const char* format, ...);

}  // namespace engine
