// Script values: the 16-byte cell, and the reference-counted string and array
// objects that cells point to.
//
// Ownership: a cell (or string-array element) owns exactly one reference to
// the object its payload points to. Moving a cell transfers that reference;
// a second copy needs CopyValue; discarding a cell needs ReleaseValue.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace engine {

enum TValueType : uint16_t {
    kTypeInt = 0,
    kTypeFloat = 1,
    kTypeString = 2,
    kTypeIntArray = 3,
    kTypeFloatArray = 4,
    kTypeStringArray = 5,
};

enum TValueScope : uint16_t {
    kScopePersistent = 0,
    kScopeGlobal = 1,
    kScopeThread = 2,
    kScopeLocal = 3,  // frame-local slots and every temporary cell
};

struct TScriptString {
    int32_t refs;
    int32_t save_offset;  // scratch of the save serialiser; not set here
    int32_t length;       // text bytes including the NUL; "" has length 1
    char text[1];         // `length` bytes, allocated with the object
};

struct TScriptArray {
    int32_t refs;
    int32_t save_offset;  // scratch of the save serialiser; not set here
    int32_t dim3;         // outermost; 0 = never given a size
    int32_t dim2;
    int32_t dim1;         // innermost, varies fastest
    // The element kind the object was made with (kTypeIntArray, ...). The
    // release path trusts this rather than whatever type a cell claims, so a
    // mistyped cell can never make us free ints as string pointers.
    uint16_t kind;
    uint16_t reserved;
    // Elements follow, 8-byte aligned: int32 for int arrays, float bits for
    // float arrays, TScriptString* for string arrays.
};

// The cell. Stack slots and variable-table entries share it. The original
// kept a 32-bit payload; ours is 64 bits wide so a pointer fits, and the cell
// stays at 16 bytes. Ints and float bits live in the low 32 bits.
struct TScriptValue {
    uint32_t key;    // name key of a variable; meaningless in stack cells
    uint16_t type;   // TValueType (bad code may carry anything)
    uint16_t scope;  // TValueScope
    union {
        int32_t i;
        uint32_t bits;  // float bits
        TScriptString* str;
        TScriptArray* arr;
        uint64_t raw;
    };
};
static_assert(sizeof(TScriptValue) == 16, "the cell keeps its 16 bytes");

inline bool IsRefType(uint32_t type) { return type >= kTypeString && type <= kTypeStringArray; }
inline bool IsArrayType(uint32_t type) { return type >= kTypeIntArray && type <= kTypeStringArray; }

inline float BitsToFloat(uint32_t bits) { return std::bit_cast<float>(bits); }
inline uint32_t FloatToBits(float f) { return std::bit_cast<uint32_t>(f); }

inline TScriptValue MakeInt(int32_t v, uint32_t key = 0) {
    TScriptValue c;
    c.key = key;
    c.type = kTypeInt;
    c.scope = kScopeLocal;
    c.raw = 0;
    c.i = v;
    return c;
}
inline TScriptValue MakeFloat(float f, uint32_t key = 0) {
    TScriptValue c = MakeInt(0, key);
    c.type = kTypeFloat;
    c.bits = FloatToBits(f);
    return c;
}

// A new string object with one reference: `text` plus a NUL.
TScriptString* NewString(std::string_view text);
// A new string object with one reference: head, tail and a NUL (the caller
// keeps the sum within kMaxStringBytes).
TScriptString* NewJoinedString(std::string_view head, std::string_view tail);
// Longest text a joined string may have: keeps every length inside the
// int32 length field with room to spare, and every allocation sane.
constexpr size_t kMaxStringBytes = size_t{1} << 28;

// A temporary cell {type 2, scope 3} owning a new string.
TScriptValue MakeString(std::string_view text, uint32_t key = 0);
inline std::string_view StringView(const TScriptString* s) {
    return s ? std::string_view(s->text, static_cast<size_t>(s->length - 1)) : std::string_view();
}
void AddRef(TScriptString* s);
void ReleaseString(TScriptString* s);
// The release of a string whose last reference is gone.
void FreeStringObject(TScriptString* s);
// When `s` (not null) has no other holder and its block has room: `tail` and
// a NUL are written after its text, the very string NewJoinedString would
// make of the two, and counted as that allocation. False, and `s` untouched,
// otherwise. `tail` must not lie in `s`.
bool AppendInPlace(TScriptString* s, std::string_view tail);

// Largest element count an array may have (keeps every index computation
// inside int32 and every allocation sane).
constexpr int64_t kMaxArrayElements = int64_t{1} << 26;

// A new array with one reference, elements 0 (string arrays: a new empty
// string each). Null when a dimension is negative or the product is beyond
// kMaxArrayElements; dimensions of 0 are allowed (an array with no elements).
TScriptArray* NewArray(uint16_t kind, int32_t dim3, int32_t dim2, int32_t dim1);
inline int64_t ArrayElementCount(const TScriptArray* a) {
    return int64_t{a->dim3} * a->dim2 * a->dim1;
}
inline void* ArrayElements(TScriptArray* a) {
    return reinterpret_cast<char*>(a) + ((sizeof(TScriptArray) + 7) & ~size_t{7});
}
inline int32_t* ArrayInts(TScriptArray* a) { return static_cast<int32_t*>(ArrayElements(a)); }
inline uint32_t* ArrayBits(TScriptArray* a) { return static_cast<uint32_t*>(ArrayElements(a)); }
inline TScriptString** ArrayStrings(TScriptArray* a) {
    return static_cast<TScriptString**>(ArrayElements(a));
}
void AddRef(TScriptArray* a);
void ReleaseArray(TScriptArray* a);

// Give the cell the initial payload of its type (0; a new ""; a new 1x1x1
// array of 0 or ""). Whatever the cell held before is not released.
void InitValue(TScriptValue& cell);
// Drops the reference of a string or array cell (by the cell's own type);
// the rest of ReleaseValue, kept out of line so the number case stays small.
void ReleaseObjectOf(TScriptValue& cell);
// Drop the cell's reference (strings and arrays by the cell's own type). The
// cell is left as int 0 so a stray second release does nothing.
inline void ReleaseValue(TScriptValue& cell) {
    if (IsRefType(cell.type)) ReleaseObjectOf(cell);
    cell.type = kTypeInt;
    cell.raw = 0;
}
// Copy all 16 bytes and add a reference for strings and arrays.
void CopyValue(TScriptValue& dst, const TScriptValue& src);

}  // namespace engine
