// Opening a movie file: the container, the best video and audio streams,
// their decoders and converters. Every FFmpeg result is checked, and a file
// that fails any step leaves nothing open.
#include <algorithm>

#include "platform/movie_internal.h"
#include "platform/sound.h"

namespace platform::movie {

// OpenContexts fills a Player in order of need: the container, the video decoder and its BGR24
// converter, then the optional sound decoder and resampler, then the packet and frames. A video
// problem fails the open, while a sound problem only leaves the movie silent. Reasons travel back
// as text through Fail, with AvError putting FFmpeg's codes into words. After a failure the Player
// still holds what was built so far, so the caller runs FreeContexts then as well as at close.
std::string AvError(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return text;
}

namespace {

// Returns false so a caller can report and leave in one statement; a null error just drops the
// text.
bool Fail(std::string* error, const std::string& what) {
    if (error) *error = what;
    return false;
}

// The caller owns the context returned. One that fails after allocation is freed here, so null
// leaves nothing behind.
AVCodecContext* OpenDecoder(AVStream* stream, bool threads, std::string* error) {
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        Fail(error, std::string("no decoder for ") + avcodec_get_name(stream->codecpar->codec_id));
        return nullptr;
    }
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c) {
        Fail(error, "no codec context");
        return nullptr;
    }
    int r = avcodec_parameters_to_context(c, stream->codecpar);
    if (r >= 0) {
        c->pkt_timebase = stream->time_base;
        // Zero lets FFmpeg choose the number of threads.
        c->thread_count = threads ? 0 : 1;
        r = avcodec_open2(c, codec, nullptr);
    }
    if (r < 0) {
        Fail(error, std::string("decoder ") + codec->name + ": " + AvError(r));
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

// Sound comes out as 16-bit samples in at most two channels: six are mixed down to two, mono stays
// mono. On false p.resample may already be allocated, and OpenContexts frees it.
bool OpenAudio(Player& p, std::string* error) {
    AVCodecContext* a = p.audio;
    if (a->sample_rate <= 0 || a->ch_layout.nb_channels <= 0) return Fail(error, "audio without rate or channels");
    p.out_channels = std::min(a->ch_layout.nb_channels, 2);
    p.out_rate = a->sample_rate;
    if (p.out_rate < static_cast<int>(kSoundFrequencyMin) || p.out_rate > static_cast<int>(kSoundFrequencyMax))
        p.out_rate = 44100;
    AVChannelLayout out{};
    av_channel_layout_default(&out, p.out_channels);
    int r = swr_alloc_set_opts2(&p.resample, &out, AV_SAMPLE_FMT_S16, p.out_rate, &a->ch_layout, a->sample_fmt,
                                a->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&out);
    if (r >= 0) r = swr_init(p.resample);
    if (r < 0) return Fail(error, "resampler: " + AvError(r));
    return true;
}

}  // namespace

bool OpenContexts(Player& p, const std::string& path, std::string* error) {
    int r = avformat_open_input(&p.format, path.c_str(), nullptr, nullptr);
    if (r < 0) {
        p.format = nullptr;
        return Fail(error, "open: " + AvError(r));
    }
    // Some containers say little in their header, so this reads ahead to fill in the stream
    // parameters used below.
    r = avformat_find_stream_info(p.format, nullptr);
    if (r < 0) return Fail(error, "stream info: " + AvError(r));
    p.video_stream = av_find_best_stream(p.format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (p.video_stream < 0) return Fail(error, "no video stream");
    AVStream* vs = p.format->streams[p.video_stream];
    const int w = vs->codecpar->width, h = vs->codecpar->height;
    if (w < 1 || h < 1 || w > kMaxMovieSide || h > kMaxMovieSide)
        return Fail(error, "video size " + std::to_string(w) + "x" + std::to_string(h));
    p.video = OpenDecoder(vs, true, error);
    if (!p.video) return false;
    // The converter is built for this one size and pixel format, so both must be known and agree
    // before it is made.
    if (p.video->width != w || p.video->height != h || p.video->pix_fmt == AV_PIX_FMT_NONE)
        return Fail(error, "video decoder disagrees on the picture");
    p.scale = sws_getContext(w, h, p.video->pix_fmt, w, h, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!p.scale) return Fail(error, "no converter to BGR24");

    p.audio_stream = av_find_best_stream(p.format, AVMEDIA_TYPE_AUDIO, -1, p.video_stream, nullptr, 0);
    if (p.audio_stream >= 0) {
        // A movie whose sound cannot be decoded still plays its picture.
        std::string ignored;
        p.audio = OpenDecoder(p.format->streams[p.audio_stream], false, &ignored);
        if (p.audio && !OpenAudio(p, &ignored)) {
            // Both go together, so that a null p.audio reliably means a silent movie, with no
            // resampler and has_audio false.
            avcodec_free_context(&p.audio);
            swr_free(&p.resample);
        }
        if (!p.audio) p.audio_stream = -1;
    }
    p.packet = av_packet_alloc();
    p.decoded = av_frame_alloc();
    p.held = av_frame_alloc();
    if (!p.packet || !p.decoded || !p.held) return Fail(error, "out of memory");

    p.start_us = p.format->start_time == AV_NOPTS_VALUE ? 0 : p.format->start_time;
    int64_t duration = p.format->duration;
    // The container counts in microseconds, and the stream's own duration is rescaled to match.
    // With a time base of 1/25, 250 becomes 10,000,000 and so 10,000 ms. Unknown in both places
    // gives 0.
    if (duration == AV_NOPTS_VALUE || duration <= 0) {
        duration = vs->duration == AV_NOPTS_VALUE ? 0 : av_rescale_q(vs->duration, vs->time_base, AV_TIME_BASE_Q);
    }
    p.info.width = w;
    p.info.height = h;
    p.info.duration_ms = std::max<int64_t>(duration / 1000, 0);
    p.info.has_audio = p.audio != nullptr;
    return true;
}

// Works on a Player opened only part-way, and twice in a row, since null pointers are accepted and
// each is null afterwards. The decode thread must have ended first, because it uses these contexts
// without the lock.
void FreeContexts(Player& p) {
    av_frame_free(&p.held);
    av_frame_free(&p.decoded);
    av_packet_free(&p.packet);
    swr_free(&p.resample);
    sws_freeContext(p.scale);
    p.scale = nullptr;
    avcodec_free_context(&p.audio);
    avcodec_free_context(&p.video);
    if (p.format) avformat_close_input(&p.format);
}

}  // namespace platform::movie
