/*
 * Keeps the list of loaded script objects and turns names, function keys and code addresses into
 * pointers to objects and their code. OpenScriptObject normalises a name, searches
 * ScriptObjectList and, for a new or changed file, calls LoadInto, which repeats TryLoad until it
 * succeeds and hands the result to Commit. Commit sets a replaced block aside and forgets the
 * cached call targets into it, so the next call resolves against the new code. Function lookups
 * answer addresses in current blocks, while address lookups also cover the ones set aside.
 */
#include "engine/vm/object.h"

#include <memory>
#include <unordered_map>

#include "engine/debug/error.h"
#include "engine/files/archive.h"
#include "engine/files/crc.h"
#include "engine/files/ffopen.h"
#include "engine/system/msgbox.h"
#include "engine/vm/object_files.h"
#include "platform/sjis.h"

namespace engine {

TScriptObject* ScriptObjectList = nullptr;

namespace {

constexpr char kNameTooLong[] =  // ファイル名[%s]が長すぎます%d文字以内にしてください。
    "\x83t\x83@\x83" "C\x83\x8B\x96\xBC[%s]\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7%d"
    "\x95\xB6\x8E\x9A\x88\xC8\x93\xE0\x82\xC9\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2\x81" "B";
constexpr char kReadFailed[] =  // SorvekObj : ファイル [%s] の読み込みで失敗しました
    "SorvekObj : \x83t\x83@\x83" "C\x83\x8B [%s] \x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC5"
    "\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
constexpr char kFunctionMissing[] =  // 関数 [%08X] がメモリ上に発見できませんでした。...
    "\x8A\xD6\x90\x94 [%08X] \x82\xAA\x83\x81\x83\x82\x83\x8A\x8F\xE3\x82\xC9\x94\xAD\x8C\xA9\x82\xC5"
    "\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x82\xC5\x82\xB5\x82\xBD\x81" "B\n\x8A\xD6\x90\x94\x82\xAA\x91\xB6"
    "\x8D\xDD\x82\xB7\x82\xE9\x8F\xEA\x8D\x87\x82\xC9\x82\xCD\x81" "A$load_library\x82\xF0\x96Y\x82\xEA"
    "\x82\xC4\x82\xA2\x82\xDC\x82\xB9\x82\xF1\x82\xA9\x81H\n\x83O\x83\x8B\x81[\x83v\x8Ew\x92\xE8(@"
    "\x81`\x81`)\x82\xCD\x90\xB3\x82\xB5\x82\xAD\x8Ds\x82\xED\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7"
    "\x82\xA9\x81H";

constexpr size_t kMaxNameLength = kObjectNameSize - 1;

LoadObjectHook g_load_object_hook = nullptr;

// Records are owned here; ScriptObjectList only links them.
std::vector<std::unique_ptr<TScriptObject>>& AllObjects() {
  // Held by unique_ptr, so a record keeps its address when the vector grows; ScriptObjectList and
  // the callers hold plain pointers to it.
  static std::vector<std::unique_ptr<TScriptObject>> all;
  return all;
}

// Call sites store an index, with 0 free to mean none; index_of leads from an address back to its
// index so that an address is not entered twice.
struct CallTargets {
  std::vector<const uint8_t*> addresses;  // index - 1
  std::unordered_map<const uint8_t*, uint32_t> index_of;
};
CallTargets& Targets() {
  static CallTargets targets;
  return targets;
}

bool InBlock(const std::vector<uint8_t>& block, const uint8_t* address) {
  return !block.empty() && address >= block.data() && address < block.data() + block.size();
}

// Reads, checks and parses the file; false when any of it fails.
bool TryLoad(const std::string& name, ObjectFileContents* contents, uint64_t* time) {
  if (!IsNamedFilePresent(name.c_str())) {
    MountScenarioArchives();
    if (!IsNamedFilePresent(name.c_str())) return false;
  }
  *time = ObjectFileTime(name.c_str());
  std::vector<uint8_t> bytes;
  if (!ReadNamedFile(name.c_str(), &bytes)) return false;
  return ParseObjectFile(bytes, contents) == ObjectFileError::kNone;
}

// Read marks are found by name and outlive a reload while the line count stays the same. If a
// 120-line mark meets a 125-line file, it is dropped and a new one of 125 is made; with 0 lines
// the object is left without one.
void AttachReadMark(TScriptObject* object) {
  uint32_t lines = object->readmark_line_count;
  TReadMark* mark = FindReadMark(object->name);
  if (mark && mark->line_count != lines) {
    DropReadMark(mark);
    mark = nullptr;
  }
  if (!mark && lines != 0) mark = NewReadMark(object->name, lines);
  object->read_mark = mark;
}

// Cached call targets into a block that is being retired are forgotten, so
// a call site that already ran resolves its function again in the new code.
void ForgetCallTargetsIn(const std::vector<uint8_t>& block) {
  CallTargets& t = Targets();
  for (const uint8_t*& address : t.addresses) {
    if (!address || !InBlock(block, address)) continue;
    t.index_of.erase(address);
    // The slot is emptied, not removed: later slots keep their index, which call sites hold, and
    // CallTargetTable sees the null because it points at this same array.
    address = nullptr;
  }
}

void Commit(TScriptObject* object, const std::string& name, ObjectFileContents& contents,
            uint64_t time) {
  if (!object->code.empty()) {
    // Must come before the move, as it compares addresses with the block's bounds. Moving the
    // vector keeps its buffer, so addresses into the old block stay valid.
    ForgetCallTargetsIn(object->code);
    object->retired_code.push_back(std::move(object->code));
    // Pads the list so that the forms pushed next get the same index as their block: when a third
    // block is retired, size 2 here puts them at index 2.
    object->retired_forms.resize(object->retired_code.size() - 1);
    object->retired_forms.push_back(std::move(object->code_forms));
    object->code_forms.clear();
  }
  object->file_time = time;
  object->entry_offset = contents.entry_offset;
  object->readmark_line_count = contents.readmark_line_count;
  object->functions = std::move(contents.functions);
  object->function_count = static_cast<int32_t>(object->functions.size());
  object->code = std::move(contents.code);
  object->code_size = static_cast<uint32_t>(object->code.size());
  CopyObjectName(object->name, name);
  // Taken from the stored name, so it has to follow the copy; AttachReadMark also needs the new
  // name and line count in place.
  object->name_key = CalcCrc32(object->name);
  AttachReadMark(object);
}

// Loads into `object`; the old code block, if any, is retired only once the
// new one has been read, so a failed attempt changes nothing.
void LoadInto(TScriptObject* object, const std::string& name, const char* given) {
  ObjectFileContents contents;
  uint64_t time = 0;
  for (;;) {
    if (TryLoad(name, &contents, &time)) break;
    ShowRetryCancelBox(kReadFailed, given);  // Cancel does not return
  }
  Commit(object, name, contents, time);
}

TScriptObject* FindByName(const std::string& name) {
  for (TScriptObject* o = ScriptObjectList; o; o = o->next)
    if (platform::EqualNoCase(o->name, name)) return o;
  return nullptr;
}

TScriptObject* AddRecord() {
  auto owned = std::make_unique<TScriptObject>();
  TScriptObject* object = owned.get();
  AllObjects().push_back(std::move(owned));
  return object;
}

void LinkAtHead(TScriptObject* object) {
  object->next = ScriptObjectList;
  ScriptObjectList = object;
}

}  // namespace

std::string NormalizeObjectName(std::string_view name) {
  size_t start = 0;
  // Steps by whole characters because the second byte of a Shift-JIS character can equal a
  // backslash, which would otherwise split the name.
  for (size_t pos = 0; pos < name.size(); pos += platform::CharLength(name, pos)) {
    char c = name[pos];
    if (c == '\\' || c == '/' || c == ':') start = pos + 1;
  }
  std::string_view part = name.substr(start);
  size_t dot = platform::FindLastChar(part, '.');
  if (dot != std::string_view::npos) part = part.substr(0, dot);
  std::string result = platform::FoldUpper(std::string(part) + ".kvo");
  if (result.size() > kMaxNameLength) {
    ReportScriptError(kNameTooLong, std::string(name).c_str(), static_cast<int>(kMaxNameLength));
    char cut[kObjectNameSize];
    CopyObjectName(cut, result);
    result = cut;
  }
  return result;
}

TScriptObject* OpenScriptObject(const char* given) {
  std::string name = NormalizeObjectName(given);
  if (TScriptObject* o = FindByName(name)) {
    // Any difference in time reloads, older or newer. The record stays the same, so held object
    // pointers remain good while its code changes.
    if (ObjectFileTime(name.c_str()) != o->file_time) LoadInto(o, name, given);
    return o;
  }
  TScriptObject* object = AddRecord();
  LoadInto(object, name, given);
  // Linked after loading, so lookups do not meet a record that is still unfilled.
  LinkAtHead(object);
  return object;
}

TScriptObject* AddScriptObjectFromBytes(const char* given, std::span<const uint8_t> file) {
  std::string name = NormalizeObjectName(given);
  ObjectFileContents contents;
  if (FindByName(name) || ParseObjectFile(file, &contents) != ObjectFileError::kNone)
    return nullptr;
  TScriptObject* object = AddRecord();
  Commit(object, name, contents, 0);
  LinkAtHead(object);
  return object;
}

const uint8_t* EntryAddress(const TScriptObject& object) {
  if (object.entry_offset < 0 || static_cast<uint32_t>(object.entry_offset) >= object.code.size())
    return nullptr;
  return object.code.data() + object.entry_offset;
}

const uint8_t* LookupFunctionAddress(uint32_t key, const uint8_t* caller_address) {
  auto search = [key](const TScriptObject& o) -> const uint8_t* {
    // An entry whose offset lies outside the code is passed over and the search goes on, so
    // another object may still supply the function.
    for (const TFunctionEntry& f : o.functions)
      if (f.name_key == key && f.code_offset < o.code.size()) return o.code.data() + f.code_offset;
    return nullptr;
  };
  // The owner is found through a retired block too, but search looks in the current one: code
  // still running from an old block calls the reloaded functions.
  if (TScriptObject* own = FindObjectByAddress(caller_address))
    if (const uint8_t* found = search(*own)) return found;
  for (TScriptObject* o = ScriptObjectList; o; o = o->next)
    if (const uint8_t* found = search(*o)) return found;
  return nullptr;
}

const uint8_t* FindFunctionAddressFrom(uint32_t key, const uint8_t* caller_address) {
  if (const uint8_t* found = LookupFunctionAddress(key, caller_address)) return found;
  // The missing function is fatal: every Retry asks again, Cancel ends the
  // program. In development mode it is a script error (the position, the
  // log, skip and auto ended); in release mode a bare box still shows.
  for (;;) {
    if (GetReleaseMode() != 1) ReportScriptError(kFunctionMissing, static_cast<unsigned>(key));
    else ShowRetryCancelBox(kFunctionMissing, static_cast<unsigned>(key));
  }
}

namespace {
const std::vector<uint8_t>* FindBlock(const uint8_t* address, TScriptObject** owner) {
  if (!address) return nullptr;
  // The owner is written for each object visited, so after a miss it names the last one; callers
  // use it only with a non-null block.
  for (TScriptObject* o = ScriptObjectList; o; o = o->next) {
    *owner = o;
    if (InBlock(o->code, address)) return &o->code;
    for (const auto& old : o->retired_code)
      if (InBlock(old, address)) return &old;
  }
  return nullptr;
}
}  // namespace

TScriptObject* FindObjectByAddress(const uint8_t* address) {
  TScriptObject* owner = nullptr;
  return FindBlock(address, &owner) ? owner : nullptr;
}

bool FindCodeBlock(const uint8_t* address, const uint8_t** begin, const uint8_t** end) {
  TScriptObject* owner = nullptr;
  const std::vector<uint8_t>* block = FindBlock(address, &owner);
  if (!block) return false;
  *begin = block->data();
  *end = block->data() + block->size();
  return true;
}

uint32_t RememberCallTarget(const uint8_t* address) {
  CallTargets& t = Targets();
  if (!address) return 0;
  auto it = t.index_of.find(address);
  if (it != t.index_of.end()) return it->second;
  if (t.addresses.size() >= 0xfffffffeu) return 0;  // full: the call is resolved each time
  t.addresses.push_back(address);
  // push_back may move the array, so the view is set again after each one. The first address gets
  // index 1 and sits at addresses[0]; remembering it again answers 1.
  CallTargetTable = {t.addresses.data(), t.addresses.size()};
  uint32_t index = static_cast<uint32_t>(t.addresses.size());
  t.index_of.emplace(address, index);
  return index;
}

TCallTargetTable CallTargetTable;

void LoadObject(const char* name) {
  if (g_load_object_hook && GetReleaseMode() != 1) g_load_object_hook(name);
}

void SetLoadObjectHook(LoadObjectHook hook) { g_load_object_hook = hook; }

void FreeAllScriptObjects() {
  ScriptObjectList = nullptr;
  AllObjects().clear();
  // CallTargetTable points into the Targets array, so both are reset together; the marks go last,
  // once no object refers to them.
  Targets() = CallTargets{};
  CallTargetTable = {};
  FreeAllReadMarks();
}

}  // namespace engine
