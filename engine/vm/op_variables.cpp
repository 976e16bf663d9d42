// Constants, variable loads and assignments to variables.
#include <string>

#include "engine/debug/error.h"
#include "engine/vm/exec.h"
#include "engine/vm/opcodes.h"
#include "engine/vm/variables.h"
#include "engine/vm/vm_messages.h"

namespace engine::vmexec {

namespace {

struct VarOperand {
    uint16_t flags;
    uint32_t key;
    uint8_t* slot;
    int type;   // variable type, or element type for element forms
    int scope;
};

bool ReadVarOperand(Exec& x, VarOperand& v) {
    if (!Have(x, kVariableOperandSize)) return AbortBadCode(x, "variable operand");
    v.flags = static_cast<uint16_t>(PeekI16(x.ip));
    v.key = PeekU32(x.ip + 2);
    v.slot = x.ip + 6;
    v.type = varflags::Type(v.flags);
    v.scope = varflags::Scope(v.flags);
    x.ip += kVariableOperandSize;
    if (v.scope > kScopeLocal) return AbortBadCode(x, "variable scope");
    return true;
}

TScriptValue Descriptor(const VarOperand& v) {
    TScriptValue d = MakeInt(0, v.key);
    d.scope = static_cast<uint16_t>(v.scope);
    return d;
}

// The variable, created with the initial value of `type` when missing.
// Null only for a local slot that is not on the stack (bad code).
TScriptValue* FindOrCreate(Exec& x, const VarOperand& v, int type) {
    TScriptValue* e = FindVariable(Descriptor(v), v.slot);
    if (e) return e;
    if (v.scope == kScopeLocal) {
        AbortBadCode(x, "local slot");
        return nullptr;
    }
    TScriptValue cell = Descriptor(v);
    cell.type = static_cast<uint16_t>(type);
    InitValue(cell);
    return StoreVariable(cell, v.slot);
}

// A number operator found a string or array (or += string found a number):
// report, and make the variable a fresh value of the operator's type.
void Retype(TScriptValue& e, int type) {
    ReportScriptError(kMsgTypeMismatch);
    ReleaseValue(e);
    e.type = static_cast<uint16_t>(type);
    InitValue(e);
}

}  // namespace

uint32_t ApplyFloatLoadFlags(uint32_t& bits, uint16_t flags) {
    float var = BitsToFloat(bits);
    float r = var;
    switch (varflags::Step(flags)) {
    case varflags::kPreIncrement: r = var = var + 1.0f; break;
    case varflags::kPreDecrement: r = var = var - 1.0f; break;
    case varflags::kPostIncrement: var = var + 1.0f; break;
    case varflags::kPostDecrement: var = var - 1.0f; break;
    default: break;
    }
    if (varflags::Step(flags)) bits = FloatToBits(var);
    if (varflags::Unary(flags) == varflags::kNegate) r = -r;
    return FloatToBits(r);
}

void ExecPushConstant(Exec& x, uint16_t op) {
    if (op == kOpPushString) {
        if (!Have(x, 2)) return void(AbortBadCode(x, "string operand"));
        const int16_t len = PeekI16(x.ip);
        if (len < 1 || !Have(x, 2 + static_cast<size_t>(len))) {
            return void(AbortBadCode(x, "string operand"));
        }
        // The operand counts the NUL; the text is what lies before it.
        std::string_view text(reinterpret_cast<const char*>(x.ip + 2), static_cast<size_t>(len - 1));
        x.ip += 2 + len;
        PushValue(MakeString(text));
        return;
    }
    if (!Have(x, 4)) return void(AbortBadCode(x, "constant operand"));
    const uint32_t v = PeekU32(x.ip);
    x.ip += 4;
    if (op == kOpPushInt) {
        PushInt(static_cast<int32_t>(v));
    } else {
        PushFloat(v);
    }
}

void ExecLoad(Exec& x) {
    // Fast path for the commonest load: a plain int or float local slot.
    if (Have(x, kVariableOperandSize)) {
        const uint16_t flags = static_cast<uint16_t>(PeekI16(x.ip));
        const int type = varflags::Type(flags);
        if ((flags & ~varflags::kTypeMask) == (kScopeLocal << varflags::kScopeShift) && type <= kTypeFloat) {
            const int64_t index = int64_t{x.frame->base} + PeekI16(x.ip + 6);
            if (index >= 1 && index < x.frame->sp) {
                const TScriptValue& e = x.thread->stack[index];
                if (e.type == type || (type == kTypeFloat && e.type == kTypeInt)) {
                    TScriptValue r = MakeInt(0, PeekU32(x.ip + 2));
                    r.type = static_cast<uint16_t>(type);
                    r.bits = e.bits;
                    x.ip += kVariableOperandSize;
                    PushValue(r);
                    return;
                }
            }
        }
    }
    VarOperand v;
    if (!ReadVarOperand(x, v)) return;
    if (v.type > kTypeStringArray) return void(AbortBadCode(x, "variable type"));
    TScriptValue* e = FindOrCreate(x, v, v.type);
    if (!e) return;
    TScriptValue result = MakeInt(0, v.key);
    result.type = static_cast<uint16_t>(v.type);
    const bool accepted = v.type == kTypeFloat ? (e->type == kTypeInt || e->type == kTypeFloat)
                                               : e->type == v.type;
    if (!accepted) {
        ReportScriptError(kMsgTypeMismatch);
        InitValue(result);
    } else if (v.type == kTypeInt) {
        result.i = ApplyIntLoadFlags(e->i, v.flags);
    } else if (v.type == kTypeFloat) {
        result.bits = ApplyFloatLoadFlags(e->bits, v.flags);
    } else {
        CopyValue(result, *e);
        result.key = v.key;
        result.scope = kScopeLocal;
    }
    PushValue(result);  // `e` may point into the stack: not used past here
}

void ExecAssign(Exec& x, uint16_t op) {
    const bool pop = op >= kOpSetInt + kPopFormDelta;
    const uint16_t base_op = pop ? static_cast<uint16_t>(op - kPopFormDelta) : op;
    VarOperand v;
    if (!ReadVarOperand(x, v)) return;
    if (!HaveCells(x, 1)) return void(AbortBadCode(x, "assignment without a value"));
    if (v.scope == kScopeLocal && IsOperandCell(x, FindVariable(Descriptor(v), v.slot), 1))
        return void(AbortBadCode(x, "local slot"));
    TScriptValue* s = Cells(x);
    const int32_t top = Sp(x) - 1;

    if (base_op == kOpAddSetString) {
        TScriptValue* e = FindOrCreate(x, v, kTypeString);
        if (!e) return;
        if (e->type != kTypeString) Retype(*e, kTypeString);
        if (s[top].type != kTypeString) ReportScriptError(kMsgTypeMismatch);
        AppendToStringSlot(e->str, AsText(s[top]), v.key, pop);
        return;
    }

    TScriptValue& value = s[top];
    value.key = v.key;
    value.scope = static_cast<uint16_t>(v.scope);

    if (base_op <= kOpSetStringArray) {
        if (base_op == kOpSetInt && value.type == kTypeFloat) {
            value.i = FloatToInt(BitsToFloat(value.bits));
            value.type = kTypeInt;
        } else if (base_op == kOpSetFloat && value.type == kTypeInt) {
            value.bits = FloatToBits(static_cast<float>(value.i));
            value.type = kTypeFloat;
        }
        // The variable gets its own reference (by the cell's own type); the
        // stack keeps the value as the expression's result or drops it.
        TScriptValue stored;
        CopyValue(stored, value);
        if (!StoreVariable(stored, v.slot)) return void(AbortBadCode(x, "local slot"));
        if (pop) PopValue();
        return;
    }

    // Compound operators: numbers only. A string or array on the right is a
    // compiler fault; it is read as nothing rather than as a pointer.
    if (IsRefType(value.type)) {
        ReportScriptError(kMsgTypeMismatch);
        ReleaseValue(value);
    }
    const bool is_float = base_op == kOpMulSetFloat || base_op == kOpDivSetFloat ||
                          base_op == kOpAddSetFloat || base_op == kOpSubSetFloat;
    TScriptValue* e = FindOrCreate(x, v, value.type);
    if (!e) return;
    TScriptValue& val = Cells(x)[top];  // a new variable never moves the stack
    if (IsRefType(e->type)) Retype(*e, is_float ? kTypeFloat : kTypeInt);

    if (is_float) {
        const float r = AsFloat(val);
        float a = BitsToFloat(e->bits);
        switch (base_op) {
        case kOpMulSetFloat: a *= r; break;
        case kOpDivSetFloat: a /= (r == 0.0f ? 0.00001f : r); break;
        case kOpAddSetFloat: a += r; break;
        default: a -= r; break;
        }
        e->bits = FloatToBits(a);
        val.bits = e->bits;
        val.type = kTypeFloat;
    } else {
        const int32_t r = AsInt(val);
        int32_t a = e->i;
        int32_t result;
        switch (base_op) {
        case kOpMulSetInt: a = WrapMul(a, r); break;
        case kOpDivSetInt: a = r == 0 ? WrapMul(a, 10000) : WrapDiv(a, r); break;
        case kOpModSetInt: break;
        case kOpAddSetInt: a = WrapAdd(a, r); break;
        case kOpSubSetInt: a = WrapSub(a, r); break;
        case kOpShlSetInt: a = ShiftLeft(a, r); break;
        case kOpShrSetInt: a = ShiftRight(a, r); break;
        case kOpAndSetInt: a &= r; break;
        case kOpXorSetInt: a ^= r; break;
        case kOpOrSetInt: a |= r; break;
        default: return void(AbortBadCode(x, "assignment opcode"));
        }
        result = a;
        if (base_op == kOpModSetInt) {
            // Compatibility: % 0 leaves the variable and gives 0.
            if (r != 0) a = WrapRem(a, r);
            result = r != 0 ? a : 0;
        }
        e->i = a;
        val.raw = 0;
        val.i = result;
    }
    if (pop) --Sp(x);
}

void AppendToStringSlot(TScriptString*& slot, std::string_view tail, uint32_t key, bool pop) {
    if (!slot) slot = NewString({});
    TScriptString* made = slot;
    if (StringView(slot).size() + tail.size() > kMaxStringBytes) {
        ReportScriptError(kMsgStringTooLong, kMaxStringBytes);  // the variable keeps its text
    } else if (!AppendInPlace(slot, tail)) {  // a string only the slot holds grows where it is
        made = NewJoinedString(StringView(slot), tail);
        ReleaseString(slot);
        slot = made;
    }
    PopValue();
    if (!pop) {
        AddRef(made);
        TScriptValue r = MakeInt(0, key);
        r.type = kTypeString;
        r.str = made;
        PushValue(r);
    }
}

}  // namespace engine::vmexec
