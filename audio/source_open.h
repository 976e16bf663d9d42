// Choosing a stream's source by its file name: the WAV reader first, then
// the Ogg decoder, and the box for a file neither accepts.
#pragma once

#include <cstdint>

#include "audio/source.h"

namespace audio {

// OpenWaveSource, and when it does not succeed OpenOggSource. 0 ready, else
// nonzero (the stream is then dropped after ShowSourceNotFound).
int OpenStreamSource(StreamSource& source, const char* name, const char* loopName, int32_t loopCount);

// The error box "ファイル[name]が発見できませんでした。". The caller releases its
// stream locks first: from the stream thread the box is handed to the main
// thread.
void ShowSourceNotFound(const char* name);

}  // namespace audio
