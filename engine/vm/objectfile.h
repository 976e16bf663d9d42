// The compiled script object file (.kvo):
//
//   0   16  magic with its NUL: "SorvekObjV1.000" plain, "SorvekObjX1.000"
//            scrambled code block
//   16   4  i32 entry offset in the code, -1 none
//   20   4  u32 read-mark line count, 0 none
//   24   4  i32 function count N
//   28  8N  N x {u32 function name key, u32 code offset}
//   ..   4  u32 code size
//   ..      code block; anything after it is ignored
//
// All little-endian. The parser checks every field against the bytes it has.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace engine {

inline constexpr char kPlainObjectMagic[16] = "SorvekObjV1.000";
inline constexpr char kScrambledObjectMagic[16] = "SorvekObjX1.000";
inline constexpr size_t kObjectHeaderSize = 28;  // up to the function table

struct TFunctionEntry {
  uint32_t name_key;     // CalcCrc32 of the full name, e.g. "$init@GLOBAL"
  uint32_t code_offset;  // from the start of the code block
};

struct ObjectFileContents {
  bool scrambled = false;
  int32_t entry_offset = -1;
  uint32_t readmark_line_count = 0;
  std::vector<TFunctionEntry> functions;
  std::vector<uint8_t> code;  // already descrambled
};

enum class ObjectFileError {
  kNone,
  kTruncated,          // a field or the code block runs past the end
  kBadMagic,           // neither of the two magics
  kBadFunctionCount,   // negative, or more entries than the file holds
  kBadEntry,           // not -1 and not inside the code
  kBadFunctionOffset,  // a function starts outside the code
};

// Reads an object file image. On success `out` holds the fields; on failure
// it is left cleared.
ObjectFileError ParseObjectFile(std::span<const uint8_t> file, ObjectFileContents* out);
const char* DescribeObjectFileError(ObjectFileError error);

}  // namespace engine
