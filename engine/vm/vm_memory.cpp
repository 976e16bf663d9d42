#include "engine/vm/vm_memory.h"

#include <cstdlib>

#include "engine/system/msgbox.h"

namespace engine {

namespace {
[[noreturn]] void OutOfMemory() {
    // "メモリ容量が不足しています。処理を中断します。"
    ShowErrorBox("\x83\x81\x83\x82\x83\x8a\x97\x65\x97\xca\x82\xaa\x95\x73\x91\xab\x82\xb5\x82\xc4"
                 "\x82\xa2\x82\xdc\x82\xb7\x81\x42\x8f\x88\x97\x9d\x82\xf0\x92\x86\x92\x66\x82\xb5"
                 "\x82\xdc\x82\xb7\x81\x42");
    std::exit(-1);
}
}  // namespace

void* VmAlloc(size_t bytes) {
    void* p = std::calloc(1, bytes ? bytes : 1);
    if (!p) OutOfMemory();
    return p;
}

void* VmRealloc(void* block, size_t bytes) {
    void* p = std::realloc(block, bytes ? bytes : 1);
    if (!p) OutOfMemory();
    return p;
}

void VmFree(void* block) { std::free(block); }

}  // namespace engine
