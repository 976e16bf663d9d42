// The transport of the outside-debugger link: a Unix stream socket that the
// debugger listens on and the engine connects to. Window messages and
// copied-data records travel as frames (docs/debugger-link.md):
//
//   u32 kind      1 SEND, 2 REPLY, 3 COPYDATA
//   u32 message   the message number (SEND, REPLY) or dwData (COPYDATA)
//   i32 wParam
//   i32 lParam    a REPLY's result
//   u32 seq       a SEND's number; its REPLY carries the same
//   u32 length    payload bytes that follow (COPYDATA only)
//
// all little-endian. A reader thread takes frames off the socket and hands
// each to the main thread (RunOnMainThread), so they are served wherever the
// main thread pumps messages. Only the main thread writes.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace platform {

enum TDebugFrameKind : uint32_t {
    kDebugFrameSend = 1,
    kDebugFrameReply = 2,
    kDebugFrameCopyData = 3,
};

constexpr size_t kDebugFrameHeaderSize = 24;
// The largest payload either side may send; the engine's records are far
// smaller except string texts, which are cut to this.
constexpr uint32_t kDebugFrameMaxPayload = 1u << 20;

struct TDebugFrame {
    uint32_t kind = 0;
    uint32_t message = 0;
    int32_t wParam = 0;
    int32_t lParam = 0;
    uint32_t seq = 0;
    std::vector<uint8_t> payload;
};

std::vector<uint8_t> EncodeDebugFrame(const TDebugFrame& frame);
// Reads a header; false when the kind is unknown or the length too large.
bool DecodeDebugFrameHeader(std::span<const uint8_t> header, TDebugFrame& frame, uint32_t& length);

// Called on the main thread for each frame the peer sent, and once when the
// link ends (end of file, a failed read or write, a malformed frame).
struct TDebugLinkCallbacks {
    std::function<void(const TDebugFrame&)> on_frame;
    std::function<void()> on_closed;
};

// Connects to the socket and keeps the peer only when it runs as our own
// user. False (nothing kept) when either fails.
bool OpenDebugLink(const std::string& path, TDebugLinkCallbacks callbacks);
// Takes over a connected socket (tests use a socketpair); the same user
// check applies.
bool AdoptDebugLink(int fd, TDebugLinkCallbacks callbacks);
bool IsDebugLinkOpen();
// Main thread only. Never blocks for more than a second; a failed write
// ends the link (on_closed runs before this returns).
bool SendDebugFrame(const TDebugFrame& frame);
// Ends the link: the reader thread is joined; on_closed does not run.
void CloseDebugLink();

// What stands for the engine's window in the messages it sends: its pid.
int32_t DebugLinkSelfId();

// Tests: replaces the peer's user id as the socket reports it.
void SetDebugPeerUidForTests(std::function<std::optional<uint32_t>(int fd)> peerUid);

}  // namespace platform
