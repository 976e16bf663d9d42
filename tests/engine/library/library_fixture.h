// The library's commands called as a script calls them (CallBuiltin):
// arguments pushed last first, one result left in their place.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/library/general.h"
#include "engine/vm/builtin.h"
#include "engine/vm/vm_clock.h"
#include "tests/engine/vm/vm_fixture.h"

namespace engine::librarytest {

inline TScriptValue I(int32_t v) { return MakeInt(v); }
inline TScriptValue F(float v) { return MakeFloat(v); }
inline TScriptValue S(const char* t) { return MakeString(t); }

// Turns a value into a short text that tests can compare: int 7 gives "i:7", float 0.5 gives
// "f:0.5". The type prefix keeps an int 1 from passing for a float 1.
inline std::string Describe(const TScriptValue& c) {
  char buf[64];
  switch (c.type) {
    case kTypeInt: return "i:" + std::to_string(c.i);
    case kTypeFloat: std::snprintf(buf, sizeof buf, "f:%.6g", BitsToFloat(c.bits)); return buf;
    case kTypeString: return "s:" + std::string(StringView(c.str));
    default: break;
  }
  TScriptArray* a = c.arr;
  // Dimensions are printed outermost first: an int array with dim3 1, dim2 2 and dim1 2 holding 1
  // to 4 reads "ai:1x2x2[1,2,3,4]".
  std::string out = std::string(c.type == kTypeIntArray ? "ai:" : c.type == kTypeFloatArray ? "af:" : "as:") +
                    std::to_string(a->dim3) + "x" + std::to_string(a->dim2) + "x" + std::to_string(a->dim1) + "[";
  // Lists at most eight elements; a longer array still shows its full size in the dimensions.
  for (int64_t k = 0; k < ArrayElementCount(a) && k < 8; ++k) {
    if (k) out += ",";
    if (c.type == kTypeIntArray) out += std::to_string(ArrayInts(a)[k]);
    else if (c.type == kTypeFloatArray) out += std::to_string(BitsToFloat(ArrayBits(a)[k])).substr(0, 3);
    else out += "'" + std::string(StringView(ArrayStrings(a)[k])) + "'";
  }
  return out + "]";
}

inline uint32_t g_tick = 0;
inline int g_debounce_mask = -1;

class LibraryTest : public vmtest::VmFixture {
 protected:
  void SetUp() override {
    VmFixture::SetUp();
    RegisterGeneralLibrary();
    SetVmTimeSource([] { return g_tick; });
    // Follows the installation of the time source, because g_tick reaches the VM clock through
    // that source.
    SetTick(1000);
    SetClickDebounceHook([](int mask) { g_debounce_mask = mask; });
  }
  void TearDown() override {
    SetClickDebounceHook(nullptr);
    SetVmTimeSource(nullptr);
    VmFixture::TearDown();
  }
  // Setting g_tick alone is not enough: the latch makes the VM take up the new time.
  static void SetTick(uint32_t t) {
    g_tick = t;
    LatchVmTick();
  }
  // Calls the command with the arguments (first argument first) and hands
  // back the result cell, which the caller owns.
  TScriptValue Call(uint32_t id, std::vector<TScriptValue> args) {
    int32_t before = Sp();
    // Walks backwards so that the first argument is pushed last.
    for (auto it = args.rbegin(); it != args.rend(); ++it) PushValue(*it);
    CallBuiltin(id, static_cast<int32_t>(args.size()), 0);
    EXPECT_EQ(Sp(), before + 1);
    TScriptValue result = *GetStackTop();
    // Lowers sp without releasing the cell; releasing here as well as in the caller would drop the
    // same reference twice.
    --CurrentFrame()->sp;  // the reference moves to `result`
    return result;
  }
  std::string CallText(uint32_t id, std::vector<TScriptValue> args) {
    TScriptValue r = Call(id, std::move(args));
    std::string text = Describe(r);
    // Released after Describe, whose std::string holds its own copy of the characters.
    ReleaseValue(r);
    return text;
  }
};


}  // namespace engine::librarytest
