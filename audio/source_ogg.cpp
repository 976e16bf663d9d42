#include "audio/source_ogg.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace audio {
namespace {

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<FILE, FileCloser>;

const std::string& CurrentName(const TOggDecoder* d) { return d->inLoopPart ? d->loopName : d->name; }

// Takes the next page into the stream state; false when the sync layer needs
// more data. Pages that do not belong to the stream are passed over.
bool TakeHeaderPage(TOggDecoder* d) {
    for (;;) {
        int r = ogg_sync_pageout(&d->sync, &d->page);
        if (r == 0) return false;
        if (r == 1) {
            ogg_stream_pagein(&d->stream, &d->page);
            return true;
        }
    }
}

}  // namespace

bool SelectOggFile(TOggDecoder* d, const std::string& name) {
    File probe(d->files->open(name.c_str()));
    if (!probe) return false;
    d->memberSize = d->files->size(name.c_str());
    d->bytesRead = 0;
    return d->memberSize >= 0;
}

int FeedOggPiece(TOggDecoder* d) {
    const int64_t asked = std::min<int64_t>(kOggPieceBytes, d->memberSize - d->bytesRead);
    if (asked <= 0) return 0;
    File file(ReopenSourceFile(*d->files, CurrentName(d).c_str()));
    if (!file) return -1;
    const int64_t base = std::ftell(file.get());
    if (base < 0 || std::fseek(file.get(), static_cast<long>(base + d->bytesRead), SEEK_SET) != 0) return -1;
    char* buffer = ogg_sync_buffer(&d->sync, kOggPieceBytes);
    if (!buffer) return -1;
    const size_t got = std::fread(buffer, 1, static_cast<size_t>(asked), file.get());
    ogg_sync_wrote(&d->sync, static_cast<long>(got));
    d->bytesRead += static_cast<int64_t>(got);
    if (got == 0) {
        // The file is shorter than its stated size: it ends here, so that a
        // stream waiting for its end is not kept playing silence.
        d->memberSize = d->bytesRead;
        return 0;
    }
    return static_cast<int64_t>(got) < asked ? -1 : static_cast<int>(got);
}

void ClearOggLibraryState(TOggDecoder* d) {
    if (d->libraryInitialised) {
        vorbis_block_clear(&d->block);
        vorbis_dsp_clear(&d->dsp);
        d->libraryInitialised = false;
    }
    if (d->streamReady) ogg_stream_clear(&d->stream);
    if (d->infoReady) {
        vorbis_comment_clear(&d->comment);
        vorbis_info_clear(&d->info);
    }
    if (d->syncReady) ogg_sync_clear(&d->sync);
    d->streamReady = d->infoReady = d->syncReady = false;
}

int ReadOggHeaders(TOggDecoder* d) {
    ClearOggLibraryState(d);
    d->bytesRead = 0;
    d->eosPageIn = false;
    ogg_sync_init(&d->sync);
    d->syncReady = true;
    if (FeedOggPiece(d) <= 0) return 1;
    if (ogg_sync_pageout(&d->sync, &d->page) != 1) return 1;
    ogg_stream_init(&d->stream, ogg_page_serialno(&d->page));
    d->streamReady = true;
    vorbis_info_init(&d->info);
    vorbis_comment_init(&d->comment);
    d->infoReady = true;
    if (ogg_stream_pagein(&d->stream, &d->page) < 0) return 1;
    if (ogg_stream_packetout(&d->stream, &d->packet) != 1) return 1;
    if (vorbis_synthesis_headerin(&d->info, &d->comment, &d->packet) < 0) return 1;

    int headers = 1;
    while (headers < 3) {
        int r = ogg_stream_packetout(&d->stream, &d->packet);
        if (r < 0) return 1;
        if (r == 1) {
            if (vorbis_synthesis_headerin(&d->info, &d->comment, &d->packet) < 0) return 1;
            ++headers;
            continue;
        }
        if (TakeHeaderPage(d)) continue;
        int fed = FeedOggPiece(d);
        if (fed <= 0) return 1;  // short, or the file ended before its headers
    }
    // One piece more so that the first decode call starts with data at hand.
    if (FeedOggPiece(d) < 0) return 1;
    if (vorbis_synthesis_init(&d->dsp, &d->info) != 0) return 1;
    vorbis_block_init(&d->dsp, &d->block);
    d->libraryInitialised = true;
    return 0;
}

TOggDecoder* OpenOggDecoder(const char* name, const char* loopName, int32_t loopCount, const SourceFiles& files) {
    auto d = std::make_unique<TOggDecoder>();
    d->files = &files;
    d->name = name;
    d->loopName = loopName ? loopName : "";
    d->loopCount = loopCount;
    if (!SelectOggFile(d.get(), d->name) || ReadOggHeaders(d.get()) != 0) {
        ClearOggLibraryState(d.get());
        return nullptr;
    }
    return d.release();
}

int OpenOggSource(StreamSource& source, const char* name, const char* loopName, int32_t loopCount) {
    if (!std::strstr(name, ".ogg")) return -1;
    CloseStreamSource(source);
    source.ogg = OpenOggDecoder(name, loopName, loopCount, *source.files);
    if (!source.ogg) return 1;
    GetOggFormat(source.ogg, source.outputFormat);
    source.hasOutputFormat = true;
    source.sourceFormat = source.outputFormat;
    source.dataName = name;
    source.sourceChunk = kOggChunkBytes;
    source.outputChunk = kOggChunkBytes;
    source.reachedEnd = false;
    return 0;
}

int GetOggFormat(const TOggDecoder* d, WaveFormat& format) {
    if (!d) return -1;
    format = MakePcm16Format(static_cast<uint16_t>(d->info.channels), static_cast<uint32_t>(d->info.rate));
    return 0;
}

void QueueOggFile(TOggDecoder* d, const char* name, const char* loopName, int32_t loopCount) {
    if (!d) return;
    d->queuedName = name ? name : "";
    d->queuedLoopName = loopName ? loopName : "";
    d->queuedLoopCount = loopCount;
    d->loopCount = 1;
    d->end = false;
    d->finished = false;
}

// Both wait for the leftover: a call can decode past the end of the last play
// and keep the rest, and a stream told "finished" too early would stop before
// writing it.
int IsOggAtEnd(const TOggDecoder* d) {
    if (!d) return -1;
    return d->end && d->leftover.empty() ? 1 : 0;
}

int IsOggLooping(const TOggDecoder* d) {
    if (!d) return -1;
    return d->finished && d->leftover.empty() ? 0 : 1;
}

int CloseOggDecoder(TOggDecoder* d) {
    if (!d) return -1;
    ClearOggLibraryState(d);
    delete d;
    return 0;
}

}  // namespace audio
