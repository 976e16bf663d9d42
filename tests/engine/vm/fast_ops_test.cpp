// The inline forms of the hot opcodes against the edges where they hand the
// instruction back to its family: conversions on assignment, load steps and
// unary flags, a float read of an int slot, and pushes at the point where the
// stack grows.
#include <cstdio>

#include "engine/system/alloc.h"

#include "interp_fixture.h"

using namespace engine;

namespace {

class FastOps : public vmtest::InterpTest {
protected:
    // Captured cells as "i:N" or "f:BITS" (hex), in order.
    std::vector<std::string> Cells() const {
        std::vector<std::string> v;
        for (const auto& c : vmtest::CapturedCells()) {
            char text[32];
            if (c.type == kTypeString) {
                v.push_back("s:" + c.text);
                continue;
            }
            if (c.type == kTypeFloat) {
                std::snprintf(text, sizeof text, "f:%08x", c.bits);
            } else {
                std::snprintf(text, sizeof text, "%c:%d", c.type == kTypeInt ? 'i' : '?', c.i);
            }
            v.push_back(text);
        }
        return v;
    }
};

TEST_F(FastOps, LocalsLoadsAndAssignments) {
    const struct {
        const char* name;
        const char* code;  // "CAP" stands for builtin.pop capture 1
        std::vector<std::string> cells;
    } rows[] = {
        {"set.i of a float truncates", "locals 0\npush.f 2.75\nset.i.pop int|frame 0 0\nload int|frame 0 0\nCAP",
         {"i:2"}},
        {"set.i of a huge float gives INT_MIN", "locals 0\npush.f 3e10\nset.i int|frame 0 0\nCAP\nload int|frame 0 0\nCAP",
         {"i:-2147483648", "i:-2147483648"}},
        {"set.f of an int converts", "locals 1\npush.i -3\nset.f.pop float|frame 0 0\nload float|frame 0 0\nCAP",
         {"f:c0400000"}},
        {"set.f kept leaves the float", "locals 1\npush.i 2\nset.f float|frame 0 0\nCAP", {"f:40000000"}},
        {"a float load of an int slot keeps its bits", "locals 0\npush.i 7\nset.i.pop int|frame 0 0\nload float|frame 0 0\nCAP",
         {"f:00000007"}},
        {"postinc gives the old value", "locals 0\nload int|frame|postinc 0 0\nCAP\nload int|frame 0 0\nCAP",
         {"i:0", "i:1"}},
        {"predec with neg", "locals 0\nload int|frame|predec|neg 0 0\nCAP\nload int|frame 0 0\nCAP",
         {"i:1", "i:-1"}},
        {"postdec with lnot", "locals 0\nload int|frame|postdec|lnot 0 0\nCAP\nload int|frame|bnot 0 0\nCAP",
         {"i:1", "i:0"}},
        {"preinc wraps", "locals 0\npush.i 0x7fffffff\nset.i.pop int|frame 0 0\nload int|frame|preinc 0 0\nCAP",
         {"i:-2147483648"}},
        {"a float slot with a step goes the long way",
         "locals 1\npush.f 1.5\nset.f.pop float|frame 0 0\nload float|frame|postinc 0 0\nCAP\nload float|frame 0 0\nCAP",
         {"f:3fc00000", "f:40200000"}},
        {"an int load of a float slot is a mismatch and gives 0",
         "locals 1\npush.f 1.5\nset.f.pop float|frame 0 0\nload int|frame 0 0\nCAP", {"i:0"}},
        {"greater-equal is -1", "push.i 3\npush.i 3\nge.i\nCAP\npush.i 2\npush.i 3\nge.i\nCAP", {"i:-1", "i:0"}},
        {"an int operator takes float bits as an int", "push.f 1\npush.i 1\nadd.i\nCAP", {"i:1065353217"}},
        {"add.s joins", "push.s \"ab\"\npush.s \"cd\"\nadd.s\nCAP", {"s:abcd"}},
        {"add.s reads a number as empty", "push.i 5\npush.s \"x\"\nadd.s\nCAP\npush.s \"y\"\npush.f 2\nadd.s\nCAP",
         {"s:x", "s:y"}},
        {"push.s of the empty string", "push.s \"\"\nCAP", {"s:"}},
        {"joins grow the left string within its block and past it",
         "push.s \"a\"\npush.s \"b\"\nadd.s\npush.s \"cdefghijklmnopqrstuvwxyz\"\nadd.s\npush.s \"!\"\nadd.s\nCAP",
         {"s:abcdefghijklmnopqrstuvwxyz!"}},
        {"add.s onto the string a local holds leaves the local",
         "locals 2\npush.s \"a\"\nset.s.pop str|frame 0 0\nload str|frame 0 0\npush.s \"b\"\nadd.s\nCAP\n"
         "load str|frame 0 0\nCAP",
         {"s:ab", "s:a"}},
        {"+= onto a string two locals share leaves the other",
         "locals 2 2\npush.s \"x\"\nset.s str|frame 0 0\nset.s.pop str|frame 0 1\npush.s \"yz\"\n"
         "addset.s.pop str|frame 0 0\nload str|frame 0 0\nCAP\nload str|frame 0 1\nCAP",
         {"s:xyz", "s:x"}},
    };
    for (const auto& r : rows) {
        std::string code = r.code;
        for (size_t at; (at = code.find("CAP")) != std::string::npos;) code.replace(at, 3, "builtin.pop capture 1");
        FreeAllScriptObjects();
        ResetThread(thread);
        vmtest::CapturedCells().clear();
        Start(std::string(".entry main\nmain:\n") + code + "\nret\n");
        TurnReporting();
        EXPECT_EQ(Cells(), r.cells) << r.name;
        EXPECT_EQ(thread->depth, 0) << r.name;
    }
}

// Each inline push (a load, an int, a float) left on the stack, 1100 times:
// the stack grows by the rule at the same cell as PushValue grows it, and
// every cell keeps its value.
TEST_F(FastOps, PushesAcrossTheGrowthOfTheStack) {
    for (const char* push : {"load int|frame 0 0", "push.i 5", "push.f 0.5"}) {
        FreeAllScriptObjects();
        ResetThread(thread);
        Start(std::string(".entry main\nmain:\nlocals 0\nloop:\n") + push +
              "\nload int|frame|preinc 0 0\npush.i 1100\nlt.i\njt loop\nret\n");
        Turn();
        ASSERT_EQ(Sp(), 2 + 1100) << push;  // the dummy cell, the local, the pushes
        EXPECT_EQ(thread->stack_capacity, 1280) << push;
        for (int k = 0; k < 1100; ++k) {
            const TScriptValue& c = thread->stack[2 + k];
            if (push[0] == 'l') {
                ASSERT_EQ(c.type, kTypeInt) << k;
                ASSERT_EQ(c.i, k) << k;
            } else if (push[5] == 'i') {
                ASSERT_EQ(c.type, kTypeInt) << k;
                ASSERT_EQ(c.i, 5) << k;
            } else {
                ASSERT_EQ(c.type, kTypeFloat) << k;
                ASSERT_EQ(c.bits, FloatToBits(0.5f)) << k;
            }
        }
    }
}

// The fuzz targets bound a script's memory by ending it once an allocation
// passes a budget: the inline string opcodes allocate too, and the budget
// they spend is the one the loop then stops on.
TEST_F(FastOps, AnAllocationBudgetStopsAnEndlessLoopOfStrings) {
    for (const char* body : {"push.s \"abc\"\npop", "push.s \"ab\"\npush.s \"cd\"\nadd.s\npop"}) {
        FreeAllScriptObjects();
        ResetThread(thread);
        Start(std::string(".entry main\nmain:\ntop:\n") + body + "\njmp top\n");
        SetAllocationBudget(4096, [] { SetInstructionBudget(0); });
        Turn();
        SetAllocationBudget(kNoAllocationBudget);
        EXPECT_EQ(VmState, kVmStop) << body;
        EXPECT_EQ(GetInstructionBudget(), 0u) << body;
        SetInstructionBudget(kNoInstructionBudget);
    }
}

// A call whose target lies in another object, made twice so that the second
// one takes the target from the operand's cache: the call moves into that
// object's code block and the return back into the caller's.
TEST_F(FastOps, CallsIntoAnotherObjectAndBack) {
    Load("other", ".func \"seven\" seven\nseven:\nargs 0\nload int|frame 0 -2\npush.i 7\nadd.i\nret\n");
    Start(".entry main\nmain:\nlocals 0\nloop:\nload int|frame 0 0\ncall \"seven\" 1\nbuiltin.pop capture 1\n"
          "push.i 1\ncall.pop \"seven\" 1\nload int|frame|preinc 0 0\npush.i 3\nlt.i\njt loop\nret\n");
    Turn();
    EXPECT_EQ(Cells(), (std::vector<std::string>{"i:7", "i:8", "i:9"}));
    EXPECT_EQ(thread->depth, 0);
    EXPECT_EQ(Sp(), 2);  // the dummy cell and the local: call.pop left nothing
}

}  // namespace
