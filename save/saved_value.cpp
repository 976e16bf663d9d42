/*
 * Turns script values into 16-byte records plus one blob of string and array bodies, and back.
 * Saving resets the save_offset marks, measures each object once and then emits: -1 means not
 * written yet, another value is the object's place in the blob. Loading has to run the checks
 * before ReadSavedValue, which takes offsets, lengths and dimensions as given. Both loading stages
 * use the blob's offset map, first for record kinds, then for built objects, so an object held by
 * several cells is stored once and shared again after the load.
 */
#include "save/saved_value.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "save/byte_codec.h"

namespace save {

using engine::TScriptArray;
using engine::TScriptString;
using engine::TScriptValue;

namespace {

constexpr int64_t kStringHead = 12;  // refs, own offset, length
// Every array record has this overhead, but the reserved word stands before the elements of a
// string array and after those of an int or float array.
constexpr int64_t kArrayHead = 24;   // refs, own offset, dim3, dim2, dim1, reserved

// The object a cell refers to, or null for a cell that holds none (a null
// payload is stored as an int 0: there is nothing to share).
TScriptString* StringOf(const TScriptValue& v) { return v.type == engine::kTypeString ? v.str : nullptr; }
TScriptArray* ArrayOf(const TScriptValue& v) { return engine::IsArrayType(v.type) ? v.arr : nullptr; }

// Arrays are laid out by the kind they were made with, whatever the cell says.
bool IsStringArray(const TScriptArray* a) { return a->kind == engine::kTypeStringArray; }
// The record's type comes from the array, not the cell. Two cells of different types holding one
// array would otherwise store two kinds for one offset, which CheckRecord refuses.
uint32_t ArrayType(const TScriptArray* a) {
    if (a->kind == engine::kTypeFloatArray || a->kind == engine::kTypeStringArray) return a->kind;
    return engine::kTypeIntArray;
}

int64_t StringRecordSize(const TScriptString* s) { return kStringHead + s->length; }
int64_t ArrayRecordSize(const TScriptArray* a) { return kArrayHead + 4 * engine::ArrayElementCount(a); }

void PutI32(std::vector<uint8_t>& out, int32_t v) {
    const size_t at = out.size();
    out.resize(at + 4);
    StoreU32(out.data() + at, static_cast<uint32_t>(v));
}

// The string's save_offset must equal the blob's present size, since the record is appended there.
// The count is written as 1 whatever it is in memory; loading does not read it but counts the
// references anew.
void EmitString(TScriptString* s, std::vector<uint8_t>& blob) {
    int32_t offset = s->save_offset;
    PutI32(blob, 1);
    PutI32(blob, offset);
    PutI32(blob, s->length);
    const size_t at = blob.size();
    blob.resize(at + static_cast<size_t>(s->length));
    std::memcpy(blob.data() + at, s->text, static_cast<size_t>(s->length));
}

int32_t TakeOffset(const std::vector<uint8_t>& blob) { return static_cast<int32_t>(blob.size()); }

}  // namespace

void PutSavedValue(std::vector<uint8_t>& out, const TSavedValue& r) {
    PutI32(out, static_cast<int32_t>(r.key));
    PutI32(out, static_cast<int32_t>(r.type));
    PutI32(out, r.offset);
    PutI32(out, static_cast<int32_t>(r.value));
}

TSavedValue GetSavedValue(const uint8_t* b) {
    return {LoadU32(b), LoadU32(b + 4), static_cast<int32_t>(LoadU32(b + 8)), LoadU32(b + 12)};
}

// A string cell shares the live string through its reference count, while an array is duplicated,
// so later writes to the live array's elements do not reach the copy. What `to` held before is
// overwritten without a release.
void DeepCopyValue(TScriptValue& to, const TScriptValue& from, TCopyShare& share) {
    to = from;
    if (TScriptString* s = StringOf(from)) {
        engine::AddRef(s);
        return;
    }
    TScriptArray* a = ArrayOf(from);
    if (!a) return;
    if (auto it = share.arrays.find(a); it != share.arrays.end()) {
        engine::AddRef(it->second);
        to.arr = it->second;
        return;
    }
    TScriptArray* copy = engine::NewArray(a->kind, a->dim3, a->dim2, a->dim1);
    if (!copy) {  // not a shape NewArray makes: nothing sane to copy
        to = engine::MakeInt(0, from.key);
        to.scope = from.scope;
        return;
    }
    const int64_t n = engine::ArrayElementCount(a);
    if (IsStringArray(a)) {
        TScriptString** dst = engine::ArrayStrings(copy);
        TScriptString* const* src = engine::ArrayStrings(a);
        for (int64_t i = 0; i < n; ++i) {
            // NewArray has already put a string into the element, which would leak if it were just
            // replaced.
            engine::ReleaseString(dst[i]);
            dst[i] = src[i] ? engine::NewString(engine::StringView(src[i])) : nullptr;
        }
    } else {
        std::memcpy(engine::ArrayInts(copy), engine::ArrayInts(a), static_cast<size_t>(n) * 4);
    }
    share.arrays.emplace(a, copy);
    to.arr = copy;
}

// Mark 0 resets an object and its elements; mark -1 returns the blob bytes still uncounted. An
// array of two different strings of length 3 gives 24 + 8 + 15 + 15 = 62, and a second cell with
// the same array adds 0. The sums must match what EmitSavedValue writes.
int64_t MeasureSavedValue(const TScriptValue& value, int mark) {
    if (TScriptString* s = StringOf(value)) {
        if (mark == 0) {
            s->save_offset = 0;
            return 0;
        }
        if (s->save_offset == -1) return 0;
        s->save_offset = -1;
        return StringRecordSize(s);
    }
    TScriptArray* a = ArrayOf(value);
    if (!a) return 0;
    const int64_t n = engine::ArrayElementCount(a);
    TScriptString* const* elements = IsStringArray(a) ? engine::ArrayStrings(a) : nullptr;
    if (mark == 0) {
        a->save_offset = 0;
        for (int64_t i = 0; elements && i < n; ++i)
            if (elements[i]) elements[i]->save_offset = 0;
        return 0;
    }
    if (a->save_offset == -1) return 0;
    a->save_offset = -1;
    int64_t size = ArrayRecordSize(a);
    for (int64_t i = 0; elements && i < n; ++i) {
        TScriptString* e = elements[i];
        if (!e || e->save_offset == -1) continue;
        e->save_offset = -1;
        size += StringRecordSize(e);
    }
    return size;
}

// Each object reached from the value must have been measured with mark -1 first: a 0 left by the
// reset would read as already written at offset 0.
TSavedValue EmitSavedValue(const TScriptValue& value, std::vector<uint8_t>& blob) {
    // The offset field starts out with the cell's scope and keeps it for ints and floats; a string
    // or array replaces it with its blob offset.
    TSavedValue r{value.key, value.type, value.scope, value.bits};
    if (value.type > engine::kTypeStringArray) r.type = engine::kTypeInt;
    if (engine::IsRefType(value.type)) {
        r.value = 0;
        TScriptString* s = StringOf(value);
        TScriptArray* a = ArrayOf(value);
        if (!s && !a) {  // a cell without its object: kept as an int 0
            r.type = engine::kTypeInt;
            return r;
        }
        if (s) {
            if (s->save_offset == -1) {
                s->save_offset = TakeOffset(blob);
                EmitString(s, blob);
            }
            r.offset = s->save_offset;
            return r;
        }
        r.type = ArrayType(a);
        if (a->save_offset != -1) {
            r.offset = a->save_offset;
            return r;
        }
        const int32_t offset = TakeOffset(blob);
        a->save_offset = offset;
        r.offset = offset;
        const int64_t n = engine::ArrayElementCount(a);
        PutI32(blob, 1);
        PutI32(blob, offset);
        PutI32(blob, a->dim3);
        PutI32(blob, a->dim2);
        PutI32(blob, a->dim1);
        if (!IsStringArray(a)) {
            size_t at = blob.size();
            blob.resize(at + static_cast<size_t>(n) * 4);
            const uint32_t* bits = engine::ArrayBits(a);
            for (int64_t i = 0; i < n; ++i) StoreU32(blob.data() + at + 4 * i, bits[i]);
            PutI32(blob, 0);  // reserved
            return r;
        }
        PutI32(blob, 0);  // reserved
        // Element strings not written before follow the record at once, in
        // element order; their offsets are known before the record is.
        TScriptString** elements = engine::ArrayStrings(a);
        std::vector<TScriptString*> behind;
        // An array of two strings at offset 100 ends at 100 + 24 + 8 = 132. If the first string is
        // new with length 3, it takes 132 to 147, and a second new one starts at 147.
        int64_t next = int64_t{offset} + ArrayRecordSize(a);
        for (int64_t i = 0; i < n; ++i) {
            TScriptString* e = elements[i];
            if (!e) {
                // No offset is negative, so -1 can stand for a null element; after a load the
                // element is an empty string.
                PutI32(blob, -1);
                continue;
            }
            if (e->save_offset == -1) {
                e->save_offset = static_cast<int32_t>(next);
                next += StringRecordSize(e);
                behind.push_back(e);
            }
            PutI32(blob, e->save_offset);
        }
        // The strings go out in the order their offsets were given; anything appended in between
        // would move them away from those offsets.
        for (TScriptString* e : behind) EmitString(e, blob);
        return r;
    }
    if (r.type == engine::kTypeInt || r.type == engine::kTypeFloat) r.value = value.bits;
    return r;
}

std::optional<TSerialised> SerialiseValues(std::span<const std::span<const TScriptValue>> lists) {
    // All lists are reset before one is measured. Resetting list by list would wipe the marks of
    // objects shared with an earlier list and count them twice, and a -1 left from an earlier run
    // would count as nothing.
    for (auto list : lists)
        for (const TScriptValue& v : list) MeasureSavedValue(v, 0);
    int64_t size = 0;
    for (auto list : lists)
        for (const TScriptValue& v : list) size += MeasureSavedValue(v, -1);
    // Offsets are stored as int32_t, so a larger blob is turned down before emission, where the
    // casts would cut them.
    if (size > std::numeric_limits<int32_t>::max()) return std::nullopt;
    TSerialised out;
    out.blob.reserve(static_cast<size_t>(size));
    for (auto list : lists) {
        auto& records = out.records.emplace_back();
        records.reserve(list.size());
        for (const TScriptValue& v : list) records.push_back(EmitSavedValue(v, out.blob));
    }
    return out;
}

namespace {
// Fibonacci hashing: the high bits of the product, so that offsets a few
// bytes apart spread over the table.
size_t Home(int32_t offset, size_t size) {
    // The size must be a power of two above 1, since a shift by 64 is undefined. With 64 slots the
    // top 6 bits count: offset 0 lands in slot 0 and offset 16 in slot 56.
    const int bits = std::countr_zero(size);
    return static_cast<size_t>((uint64_t{static_cast<uint32_t>(offset)} * 0x9E3779B97F4A7C15ull) >> (64 - bits));
}
}  // namespace

TOffsetMap::Slot* TOffsetMap::Find(int32_t offset) {
    if (slots.empty()) return nullptr;
    const size_t mask = slots.size() - 1;
    // The probe ends at a match or a free slot and at nothing else, so it relies on Insert never
    // filling the table.
    for (size_t i = Home(offset, slots.size());; i = (i + 1) & mask) {
        if (slots[i].offset == offset) return &slots[i];
        if (slots[i].offset == -1) return nullptr;
    }
}

TOffsetMap::Slot& TOffsetMap::Insert(int32_t offset) {
    if (Slot* found = Find(offset)) return *found;
    // The table stays at most half full: 32 entries fit in 64 slots and the 33rd doubles them to
    // 128. Growth moves the slots, so pointers and references from earlier calls must not be used
    // afterwards.
    if ((used + 1) * 2 > slots.size()) {
        std::vector<Slot> old(std::max<size_t>(64, slots.size() * 2));
        old.swap(slots);
        used = 0;
        for (const Slot& s : old)
            if (s.offset != -1) Insert(s.offset) = s;
    }
    const size_t mask = slots.size() - 1;
    size_t i = Home(offset, slots.size());
    while (slots[i].offset != -1) i = (i + 1) & mask;
    slots[i].offset = offset;
    ++used;
    return slots[i];
}

namespace {

bool Refuse(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// Checks the record of `kind` at `offset`, once per offset.
bool CheckRecord(int32_t offset, uint32_t kind, TSavedBlob& blob, std::string* why) {
    // An offset seen before only has its kind compared, so many cells sharing one large array cost
    // a single walk over its elements.
    if (TOffsetMap::Slot* seen = blob.offsets.Find(offset))
        return seen->kind == kind || Refuse(why, "a blob record is used as two kinds");
    const int64_t size = static_cast<int64_t>(blob.bytes.size());
    if (offset < 0 || offset >= size) return Refuse(why, "a blob offset lies outside the blob");
    const uint8_t* p = blob.bytes.data() + offset;
    const int64_t left = size - offset;
    if (kind == engine::kTypeString) {
        if (left < kStringHead) return Refuse(why, "a string record passes the blob's end");
        // Read as signed, a length of 2^31 or more turns negative and fails the next test. The
        // length counts the NUL, so an empty string has length 1.
        int64_t length = static_cast<int32_t>(LoadU32(p + 8));
        if (length < 1) return Refuse(why, "a string record has no room for its NUL");
        if (length > left - kStringHead) return Refuse(why, "a string record passes the blob's end");
        if (!std::memchr(p + kStringHead, 0, static_cast<size_t>(length))) return Refuse(why, "a string without a NUL");
        blob.offsets.Insert(offset).kind = kind;
        return true;
    }
    if (left < kArrayHead) return Refuse(why, "an array record passes the blob's end");
    int64_t d3 = static_cast<int32_t>(LoadU32(p + 8)), d2 = static_cast<int32_t>(LoadU32(p + 12)),
            d1 = static_cast<int32_t>(LoadU32(p + 16));
    if (d3 < 0 || d2 < 0 || d1 < 0) return Refuse(why, "an array with a negative dimension");
    // Each factor is below 2^31, so a product of two fits; test before the third.
    int64_t n = d3 * d2;
    // Dividing the limit avoids an overflowing product: with a limit of 10, d3 * d2 = 6 and d1 =
    // 2, 6 is above 10 / 2 and the array is refused. A zero d1 skips the division.
    if (n > engine::kMaxArrayElements || (d1 != 0 && n > engine::kMaxArrayElements / d1))
        return Refuse(why, "an array larger than the largest allowed");
    n *= d1;
    if (n * 4 > left - kArrayHead) return Refuse(why, "an array record passes the blob's end");
    // Entered before the elements are checked, so an element that points back at this array is
    // found with the wrong kind and refused. Strings have no elements, so the recursion is one
    // level deep.
    blob.offsets.Insert(offset).kind = kind;
    if (kind != engine::kTypeStringArray) return true;
    for (int64_t i = 0; i < n; ++i) {
        int32_t e = static_cast<int32_t>(LoadU32(p + kArrayHead + 4 * i));
        if (e != -1 && !CheckRecord(e, engine::kTypeString, blob, why)) return false;
    }
    return true;
}

}  // namespace

bool CheckSavedValue(const TSavedValue& record, TSavedBlob& blob, std::string* why) {
    if (record.type > engine::kTypeStringArray) return Refuse(why, "a value of an unknown type");
    // Types up to kTypeFloat carry their value in the record itself, so their offset is not looked
    // at.
    if (record.type <= engine::kTypeFloat) return true;
    return CheckRecord(record.offset, record.type, blob, why);
}

bool CheckSavedValues(std::span<const TSavedValue> records, TSavedBlob& blob, bool unique_keys, std::string* why) {
    for (const TSavedValue& r : records)
        if (!CheckSavedValue(r, blob, why)) return false;
    if (!unique_keys) return true;
    // An open-addressing set of the keys (key + 1, so 0 marks a free slot;
    // the key 0xffffffff is counted apart).
    size_t size = 64;
    while (size < records.size() * 2) size *= 2;
    // With at least twice as many slots as records, each probe meets a free slot; 100 records get
    // 256.
    std::vector<uint64_t> slots(size, 0);
    bool seen_top = false;
    for (const TSavedValue& r : records) {
        if (r.key == 0xffffffffu) {
            if (seen_top) return Refuse(why, "a variable is stored twice");
            seen_top = true;
            continue;
        }
        const uint64_t want = uint64_t{r.key} + 1;
        for (size_t i = Home(static_cast<int32_t>(r.key), size);; i = (i + 1) & (size - 1)) {
            if (slots[i] == want) return Refuse(why, "a variable is stored twice");
            if (slots[i] == 0) {
                slots[i] = want;
                break;
            }
        }
    }
    return true;
}

namespace {

TScriptString* BuildString(int32_t offset, TSavedBlob& blob) {
    // The first call for an offset makes the string and notes it in the slot; later calls add a
    // reference. The map itself holds no reference, so built objects must stay alive as long as
    // values are read from this blob.
    TOffsetMap::Slot& slot = blob.offsets.Insert(offset);
    if (slot.object) {
        auto* s = static_cast<TScriptString*>(slot.object);
        engine::AddRef(s);
        return s;
    }
    const uint8_t* p = blob.bytes.data() + offset;
    const size_t length = LoadU32(p + 8);
    const char* text = reinterpret_cast<const char*>(p + kStringHead);
    // The text ends at its first NUL; bytes between that and the stored length are dropped.
    TScriptString* s = engine::NewString(std::string_view(text, ::strnlen(text, length)));
    slot.object = s;
    return s;
}

}  // namespace

// The record must have passed CheckSavedValue with this blob, as nothing is tested again here. The
// scope comes from the caller, not the record, and the cell's old content is not released.
void ReadSavedValue(TScriptValue& cell, const TSavedValue& record, TSavedBlob& blob, uint16_t scope) {
    cell.key = record.key;
    cell.type = static_cast<uint16_t>(record.type);
    cell.scope = scope;
    cell.raw = 0;
    if (record.type == engine::kTypeInt || record.type == engine::kTypeFloat) {
        cell.bits = record.value;
        return;
    }
    if (record.type == engine::kTypeString) {
        cell.str = BuildString(record.offset, blob);
        return;
    }
    if (TOffsetMap::Slot* seen = blob.offsets.Find(record.offset); seen && seen->object) {
        auto* a = static_cast<TScriptArray*>(seen->object);
        engine::AddRef(a);
        cell.arr = a;
        return;
    }
    const uint8_t* p = blob.bytes.data() + record.offset;
    TScriptArray* a = engine::NewArray(static_cast<uint16_t>(record.type), static_cast<int32_t>(LoadU32(p + 8)),
                                       static_cast<int32_t>(LoadU32(p + 12)), static_cast<int32_t>(LoadU32(p + 16)));
    const int64_t n = engine::ArrayElementCount(a);
    if (record.type == engine::kTypeStringArray) {
        TScriptString** elements = engine::ArrayStrings(a);
        for (int64_t i = 0; i < n; ++i) {
            int32_t e = static_cast<int32_t>(LoadU32(p + kArrayHead + 4 * i));
            if (e == -1) continue;  // keeps the new empty string NewArray made
            engine::ReleaseString(elements[i]);
            elements[i] = BuildString(e, blob);
        }
    } else {
        uint32_t* bits = engine::ArrayBits(a);
        // These elements start right after dim1, not at kArrayHead, because the reserved word
        // follows them.
        const uint8_t* from = p + 20;
        for (int64_t i = 0; i < n; ++i) bits[i] = LoadU32(from + 4 * i);
    }
    // From here on, another cell with this offset gets the same array and a reference more, so a
    // write through one is seen through the other, as before the save.
    blob.offsets.Insert(record.offset).object = a;
    cell.arr = a;
}

}  // namespace save
