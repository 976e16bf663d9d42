// Arithmetic, comparison, logical and bitwise operators and the two
// conversions. The opcode, not the cells, decides how operands are read.
#include <string>

#include "engine/debug/error.h"
#include "engine/vm/exec.h"
#include "engine/vm/opcodes.h"
#include "engine/vm/vm_messages.h"
#include "platform/sjis.h"

namespace engine::vmexec {

namespace {

// A number result into a cell that may have held a string or array (a
// compiler fault): the old object is released first.
void SetInt(TScriptValue& c, int32_t v) {
    if (IsRefType(c.type)) ReleaseValue(c);
    c.type = kTypeInt;
    c.raw = 0;
    c.i = v;
}
void SetFloat(TScriptValue& c, float f) {
    if (IsRefType(c.type)) ReleaseValue(c);
    c.type = kTypeFloat;
    c.raw = 0;
    c.bits = FloatToBits(f);
}

int CompareText(const TScriptValue& a, const TScriptValue& b) {
    // Script string comparisons ignore ASCII letter case, whole characters.
    return platform::CompareNoCase(AsText(a), AsText(b));
}

// Float arithmetic gives a float; float comparisons an int.
bool FloatBinary(uint16_t op, float a, float b, TScriptValue& left) {
    switch (op) {
    case kOpMulFloat: SetFloat(left, a * b); return true;
    case kOpDivFloat: SetFloat(left, a / (b == 0.0f ? 0.00001f : b)); return true;
    case kOpAddFloat: SetFloat(left, a + b); return true;
    case kOpSubFloat: SetFloat(left, a - b); return true;
    case kOpLessEqualFloat: SetInt(left, a <= b); return true;
    case kOpLessFloat: SetInt(left, a < b ? -1 : 0); return true;  // compatibility: -1
    case kOpGreaterEqualFloat: SetInt(left, a >= b ? -1 : 0); return true;
    case kOpGreaterFloat: SetInt(left, a > b); return true;
    case kOpEqualFloat: SetInt(left, a == b); return true;
    case kOpNotEqualFloat: SetInt(left, a != b); return true;
    default: return false;
    }
}

// String and array variants: both cells popped with a release, result pushed.
bool ObjectBinary(uint16_t op, const TScriptValue& a, const TScriptValue& b, TScriptValue& r) {
    switch (op) {
    case kOpAddString: {
        if (AsText(a).size() + AsText(b).size() > kMaxStringBytes) {
            ReportScriptError(kMsgStringTooLong, kMaxStringBytes);
            r = MakeString(AsText(a));
            return true;
        }
        r = MakeInt(0);
        r.type = kTypeString;
        r.str = NewJoinedString(AsText(a), AsText(b));
        return true;
    }
    case kOpLessEqualString: r = MakeInt(CompareText(a, b) <= 0); return true;
    case kOpLessString: r = MakeInt(CompareText(a, b) < 0); return true;
    case kOpGreaterEqualString: r = MakeInt(CompareText(a, b) >= 0); return true;
    case kOpGreaterString: r = MakeInt(CompareText(a, b) > 0); return true;
    case kOpEqualString: r = MakeInt(CompareText(a, b) == 0); return true;
    case kOpNotEqualString: r = MakeInt(CompareText(a, b) != 0); return true;
    case kOpEqualIntArray:
    case kOpEqualFloatArray:
    case kOpEqualStringArray:
    case kOpNotEqualIntArray:
    case kOpNotEqualFloatArray:
    case kOpNotEqualStringArray: {
        // Identity of the array objects, never their contents.
        const bool same = IsArrayType(a.type) && IsArrayType(b.type) && a.arr == b.arr;
        r = MakeInt(op <= kOpEqualStringArray ? same : !same);
        return true;
    }
    default: return false;
    }
}

}  // namespace

void ExecOperator(Exec& x, uint16_t op) {
    TScriptValue* s = Cells(x);
    const bool unary = (op >= kOpLogicalNot && op <= kOpNop1a9) || op == kOpFloatToInt ||
                       op == kOpIntToFloat;
    if (unary) {
        if (op == kOpNop191 || op == kOpNop1a8 || op == kOpNop1a9) return;
        if (!HaveCells(x, 1)) return void(AbortBadCode(x, "operator without operand"));
        TScriptValue& c = s[Sp(x) - 1];
        const int32_t v = AsInt(c);
        switch (op) {
        case kOpLogicalNot: SetInt(c, v == 0); break;
        case kOpBitNot: SetInt(c, ~v); break;
        case kOpNegateInt: SetInt(c, WrapSub(0, v)); break;
        case kOpNegateFloat: SetFloat(c, BitsToFloat(static_cast<uint32_t>(v) ^ 0x80000000u)); break;
        case kOpFloatToInt: SetInt(c, FloatToInt(BitsToFloat(static_cast<uint32_t>(v)))); break;
        case kOpIntToFloat: SetFloat(c, static_cast<float>(v)); break;
        default: break;
        }
        return;
    }
    if (!HaveCells(x, 2)) return void(AbortBadCode(x, "operator without operands"));
    TScriptValue& left = s[Sp(x) - 2];
    TScriptValue& right = s[Sp(x) - 1];
    // The three groups take disjoint opcodes; strings first, as the int and
    // float groups are mostly done by the loop itself.
    TScriptValue result;
    if (ObjectBinary(op, left, right, result)) {
        PopValue();
        PopValue();
        PushValue(result);
        return;
    }
    int32_t r;
    if (IntBinary(op, AsInt(left), AsInt(right), r)) {
        SetInt(left, r);
        ReleaseValue(right);  // a number holds nothing; a stray object is freed
        --Sp(x);
        return;
    }
    if (FloatBinary(op, AsFloat(left), AsFloat(right), left)) {
        ReleaseValue(right);
        --Sp(x);
        return;
    }
    AbortBadCode(x, "operator");
}

}  // namespace engine::vmexec
