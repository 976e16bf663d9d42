/*
 * Turns the bytes of a compiled script object into header fields, a function table and a plain
 * code block. An inner pass checks and fills the caller's struct step by step, and the public
 * entry clears that struct before the pass and again after a failure, so no half-filled result
 * gets out. Sizes are checked against the bytes present before they are used to read or allocate.
 */
#include "engine/vm/objectfile.h"

#include <cstring>

#include "engine/files/descramble.h"

namespace engine {

namespace {

// Does no bounds check: the caller must have shown that four bytes exist at this offset.
uint32_t ReadU32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

ObjectFileError Parse(std::span<const uint8_t> file, ObjectFileContents* out) {
  if (file.size() < 16) return ObjectFileError::kTruncated;
  if (std::memcmp(file.data(), kPlainObjectMagic, 16) == 0)
    out->scrambled = false;
  else if (std::memcmp(file.data(), kScrambledObjectMagic, 16) == 0)
    out->scrambled = true;
  else
    return ObjectFileError::kBadMagic;
  if (file.size() < kObjectHeaderSize) return ObjectFileError::kTruncated;
  out->entry_offset = static_cast<int32_t>(ReadU32(file, 16));
  out->readmark_line_count = ReadU32(file, 20);
  int32_t count = static_cast<int32_t>(ReadU32(file, 24));
  // Must come before the cast to size_t, which would turn a negative count into a huge one.
  if (count < 0) return ObjectFileError::kBadFunctionCount;
  // Check the table against the bytes left before allocating it.
  size_t table_end = kObjectHeaderSize + 8 * static_cast<size_t>(count);
  // With 3 functions the table ends at 28 + 24 = 52. A 52-byte file passes here and fails below
  // for want of the code size.
  if (table_end > file.size()) return ObjectFileError::kBadFunctionCount;
  out->functions.resize(static_cast<size_t>(count));
  for (size_t i = 0; i < out->functions.size(); ++i) {
    out->functions[i].name_key = ReadU32(file, kObjectHeaderSize + 8 * i);
    out->functions[i].code_offset = ReadU32(file, kObjectHeaderSize + 8 * i + 4);
  }
  if (table_end + 4 > file.size()) return ObjectFileError::kTruncated;
  uint32_t code_size = ReadU32(file, table_end);
  size_t code_start = table_end + 4;
  // Subtracting keeps a huge code_size from overflowing a sum; code_start is already known to lie
  // within the file.
  if (code_size > file.size() - code_start) return ObjectFileError::kTruncated;
  if (out->entry_offset != -1 &&
      (out->entry_offset < 0 || static_cast<uint32_t>(out->entry_offset) >= code_size))
    return ObjectFileError::kBadEntry;
  // With an empty code block every function offset fails, so such an object must have no
  // functions.
  for (const TFunctionEntry& f : out->functions)
    if (f.code_offset >= code_size) return ObjectFileError::kBadFunctionOffset;
  out->code.assign(file.begin() + code_start, file.begin() + code_start + code_size);
  // Works in place on the copy, so the caller's file image stays unchanged.
  if (out->scrambled) DescrambleScriptCode(out->code.data(), out->code.size());
  return ObjectFileError::kNone;
}

}  // namespace

ObjectFileError ParseObjectFile(std::span<const uint8_t> file, ObjectFileContents* out) {
  *out = ObjectFileContents{};
  ObjectFileError error = Parse(file, out);
  if (error != ObjectFileError::kNone) *out = ObjectFileContents{};
  return error;
}

const char* DescribeObjectFileError(ObjectFileError error) {
  switch (error) {
    case ObjectFileError::kNone: return "ok";
    case ObjectFileError::kTruncated: return "truncated";
    case ObjectFileError::kBadMagic: return "unknown magic";
    case ObjectFileError::kBadFunctionCount: return "bad function count";
    case ObjectFileError::kBadEntry: return "entry offset outside the code";
    case ObjectFileError::kBadFunctionOffset: return "function offset outside the code";
  }
  return "?";
}

}  // namespace engine
