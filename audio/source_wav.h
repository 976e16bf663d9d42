// RIFF WAVE sources: PCM (8/16-bit) and MS-ADPCM data, read chunk by chunk
// from the file's container.
#pragma once

#include <cstdint>
#include <vector>

#include "audio/source.h"

namespace audio {

// Opens a WAV file for the stream: walks the RIFF chunks to "fmt " and "data"
// and sets the formats, data start and size and the chunk sizes. 0 ready; -1
// the name holds no ".wav"; 1 the file cannot be read or is not playable.
int OpenWaveSource(StreamSource& source, const char* name);

// Reads up to `chunks` source chunks of the WAV data at the current position
// (reopening the file for the read) and decodes them into `pcm`. Returns the
// source bytes read and counted as consumed; 0 when nothing could be read, in
// which case `pcm` is empty and the caller writes silence. ADPCM blocks that
// fail to decode give silence of the length read.
int32_t ReadWaveChunks(StreamSource& source, int chunks, std::vector<uint8_t>& pcm);

// True once every data byte has been consumed (the end-of-data rules apply).
inline bool IsWaveDataDone(const StreamSource& source) { return source.consumed >= source.dataSize; }

}  // namespace audio
