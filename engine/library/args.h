// Reading built-in arguments from the calling thread's stack: argument 1 is
// the top cell, argument k lies k - 1 cells below. A command called with
// fewer arguments than it reads sees the cells below them, down to the
// calling frame's base; below it (never the stack's own start) an argument
// reads as an int 0. Each reader takes the payload as the type it expects, as
// the commands do. Read every argument before pushing the result: a push may
// move the stack.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/vm/thread.h"
#include "engine/vm/value.h"

namespace engine::library {

inline const TScriptValue& Arg(int k) {
  static const TScriptValue kNothing = MakeInt(0);
  const TCallFrame* f = CurrentFrame();
  const int64_t index = int64_t{f->sp} - k;
  return k >= 1 && index >= f->base ? CurrentThread()->stack[index] : kNothing;
}
inline int32_t ArgInt(int k) { return Arg(k).i; }
inline float ArgFloat(int k) { return BitsToFloat(Arg(k).bits); }
// The text of a string argument; "" when the cell holds no string.
inline std::string_view ArgText(int k) {
  const TScriptValue& c = Arg(k);
  return c.type == kTypeString ? StringView(c.str) : std::string_view();
}
// The array of an argument when the cell holds one of that kind, else null.
inline TScriptArray* ArgArray(int k, uint16_t kind) {
  const TScriptValue& c = Arg(k);
  return c.type == kind && c.arr && c.arr->kind == kind ? c.arr : nullptr;
}

}  // namespace engine::library
