// Every operator with int, float and string edge values, through assembled
// code: push the operands, apply the opcode, hand the result to capture.
#include <cmath>
#include <cstring>

#include "interp_fixture.h"

using namespace engine;

namespace {

// The type field also selects what is compared: text for strings, i for everything else.
struct OpRow {
    const char* name;
    const char* operands;  // push instructions, one per line
    const char* op;
    uint16_t type;         // expected result type
    int32_t i;             // int result (or float bits when type is float)
    const char* text;      // string result
};

// Gives the raw bits of a float, so that float results fit the integer field of a row and are
// compared exactly, without a tolerance.
uint32_t F(float f) { return FloatToBits(f); }

class Operators : public vmtest::InterpTest {
protected:
    // Runs one operator as a complete small program on the fixture's thread and returns the cell
    // that capture received. Failures are non-fatal, so the remaining rows still run.
    vmtest::Captured RunOp(const OpRow& r) {
        std::string src = std::string(".entry main\nmain:\n") + r.operands + "\n" + r.op +
                          "\nbuiltin.pop capture 1\nret\n";
        // Each run starts its program under the same name "ops", so the object of the previous run
        // has to go first.
        FreeAllScriptObjects();
        thread->frames[0] = TCallFrame{};
        // An empty stack has its pointer at 1, which is the value the balance check below compares
        // with.
        thread->frames[0].base = thread->frames[0].sp = 1;
        // The thread has already run the previous program to its ret, so its state is set again
        // along with the frame.
        thread->state = kThreadRunning;
        // The captured cells are shared between runs; without clearing, the size check and index 0
        // would see older results.
        vmtest::CapturedCells().clear();
        Start(src, "ops");
        Turn();
        EXPECT_EQ(vmtest::CapturedCells().size(), 1u) << r.name;
        EXPECT_EQ(Sp(), 1) << r.name;  // balanced: everything consumed
        // With nothing captured, a default cell is returned rather than indexing an empty list.
        return vmtest::CapturedCells().empty() ? vmtest::Captured{} : vmtest::CapturedCells()[0];
    }
};

// Integer results keep the low 32 bits: 0x10000 * 0x10000 is 2^32 and gives 0, and 0x7fffffff * 2
// is 0xfffffffe, read as -2. Shift counts use their low five bits, so 33 shifts by 1. Division by
// zero does not trap: 7 / 0 gives 70000 and 7 % 0 gives 0.
TEST_F(Operators, Table) {
    // The truth value depends on the operator: ge.i, lt.f and ge.f answer -1, the other
    // comparisons 1. A float divisor of zero acts as 0.00001. The ftoi rows cut toward zero, so
    // -2.9 becomes -2, and give INT32_MIN for NaN or a value out of range such as 3e9. String
    // comparison folds ASCII letters but not the two-byte ones.
    const OpRow rows[] = {
        // int arithmetic, wrap-around and the engine's own zero rules
        {"mul", "push.i 6\npush.i -7", "mul.i", kTypeInt, -42, nullptr},
        {"mul wraps", "push.i 0x10000\npush.i 0x10000", "mul.i", kTypeInt, 0, nullptr},
        {"mul wraps negative", "push.i 0x7fffffff\npush.i 2", "mul.i", kTypeInt, -2, nullptr},
        {"div truncates", "push.i -7\npush.i 2", "div.i", kTypeInt, -3, nullptr},
        {"div by zero", "push.i 7\npush.i 0", "div.i", kTypeInt, 70000, nullptr},
        {"div min by -1", "push.i -2147483648\npush.i -1", "div.i", kTypeInt, INT32_MIN, nullptr},
        {"mod sign of dividend", "push.i -7\npush.i 2", "mod.i", kTypeInt, -1, nullptr},
        {"mod by zero", "push.i 7\npush.i 0", "mod.i", kTypeInt, 0, nullptr},
        {"mod min by -1", "push.i -2147483648\npush.i -1", "mod.i", kTypeInt, 0, nullptr},
        {"add wraps", "push.i 0x7fffffff\npush.i 1", "add.i", kTypeInt, INT32_MIN, nullptr},
        {"sub wraps", "push.i -2147483648\npush.i 1", "sub.i", kTypeInt, INT32_MAX, nullptr},
        {"shl 32 is shl 0", "push.i 1\npush.i 32", "shl", kTypeInt, 1, nullptr},
        {"shl 33", "push.i 1\npush.i 33", "shl", kTypeInt, 2, nullptr},
        {"shl into sign", "push.i 1\npush.i 31", "shl", kTypeInt, INT32_MIN, nullptr},
        {"shr arithmetic", "push.i -8\npush.i 1", "shr", kTypeInt, -4, nullptr},
        {"shr count mod 32", "push.i -8\npush.i 33", "shr", kTypeInt, -4, nullptr},
        {"xor", "push.i 12\npush.i 10", "xor", kTypeInt, 6, nullptr},
        {"and", "push.i 12\npush.i 10", "and", kTypeInt, 8, nullptr},
        {"or", "push.i 12\npush.i 10", "or", kTypeInt, 14, nullptr},
        {"land", "push.i 5\npush.i -1", "land", kTypeInt, 1, nullptr},
        {"land zero", "push.i 5\npush.i 0", "land", kTypeInt, 0, nullptr},
        {"lor", "push.i 0\npush.i -3", "lor", kTypeInt, 1, nullptr},
        {"lor zero", "push.i 0\npush.i 0", "lor", kTypeInt, 0, nullptr},
        // int comparisons; >= answers -1 for true
        {"le equal", "push.i 1\npush.i 1", "le.i", kTypeInt, 1, nullptr},
        {"lt", "push.i -1\npush.i 0", "lt.i", kTypeInt, 1, nullptr},
        {"ge true is -1", "push.i 1\npush.i 1", "ge.i", kTypeInt, -1, nullptr},
        {"ge false", "push.i 0\npush.i 1", "ge.i", kTypeInt, 0, nullptr},
        {"gt", "push.i 2\npush.i 1", "gt.i", kTypeInt, 1, nullptr},
        {"eq", "push.i 3\npush.i 3", "eq.i", kTypeInt, 1, nullptr},
        {"ne", "push.i 3\npush.i 3", "ne.i", kTypeInt, 0, nullptr},
        // float arithmetic; ints are converted per cell
        {"fmul", "push.f 1.5\npush.f 2", "mul.f", kTypeFloat, int32_t(F(3.0f)), nullptr},
        {"fdiv by zero", "push.f 7\npush.f 0", "div.f", kTypeFloat, int32_t(F(7.0f / 0.00001f)), nullptr},
        {"fdiv int operand", "push.i 7\npush.f 2", "div.f", kTypeFloat, int32_t(F(3.5f)), nullptr},
        {"fadd", "push.f 0.5\npush.i 2", "add.f", kTypeFloat, int32_t(F(2.5f)), nullptr},
        {"fsub", "push.f 0.5\npush.f 2", "sub.f", kTypeFloat, int32_t(F(-1.5f)), nullptr},
        {"flt true is -1", "push.f 1.5\npush.f 2.5", "lt.f", kTypeInt, -1, nullptr},
        {"fge true is -1", "push.f 2.5\npush.f 1.5", "ge.f", kTypeInt, -1, nullptr},
        {"fle", "push.f 2.5\npush.f 2.5", "le.f", kTypeInt, 1, nullptr},
        {"fgt", "push.f 2.5\npush.f 1.5", "gt.f", kTypeInt, 1, nullptr},
        {"feq", "push.f 2.5\npush.f 2.5", "eq.f", kTypeInt, 1, nullptr},
        {"fne", "push.f 2.5\npush.f 2.5", "ne.f", kTypeInt, 0, nullptr},
        {"feq nan", "push.f bits:0x7fc00000\npush.f bits:0x7fc00000", "eq.f", kTypeInt, 0, nullptr},
        // strings: case-blind, whole characters
        {"concat", "push.s \"ab\"\npush.s \"cd\"", "add.s", kTypeString, 0, "abcd"},
        {"concat empty", "push.s \"abc\"\npush.s \"\"", "add.s", kTypeString, 0, "abc"},
        {"str eq case", "push.s \"abc\"\npush.s \"ABC\"", "eq.s", kTypeInt, 1, nullptr},
        {"str ne case", "push.s \"abc\"\npush.s \"ABC\"", "ne.s", kTypeInt, 0, nullptr},
        {"str lt", "push.s \"abc\"\npush.s \"abd\"", "lt.s", kTypeInt, 1, nullptr},
        {"str le", "push.s \"ABC\"\npush.s \"abc\"", "le.s", kTypeInt, 1, nullptr},
        {"str ge is 1", "push.s \"b\"\npush.s \"a\"", "ge.s", kTypeInt, 1, nullptr},
        {"str gt", "push.s \"b\"\npush.s \"ab\"", "gt.s", kTypeInt, 1, nullptr},
        {"str wide not folded", "push.s \"\\x82\\x60\"\npush.s \"\\x82\\x81\"", "eq.s", kTypeInt, 0, nullptr},
        // unary and conversions
        {"lnot", "push.i 0", "lnot", kTypeInt, 1, nullptr},
        {"lnot nonzero", "push.i -1", "lnot", kTypeInt, 0, nullptr},
        {"not", "push.i 0", "not", kTypeInt, -1, nullptr},
        {"neg", "push.i 5", "neg.i", kTypeInt, -5, nullptr},
        {"neg min", "push.i -2147483648", "neg.i", kTypeInt, INT32_MIN, nullptr},
        {"fneg", "push.f 1.5", "neg.f", kTypeFloat, int32_t(F(-1.5f)), nullptr},
        {"ftoi", "push.f -2.9", "ftoi", kTypeInt, -2, nullptr},
        {"ftoi big", "push.f 3e9", "ftoi", kTypeInt, INT32_MIN, nullptr},
        {"ftoi nan", "push.f bits:0x7fc00000", "ftoi", kTypeInt, INT32_MIN, nullptr},
        {"itof", "push.i -3", "itof", kTypeFloat, int32_t(F(-3.0f)), nullptr},
        {"nop", "push.i 9", "nop", kTypeInt, 9, nullptr},
    };
    for (const OpRow& r : rows) {
        vmtest::Captured c = RunOp(r);
        EXPECT_EQ(c.type, r.type) << r.name;
        // Rows that are not strings have a null text, so the text may be compared only here. For
        // floats, i holds the raw bits on both sides.
        if (r.type == kTypeString) {
            EXPECT_EQ(c.text, r.text) << r.name;
        } else {
            EXPECT_EQ(c.i, r.i) << r.name;
        }
    }
}

// Plain wrap-around against C++ reference arithmetic with defined overflow.
TEST_F(Operators, WrapAroundMatchesReferenceArithmetic) {
    // The values sit around the overflow limits: 46341 is the smallest positive integer whose
    // square, 2147488281, exceeds INT32_MAX, and 65536 squared is exactly 2^32. Every pair runs
    // through every operator, 10 * 10 * 3 = 300 programs.
    const int32_t values[] = {0, 1, -1, 7, -7, 46341, 65536, INT32_MAX, INT32_MIN, 0x55555555};
    struct Bin {
        const char* op;
        // The reference works on unsigned values because they wrap modulo 2^32 by definition,
        // while signed overflow is undefined in C++.
        uint32_t (*ref)(uint32_t, uint32_t);
    };
    const Bin ops[] = {
        {"add.i", [](uint32_t a, uint32_t b) { return a + b; }},
        {"sub.i", [](uint32_t a, uint32_t b) { return a - b; }},
        {"mul.i", [](uint32_t a, uint32_t b) { return a * b; }},
    };
    for (const Bin& op : ops) {
        for (int32_t a : values) {
            for (int32_t b : values) {
                // The row keeps only a pointer into this string, so the string has to live until
                // RunOp has returned.
                const std::string operands =
                    "push.i " + std::to_string(a) + "\npush.i " + std::to_string(b);
                // The expected value in the row stays 0 and is not used; the result is compared
                // with the reference function instead.
                OpRow row{op.op, operands.c_str(), op.op, kTypeInt, 0, nullptr};
                vmtest::Captured c = RunOp(row);
                EXPECT_EQ(static_cast<uint32_t>(c.i), op.ref(uint32_t(a), uint32_t(b)))
                    << a << " " << op.op << " " << b;
            }
        }
    }
}

TEST_F(Operators, ArraysCompareByIdentity) {
    // Loading slot 0 twice pushes the same array two times, while slot 1 is another array. The
    // program writes to neither, so their contents cannot tell them apart and only identity can
    // decide.
    const char* src = R"(
        .entry main
        main:
        locals 3 3
        load intarr|frame 0 0
        load intarr|frame 0 0
        eq.ai
        builtin.pop capture 1
        load intarr|frame 0 0
        load intarr|frame 0 1
        eq.ai
        builtin.pop capture 1
        load intarr|frame 0 0
        load intarr|frame 0 1
        ne.ai
        builtin.pop capture 1
        ret
    )";
    Start(src);
    Turn();
    // This check is fatal because the lines below index all three cells.
    ASSERT_EQ(vmtest::CapturedCells().size(), 3u);
    EXPECT_EQ(vmtest::CapturedCells()[0].i, 1);  // the same object
    EXPECT_EQ(vmtest::CapturedCells()[1].i, 0);  // equal contents, other object
    EXPECT_EQ(vmtest::CapturedCells()[2].i, 1);
}

}  // namespace
