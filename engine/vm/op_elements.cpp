// Array element loads and assignments, with the wrap-around indexing.
#include <string>

#include "engine/debug/error.h"
#include "engine/vm/exec.h"
#include "engine/vm/opcodes.h"
#include "engine/vm/variables.h"
#include "engine/vm/vm_messages.h"

namespace engine::vmexec {

uint32_t ApplyFloatLoadFlags(uint32_t& bits, uint16_t flags);

namespace {

struct ElementAccess {
    uint16_t flags;
    uint32_t key;
    int elem_type;
    TScriptArray* array;  // null when the variable holds no usable array
    int64_t index;        // -1 when there is no element to reach
};

// Index c reduced into 0 .. dim - 1; a zero dimension has no element.
bool Reduce(int32_t value, int32_t dim, int64_t& out) {
    if (dim <= 0) return false;
    int32_t r = value % dim;
    if (r < 0) r += dim;
    out = r;
    return true;
}

// Decodes the operand, finds (or creates) the array, pops the index cells.
bool BeginAccess(Exec& x, ElementAccess& a, int extra_cells) {
    if (!Have(x, kVariableOperandSize)) return AbortBadCode(x, "variable operand");
    a.flags = static_cast<uint16_t>(PeekI16(x.ip));
    a.key = PeekU32(x.ip + 2);
    uint8_t* slot = x.ip + 6;
    x.ip += kVariableOperandSize;
    const int scope = varflags::Scope(a.flags);
    const int count = varflags::IndexCount(a.flags);
    a.elem_type = varflags::Type(a.flags);
    if (scope > kScopeLocal || a.elem_type > kTypeString) return AbortBadCode(x, "element operand");
    if (count < 1 || count > 3) return AbortBadCode(x, "element index count");
    if (!HaveCells(x, count + extra_cells)) return AbortBadCode(x, "element without indexes");

    TScriptValue d = MakeInt(0, a.key);
    d.scope = static_cast<uint16_t>(scope);
    TScriptValue* e = FindVariable(d, slot);
    if (e && scope == kScopeLocal && IsOperandCell(x, e, count + extra_cells))
        return AbortBadCode(x, "local slot");
    if (!e) {
        if (scope == kScopeLocal) return AbortBadCode(x, "local slot");
        ReportScriptError(kMsgArrayUninitialised);
        TScriptValue cell = d;
        cell.type = static_cast<uint16_t>(a.elem_type + kTypeIntArray);
        InitValue(cell);
        e = StoreVariable(cell, slot);
    }
    // Only an array whose elements have the width and kind the opcode wants
    // is touched: an int is never taken for a pointer.
    a.array = nullptr;
    if (e && IsArrayType(e->type) && e->arr &&
        (e->arr->kind == kTypeStringArray) == (a.elem_type == kTypeString)) {
        a.array = e->arr;
    } else {
        ReportScriptError(kMsgTypeMismatch);
    }

    int32_t idx[3] = {0, 0, 0};
    TScriptValue* s = Cells(x);
    for (int k = 0; k < count; ++k) {
        TScriptValue& c = s[--Sp(x)];
        idx[k] = AsInt(c);
        ReleaseValue(c);  // a string index cell is not left holding its text
    }
    a.index = -1;
    if (!a.array) return true;
    const TScriptArray* arr = a.array;
    if (arr->dim3 == 0) ReportScriptError(kMsgArrayNotSized);
    int64_t i0 = 0, i1 = 0, i2 = 0;
    bool ok = Reduce(idx[0], arr->dim1, i0);
    if (ok && count >= 2) ok = Reduce(idx[1], arr->dim2, i1);
    if (ok && count >= 3) ok = Reduce(idx[2], arr->dim3, i2);
    if (!ok) return true;
    const int64_t flat = count == 1 ? i0 : count == 2 ? i0 + i1 * arr->dim1
                                                      : i0 + (i1 + i2 * arr->dim2) * arr->dim1;
    if (flat < ArrayElementCount(arr)) a.index = flat;
    return true;
}

}  // namespace

void ExecLoadElement(Exec& x) {
    ElementAccess a;
    if (!BeginAccess(x, a, 0)) return;
    TScriptValue result = MakeInt(0, a.key);
    result.type = static_cast<uint16_t>(a.elem_type);
    if (a.index < 0) {
        InitValue(result);  // no element: 0 or ""
    } else if (a.elem_type == kTypeString) {
        TScriptString*& el = ArrayStrings(a.array)[a.index];
        if (!el) el = NewString({});
        AddRef(el);
        result.str = el;
    } else if (a.elem_type == kTypeInt) {
        result.i = ApplyIntLoadFlags(ArrayInts(a.array)[a.index], a.flags);
    } else {
        result.bits = ApplyFloatLoadFlags(ArrayBits(a.array)[a.index], a.flags);
    }
    PushValue(result);
}

void ExecAssignElement(Exec& x, uint16_t op) {
    const bool pop = op >= kOpElemSetInt + kPopFormDelta;
    const uint16_t base_op = pop ? static_cast<uint16_t>(op - kPopFormDelta) : op;
    ElementAccess a;
    if (!BeginAccess(x, a, 1)) return;
    TScriptValue& val = Cells(x)[Sp(x) - 1];
    const bool string_op = base_op == kOpElemSetString || base_op == kOpElemAddSetString;
    // The operand's element type picks the array; an opcode of the other kind
    // (a string one on numbers, a number one on strings) would take numbers
    // for string pointers or the reverse, so it reaches no element.
    if (a.index >= 0 && string_op != (a.elem_type == kTypeString)) {
        ReportScriptError(kMsgTypeMismatch);
        a.index = -1;
    }
    const bool have = a.index >= 0;

    if (string_op) {
        if (val.type != kTypeString) {
            ReportScriptError(kMsgTypeMismatch);
            ReleaseValue(val);
            val.type = kTypeString;
            InitValue(val);
        }
        if (!have) {
            if (pop) PopValue();
            return;
        }
        TScriptString*& el = ArrayStrings(a.array)[a.index];
        if (base_op == kOpElemSetString) {
            ReleaseString(el);
            el = val.str;
            AddRef(el);
            if (pop) PopValue();
            return;
        }
        AppendToStringSlot(el, StringView(val.str), a.key, pop);
        return;
    }

    if (IsRefType(val.type)) {
        ReportScriptError(kMsgTypeMismatch);
        ReleaseValue(val);
    }
    if (have) {
        uint32_t& bits = ArrayBits(a.array)[a.index];
        if (base_op == kOpElemSetInt || base_op == kOpElemSetFloat) {
            bits = val.bits;  // the 32 bits as they are, no conversion
        } else if (base_op == kOpElemMulSetFloat || base_op == kOpElemDivSetFloat ||
                   base_op == kOpElemAddSetFloat || base_op == kOpElemSubSetFloat) {
            const float r = AsFloat(val);
            float e = BitsToFloat(bits);
            switch (base_op) {
            case kOpElemMulSetFloat: e *= r; break;
            // Compatibility: the element form multiplies by 10000 on 0.0.
            case kOpElemDivSetFloat: e = r == 0.0f ? e * 10000.0f : e / r; break;
            case kOpElemAddSetFloat: e += r; break;
            default: e -= r; break;
            }
            bits = FloatToBits(e);
        } else {
            const int32_t r = AsInt(val);
            int32_t e = static_cast<int32_t>(bits);
            switch (base_op) {
            case kOpElemMulSetInt: e = WrapMul(e, r); break;
            case kOpElemDivSetInt: e = r == 0 ? WrapMul(e, 10000) : WrapDiv(e, r); break;
            case kOpElemModSetInt: e = r == 0 ? 0 : WrapRem(e, r); break;
            case kOpElemAddSetInt: e = WrapAdd(e, r); break;
            case kOpElemSubSetInt: e = WrapSub(e, r); break;
            case kOpElemShlSetInt: e = ShiftLeft(e, r); break;
            case kOpElemShrSetInt: e = ShiftRight(e, r); break;
            case kOpElemAndSetInt: e &= r; break;
            case kOpElemXorSetInt: e ^= r; break;
            case kOpElemOrSetInt: e |= r; break;
            default: return void(AbortBadCode(x, "element opcode"));
            }
            bits = static_cast<uint32_t>(e);
        }
    }
    if (pop) PopValue();
}

}  // namespace engine::vmexec
