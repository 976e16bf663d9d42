// Loaded script objects: finding and loading .kvo files, their function
// tables, and the code addresses that instruction pointers, event handlers,
// resume/exit points and hooks hold.
//
// A code address is a `const uint8_t*` into an object's code block. Blocks
// are never freed during a run: a reload loads a new block and keeps the old
// one, because frames, handlers, hooks and call caches may still point into
// it. FreeAllScriptObjects (exit, tests) is the only release.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/vm/objectfile.h"
#include "engine/vm/readmark.h"

namespace engine {

struct TScriptObject {
  char name[kObjectNameSize];  // normalised: file-name part + ".kvo", upper case
  uint64_t file_time;          // GetNamedFileTime at load; 0 for archive members
  uint32_t name_key;           // CalcCrc32 of the name
  int32_t function_count;
  uint32_t code_size;
  int32_t entry_offset;  // -1 none
  uint32_t readmark_line_count;
  TReadMark* read_mark;  // null when the line count is 0
  std::vector<TFunctionEntry> functions;
  std::vector<uint8_t> code;
  // Blocks of earlier loads of this object, kept until exit.
  std::vector<std::vector<uint8_t>> retired_code;
  // The interpreter's decoded forms of `code` and of each retired block, one
  // byte per code byte and one past the end, filled in as the code runs
  // (execute.cpp). They go wherever their block goes.
  std::vector<uint8_t> code_forms;
  std::vector<std::vector<uint8_t>> retired_forms;
  TScriptObject* next;  // ScriptObjectList, newest first
};

extern TScriptObject* ScriptObjectList;

// "dir\\Start.txt" -> "START.KVO": file-name part without folders and
// extension, ".kvo" appended, ASCII letters upper-cased, walking whole
// Shift-JIS characters. A result over 127 bytes is reported and cut.
std::string NormalizeObjectName(std::string_view name);

// Finds the object by name or loads it (reloading a loose file whose time
// stamp changed). A file that cannot be read or is malformed shows the
// Retry/Cancel box; Cancel ends the program, so this always answers.
TScriptObject* OpenScriptObject(const char* name);

// Where the object starts; null when it has no entry point.
const uint8_t* EntryAddress(const TScriptObject& object);

// The function with this name key: first in the object that holds
// `caller_address` (may be null), then in every object newest first. Null
// when no object defines it.
const uint8_t* LookupFunctionAddress(uint32_t key, const uint8_t* caller_address);
// The same, but a missing function shows the error box again after every
// Retry and never returns; Cancel ends the program.
const uint8_t* FindFunctionAddressFrom(uint32_t key, const uint8_t* caller_address);

// The object whose current or kept old code block holds the address.
TScriptObject* FindObjectByAddress(const uint8_t* address);
// The bounds [begin, end) of the code block (current or kept) that holds the
// address; false when no loaded block holds it.
bool FindCodeBlock(const uint8_t* address, const uint8_t** begin, const uint8_t** end);

// Forms on the current thread's current frame (engine/vm/thread.h):
// FindFunctionAddressFrom with the frame's instruction pointer as caller.
const uint8_t* FindFunctionAddress(uint32_t key);
// The object of the current frame's instruction pointer, or null.
TScriptObject* FindCurrentObject();
// Reads the i16 at the instruction pointer and moves past it; 0 (and no
// move) when the block ends first.
int FetchCodeWord();
// Opens the object, resets the current thread and points its frame at the
// entry. An object without one is reported and the frame is left without
// code, so the thread ends by the normal return path.
void StartScriptObject(const char* name);

// Adds an object from a file image already in memory, as a load of that
// name would (tests and tools; no file access, file time 0). Null when the
// image is malformed or an object of that name is loaded.
TScriptObject* AddScriptObjectFromBytes(const char* name, std::span<const uint8_t> file);

// Call instructions cache their resolved target in a u32 of the code: the
// cache holds a nonzero index into this side table instead of an address.
uint32_t RememberCallTarget(const uint8_t* address);
// The side table as the interpreter reads it: the address of index k + 1 at
// addresses[k] (null once forgotten), kept in step by RememberCallTarget.
struct TCallTargetTable {
  const uint8_t* const* addresses = nullptr;
  size_t count = 0;
};
extern TCallTargetTable CallTargetTable;
// Null for 0 or an unknown index.
inline const uint8_t* CallTargetAt(uint32_t index) {
  const size_t k = size_t{index} - 1;
  return k < CallTargetTable.count ? CallTargetTable.addresses[k] : nullptr;
}

// Called by the cross-object commands before they open an object by name: in
// development mode the development tools compile a newer source there and
// mount the scenario folders again. Nothing in release mode or while no hook
// is installed; it never deletes a file.
void LoadObject(const char* name);
using LoadObjectHook = void (*)(const char* name);
void SetLoadObjectHook(LoadObjectHook hook);

// Frees every object, code block, call target and read mark (exit, tests).
void FreeAllScriptObjects();

}  // namespace engine
