// DecodeOgg: pages to packets to PCM, and what happens at the end of a file's
// data (another play, the loop part, the queued file, or the end).
#include <algorithm>
#include <cmath>

#include "audio/source_ogg.h"

namespace audio {
namespace {

enum class Step { Go, Stop, Error };

void AppendSilence(std::vector<uint8_t>& out, int32_t bytes) { out.assign(static_cast<size_t>(std::max(bytes, 0)), 0); }

// float x 32767, truncated toward zero, clamped. The clamp comes first
// because converting an out-of-range float is undefined in C++.
int16_t ToPcm16(float v) {
    float scaled = v * 32767.f;
    if (!(scaled == scaled)) return 0;
    if (scaled >= 32767.f) return 32767;
    if (scaled <= -32768.f) return -32768;
    return static_cast<int16_t>(scaled);
}

// Moves every sample the synthesis has ready into `out`, interleaved.
void TakePcm(TOggDecoder* d, std::vector<uint8_t>& out) {
    const int channels = d->info.channels;
    const int maxFrames = std::max(kOggPieceBytes / channels, 1);
    float** pcm = nullptr;
    int frames;
    while ((frames = vorbis_synthesis_pcmout(&d->dsp, &pcm)) > 0) {
        int take = std::min(frames, maxFrames);
        size_t at = out.size();
        size_t need = at + static_cast<size_t>(take) * channels * 2;
        if (need > out.capacity()) out.reserve(std::max(need, out.capacity() + 65536));
        out.resize(need);
        uint8_t* dst = out.data() + at;
        for (int i = 0; i < take; ++i) {
            for (int c = 0; c < channels; ++c) {
                int16_t s = ToPcm16(pcm[c][i]);
                *dst++ = static_cast<uint8_t>(s & 0xFF);
                *dst++ = static_cast<uint8_t>((s >> 8) & 0xFF);
            }
        }
        vorbis_synthesis_read(&d->dsp, take);
    }
}

// Starts decoding `name` (or the loop part) from its first byte. A file that
// cannot be read ends the stream: decoding on from a half-made library state
// could only produce garbage.
Step Restart(TOggDecoder* d) {
    ClearOggLibraryState(d);
    const std::string& name = d->inLoopPart ? d->loopName : d->name;
    if (!SelectOggFile(d, name) || ReadOggHeaders(d) != 0) {
        ClearOggLibraryState(d);
        d->end = true;
        d->finished = true;
        return Step::Stop;
    }
    return Step::Go;
}

Step EndOfData(TOggDecoder* d) {
    const bool hasLoopPart = !d->loopName.empty();
    if (!d->queuedName.empty() && (d->inLoopPart || !hasLoopPart)) {
        d->inLoopPart = false;
        d->loopCount = d->queuedLoopCount;
        d->end = true;  // the stream marks its end time; this is not the last play
        d->name = d->queuedName;
        d->loopName = d->queuedLoopName;
        d->queuedName.clear();
        d->queuedLoopName.clear();
        return Restart(d);
    }
    d->end = true;
    d->loopCount = LoseOnePlay(d->loopCount);
    if (d->loopCount == 0) {
        d->finished = true;
        return Step::Stop;
    }
    if (hasLoopPart && !d->inLoopPart) {
        d->inLoopPart = true;
        d->end = false;
    }
    return Restart(d);
}

// Takes the packets and pages the decoder holds through synthesis into
// `out`, feeding pieces as needed, until a piece has been fed and at least
// `wanted` bytes are there (Enough), the file's data ends (Ended), or an
// error.
enum class Pages { Enough, Ended, Error };

Pages DecodePages(TOggDecoder* d, size_t wanted, std::vector<uint8_t>& out) {
    // Nothing set up (the last file could not be read): its data has ended.
    if (!d->libraryInitialised) return Pages::Ended;
    // More than a call can return would only be kept as leftover; stopping
    // there keeps a page of tiny packets from decoding into gigabytes. The
    // packets not taken yet stay in the stream state for the next call.
    const size_t cap = 4 * wanted;
    for (;;) {
        for (;;) {
            int p = ogg_stream_packetout(&d->stream, &d->packet);
            if (p == 0) break;
            if (p < 0) return Pages::Error;  // a hole in the packets
            if (vorbis_synthesis(&d->block, &d->packet) == 0) vorbis_synthesis_blockin(&d->dsp, &d->block);
            TakePcm(d, out);
            if (out.size() > cap) return Pages::Enough;
        }
        if (d->eosPageIn) {
            d->eosPageIn = false;
            return Pages::Ended;
        }
        int r = ogg_sync_pageout(&d->sync, &d->page);
        if (r < 0) return Pages::Error;  // lost page sync
        if (r == 0) {
            int fed = FeedOggPiece(d);
            if (fed < 0) return Pages::Error;
            if (fed == 0) return Pages::Ended;  // the file is exhausted
            if (out.size() >= wanted) return Pages::Enough;
            continue;
        }
        // Pages of another logical stream are passed over.
        if (ogg_stream_pagein(&d->stream, &d->page) == 0) d->eosPageIn = ogg_page_eos(&d->page) != 0;
    }
}

Step Decode(TOggDecoder* d, size_t wanted, std::vector<uint8_t>& out) {
    bool restarted = false;
    size_t atRestart = 0;
    for (;;) {
        Pages p = DecodePages(d, wanted, out);
        if (p == Pages::Error) return Step::Error;
        if (p == Pages::Enough) return Step::Go;
        Step s = EndOfData(d);
        if (s != Step::Go) return s;
        // A short file fed whole with its headers never reaches the check
        // after a piece, so it is made here too; and a file that yields
        // nothing must not loop for ever inside one call.
        if (out.size() >= wanted) return Step::Go;
        if (restarted && out.size() == atRestart) return Step::Go;
        restarted = true;
        atRestart = out.size();
    }
}

}  // namespace

int32_t DecodeOgg(TOggDecoder* d, int32_t wanted, std::vector<uint8_t>& out) {
    out.clear();
    if (!d) return 0;
    const size_t limit = 4 * static_cast<size_t>(std::max(wanted, 0));
    if (!d->leftover.empty()) {
        out.swap(d->leftover);
    } else if (d->finished) {
        AppendSilence(out, wanted);
        return wanted;
    } else {
        out.reserve(65536);
        if (Decode(d, static_cast<size_t>(std::max(wanted, 0)), out) == Step::Error) {
            AppendSilence(out, wanted);
            return wanted;
        }
    }
    if (out.size() > limit) {
        d->leftover.assign(out.begin() + static_cast<std::ptrdiff_t>(limit), out.end());
        out.resize(limit);
    }
    return static_cast<int32_t>(out.size());
}

}  // namespace audio
