// The inside of a movie player: the FFmpeg contexts (the decode thread's
// alone once it runs) and the queue the main thread shares with it under one
// short mutex.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/movie.h"

namespace platform::movie {

// A frame's pixels, width * 3 bytes a row, top-down: in a buffer of the
// player's own, or in one the caller lent (lent.pixels set).
struct Frame {
    int64_t pts_ms = 0;
    std::vector<uint8_t> bgr;
    TMovieFrameBuffer lent;
    const uint8_t* Pixels() const { return lent.pixels ? lent.pixels : bgr.data(); }
};

struct Player {
    // Decode thread's own.
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* scale = nullptr;
    SwrContext* resample = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* decoded = nullptr;
    AVFrame* held = nullptr;  // the last frame before a seek target
    int video_stream = -1;
    int audio_stream = -1;
    int64_t start_us = 0;  // the file's first time stamp
    int out_rate = 0;
    int out_channels = 0;
    int64_t skip_until_ms = 0;  // frames before it are the seek's run-up
    bool input_done = false;
    std::vector<int16_t> pending_audio;  // resampled, not yet in the input
    // Video packets read ahead of the decoder, so the sound further on in
    // the file is reached while the frame queue is full (small pictures
    // pack many frames before the sound that goes with them). A null entry
    // is the end of the file.
    std::deque<AVPacket*> video_packets;
    int64_t last_video_ms = INT64_MIN;
    bool first_after_seek = true;
    int64_t frame_ms = 40;
    int64_t audio_base_ms = 0;
    uint64_t audio_frames_written = 0;
    // The sound input this player writes (replaced at each start and seek;
    // the main thread reads it for the gain and the close).
    std::atomic<uint32_t> audio_input{0};
    std::thread thread;

    TMovieInfo info;

    // Shared under `lock`.
    std::mutex lock;
    std::condition_variable wake;  // either side changed something
    std::deque<Frame> queue;
    std::vector<std::vector<uint8_t>> spare;
    // Lent buffers not holding a frame; new frames go into them first.
    std::vector<TMovieFrameBuffer> lent_spare;
    void (*release_lent)(void* owner) = nullptr;
    bool stop = false;
    bool decoded_all = false;
    bool seek_wanted = false;
    // Paused: nothing is decoded and the sound is gone, until the next seek.
    bool paused = false;
    int64_t seek_ms = 0;
    int seek_result = 0;  // 0 pending, 1 done, -1 failed
    int64_t clock_base_ms = 0;
    uint32_t clock_tick = 0;
    bool clock_set = false;
    int64_t last_due_ms = INT64_MIN;
    // How far the sound is in the input (ms of the movie), and whether the
    // input could take no more of it.
    int64_t audio_through_ms = INT64_MIN;
    bool audio_stuck = false;
    bool audio_done = false;
    float gain = 1.0f;
};

constexpr size_t kQueueFrames = kMovieQueueFrames;
// Sound held back while the output takes nothing (no device): beyond it the
// oldest is dropped, since nobody hears it.
constexpr size_t kPendingAudioMs = 2000;
constexpr size_t kMaxVideoPackets = 600;

// A frame's buffer back to the spares. Caller holds the lock.
void RecycleFrame(Player& p, Frame& f);

// Opens the contexts; false with the reason.
bool OpenContexts(Player& p, const std::string& path, std::string* error);
void FreeContexts(Player& p);
void DecodeLoop(Player& p);
std::string AvError(int code);

}  // namespace platform::movie
