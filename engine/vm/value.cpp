#include "engine/vm/value.h"

#include <cstring>

#include "engine/vm/vm_memory.h"

namespace engine {

namespace {
constexpr size_t kArrayHeader = (sizeof(TScriptArray) + 7) & ~size_t{7};

size_t ElementWidth(uint16_t kind) {
    return kind == kTypeStringArray ? sizeof(TScriptString*) : sizeof(int32_t);
}

// Every byte of the object is written here or by the caller (the text), so
// the block is not cleared first.
TScriptString* AllocString(size_t bytes) {
    auto* s = static_cast<TScriptString*>(VmAllocUncleared(offsetof(TScriptString, text) + bytes + 1));
    s->refs = 1;
    s->save_offset = 0;
    s->length = static_cast<int32_t>(bytes + 1);
    s->text[bytes] = '\0';
    return s;
}
}  // namespace

TScriptString* NewString(std::string_view text) {
    TScriptString* s = AllocString(text.size());
    if (!text.empty()) std::memcpy(s->text, text.data(), text.size());
    return s;
}

TScriptString* NewJoinedString(std::string_view head, std::string_view tail) {
    TScriptString* s = AllocString(head.size() + tail.size());
    if (!head.empty()) std::memcpy(s->text, head.data(), head.size());
    if (!tail.empty()) std::memcpy(s->text + head.size(), tail.data(), tail.size());
    return s;
}

TScriptValue MakeString(std::string_view text, uint32_t key) {
    TScriptValue c = MakeInt(0, key);
    c.type = kTypeString;
    c.str = NewString(text);
    return c;
}

void AddRef(TScriptString* s) {
    if (s) ++s->refs;
}

void ReleaseString(TScriptString* s) {
    if (s && --s->refs <= 0) VmFree(s);
}

TScriptArray* NewArray(uint16_t kind, int32_t dim3, int32_t dim2, int32_t dim1) {
    if (dim3 < 0 || dim2 < 0 || dim1 < 0) return nullptr;
    // Step by step so that even three huge dimensions cannot overflow.
    int64_t n = int64_t{dim3} * dim2;
    if (n > kMaxArrayElements) return nullptr;
    n *= dim1;
    if (n > kMaxArrayElements) return nullptr;
    auto* a = static_cast<TScriptArray*>(
        VmAlloc(kArrayHeader + static_cast<size_t>(n) * ElementWidth(kind)));
    a->refs = 1;
    a->dim3 = dim3;
    a->dim2 = dim2;
    a->dim1 = dim1;
    a->kind = kind;
    if (kind == kTypeStringArray) {
        TScriptString** e = ArrayStrings(a);
        for (int64_t k = 0; k < n; ++k) e[k] = NewString({});
    }
    return a;
}

void AddRef(TScriptArray* a) {
    if (a) ++a->refs;
}

void ReleaseArray(TScriptArray* a) {
    if (!a || --a->refs > 0) return;
    if (a->kind == kTypeStringArray) {
        TScriptString** e = ArrayStrings(a);
        const int64_t n = ArrayElementCount(a);
        for (int64_t k = 0; k < n; ++k) ReleaseString(e[k]);  // null elements skipped
    }
    VmFree(a);
}

void InitValue(TScriptValue& cell) {
    cell.raw = 0;
    switch (cell.type) {
    case kTypeString:
        cell.str = NewString({});
        break;
    case kTypeIntArray:
    case kTypeFloatArray:
    case kTypeStringArray:
        cell.arr = NewArray(cell.type, 1, 1, 1);
        break;
    default:
        break;
    }
}

void ReleaseObjectOf(TScriptValue& cell) {
    if (cell.type == kTypeString) {
        ReleaseString(cell.str);
    } else {
        ReleaseArray(cell.arr);
    }
}

void CopyValue(TScriptValue& dst, const TScriptValue& src) {
    dst = src;
    if (src.type == kTypeString) {
        AddRef(src.str);
    } else if (IsArrayType(src.type)) {
        AddRef(src.arr);
    }
}

}  // namespace engine
