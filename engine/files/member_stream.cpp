// fopencookie streams over a file range, with the Windows text-mode
// translation.
#include "engine/files/member_stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

namespace engine {

namespace {

// Lets C code read a slice of a file descriptor through a FILE*, with stdio calling back into the
// Cookie functions. OpenRangeStream hands fopencookie a heap RangeCookie that holds the stream's
// whole state. CookieRead picks the raw or the text path; both fetch bytes and advance pos through
// ReadRaw, and CookieSeek moves pos. Reads use pread, so the descriptor's own file position plays
// no part. CookieClose ends the life of both cookie and descriptor.
struct RangeCookie {
    int fd = -1;
    uint64_t offset = 0;
    uint64_t size = 0;
    uint64_t pos = 0;  // raw position inside the range
    bool text = false;
    bool pending_cr = false;  // text: a CR ended the last raw chunk
    bool ended = false;       // text: a Ctrl-Z was met
};

// Raw bytes at the current position, never past the range's end.
ssize_t ReadRaw(RangeCookie& c, char* buffer, size_t wanted) {
    // A seek may leave pos beyond the range, so this test also keeps the unsigned subtraction
    // below from wrapping.
    if (c.pos >= c.size) return 0;
    uint64_t left = c.size - c.pos;
    if (wanted > left) wanted = static_cast<size_t>(left);
    while (true) {
        ssize_t got = pread(c.fd, buffer, wanted, static_cast<off_t>(c.offset + c.pos));
        if (got < 0 && errno == EINTR) continue;
        if (got > 0) c.pos += static_cast<uint64_t>(got);
        return got;
    }
}

ssize_t ReadText(RangeCookie& c, char* buffer, size_t wanted) {
    size_t out = 0;
    while (out < wanted && !c.ended) {
        // Only the byte after a CR tells whether it belongs to a CR LF pair, and that byte may not
        // be read until a later call.
        if (c.pending_cr) {
            char next;
            uint64_t before = c.pos;
            ssize_t got = ReadRaw(c, &next, 1);
            // Bytes already delivered win over the error, which the next call can meet again;
            // pending_cr is still set, so the CR is not lost.
            if (got < 0) return out ? static_cast<ssize_t>(out) : -1;
            c.pending_cr = false;
            if (got == 1 && next == '\n') {
                buffer[out++] = '\n';
            } else {
                buffer[out++] = '\r';  // a lone CR stays
                // The peeked byte goes back, since it may itself be a CR or a Ctrl-Z that the
                // chunk loop has to judge.
                c.pos = before;
            }
            continue;
        }
        uint64_t chunk_start = c.pos;
        ssize_t got = ReadRaw(c, buffer + out, wanted - out);
        if (got < 0) return out ? static_cast<ssize_t>(out) : -1;
        if (got == 0) break;
        // Compacted in place: the output never overtakes the input.
        char* raw = buffer + out;
        size_t n = static_cast<size_t>(got);
        // With wanted = 4, the raw bytes a CR LF b shrink to three, and the outer loop reads again
        // to fill the fourth place.
        for (size_t i = 0; i < n; ++i) {
            char ch = raw[i];
            if (ch == '\x1A') {
                c.ended = true;
                // The position rests on the Ctrl-Z, not at the chunk's end; ended makes later
                // reads return 0 until a seek clears it.
                c.pos = chunk_start + i;
                break;
            }
            if (ch == '\r') {
                if (i + 1 == n) {
                    c.pending_cr = true;
                    break;
                }
                if (raw[i + 1] == '\n') continue;  // the LF that follows is delivered
            }
            buffer[out++] = ch;
        }
    }
    return static_cast<ssize_t>(out);
}

ssize_t CookieRead(void* cookie, char* buffer, size_t size) {
    auto& c = *static_cast<RangeCookie*>(cookie);
    return c.text ? ReadText(c, buffer, size) : ReadRaw(c, buffer, size);
}

ssize_t CookieWrite(void*, const char*, size_t) {
    errno = EBADF;
    return -1;
}

int CookieSeek(void* cookie, off64_t* offset, int whence) {
    auto& c = *static_cast<RangeCookie*>(cookie);
    int64_t origin = whence == SEEK_SET ? 0
                     : whence == SEEK_CUR ? static_cast<int64_t>(c.pos)
                     : whence == SEEK_END ? static_cast<int64_t>(c.size)
                                          : -1;
    if (origin < 0) {
        errno = EINVAL;
        return -1;
    }
    int64_t target = 0;
    // In a range of 100 bytes, SEEK_END with -10 gives 90. A target past the end is accepted and
    // simply reads as end of file.
    if (__builtin_add_overflow(origin, static_cast<int64_t>(*offset), &target) || target < 0) {
        errno = EINVAL;
        return -1;
    }
    c.pos = static_cast<uint64_t>(target);
    // A CR held back at the old position must not be delivered at the new one.
    c.pending_cr = false;
    c.ended = false;
    *offset = target;
    return 0;
}

int CookieClose(void* cookie) {
    auto* c = static_cast<RangeCookie*>(cookie);
    int result = close(c->fd);
    delete c;
    return result;
}

}  // namespace

// A null mode counts as binary.
bool IsTextMode(const char* mode) { return mode && std::strchr(mode, 'b') == nullptr; }

FILE* OpenRangeStream(int fd, uint64_t offset, uint64_t size, bool text) {
    if (fd < 0) return nullptr;
    auto* cookie = new (std::nothrow) RangeCookie;
    if (!cookie) {
        close(fd);
        return nullptr;
    }
    cookie->fd = fd;
    cookie->offset = offset;
    cookie->size = size;
    cookie->text = text;
    cookie_io_functions_t io{CookieRead, CookieWrite, CookieSeek, CookieClose};
    FILE* stream = fopencookie(cookie, "r", io);
    // Without a stream CookieClose will not run, so the descriptor and the cookie are released
    // here.
    if (!stream) {
        close(fd);
        delete cookie;
    }
    return stream;
}

}  // namespace engine
