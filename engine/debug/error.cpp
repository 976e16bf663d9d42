// Temporary reporter that writes to stderr until the error reporter lands.
#include "engine/debug/error.h"

#include <cstdarg>
#include <cstdio>

namespace engine {

void ReportScriptError(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::fprintf(stderr, "script error: %s\n", text);
}

}  // namespace engine
