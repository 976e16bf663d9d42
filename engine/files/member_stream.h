// Read-only C streams over a byte range of an open file: an archive member
// ends at the member's end, so a reader never runs into the next member.
#pragma once

#include <cstdint>
#include <cstdio>

namespace engine {

// Wraps [offset, offset + size) of fd as a FILE* positioned at its first
// byte; positions and seeks are relative to the range. Takes ownership of fd
// (closed with the stream, or at once on failure). In text mode the stream
// reads as the Windows C library does: CR LF is delivered as LF, and a
// Ctrl-Z ends the text (ftell then counts raw bytes, not delivered ones).
FILE* OpenRangeStream(int fd, uint64_t offset, uint64_t size, bool text);

// True for a Windows-style text mode ("r", "rt"); false with "b".
bool IsTextMode(const char* mode);

}  // namespace engine
