// Ffopen: the named-file open that asks the user to retry.
#include "engine/files/ffopen.h"

#include "engine/system/msgbox.h"

namespace engine {

namespace {

// "Ffopen : ファイル[%s]の読み込みで失敗しました"
constexpr const char kOpenFailed[] =
    "Ffopen : \x83t\x83@\x83" "C\x83\x8B[%s]\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC5\x8E\xB8\x94s\x82\xB5"
    "\x82\xDC\x82\xB5\x82\xBD";

}  // namespace

FILE* Ffopen(const char* name, const char* mode) {
    const char* shown = name ? name : "";
    while (true) {
        // The lookup takes and drops the archive lock itself, so the box
        // below is never shown while the lock is held (the stream thread
        // must not wait on a box).
        if (FILE* stream = OpenNamedFile(name, mode)) return stream;
        ShowRetryCancelBox(kOpenFailed, shown);  // returns on Retry; Cancel ends the program
        // Off the main thread the box was handed over without an answer:
        // give up, and the caller treats the file as missing.
        if (!CanWaitForBox()) return nullptr;
    }
}

}  // namespace engine
