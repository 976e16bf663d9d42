// The read-mark file "savedata\sorvek_readmark.kvm": no header, a sequence
// of records, each the 148-byte head of a read mark (name[128], data size,
// line count, three words of no meaning) and its bitmap.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace save {

constexpr size_t kReadMarkHeadSize = 148;
// Line counts above this end the reading: no script has so many lines, and
// the zero-extended bitmap of a damaged count would be hundreds of MiB.
constexpr uint32_t kMaxReadMarkLines = uint32_t{1} << 26;

struct TReadMarkRecord {
    std::string name;  // up to its NUL
    uint32_t line_count;
    std::vector<uint8_t> bitmap;  // data-size bytes as stored
};
// The records in file order. The reading ends at the first head that is not
// whole, has no NUL in its name, or whose bitmap passes the file's end (or
// has too many lines); the records before it stay.
std::vector<TReadMarkRecord> ParseReadMarkFile(std::span<const uint8_t> bytes);
// The file's bytes for the read-mark list, head first.
std::vector<uint8_t> EncodeReadMarkFile();

// The reset's step: reads the file into the read-mark list at its first
// call in a run only, each record pushed at the list's head (so the order
// reverses from run to run). A record whose name is in the list already is
// skipped.
void LoadReadMarkFile();
// At exit: writes every record of the list, unless the list is empty or
// LOADSAVEDISABLE is 1. The records stay (frames cache them). False when the
// write failed (the old file stays whole; told on stderr).
bool WriteReadMarkFile();
// Makes the next LoadReadMarkFile read again (tests, fuzzing).
void ForgetReadMarkFileRead();

}  // namespace save
