// The value stack helpers that the interpreter and every built-in use.
#include <algorithm>
#include <cstring>

#include "engine/vm/thread.h"
#include "engine/vm/vm_memory.h"

namespace engine {

void GrowStackFor(TScriptThread* t, int32_t sp) {
    // Same growth rule as the variable tables; the loop also covers a caller
    // that moved sp by more than one cell.
    while (sp >= t->stack_capacity - kTableHeadroom) {
        t->stack_capacity += kTableGrowth;
        t->stack = static_cast<TScriptValue*>(
            VmRealloc(t->stack, sizeof(TScriptValue) * t->stack_capacity));
    }
}

void PushFloat(uint32_t bits) {
    TScriptValue c = MakeInt(0);
    c.type = kTypeFloat;
    c.bits = bits;
    PushValue(c);
}

void PushString(const char* text) { PushValue(MakeString(text ? text : "")); }
void PushString(std::string_view text) { PushValue(MakeString(text)); }

std::vector<TScriptValue> TakeTopCells(int32_t& n) {
    std::vector<TScriptValue> cells;
    TCallFrame* f = VmCurrent.frame;
    if (!f) {
        n = 0;
        return cells;
    }
    n = std::clamp(n, 0, std::max(0, f->sp - f->base));
    TScriptValue* s = VmCurrent.thread->stack;
    cells.assign(s + f->sp - n, s + f->sp);
    for (int32_t k = f->sp - n; k < f->sp; ++k) s[k] = MakeInt(0);
    f->sp -= n;
    return cells;
}

void FinishBuiltinCall(int32_t base, int32_t top, int discard) {
    TScriptValue* s = VmCurrent.thread->stack;
    if (discard) {
        for (int32_t k = top - 1; k >= base; --k) ReleaseValue(s[k]);
        VmCurrent.frame->sp = base;
        return;
    }
    if (top <= base) {
        // Nothing was pushed: leave the int 0 every command without a result gives.
        s[base] = MakeInt(0);
        VmCurrent.frame->sp = base + 1;
        return;
    }
    for (int32_t k = top - 2; k >= base; --k) ReleaseValue(s[k]);
    if (top - 1 != base) {
        s[base] = s[top - 1];
        s[top - 1] = MakeInt(0);
    }
    VmCurrent.frame->sp = base + 1;
}

}  // namespace engine
