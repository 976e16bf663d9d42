// The decode thread of a movie player: packets to frames, pictures to BGR24
// into the queue, sound through the resampler into the movie audio input.
// It never waits on the sound output (a stalled device would stall the
// picture): what the input cannot take yet stays pending. It shows nothing,
// runs no exit code and shares only the queue's mutex.
#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/clock.h"
#include "platform/movie_internal.h"
#include "platform/sound.h"

namespace platform::movie {

namespace {

constexpr auto kIdleWait = std::chrono::milliseconds(2);

int64_t FrameMs(const Player& p, const AVFrame* f, int stream) {
    int64_t ts = f->best_effort_timestamp;
    if (ts == AV_NOPTS_VALUE) ts = f->pts;
    if (ts == AV_NOPTS_VALUE) return INT64_MIN;
    const int64_t us = av_rescale_q(ts, p.format->streams[stream]->time_base, AV_TIME_BASE_Q) - p.start_us;
    return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

void StartAudio(Player& p) {
    if (!p.audio) return;
    p.audio_base_ms = p.skip_until_ms;
    p.audio_frames_written = 0;
    {
        std::lock_guard lock(p.lock);
        p.audio_through_ms = p.skip_until_ms;
        p.audio_stuck = false;
        p.audio_done = false;
    }
    CloseMovieAudio(p.audio_input.exchange(0));
    const uint32_t input = OpenMovieAudio(static_cast<uint32_t>(p.out_rate), static_cast<uint16_t>(p.out_channels));
    p.audio_input = input;
    float gain;
    {
        std::lock_guard lock(p.lock);
        gain = p.gain;
    }
    SetMovieAudioGain(input, gain);
}

void FlushAudio(Player& p) {
    if (p.pending_audio.empty()) return;
    const size_t ch = static_cast<size_t>(p.out_channels);
    const uint32_t input = p.audio_input;
    const size_t frames = std::min<size_t>(MovieAudioRoom(input), p.pending_audio.size() / ch);
    if (frames > 0 && WriteMovieAudio(input, p.pending_audio.data(), static_cast<uint32_t>(frames))) {
        p.pending_audio.erase(p.pending_audio.begin(), p.pending_audio.begin() + static_cast<ptrdiff_t>(frames * ch));
        p.audio_frames_written += frames;
    }
    {
        std::lock_guard lock(p.lock);
        p.audio_through_ms =
            p.audio_base_ms + static_cast<int64_t>(p.audio_frames_written * 1000 / static_cast<uint64_t>(p.out_rate));
        p.audio_stuck = !p.pending_audio.empty();
        p.wake.notify_all();
    }
    const size_t limit = kPendingAudioMs * static_cast<size_t>(p.out_rate) / 1000 * ch;
    if (p.pending_audio.size() > limit)
        p.pending_audio.erase(p.pending_audio.begin(),
                              p.pending_audio.begin() + static_cast<ptrdiff_t>(p.pending_audio.size() - limit));
}

// Drops frames that can no longer be shown: one whose successor is already
// due by the clock or by the last fetch. Caller holds the lock.
void DropPastFrames(Player& p) {
    int64_t pos = p.last_due_ms;
    if (p.clock_set) pos = std::max(pos, p.clock_base_ms + TimeDiff(p.clock_tick, timeGetTime()));
    while (p.queue.size() >= 2 && p.queue[1].pts_ms <= pos) {
        RecycleFrame(p, p.queue.front());
        p.queue.pop_front();
    }
}

// False when the frame was given up for a stop or a seek.
bool PushFrame(Player& p, const AVFrame* f, int64_t ms) {
    Frame frame;
    frame.pts_ms = ms;
    for (;;) {
        {
            std::unique_lock lock(p.lock);
            if (p.stop || p.seek_wanted || p.paused) return false;
            DropPastFrames(p);
            if (p.queue.size() < kQueueFrames) {
                // A lent buffer first: its frame reaches the caller without
                // a copy.
                if (!p.lent_spare.empty()) {
                    frame.lent = p.lent_spare.back();
                    p.lent_spare.pop_back();
                } else if (!p.spare.empty()) {
                    frame.bgr = std::move(p.spare.back());
                    p.spare.pop_back();
                }
                break;
            }
            p.wake.wait_for(lock, kIdleWait);
        }
        FlushAudio(p);
    }
    const int w = p.info.width, h = p.info.height;
    if (!frame.lent.pixels) frame.bgr.resize(static_cast<size_t>(w) * h * 3);
    uint8_t* planes[4] = {frame.lent.pixels ? frame.lent.pixels : frame.bgr.data(), nullptr, nullptr, nullptr};
    int strides[4] = {w * 3, 0, 0, 0};
    // A decoder that changed the picture size mid-file gives no frame: the
    // converter was made for the size the file announced.
    if (f->width != w || f->height != h || f->format != p.video->pix_fmt ||
        sws_scale(p.scale, f->data, f->linesize, 0, h, planes, strides) != h) {
        std::lock_guard lock(p.lock);
        RecycleFrame(p, frame);
        return true;
    }
    std::lock_guard lock(p.lock);
    p.queue.push_back(std::move(frame));
    p.wake.notify_all();
    return true;
}

void OnVideoFrame(Player& p) {
    int64_t ms = FrameMs(p, p.decoded, p.video_stream);
    // A frame without a time stamp follows the one before it.
    if (ms == INT64_MIN) ms = p.last_video_ms == INT64_MIN ? p.skip_until_ms : p.last_video_ms + p.frame_ms;
    p.last_video_ms = ms;
    if (ms < p.skip_until_ms) {
        av_frame_unref(p.held);
        av_frame_move_ref(p.held, p.decoded);
        return;
    }
    if (p.held->data[0]) {
        // The last frame before the seek target is the one due at it.
        if (ms > p.skip_until_ms) PushFrame(p, p.held, p.skip_until_ms);
        av_frame_unref(p.held);
        p.first_after_seek = false;
    }
    // The first frame of a start or a seek shows from its time on, even when
    // the picture's stream begins a little after the sound's.
    if (p.first_after_seek) ms = std::min(ms, p.skip_until_ms);
    p.first_after_seek = false;
    PushFrame(p, p.decoded, ms);
}

void OnAudioFrame(Player& p) {
    const int64_t ms = FrameMs(p, p.decoded, p.audio_stream);
    const int room = swr_get_out_samples(p.resample, p.decoded->nb_samples);
    if (room <= 0) return;
    std::vector<int16_t> out(static_cast<size_t>(room) * p.out_channels);
    uint8_t* planes[1] = {reinterpret_cast<uint8_t*>(out.data())};
    const int n = swr_convert(p.resample, planes, room, const_cast<const uint8_t**>(p.decoded->extended_data),
                              p.decoded->nb_samples);
    if (n <= 0) return;
    int64_t skip = 0;
    if (ms != INT64_MIN && ms < p.skip_until_ms) skip = std::min<int64_t>(n, (p.skip_until_ms - ms) * p.out_rate / 1000);
    p.pending_audio.insert(p.pending_audio.end(), out.begin() + skip * p.out_channels, out.begin() + n * p.out_channels);
    FlushAudio(p);
}

void Decode(Player& p, AVCodecContext* c, const AVPacket* packet) {
    // A packet the decoder refuses is skipped; the next may decode.
    if (avcodec_send_packet(c, packet) < 0) return;
    while (avcodec_receive_frame(c, p.decoded) >= 0) {
        if (c == p.video)
            OnVideoFrame(p);
        else
            OnAudioFrame(p);
        av_frame_unref(p.decoded);
    }
}

void DropVideoPackets(Player& p) {
    for (AVPacket*& packet : p.video_packets) av_packet_free(&packet);
    p.video_packets.clear();
}

bool QueueHasRoom(Player& p) {
    std::lock_guard lock(p.lock);
    DropPastFrames(p);
    return p.queue.size() < kQueueFrames;
}

void Idle(Player& p) {
    std::unique_lock lock(p.lock);
    if (!p.stop && !p.seek_wanted) p.wake.wait_for(lock, kIdleWait);
}

void DecodeVideoPacket(Player& p) {
    AVPacket* packet = p.video_packets.front();
    p.video_packets.pop_front();
    Decode(p, p.video, packet);
    if (packet) {
        av_packet_free(&packet);
        return;
    }
    // The end of the file: a seek past the last frame shows the last one.
    if (p.held->data[0]) {
        PushFrame(p, p.held, p.skip_until_ms);
        av_frame_unref(p.held);
    }
}

void Seek(Player& p, int64_t ms) {
    const int64_t ts = p.start_us + ms * 1000;
    int r = avformat_seek_file(p.format, -1, INT64_MIN, ts, ts, 0);
    if (r < 0) r = av_seek_frame(p.format, -1, ts, AVSEEK_FLAG_BACKWARD);
    if (r >= 0) {
        DropVideoPackets(p);
        avcodec_flush_buffers(p.video);
        if (p.audio) avcodec_flush_buffers(p.audio);
        if (p.resample) swr_init(p.resample);
        av_frame_unref(p.held);
        p.skip_until_ms = ms;
        p.last_video_ms = INT64_MIN;
        p.first_after_seek = true;
        p.input_done = false;
        p.pending_audio.clear();
        // The sound starts again with the picture.
        StartAudio(p);
    }
    std::lock_guard lock(p.lock);
    if (r >= 0) {
        for (Frame& f : p.queue) RecycleFrame(p, f);
        p.queue.clear();
        p.decoded_all = false;
        p.last_due_ms = INT64_MIN;
    }
    p.seek_result = r >= 0 ? 1 : -1;
    p.seek_wanted = false;
    if (r >= 0) p.paused = false;
    p.wake.notify_all();
}

}  // namespace

void RecycleFrame(Player& p, Frame& f) {
    if (f.lent.pixels)
        p.lent_spare.push_back(std::exchange(f.lent, TMovieFrameBuffer{}));
    else
        p.spare.push_back(std::move(f.bgr));
}

void DecodeLoop(Player& p) {
    const AVRational rate = p.format->streams[p.video_stream]->avg_frame_rate;
    if (rate.num > 0 && rate.den > 0) p.frame_ms = std::max<int64_t>(1, av_rescale(1000, rate.den, rate.num));
    StartAudio(p);
    for (;;) {
        bool seek = false, paused = false;
        int64_t seek_ms = 0;
        {
            std::lock_guard lock(p.lock);
            if (p.stop) break;
            seek = p.seek_wanted;
            seek_ms = p.seek_ms;
            paused = p.paused;
        }
        if (seek) {
            Seek(p, seek_ms);
            continue;
        }
        if (paused) {
            // The sound stops with the picture: what the input still held
            // goes too.
            p.pending_audio.clear();
            CloseMovieAudio(p.audio_input.exchange(0));
            Idle(p);
            continue;
        }
        FlushAudio(p);
        if (!p.video_packets.empty() && QueueHasRoom(p)) {
            DecodeVideoPacket(p);
            continue;
        }
        if (p.input_done) {
            if (p.video_packets.empty()) {
                std::lock_guard lock(p.lock);
                p.decoded_all = true;
                p.audio_done = p.pending_audio.empty();
                p.wake.notify_all();
            }
            Idle(p);
            continue;
        }
        const size_t audio_limit = kPendingAudioMs * static_cast<size_t>(p.out_rate) / 1000 * p.out_channels;
        // Sound far ahead waits for the picture; but when the picture needs
        // packets and the output takes no sound, reading goes on and the
        // oldest unheard sound is dropped.
        const bool sound_full = p.audio && p.pending_audio.size() >= audio_limit;
        if (p.video_packets.size() >= kMaxVideoPackets || (sound_full && (!p.video_packets.empty() || !QueueHasRoom(p)))) {
            Idle(p);
            continue;
        }
        const int r = av_read_frame(p.format, p.packet);
        if (r < 0) {
            // End of the file, or a file broken from here on: what the
            // decoders hold still comes out.
            if (p.audio) Decode(p, p.audio, nullptr);
            p.video_packets.push_back(nullptr);
            p.input_done = true;
            continue;
        }
        if (p.packet->stream_index == p.video_stream) {
            p.video_packets.push_back(av_packet_clone(p.packet));
            if (!p.video_packets.back()) p.video_packets.pop_back();
        } else if (p.audio && p.packet->stream_index == p.audio_stream) {
            Decode(p, p.audio, p.packet);
        }
        av_packet_unref(p.packet);
    }
    DropVideoPackets(p);
}

}  // namespace platform::movie
