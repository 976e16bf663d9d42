/*
 * Tries the WAV reader first and falls back to the Ogg opener on any failure, so a name without
 * ".wav" and an unplayable WAV both get the second attempt, whose failures all become 1.
 */
#include "audio/source_open.h"

#include "audio/source_ogg.h"
#include "audio/source_wav.h"
#include "engine/system/msgbox.h"

namespace audio {

// "ファイル[%s]が発見できませんでした。" in CP932.
constexpr char kSourceNotFound[] =
    "\x83\x74\x83\x40\x83\x43\x83\x8b[%s]\x82\xaa\x94\xad\x8c\xa9\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5"
    "\x82\xb5\x82\xbd\x81\x42";

int OpenStreamSource(StreamSource& source, const char* name, const char* loopName, int32_t loopCount) {
    if (OpenWaveSource(source, name) == 0) return 0;
    return OpenOggSource(source, name, loopName, loopCount) == 0 ? 0 : 1;
}

void ShowSourceNotFound(const char* name) { engine::ShowErrorBox(kSourceNotFound, name); }

}  // namespace audio
