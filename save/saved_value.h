// The stored form of script values: 16-byte records, and one blob that holds
// every string and array they refer to once, so that sharing survives a save
// and a load. Writing runs three passes over the values (reset, size, emit)
// on the objects' save-offset words; copying and reading keep their sharing
// in maps of their own, local to one file.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/vm/value.h"
#include "engine/vm/variables.h"

namespace save {

// One value record: for types 0 and 1 `offset` holds the cell's scope (not
// read back); for types 2 to 5 it is the blob offset of the object's record
// and `value` is a stale word (written 0, not read back).
struct TSavedValue {
    uint32_t key;
    uint32_t type;
    int32_t offset;
    uint32_t value;
};
constexpr size_t kSavedValueSize = 16;

void PutSavedValue(std::vector<uint8_t>& out, const TSavedValue& record);
TSavedValue GetSavedValue(const uint8_t* bytes);  // 16 bytes

// Copies made for one file: arrays reached twice are copied once and stay
// shared in the copy.
struct TCopyShare {
    std::unordered_map<const engine::TScriptArray*, engine::TScriptArray*> arrays;
};
// `to` (whatever it held is not released) becomes a copy of `from`: strings
// shared (+1), int and float arrays copied once per share map, string arrays
// copied with every element string copied too (null elements stay null).
void DeepCopyValue(engine::TScriptValue& to, const engine::TScriptValue& from, TCopyShare& share);

// mark 0: the reset pass, every object the value reaches gets save-offset 0.
// mark -1: the size pass, every object not yet counted is marked -1 and its
// record size counted; answers the bytes counted.
int64_t MeasureSavedValue(const engine::TScriptValue& value, int mark);
// The emit pass: writes the value's records not written yet at the end of
// `blob` (its size is the running offset) and answers its value record.
TSavedValue EmitSavedValue(const engine::TScriptValue& value, std::vector<uint8_t>& blob);

// The three passes over lists of values in order: their records (one list
// each) and the blob. nullopt when the blob would pass 2 GiB.
struct TSerialised {
    std::vector<std::vector<TSavedValue>> records;
    std::vector<uint8_t> blob;
};
std::optional<TSerialised> SerialiseValues(std::span<const std::span<const engine::TScriptValue>> lists);

// Blob offsets met while reading one file, with the kind checked there and
// the object built from it: open addressing in one flat table, as a file may
// hold hundreds of thousands of records.
struct TOffsetMap {
    struct Slot {
        int32_t offset = -1;  // -1 = free (no record lies at a negative offset)
        uint32_t kind = 0;
        void* object = nullptr;
    };
    std::vector<Slot> slots;
    size_t used = 0;
    Slot* Find(int32_t offset);
    // The slot of that offset, made (kind 0, no object) when new.
    Slot& Insert(int32_t offset);
};

// A blob being read: every record is checked before anything is built, and
// the objects built are shared by offset.
struct TSavedBlob {
    std::span<const uint8_t> bytes;
    TOffsetMap offsets;
    explicit TSavedBlob(std::span<const uint8_t> b) : bytes(b) {}
};

// True when the record can be rebuilt: a known type, and for types 2 to 5 a
// whole record of that kind at its offset (strings of length >= 1 holding a
// NUL, dimensions >= 0 within kMaxArrayElements, element offsets -1 or a
// string record). An offset met as two kinds refuses the record. Sets *why.
bool CheckSavedValue(const TSavedValue& record, TSavedBlob& blob, std::string* why);
// Checks a list: every record, and in variable tables (unique_keys) each key
// at most once.
bool CheckSavedValues(std::span<const TSavedValue> records, TSavedBlob& blob, bool unique_keys, std::string* why);
// Rebuilds one checked record into `cell` with the given scope (0 system
// file, 1 game-global, 2 thread, 3 stack); `cell` is overwritten, not
// released.
void ReadSavedValue(engine::TScriptValue& cell, const TSavedValue& record, TSavedBlob& blob, uint16_t scope);

}  // namespace save
