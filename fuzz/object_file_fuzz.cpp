// The script-object parser and the disassembler on arbitrary bytes; the
// disassembly must assemble back to the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/vm/objectfile.h"
#include "tools/kvoasm/kvoasm.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  engine::ObjectFileContents contents;
  engine::ParseObjectFile(bytes, &contents);
  kvoasm::Result again = kvoasm::Assemble(kvoasm::Disassemble(bytes));
  if (!again.ok() || again.bytes.size() != size ||
      !std::equal(again.bytes.begin(), again.bytes.end(), data))
    std::abort();
  return 0;
}
