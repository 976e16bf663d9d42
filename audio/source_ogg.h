// Ogg Vorbis sources on the low-level libogg/libvorbis interface, fed in
// 4096-byte pieces read from the file's container, with the loop part and the
// queued next file handled inside the decoder.
#pragma once

#include <ogg/ogg.h>
#include <vorbis/codec.h>

#include <cstdint>
#include <string>
#include <vector>

#include "audio/source.h"

namespace audio {

struct TOggDecoder {
    ogg_sync_state sync{};
    ogg_stream_state stream{};
    ogg_page page{};
    ogg_packet packet{};
    vorbis_info info{};
    vorbis_comment comment{};
    vorbis_dsp_state dsp{};
    vorbis_block block{};
    // Which parts of the library state are set up, so that a failure half way
    // through the headers releases exactly what was made.
    bool syncReady = false;
    bool streamReady = false;
    bool infoReady = false;
    bool libraryInitialised = false;  // synthesis and block
    bool eosPageIn = false;           // the last page put in ends the stream

    const SourceFiles* files = nullptr;
    std::string name;
    std::string loopName;
    std::string queuedName;
    std::string queuedLoopName;
    std::vector<uint8_t> leftover;  // decoded PCM kept for the next call
    int64_t bytesRead = 0;          // from the file's first byte
    int64_t memberSize = 0;
    bool end = false;       // a file's data has ended
    bool finished = false;  // the last play has ended
    int32_t loopCount = 0;
    int32_t queuedLoopCount = 0;
    bool inLoopPart = false;
};

// 0 ready; -1 the name holds no ".ogg"; 1 the decoder could not start. Sets
// the formats (16-bit PCM with the stream's channels and rate) and the chunks.
int OpenOggSource(StreamSource& source, const char* name, const char* loopName, int32_t loopCount);

// A decoder whose headers have been read, or null.
TOggDecoder* OpenOggDecoder(const char* name, const char* loopName, int32_t loopCount,
                            const SourceFiles& files = NamedSourceFiles());
// Reads the three Vorbis headers of the current file from its start. 0 ready,
// 1 failure.
int ReadOggHeaders(TOggDecoder* decoder);
// 16-bit PCM with the stream's channels and rate; 0, or -1 without decoder.
int GetOggFormat(const TOggDecoder* decoder, WaveFormat& format);
// Decodes about `wanted` bytes of PCM into `out` (cleared first) and returns
// its size: never more than four times `wanted`, the rest being kept for the
// next call; silence of `wanted` bytes after the last play or a decoding
// error.
int32_t DecodeOgg(TOggDecoder* decoder, int32_t wanted, std::vector<uint8_t>& out);
void QueueOggFile(TOggDecoder* decoder, const char* name, const char* loopName, int32_t loopCount);
// The end flag, once no leftover is waiting; -1 without decoder.
int IsOggAtEnd(const TOggDecoder* decoder);
// 0 once the last play has ended and its leftover has been handed out, else
// 1; -1 without decoder.
int IsOggLooping(const TOggDecoder* decoder);
// 0; -1 without decoder.
int CloseOggDecoder(TOggDecoder* decoder);

// Inside the decoder: drop every libogg/libvorbis state that is set up.
void ClearOggLibraryState(TOggDecoder* decoder);
// Makes `name` the current file: it is opened once to see that it can be,
// its size is looked up and reading starts at its first byte. False when it
// cannot be found.
bool SelectOggFile(TOggDecoder* decoder, const std::string& name);
// Reads the next piece of the current file into the sync layer. Returns the
// bytes fed, or -1 when fewer than asked could be read.
int FeedOggPiece(TOggDecoder* decoder);

}  // namespace audio
