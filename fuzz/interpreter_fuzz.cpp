// The interpreter running a fuzzed code block inside a valid object, with
// the script machine's own command families (numbers, arrays, strings,
// waits, run modes, hooks and threads, calls into other objects).
#include "fuzz/support/script_machine.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    return fuzzsupport::RunScriptInput(data, size, {});
}
