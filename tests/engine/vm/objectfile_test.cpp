/*
 * Feeds intact and damaged object files to ParseObjectFile and checks which error it returns. The
 * files are assembled from short sources whose directives can plant wrong header values, and some
 * are then cut to a given length. After an error the parsed functions and code must both be empty.
 */
#include "engine/vm/objectfile.h"

#include <gtest/gtest.h>

#include "tools/kvoasm/kvoasm.h"

namespace engine {
namespace {

TEST(ObjectFile, MalformedHeaders) {
  struct Row {
    const char* name;
    std::string source;
    size_t cut;  // keep only this many bytes (0: all)
    ObjectFileError expect;
  };
  // A function table that does not fit in the file counts as a bad function count, while a missing
  // code size or code counts as truncation. Offsets must lie below the code size: ret is 2 bytes,
  // so entry 2 is already outside, and with no code even entry 0 is refused.
  const Row rows[] = {
      {"good", ".entry a\n.func 1 a\nnop\na: ret", 0, ObjectFileError::kNone},
      {"no entry, no code", "", 0, ObjectFileError::kNone},
      {"bytes after the code are ignored", "ret\n.tail 1 2 3", 0, ObjectFileError::kNone},
      {"empty file", "ret", 1, ObjectFileError::kTruncated},
      {"magic only", "ret", 16, ObjectFileError::kTruncated},
      {"cut in the header", "ret", 27, ObjectFileError::kTruncated},
      {"cut in the table", ".func 1 0\n.func 2 0\nret", 40, ObjectFileError::kBadFunctionCount},
      {"no code size", "ret", 30, ObjectFileError::kTruncated},
      {"cut in the code", "nop\nret", 34, ObjectFileError::kTruncated},
      {"other magic", ".magic bytes 83 111 114 118 101 107 79 98 106 86 50 46 48 48 48 0\nret", 0,
       ObjectFileError::kBadMagic},
      {"magic without NUL", ".magic bytes 83 111 114 118 101 107 79 98 106 86 49 46 48 48 48 32\nret", 0,
       ObjectFileError::kBadMagic},
      {"negative count", ".count -1\nret", 0, ObjectFileError::kBadFunctionCount},
      {"huge count", ".count 0x7fffffff\nret", 0, ObjectFileError::kBadFunctionCount},
      {"code size beyond the file", ".codesize 3\nret", 0, ObjectFileError::kTruncated},
      {"code size all ones", ".codesize 0xffffffff\nret", 0, ObjectFileError::kTruncated},
      {"entry at the code end", ".entry 2\nret", 0, ObjectFileError::kBadEntry},
      {"entry -2", ".entry -2\nret", 0, ObjectFileError::kBadEntry},
      {"entry with no code", ".entry 0", 0, ObjectFileError::kBadEntry},
      {"function at the code end", ".func 5 2\nret", 0, ObjectFileError::kBadFunctionOffset},
      {"function far away", ".func 5 0xffffffff\nret", 0, ObjectFileError::kBadFunctionOffset},
  };
  for (const Row& r : rows) {
    kvoasm::Result a = kvoasm::Assemble(r.source);
    ASSERT_TRUE(a.ok()) << r.name << ": " << a.error;
    if (r.cut) a.bytes.resize(r.cut);
    ObjectFileContents c;
    // Three stale entries are put in first, so a failing parse passes only if it clears the
    // output.
    c.functions.resize(3);
    EXPECT_EQ(ParseObjectFile(a.bytes, &c), r.expect) << r.name;
    if (r.expect != ObjectFileError::kNone) {
      EXPECT_TRUE(c.functions.empty() && c.code.empty()) << r.name;
    }
  }
}

}  // namespace
}  // namespace engine
