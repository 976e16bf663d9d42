/*
 * Keeps one connection to a debugger over a Unix stream socket and passes frames with a fixed
 * header across it. Opening connects a socket and gives it to the adopting call, which ends the
 * former link, checks the peer's user and starts a reader thread. That thread gets the descriptor
 * and a generation number by value and posts each frame as a task, so the shared state in Link is
 * left to the main thread. Ending a link raises the generation, which turns tasks still queued
 * from it into no-ops.
 */
#include "platform/debug_link.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "platform/message.h"

namespace platform {

namespace {

struct TLink {
    int fd = -1;
    uint64_t generation = 0;  // frames of an ended link are dropped
    std::thread reader;
    TDebugLinkCallbacks callbacks;
};

TLink Link;
std::function<std::optional<uint32_t>(int)> PeerUidForTests;

// Lowest byte first whatever the host's order: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t GetU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

std::optional<uint32_t> PeerUid(int fd) {
    if (PeerUidForTests) return PeerUidForTests(fd);
    struct ucred cred {};
    socklen_t size = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) != 0) return std::nullopt;
    return static_cast<uint32_t>(cred.uid);
}

// A stream may deliver a frame in pieces, so this loops until n bytes are in. End of file gives
// false even when part of them had arrived.
bool ReadExactly(int fd, uint8_t* p, size_t n) {
    while (n > 0) {
        ssize_t got = recv(fd, p, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

void HandOver(std::function<void()> task) { RunOnMainThread(std::move(task)); }

void EndLinkOnMainThread(uint64_t generation);

// The peer only sends messages and replies, never data: anything else is
// not a debugger we know and ends the link.
void ReaderLoop(int fd, uint64_t generation) {
    for (;;) {
        uint8_t header[kDebugFrameHeaderSize];
        if (!ReadExactly(fd, header, sizeof header)) break;
        TDebugFrame frame;
        uint32_t length = 0;
        if (!DecodeDebugFrameHeader(header, frame, length) || length != 0 || frame.kind == kDebugFrameCopyData) break;
        HandOver([frame, generation] {
            if (Link.fd < 0 || Link.generation != generation) return;
            if (Link.callbacks.on_frame) Link.callbacks.on_frame(frame);
        });
    }
    // Posted however the loop ended. If StopReader has already ended this link, the generation no
    // longer matches and the task does nothing.
    HandOver([generation] { EndLinkOnMainThread(generation); });
}

// The order matters: shutdown wakes a reader blocked in recv, the join waits for it, and only then
// is the descriptor closed, so its number cannot be reused under a running reader. A thread cannot
// join itself, hence the detach.
void StopReader() {
    if (Link.fd >= 0) shutdown(Link.fd, SHUT_RDWR);
    if (Link.reader.joinable()) {
        if (Link.reader.get_id() == std::this_thread::get_id()) {
            Link.reader.detach();
        } else {
            Link.reader.join();
        }
    }
    if (Link.fd >= 0) close(Link.fd);
    Link.fd = -1;
    ++Link.generation;
}

void EndLinkOnMainThread(uint64_t generation) {
    if (Link.fd < 0 || Link.generation != generation) return;
    // Taken out first and called last, so on_closed finds the link fully ended and may open a new
    // one.
    auto closed = std::move(Link.callbacks.on_closed);
    Link.callbacks = {};
    StopReader();
    if (closed) closed();
}

}  // namespace

// The payload must already be within kDebugFrameMaxPayload, since the decoder refuses a longer
// one.
std::vector<uint8_t> EncodeDebugFrame(const TDebugFrame& frame) {
    std::vector<uint8_t> out;
    out.reserve(kDebugFrameHeaderSize + frame.payload.size());
    PutU32(out, frame.kind);
    PutU32(out, frame.message);
    PutU32(out, static_cast<uint32_t>(frame.wParam));
    PutU32(out, static_cast<uint32_t>(frame.lParam));
    PutU32(out, frame.seq);
    PutU32(out, static_cast<uint32_t>(frame.payload.size()));
    out.insert(out.end(), frame.payload.begin(), frame.payload.end());
    return out;
}

// The fields are filled in before they are judged, so after false the frame holds unusable values.
// The payload is not touched.
bool DecodeDebugFrameHeader(std::span<const uint8_t> header, TDebugFrame& frame, uint32_t& length) {
    if (header.size() < kDebugFrameHeaderSize) return false;
    const uint8_t* p = header.data();
    frame.kind = GetU32(p);
    frame.message = GetU32(p + 4);
    frame.wParam = static_cast<int32_t>(GetU32(p + 8));
    frame.lParam = static_cast<int32_t>(GetU32(p + 12));
    frame.seq = GetU32(p + 16);
    length = GetU32(p + 20);
    if (frame.kind < kDebugFrameSend || frame.kind > kDebugFrameCopyData) return false;
    return length <= kDebugFrameMaxPayload;
}

// Owns fd from the call on: a refused peer's socket is closed here, and an accepted one by
// StopReader.
bool AdoptDebugLink(int fd, TDebugLinkCallbacks callbacks) {
    CloseDebugLink();
    auto uid = PeerUid(fd);
    if (!uid || *uid != static_cast<uint32_t>(getuid())) {
        close(fd);
        return false;
    }
    // A send that makes no progress for a second fails, which keeps a stalled debugger from
    // freezing the main thread.
    struct timeval timeout {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    Link.fd = fd;
    Link.callbacks = std::move(callbacks);
    uint64_t generation = ++Link.generation;
    Link.reader = std::thread(ReaderLoop, fd, generation);
    return true;
}

bool OpenDebugLink(const std::string& path, TDebugLinkCallbacks callbacks) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must leave room for the terminating zero, which the cleared address supplies.
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return false;
    }
    return AdoptDebugLink(fd, std::move(callbacks));
}

bool IsDebugLinkOpen() { return Link.fd >= 0; }

bool SendDebugFrame(const TDebugFrame& frame) {
    if (Link.fd < 0) return false;
    std::vector<uint8_t> bytes = EncodeDebugFrame(frame);
    const uint8_t* p = bytes.data();
    size_t n = bytes.size();
    while (n > 0) {
        ssize_t wrote = send(Link.fd, p, n, MSG_NOSIGNAL);
        if (wrote < 0 && errno == EINTR) continue;
        // Part of the frame may be out already, and the peer could not find the next header after
        // it, so the link cannot go on.
        if (wrote <= 0) {
            EndLinkOnMainThread(Link.generation);
            return false;
        }
        p += wrote;
        n -= static_cast<size_t>(wrote);
    }
    return true;
}

void CloseDebugLink() {
    Link.callbacks = {};
    StopReader();
}

int32_t DebugLinkSelfId() { return static_cast<int32_t>(getpid()); }

// An empty function brings back the socket's own answer.
void SetDebugPeerUidForTests(std::function<std::optional<uint32_t>(int fd)> peerUid) {
    PeerUidForTests = std::move(peerUid);
}

}  // namespace platform
