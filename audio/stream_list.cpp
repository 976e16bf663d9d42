// The stream list and the operations the main thread calls: each only sets
// fields under StreamLock; the worker acts on them at its next pass.
#include <atomic>
#include <thread>
#include <unordered_map>

#include "audio/sound_device.h"
#include "audio/stream.h"
#include "engine/vm/engine_commands.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/process.h"
#include "platform/sjis.h"

namespace audio {

void ForgetLastStreamPass();  // stream_worker.cpp

namespace {

// Doubly linked, newest first. The list owns its streams, and DestroyStream is what frees them.
TStream* g_head = nullptr;
// Index of the same streams by id; it must gain and lose entries together with the list.
std::unordered_map<int32_t, TStream*> g_ids;
// The last id given out. 0 is never given, as it means "no stream" to callers and FindStream.
int32_t g_nextId = 0;
bool g_started = false;
bool g_handlerAdded = false;
bool g_threaded = true;
// One-shot settings: the next CreateStream takes and clears both, and StopAllStreams drops them
// unused.
bool g_nextSpeedUp = false;
int32_t g_nextPan = 0;

// The worker thread: detached, ended through these.
std::atomic<bool> g_workerRunning{false};
std::atomic<bool> g_workerStop{false};

// The stop flag is looked at only between passes, so a pass that has begun runs to its end.
void WorkerLoop() {
    while (!g_workerStop) StreamWorkerPass([](uint32_t ms) { platform::Sleep(ms); });
    // The headless clock no longer waits for this thread's next sleep.
    platform::headless::LeaveClock();
    // Has to stay the last step: once this is false, StopWorker returns and its caller destroys
    // the streams.
    g_workerRunning = false;
}



std::string Lower(const char* name) { return platform::FoldLower(name ? name : ""); }

void StartWorker() {
    g_workerStop = false;
    // Set before the thread exists; if the thread set it itself, a StopWorker called at once could
    // return with the worker still about to run.
    g_workerRunning = true;
    std::thread(WorkerLoop).detach();
}

// Waits for the worker to end. On the headless backend the worker sleeps on
// the fake clock, which this thread's sleeps move.
void StopWorker() {
    if (!g_workerRunning) return;
    g_workerStop = true;
    while (g_workerRunning) platform::Sleep(10);
}

// Holds the lock for one look only, so the worker can get in between the checks of StopAllStreams.
bool ListEmpty() {
    std::lock_guard lock(StreamLock());
    return g_head == nullptr;
}

}  // namespace

// Recursive because locked code locks again: FadeOutStream calls FadeStream, and ShutdownStreams
// calls DestroyStream with the lock held.
std::recursive_mutex& StreamLock() {
    static std::recursive_mutex lock;
    return lock;
}

// Not recursive, so a thread that holds it must not lock it again.
std::mutex& StreamWorkerLock() {
    static std::mutex lock;
    return lock;
}

void LockStreamLocks() {
    StreamLock().lock();
    StreamWorkerLock().lock();
}

// Gives up one level of StreamLock. If the caller had locked it more than once, it would stay held
// while the refill reads files, and the main thread would wait.
void UnlockStreamLocks() {
    StreamWorkerLock().unlock();
    StreamLock().unlock();
}

// The pointer is good only while StreamLock is held, since the worker may destroy the stream
// afterwards.
TStream* FindStream(int32_t id) {
    if (id == 0) return nullptr;
    auto it = g_ids.find(id);
    return it == g_ids.end() ? nullptr : it->second;
}

TStream* FirstStream() { return g_head; }

int StreamCount() {
    std::lock_guard lock(StreamLock());
    int n = 0;
    for (TStream* s = g_head; s; s = s->next) ++n;
    return n;
}

// Unlinks the stream from the list and the index before freeing it, so no lookup can reach it. The
// caller's pointer is dead on return.
void DestroyStream(TStream* s) {
    std::lock_guard lock(StreamLock());
    if (s->prev) s->prev->next = s->next;
    else g_head = s->next;
    if (s->next) s->next->prev = s->prev;
    g_ids.erase(s->id);
    // A stream that was never visited has no buffer to stop or release.
    if (s->buffer) {
        StopBuffer(s->buffer);
        ReleaseSoundBuffer(s->buffer);
    }
    CloseStreamSource(s->source);
    delete s;
}

int32_t PlayStream(const char* name, int32_t volume, int32_t loopCount) {
    return CreateStream(name, "", volume, loopCount);
}

int32_t PlayStreamWithLoop(const char* name, const char* loopName, int32_t volume, int32_t loopCount) {
    return CreateStream(name, loopName, volume, loopCount);
}

// Only links a new entry; the file is opened later by the worker, so a positive id does not mean
// that the file exists.
int32_t CreateStream(const char* name, const char* loopName, int32_t volume, int32_t loopCount) {
    if (InitSound() != 0) return 0;
    std::lock_guard lock(StreamLock());
    auto* s = new TStream;
    s->loopCount = loopCount;
    s->volume = volume;
    s->active = true;
    s->speedUp = g_nextSpeedUp;
    if (g_nextPan != 0) {
        s->pan = g_nextPan;
        s->panChanged = true;
    }
    s->name = Lower(name);
    s->loopName = Lower(loopName);
    s->next = g_head;
    if (g_head) g_head->prev = s;
    g_head = s;
    // Ids stay positive: past the top they start again at 1, skipping any
    // still in use.
    do {
        g_nextId = g_nextId == INT32_MAX ? 1 : g_nextId + 1;
    } while (g_ids.count(g_nextId));
    s->id = g_nextId;
    g_ids[s->id] = s;
    g_nextSpeedUp = false;
    g_nextPan = 0;
    // The id is read before the guard lets go of the lock, so the worker cannot delete the stream
    // first.
    return s->id;
}

void QueueStreamFile(int32_t id, const char* name, const char* loopName, int32_t loopCount) {
    std::lock_guard lock(StreamLock());
    TStream* s = FindStream(id);
    if (!s) return;
    if (s->active) {
        s->reachedEnd = false;
        // Leaves the current file a single play, after which the queued one takes over with its
        // own count. The end marks are cleared because the stream now goes on.
        s->loopCount = 1;
        s->queuedLoopCount = loopCount;
        s->endTime = 0;
    }
    s->queuedName = Lower(name);
    s->queuedLoopName = Lower(loopName);
    // The worker hands it to the source, also when it comes before the
    // first visit.
    s->queuePending = true;
}

void FadeStream(int32_t id, int32_t volume, int32_t ms) {
    std::lock_guard lock(StreamLock());
    TStream* s = FindStream(id);
    if (!s) return;
    s->fadeStart = engine::AsDeadline(platform::timeGetTime());
    // At least 1, so the duration is never zero or negative.
    s->fadeDuration = ms < 1 ? 1 : ms;
    s->fadeStartVolume = s->volume;
    s->fadeDelta = static_cast<int32_t>(static_cast<int64_t>(volume) - s->volume);
    // A plain fade cancels an earlier fade-out's stop, which is why FadeOutStream sets the flag
    // after calling this.
    s->stopAfterFade = false;
}

void FadeOutStream(int32_t id, int32_t volume, int32_t ms) {
    std::lock_guard lock(StreamLock());
    TStream* s = FindStream(id);
    if (!s) return;
    FadeStream(id, volume, ms);
    s->stopAfterFade = true;
    // With no time to fade, or nothing audible yet, the stream ends at once.
    if (ms <= 0 || s->buffer == 0) s->active = false;
}

void SetStreamVolume(int32_t id, int32_t volume) {
    std::lock_guard lock(StreamLock());
    TStream* s = FindStream(id);
    if (!s) return;
    s->volume = volume;
    s->volumeChanged = true;
    // Ends a running fade, which would otherwise go on changing the volume just set.
    s->fadeStart = 0;
}

// The stream stays in the list, and its id stays taken, until it is destroyed.
void StopStream(int32_t id) {
    std::lock_guard lock(StreamLock());
    if (TStream* s = FindStream(id)) s->active = false;
}

int GetStreamState(int32_t id) {
    std::lock_guard lock(StreamLock());
    TStream* s = FindStream(id);
    if (!s || !s->active) return 0;
    return s->reachedEnd ? -1 : 1;
}

void ClearStreamEnd(int32_t id) {
    std::lock_guard lock(StreamLock());
    TStream* s = FindStream(id);
    if (!s) return;
    s->reachedEnd = false;
    // MarkCompute fills in only a zero time, so a leftover value would keep the next end from
    // being timed.
    s->endTime = 0;
}

void PauseStream(int32_t id) {
    std::lock_guard lock(StreamLock());
    TStream* s = FindStream(id);
    // A second pause changes nothing, not even a resume that is still pending.
    if (!s || s->pauseState != 0) return;
    s->pauseState = 1;
    s->resumeRequest = false;
}

void ResumeStream(int32_t id) {
    std::lock_guard lock(StreamLock());
    TStream* s = FindStream(id);
    if (s && s->pauseState != 0) s->resumeRequest = true;
}

void SetStreamPan(int32_t id, int32_t pan) {
    std::lock_guard lock(StreamLock());
    TStream* s = FindStream(id);
    if (!s) return;
    s->pan = pan;
    s->panChanged = true;
}

void SetStreamFrequency(int32_t id, int32_t hz) {
    std::lock_guard lock(StreamLock());
    TStream* s = FindStream(id);
    if (!s) return;
    s->frequency = hz;
    s->frequencyChanged = true;
}

void SetNextVoiceSpeedUp() {
    std::lock_guard lock(StreamLock());
    g_nextSpeedUp = true;
}

void SetNextStreamPan(int32_t pan) {
    std::lock_guard lock(StreamLock());
    g_nextPan = pan;
}

// Must not be called with StreamLock held: the worker needs it to destroy streams, so the wait
// would never end.
void StopAllStreams() {
    if (!g_handlerAdded) {
        g_handlerAdded = true;
        platform::AddExitHandler(ShutdownStreams);
    }
    if (!g_started) {
        g_started = true;
        if (g_threaded) StartWorker();
    }
    {
        std::lock_guard lock(StreamLock());
        for (TStream* s = g_head; s; s = s->next) s->active = false;
    }
    while (!ListEmpty()) {
        // Without a running worker the passes are made here, or the list would never empty.
        if (g_threaded && g_workerRunning) platform::Sleep(kStreamStopWaitMs);
        else StreamWorkerPass([](uint32_t ms) { platform::Sleep(ms); });
    }
    std::lock_guard lock(StreamLock());
    g_nextSpeedUp = false;
    g_nextPan = 0;
}

void ShutdownStreams() {
    // The worker goes first, so that no pass is using a stream when it is destroyed.
    StopWorker();
    LockStreamLocks();
    while (g_head) DestroyStream(g_head);
    UnlockStreamLocks();
    g_started = false;
}

void SetStreamWorkerThreaded(bool threaded) { g_threaded = threaded; }

bool IsStreamWorkerStarted() { return g_started; }

void ResetStreamsForTests() {
    StopWorker();
    LockStreamLocks();
    while (g_head) DestroyStream(g_head);
    UnlockStreamLocks();
    g_ids.clear();
    g_nextId = 0;
    ForgetLastStreamPass();
    SetStreamOpenHook(nullptr);
    g_started = false;
    g_handlerAdded = false;
    g_nextSpeedUp = false;
    g_nextPan = 0;
}

}  // namespace audio
