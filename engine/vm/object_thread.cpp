// The object operations that work on the current thread's current frame.
#include "engine/debug/error.h"
#include "engine/vm/object.h"
#include "engine/vm/thread.h"
#include "engine/vm/vm_messages.h"

namespace engine {

namespace {
const uint8_t* CurrentIp() {
  TCallFrame* frame = CurrentFrame();
  return frame ? frame->ip : nullptr;
}
}  // namespace

const uint8_t* FindFunctionAddress(uint32_t key) {
  return FindFunctionAddressFrom(key, CurrentIp());
}

TScriptObject* FindCurrentObject() { return FindObjectByAddress(CurrentIp()); }

int FetchCodeWord() {
  TCallFrame* frame = CurrentFrame();
  const uint8_t *begin, *end;
  // With no frame, no code block or fewer than two bytes left, the result is 0 and ip stays put,
  // so a caller cannot tell this from a stored 0.
  if (!frame || !FindCodeBlock(frame->ip, &begin, &end) || end - frame->ip < 2) return 0;
  // Low byte first, then sign: bytes FE FF make 0xFFFE, which is returned as -2.
  int16_t word = static_cast<int16_t>(frame->ip[0] | frame->ip[1] << 8);
  frame->ip += 2;
  return word;
}

void StartScriptObject(const char* name) {
  TScriptObject* object = OpenScriptObject(name);
  TScriptThread* thread = CurrentThread();
  if (!thread) return;
  ResetThread(thread);
  const uint8_t* entry = EntryAddress(*object);
  if (!entry) ReportScriptError(kMsgNoEntryFunction, name);
  // The frame is looked up only after the reset, and a null entry is stored too once it has been
  // reported.
  if (TCallFrame* frame = CurrentFrame()) frame->ip = entry;
}

}  // namespace engine
