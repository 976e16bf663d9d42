// Read marks: per script object, one bit per line that remembers whether the
// player has already seen it. The records also make up the read-mark file.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace engine {

inline constexpr size_t kObjectNameSize = 128;  // NUL included

struct TReadMark {
  char name[kObjectNameSize];  // the object's normalised name
  uint32_t data_size;          // (line count + 7) / 8 + 16
  uint32_t line_count;
  std::vector<uint8_t> bitmap;  // data_size bytes; bit n % 8 of byte n / 8
  TReadMark* next;
  TReadMark* previous;
};

// Newest first.
extern TReadMark* ReadMarkList;

constexpr uint32_t ReadMarkDataSize(uint32_t line_count) {
  return line_count / 8 + (line_count % 8 != 0) + 16;  // no wrap near 2^32
}

// The record of that name, compared without regard to case; null when none.
TReadMark* FindReadMark(std::string_view name);
// A new record with a zeroed bitmap at the head of the list. A name longer
// than 127 bytes is cut at a character boundary.
TReadMark* NewReadMark(std::string_view name, uint32_t line_count);
// A record read from the read-mark file, at the head of the list and owned
// with the rest; its bitmap is zero-extended to ReadMarkDataSize(line_count)
// when shorter, and data_size follows the bitmap's length.
TReadMark* AdoptReadMark(std::string_view name, uint32_t line_count, std::vector<uint8_t> bitmap);
// Unlinks the record. It stays allocated until FreeAllReadMarks, because a
// running frame may still hold it (frames cache their object's read mark).
void DropReadMark(TReadMark* mark);
// At exit or between tests: frees every record, linked or dropped.
void FreeAllReadMarks();

// Copies a name into a 128-byte name field, cutting it at a character
// boundary so that at most 127 bytes and the NUL remain.
void CopyObjectName(char (&dest)[kObjectNameSize], std::string_view name);

// Reads and sets bit `line` (false for lines beyond the bitmap).
bool IsReadMarkSet(const TReadMark& mark, uint32_t line);
void SetReadMark(TReadMark& mark, uint32_t line);

}  // namespace engine
