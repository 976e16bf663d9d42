// Temporary boxes that write to stderr until the main window's boxes land.
#include "engine/system/msgbox.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace engine {

namespace {
void Print(const char* kind, const char* format, va_list args) {
    char text[1024];
    std::vsnprintf(text, sizeof text, format, args);
    std::fprintf(stderr, "[%s] %s\n", kind, text);
}
}  // namespace

void ShowRetryCancelBox(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Print("retry/cancel", format, args);
    va_end(args);
    std::exit(-1);
}

#define SORVEK_BOX(name, kind)            \
    void name(const char* format, ...) {  \
        va_list args;                     \
        va_start(args, format);           \
        Print(kind, format, args);        \
        va_end(args);                     \
    }
SORVEK_BOX(ShowErrorBox, "error")
SORVEK_BOX(ShowWarningBox, "warning")
SORVEK_BOX(ShowInfoBox, "info")
#undef SORVEK_BOX

int AskYesNo(const char* format, ...) {
    va_list args;
    va_start(args, format);
    Print("yes/no", format, args);
    va_end(args);
    return 0;
}

}  // namespace engine
