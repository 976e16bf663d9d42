// Arrays: array_create, array_create_float, array_create_string, the three
// array_empty and the three array_copy commands.
#include <cstring>

#include "engine/debug/error.h"
#include "engine/library/args.h"
#include "engine/library/general.h"
#include "engine/vm/builtin.h"

namespace engine {

namespace {

using library::ArgArray;
using library::ArgInt;

// Gives scripts commands that create, empty and copy int, float and string arrays, one template
// instance per kind. Each command reads its arguments, builds an array and pushes exactly one
// result. When sizes or arguments are refused, the result is an empty array of the command's own
// kind, so the script still receives a value of the type it expects. Create and Copy both allocate
// through NewArray and finish through PushArray.
constexpr char kSizeBelowOne[] =  // 配列数は1以上を指定してください。
    "\x94z\x97\xF1\x90\x94\x82\xCD" "1\x88\xC8\x8F\xE3\x82\xF0\x8Ew\x92\xE8\x82\xB5\x82\xC4\x82\xAD"
    "\x82\xBE\x82\xB3\x82\xA2\x81" "B";
// The literal is split before the last B because a hex escape swallows every hex digit after it:
// joined, \x81B would be a single escape too large for a char.
constexpr char kNegativeSize[] =  // %s : 配列数に負の値が指定されました。
    "%s : \x94z\x97\xF1\x90\x94\x82\xC9\x95\x89\x82\xCC\x92l\x82\xAA\x8Ew\x92\xE8\x82\xB3\x82\xEA"
    "\x82\xDC\x82\xB5\x82\xBD\x81" "B";
constexpr char kTooLarge[] =  // %s : 配列が大きすぎます。
    "%s : \x94z\x97\xF1\x82\xAA\x91\xE5\x82\xAB\x82\xB7\x82\xAC\x82\xDC\x82\xB7\x81" "B";
constexpr char kNotAnArray[] =  // %s : 引数が同じ種類の配列ではありません。
    "%s : \x88\xF8\x90\x94\x82\xAA\x93\xAF\x82\xB6\x8E\xED\x97\xDE\x82\xCC\x94z\x97\xF1\x82\xC5"
    "\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B";

// The empty array a new variable of the kind holds.
void PushEmpty(uint16_t kind) {
  // The kind has to be in the cell before InitValue, which receives nothing but the cell.
  TScriptValue cell = MakeInt(0);
  cell.type = kind;
  InitValue(cell);
  PushValue(cell);
}

void PushArray(TScriptArray* a) {
  TScriptValue cell = MakeInt(0);
  // Taking the type from the array keeps the cell and the array in agreement; ArgArray rejects a
  // cell where the two differ.
  cell.type = a->kind;
  cell.arr = a;
  PushValue(cell);
}

// One, two or three sizes, the first argument always the outermost.
template <uint16_t kKind>
int Create(int32_t argc, int) {
  constexpr const char* kName = kKind == kTypeIntArray     ? "array_create"
                                : kKind == kTypeFloatArray ? "array_create_float"
                                                           : "array_create_string";
  // A wrong argument count yields the empty array without reporting an error.
  if (argc < 1 || argc > 3) {
    PushEmpty(kKind);
    return 0;
  }
  int32_t dims[3] = {1, 1, 1};  // dim3, dim2, dim1
  // Sizes are packed towards the end and unused outer ones stay 1: the arguments (4, 5) fill
  // dims[1] and dims[2], giving {1, 4, 5}, and a single 7 gives {1, 1, 7}.
  for (int k = 1; k <= argc; ++k) dims[3 - argc + (k - 1)] = ArgInt(k);
  for (int32_t d : dims) {
    // compatibility: only the int form insists on 1 or more; the others
    // accept empty dimensions. A negative size is refused by all three.
    if (kKind == kTypeIntArray ? d < 1 : d < 0) {
      if (kKind == kTypeIntArray) ReportScriptError(kSizeBelowOne);
      else ReportScriptError(kNegativeSize, kName);
      PushEmpty(kKind);
      return 0;
    }
  }
  // NewArray refuses a product beyond kMaxArrayElements.
  TScriptArray* a = NewArray(kKind, dims[0], dims[1], dims[2]);
  if (!a) {
    ReportScriptError(kTooLarge, kName);
    PushEmpty(kKind);
    return 0;
  }
  PushArray(a);
  return 0;
}

template <uint16_t kKind>
int Empty(int32_t, int) {
  PushEmpty(kKind);
  return 0;
}

template <uint16_t kKind>
int Copy(int32_t argc, int) {
  constexpr const char* kName = kKind == kTypeIntArray     ? "array_copy"
                                : kKind == kTypeFloatArray ? "array_copy_float"
                                                           : "array_copy_string";
  // ArgArray returns null for a cell of another kind, so array_copy does not accept a float array.
  TScriptArray* src = argc >= 1 ? ArgArray(1, kKind) : nullptr;
  TScriptArray* copy = src ? NewArray(kKind, src->dim3, src->dim2, src->dim1) : nullptr;
  // A missing argument, a wrong kind and a failed allocation all end here, with the same message.
  if (!copy) {
    ReportScriptError(kNotAnArray, kName);
    PushEmpty(kKind);
    return 0;
  }
  size_t n = static_cast<size_t>(ArrayElementCount(src));
  if (kKind == kTypeStringArray) {
    TScriptString** from = ArrayStrings(src);
    TScriptString** to = ArrayStrings(copy);
    for (size_t i = 0; i < n; ++i) {
      // The new text is made first, then the string that already sits in the copy's slot is
      // released before being overwritten.
      TScriptString* fresh = NewString(StringView(from[i]));  // not shared
      ReleaseString(to[i]);
      to[i] = fresh;
    }
  } else if (n > 0) {
    // Int and float elements are both 4 bytes wide, so one bitwise copy serves both and leaves
    // float bit patterns untouched.
    std::memcpy(ArrayBits(copy), ArrayBits(src), n * 4);
  }
  PushArray(copy);
  return 0;
}

}  // namespace

// Create and Copy spell the command names again for their error texts, so a rename has to be made
// in both places.
void RegisterArrayCommands() {
  constexpr TBuiltinKind k = TBuiltinKind::kOrdinary;
  RegisterBuiltin(0x96b07aee, "array_create", k, Create<kTypeIntArray>);
  RegisterBuiltin(0xa6ac6ccc, "array_create_float", k, Create<kTypeFloatArray>);
  RegisterBuiltin(0x1f57b724, "array_create_string", k, Create<kTypeStringArray>);
  RegisterBuiltin(0x3a49e325, "array_empty", k, Empty<kTypeIntArray>);
  RegisterBuiltin(0xaab68e6d, "array_empty_float", k, Empty<kTypeFloatArray>);
  RegisterBuiltin(0x134d5585, "array_empty_string", k, Empty<kTypeStringArray>);
  RegisterBuiltin(0x7fcf3c82, "array_copy", k, Copy<kTypeIntArray>);
  RegisterBuiltin(0xe2413ef9, "array_copy_float", k, Copy<kTypeFloatArray>);
  RegisterBuiltin(0x5bbae511, "array_copy_string", k, Copy<kTypeStringArray>);
}

}  // namespace engine
