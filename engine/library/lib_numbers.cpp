// Numbers and random: random, random_real, get_tick, elapsed_scale, max, min,
// abs, sin, cos, tan, click_debounce.
#include <cmath>

#include "engine/debug/error.h"
#include "engine/library/args.h"
#include "engine/library/general.h"
#include "engine/library/random.h"
#include "engine/vm/builtin.h"
#include "engine/vm/vm_clock.h"

namespace engine {

namespace {

using library::ArgFloat;
using library::ArgInt;

// Gives scripts random numbers, the VM's tick count, time-based scaling, extremes, absolute values
// and trigonometry in degrees. Each command reads its arguments from the script stack and pushes
// one result. The file's only state is the click debounce hook, set from outside and called by
// ClickDebounce. RegisterGeneralLibrary at the end is the single entry that registers this group
// together with the library's other groups.
constexpr char kZeroRandom[] =  // 乱数の種に０が指定されました。
    "\x97\x90\x90\x94\x82\xCC\x8E\xED\x82\xC9\x82O\x82\xAA\x8Ew\x92\xE8\x82\xB3\x82\xEA\x82\xDC"
    "\x82\xB5\x82\xBD\x81" "B";

// 3.1415926535 / 180, as the scripts have always been given it.
constexpr double kDegree = 0.017453292519444445;

ClickDebounceHook g_click_debounce = nullptr;

// Without undefined behaviour: abs(INT_MIN) stays INT_MIN.
int32_t Abs(int32_t v) {
  // Negating as unsigned avoids signed overflow: -5 becomes 0 - 0xFFFFFFFB, which is 5.
  return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
}

int Random(int32_t, int) {
  int32_t n = ArgInt(1);
  // The number is drawn before the zero test, so a refused call still advances the generator.
  int32_t v = NextRandom();
  if (n == 0) {
    ReportScriptError(kZeroRandom);
    PushInt(0);
    return 0;
  }
  PushInt(v % n);  // v >= 0, so 0 .. abs(n) - 1
  return 0;
}

int RandomReal(int32_t, int) {
  int v;
  // Drawing again on 32767 keeps the result below 1; 32766 gives about 0.99997.
  do v = NextRandom();
  while (v == 32767);
  PushFloat(static_cast<float>(v) / 32767.0f);
  return 0;
}

int GetTick(int32_t, int) {
  PushInt(static_cast<int32_t>(GetVmTick()));
  return 0;
}

int ElapsedScale(int32_t, int) {
  int32_t start = ArgInt(1), duration = ArgInt(2), value = ArgInt(3);
  // A duration of zero or less counts as finished, which also keeps the division below from
  // dividing by zero.
  if (duration <= 0) {
    PushInt(value);
    return 0;
  }
  // The unsigned difference survives a tick wrap: from start -16 to tick 16 is 32. Abs makes a
  // start slightly ahead of the clock count by its distance.
  int32_t e = Abs(static_cast<int32_t>(GetVmTick() - static_cast<uint32_t>(start)));
  if (e > duration) e = duration;
  uint32_t product = static_cast<uint32_t>(value) * static_cast<uint32_t>(e);  // wraps
  // Dividing last keeps the fraction: value 200 after 250 of 1000 ticks gives 50000 / 1000 = 50,
  // where 250 / 1000 first would give 0.
  PushInt(static_cast<int32_t>(product) / duration);
  return 0;
}

template <bool kMax>
int Extreme(int32_t argc, int) {
  // With no arguments the result is 0.
  int32_t best = argc > 0 ? ArgInt(1) : 0;
  for (int k = 2; k <= argc; ++k) {
    int32_t v = ArgInt(k);
    if (kMax ? v > best : v < best) best = v;
  }
  PushInt(best);
  return 0;
}

int AbsCommand(int32_t, int) {
  PushInt(Abs(ArgInt(1)));
  return 0;
}

template <double (*kFunction)(double)>
int Trig(int32_t, int) {
  // The angle is scaled in double and only the result is narrowed: 30 becomes about 0.5236
  // radians, whose sine is 0.5.
  PushFloat(static_cast<float>(kFunction(static_cast<double>(ArgFloat(1)) * kDegree)));
  return 0;
}
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }

int ClickDebounce(int32_t argc, int) {
  int mask = argc >= 2 ? ArgInt(2) : 1;  // the first argument is not used
  // Without a hook the command does nothing, yet still pushes its 0.
  if (g_click_debounce) g_click_debounce(mask);
  PushInt(0);
  return 0;
}

}  // namespace

void SetClickDebounceHook(ClickDebounceHook hook) { g_click_debounce = hook; }

void RegisterNumberCommands() {
  constexpr TBuiltinKind k = TBuiltinKind::kOrdinary;
  RegisterBuiltin(0xc6282f19, "random", k, Random);
  RegisterBuiltin(0x46b18379, "random_real", k, RandomReal);
  RegisterBuiltin(0x6584f13e, "get_tick", k, GetTick);
  RegisterBuiltin(0xee6b328d, "elapsed_scale", k, ElapsedScale);
  RegisterBuiltin(0x6cfc884a, "max", k, Extreme<true>);
  RegisterBuiltin(0x3d053317, "min", k, Extreme<false>);
  RegisterBuiltin(0x959b0a16, "abs", k, AbsCommand);
  RegisterBuiltin(0xee2b6d92, "sin", k, Trig<Sin>);
  RegisterBuiltin(0x12877048, "cos", k, Trig<Cos>);
  RegisterBuiltin(0xbdaa8e96, "tan", k, Trig<Tan>);
  RegisterBuiltin(0xb7e3e81c, "click_debounce", k, ClickDebounce);
}

void RegisterGeneralLibrary() {
  RegisterNumberCommands();
  RegisterArrayCommands();
  RegisterStringCommands();
  RegisterTextFileCommands();
  RegisterVariableCommands();
  RegisterRegistryCommands();
  RegisterSystemCommands();
}

}  // namespace engine
