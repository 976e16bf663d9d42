/*
 * Creates, copies, extends and frees the reference-counted strings and arrays that script cells
 * point to. New objects start with one reference, which passes to the cell or array element that
 * takes the pointer; CopyValue adds a reference and the release functions drop one, freeing the
 * object when none is left. A string's block size isn't stored but worked out again from its
 * length, so allocation, appending and freeing must agree on that sum. An array carries its own
 * element kind, which decides whether its elements are released as strings.
 */
#include "engine/vm/value.h"

#include <cstring>

#include "engine/system/alloc.h"
#include "engine/vm/vm_memory.h"

namespace engine {

namespace {
// Must equal the offset ArrayElements uses in the header, or elements would be written and read at
// different places.
constexpr size_t kArrayHeader = (sizeof(TScriptArray) + 7) & ~size_t{7};

size_t ElementWidth(uint16_t kind) {
    return kind == kTypeStringArray ? sizeof(TScriptString*) : sizeof(int32_t);
}

constexpr size_t kStringHeader = offsetof(TScriptString, text);

// The block request of a string of `bytes` text bytes: header, text, NUL.
size_t StringRequest(size_t bytes) { return kStringHeader + bytes + 1; }

// Every byte of the object is written here or by the caller (the text), so
// the block is not cleared first.
TScriptString* AllocString(size_t bytes) {
    auto* s = static_cast<TScriptString*>(VmAllocStringBlock(StringRequest(bytes)));
    s->refs = 1;
    s->save_offset = 0;
    s->length = static_cast<int32_t>(bytes + 1);
    s->text[bytes] = '\0';
    return s;
}

// memcpy without its call for the short texts most strings have.
inline void CopyText(char* to, const char* from, size_t n) {
    // Two fixed-size copies that may overlap cover each middle range without a loop: for n = 11
    // the head takes bytes 0 to 7 and the tail bytes 3 to 10.
    if (n > 16) {
        std::memcpy(to, from, n);
    } else if (n >= 8) {
        uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + n - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + n - 8, &tail, 8);
    } else if (n >= 4) {
        uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + n - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + n - 4, &tail, 4);
    } else if (n > 0) {
        // Covers 1 to 3 bytes without a branch: n = 3 writes indexes 0, 1, 2; n = 2 writes 0, 1,
        // 1; n = 1 writes index 0 three times.
        to[0] = from[0];
        to[n / 2] = from[n / 2];
        to[n - 1] = from[n - 1];
    }
}
}  // namespace

TScriptString* NewString(std::string_view text) {
    TScriptString* s = AllocString(text.size());
    CopyText(s->text, text.data(), text.size());
    return s;
}

TScriptString* NewJoinedString(std::string_view head, std::string_view tail) {
    TScriptString* s = AllocString(head.size() + tail.size());
    CopyText(s->text, head.data(), head.size());
    CopyText(s->text + head.size(), tail.data(), tail.size());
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

bool AppendInPlace(TScriptString* s, std::string_view tail) {
    if (s->refs != 1) return false;
    // The length counts the NUL: appending "de" to "abc" gives head 4 - 1 = 3, joined 5 and a new
    // length of 6.
    const size_t head = static_cast<size_t>(s->length - 1);
    const size_t joined = head + tail.size();
    // The block size must stay the same because FreeStringObject derives its request from the new
    // length.
    if (StringBlockSize(StringRequest(joined)) != StringBlockSize(StringRequest(head))) return false;
    // Counted as the new string it stands for.
    CountAllocation(StringRequest(joined));
    CopyText(s->text + head, tail.data(), tail.size());
    s->text[joined] = '\0';
    s->length = static_cast<int32_t>(joined + 1);
    s->save_offset = 0;
    return true;
}

void ReleaseString(TScriptString* s) {
    if (s && --s->refs <= 0) FreeStringObject(s);
}

void FreeStringObject(TScriptString* s) {
    VmFreeStringBlock(s, StringRequest(static_cast<size_t>(s->length - 1)));
}

TScriptArray* NewArray(uint16_t kind, int32_t dim3, int32_t dim2, int32_t dim1) {
    if (dim3 < 0 || dim2 < 0 || dim1 < 0) return nullptr;
    // Step by step so that even three huge dimensions cannot overflow.
    int64_t n = int64_t{dim3} * dim2;
    // The first product is below 2^62; once it is capped at 2^26, the next stays below 2^57, so
    // neither overflows 64 bits.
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
        // One object per element, not a shared one, since ReleaseArray drops one reference for
        // each.
        for (int64_t k = 0; k < n; ++k) e[k] = NewString({});
    }
    return a;
}

namespace {
// Keeps the loop over string elements out of the string release's way.
[[gnu::noinline]] void ReleaseArrayOutOfLine(TScriptArray* a) { ReleaseArray(a); }
}  // namespace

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
        TScriptString* s = cell.str;
        if (s && --s->refs <= 0) FreeStringObject(s);
    } else {
        // Any type but string lands here, so callers must check IsRefType first, as ReleaseValue
        // does.
        ReleaseArrayOutOfLine(cell.arr);
    }
}

void CopyValue(TScriptValue& dst, const TScriptValue& src) {
    // Overwrites without releasing, so a reference still held by dst must be dropped beforehand.
    dst = src;
    if (src.type == kTypeString) {
        AddRef(src.str);
    } else if (IsArrayType(src.type)) {
        AddRef(src.arr);
    }
}

}  // namespace engine
