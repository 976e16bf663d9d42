// The dispatch loop's decoded forms and fused runs against the step that runs
// one instruction at a time, the loop's only path before them: the same code
// run both ways must leave the same captured cells, error texts, stack cells
// (type, scope, key and payload), depth, position, state and budget.
#include <cinttypes>
#include <cstdio>

#include "interp_fixture.h"

using namespace engine;

namespace {

struct Outcome {
    std::vector<std::string> captured;
    std::string errors;
    std::vector<std::string> stack;  // cells 1 .. sp - 1
    int32_t depth = 0;
    long ip = -1;  // offset into the object's code; -1 elsewhere or none
    int state = 0;
    uint64_t budget = 0;
    bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Outcome& r) {
    o << "captured:";
    for (const auto& c : r.captured) o << " " << c;
    o << "\nstack:";
    for (const auto& c : r.stack) o << " " << c;
    return o << "\ndepth " << r.depth << ", ip " << r.ip << ", state " << r.state << ", budget " << r.budget
             << "\nerrors: " << r.errors;
}

std::string Describe(uint16_t type, uint16_t scope, uint32_t key, uint64_t raw) {
    char text[64];
    std::snprintf(text, sizeof text, "%u/%u/%x/%" PRIx64, type, scope, key, raw);
    return text;
}

class DecodedForms : public vmtest::InterpTest {
protected:
    void TearDown() override {
        SetDecodedForms(true);
        SetInstructionBudget(kNoInstructionBudget);
        vmtest::InterpTest::TearDown();
    }

    // One turn of `body` (after ".entry main\nmain:"); "CAP" stands for a
    // capture of the top cell.
    Outcome Run(const std::string& body, bool forms, uint64_t budget = kNoInstructionBudget) {
        std::string code = body;
        for (size_t at; (at = code.find("CAP")) != std::string::npos;) code.replace(at, 3, "builtin.pop capture 1");
        FreeAllScriptObjects();
        ResetThread(thread);
        vmtest::CapturedCells().clear();
        SetDecodedForms(forms);
        TScriptObject* obj = Start(".entry main\nmain:\n" + code + "\n");
        Outcome r;
        if (!obj) return r;
        SetInstructionBudget(budget);
        r.errors = TurnReporting();
        r.budget = GetInstructionBudget();
        SetInstructionBudget(kNoInstructionBudget);
        SetDecodedForms(true);
        for (const auto& c : vmtest::CapturedCells()) {
            r.captured.push_back(Describe(c.type, 0, 0, c.type == kTypeString ? 0 : c.bits) + c.text);
        }
        const TCallFrame& f = thread->frames[thread->depth];
        for (int32_t k = 1; k < f.sp; ++k) {
            const TScriptValue& c = thread->stack[k];
            r.stack.push_back(c.type == kTypeString ? "s:" + std::string(StringView(c.str))
                                                    : Describe(c.type, c.scope, c.key, c.raw));
        }
        r.depth = thread->depth;
        if (f.ip >= obj->code.data() && f.ip <= obj->code.data() + obj->code.size()) r.ip = f.ip - obj->code.data();
        r.state = VmState;
        return r;
    }

    void ExpectSameBothWays(const std::string& name, const std::string& body, uint64_t budget = kNoInstructionBudget) {
        const Outcome stepped = Run(body, false, budget);
        const Outcome fused = Run(body, true, budget);
        EXPECT_EQ(fused, stepped) << name << " (budget " << budget << ")";
    }
};

const char* const kIntOperators[] = {"add.i", "sub.i", "mul.i", "lt.i", "le.i", "gt.i", "ge.i",
                                     "eq.i",  "ne.i",  "and",   "or",   "land", "lor"};

// Every operator the runs cover, in each run that ends in it, on values at
// the edges of the int range.
TEST_F(DecodedForms, EveryOperatorInEveryRun) {
    const struct {
        int32_t a, b, c;
    } values[] = {{7, -3, 5}, {INT32_MIN, -1, 0x7fffffff}, {0, 0, 0}, {5, 5, -5}, {-1, 1, 1}};
    for (const char* op : kIntOperators) {
        for (const auto& v : values) {
            char body[1200];
            std::snprintf(body, sizeof body,
                          "locals 0 0 0\n"
                          "push.i %d\nset.i.pop int|frame 0 0\npush.i %d\nset.i.pop int|frame 0 1\n"
                          "load int|frame 0x11 0\npush.i %d\n%s\nCAP\n"
                          "load int|frame 0x11 0\nload int|frame 0x12 1\n%s\nCAP\n"
                          "load int|frame 0x12 1\nload int|frame 0x11 0\n%s\nset.i.pop int|frame 0x13 2\nload int|frame 0x14 2\nCAP\n"
                          "load int|frame 0x11 0\npush.i %d\n%s\njf no\npush.i 1\nCAP\nno:\n"
                          "load int|frame 0x12 1\npush.i %d\n%s\njt yes\npush.i 2\nCAP\nyes:\n"
                          "ret\n",
                          v.a, v.b, v.c, op, op, op, v.c, op, v.c, op);
            ExpectSameBothWays(std::string(op) + " " + std::to_string(v.a) + " " + std::to_string(v.b), body);
        }
    }
}

// The cases where a run must go one instruction at a time: a slot that is
// not an int, a slot off the frame, a second load that reads the first one's
// cell, a set into a string slot or into the run's own cell, loads with
// steps, and pushes across the growth of the stack.
TEST_F(DecodedForms, RunsThatGoTheLongWay) {
    const struct {
        const char* name;
        const char* body;
    } rows[] = {
        {"a float slot", "locals 1\nload int|frame 0 0\npush.i 1\nadd.i\nCAP\nload int|frame 0 0\npush.i 1\nlt.i\njf x\n"
                         "push.i 3\nCAP\nx:\nret"},
        {"a string slot", "locals 2 0\nload int|frame 0 0\nload int|frame 0 1\nadd.i\nset.i.pop int|frame 0 1\n"
                          "load int|frame 0 1\nCAP\nret"},
        {"a slot off the frame", "locals 0\nload int|frame 0 7\npush.i 1\nadd.i\nCAP\nload int|frame 0 -9\n"
                                 "load int|frame 0 0\nsub.i\nCAP\nret"},
        {"the second load reads the first one's cell",
         "locals 0\npush.i 9\nset.i.pop int|frame 0 0\nload int|frame 0 0\nload int|frame 0 1\nmul.i\nCAP\nret"},
        {"a set into a string slot", "locals 0 0 2\npush.i 4\nset.i.pop int|frame 0 0\nload int|frame 0 0\n"
                                     "load int|frame 0 0\nadd.i\nset.i.pop int|frame 0x33 2\nload int|frame 0 2\nCAP\nret"},
        {"a set into the run's own cell", "locals 0 0\nload int|frame 0 0\nload int|frame 0 1\nadd.i\n"
                                          "set.i.pop int|frame 0 2\nCAP\nret"},
        {"steps on a popped load", "locals 0\nload int|frame|predec 0 0\npop\nload int|frame|postinc|neg 0 0\npop\n"
                                   "load int|frame|bnot 0 0\npop\nload int|frame 0 0\nCAP\nload float|frame 0 0\npop\nret"},
        {"a load with a step before a compare", "locals 0\nloop:\nload int|frame|postinc 0 0\npush.i 3\nlt.i\njt loop\n"
                                                "load int|frame 0 0\nCAP\nret"},
        {"a popped load of nothing", "load int|frame 0 0\npop\npop\npop\nret"},
        {"pushes across the growth of the stack",
         "locals 0\nloop:\nload int|frame 0x44 0\npush.i 1\nadd.i\nload int|frame 0x45 0\nload int|frame 0 0\nsub.i\n"
         "load int|frame|preinc 0 0\npush.i 700\nlt.i\njt loop\nload int|frame 0 0\nCAP\nret"},
        {"arguments of the wrong type", ".func \"f\" f\npush.s \"x\"\ncall \"f\" 1\nCAP\npush.f 2\ncall \"f\" 1\nCAP\nret\n"
                                        "f:\nargs 0\nload int|frame 0x51 -2\nret"},
        {"too few arguments", ".func \"f\" f\npush.i 4\ncall \"f\" 1\nCAP\ncall \"f\" 0\nCAP\nret\n"
                              "f:\nargs 0 0\nload int|frame 0 -2\nload int|frame 0 -3\nmul.i\nret"},
        {"one argument, one missing", ".func \"f\" f\ncall \"f\" 0\nCAP\npush.i 3\ncall \"f\" 1\nCAP\nret\n"
                                     "f:\nargs 0\nload int|frame 0 -2\nret"},
        {"strings released and returned", ".func \"g\" g\npush.s \"in\"\ncall \"g\" 1\nCAP\npush.s \"in2\"\n"
                                          "call.pop \"g\" 1\npush.i 7\ncall \"g\" 1\nCAP\nret\n"
                                          "g:\nlocals 2 0\npush.s \"out\"\nset.s str|frame 0 0\nret"},
        {"a string result over int cells", ".func \"g\" g\npush.i 1\npush.i 2\ncall \"g\" 2\nCAP\nret\n"
                                           "g:\nargs 0 0\nlocals 0 0\npush.s \"out\"\nret"},
        {"returns at depth 0", "locals 0\nload int|frame 0 0\nret"},
        {"a returned operator at depth 0", "push.i 6\npush.i 7\nsub.i\nret"},
        {"returns of a sum, kept and dropped", ".func \"f\" f\npush.i 4\npush.i 5\ncall \"f\" 2\nCAP\npush.i 1\n"
                                               "push.i 2\ncall.pop \"f\" 2\nret\nf:\nargs 0 0\nload int|frame 0 -2\n"
                                               "load int|frame 0 -3\nor\nret"},
        {"calls", ".func \"fib\" fib\npush.i 12\ncall \"fib\" 1\nCAP\npush.i 3\ncall.pop \"fib\" 1\nret\n"
                  "fib:\nargs 0\nload int|frame 0 -2\npush.i 2\nlt.i\njf more\nload int|frame 0 -2\nret\n"
                  "more:\nload int|frame 0 -2\npush.i 1\nsub.i\ncall \"fib\" 1\nload int|frame 0 -2\npush.i 2\n"
                  "sub.i\ncall \"fib\" 1\nadd.i\nret"},
    };
    for (const auto& row : rows) ExpectSameBothWays(row.name, row.body);
}

// A budget that runs out inside a run: the run goes one instruction at a
// time, so the turn stops at the same instruction with the same stack.
TEST_F(DecodedForms, ABudgetEndsInsideARun) {
    const std::string loop =
        "locals 0 0\nloop:\nload int|frame 0 0\npush.i 3\nlt.i\njf done\nload int|frame 0x21 1\nload int|frame 0 0\n"
        "add.i\nset.i.pop int|frame 0x22 1\nload int|frame|postinc 0 0\npop\njmp loop\ndone:\nload int|frame 0 1\nCAP\nret";
    for (uint64_t budget = 0; budget <= 42; ++budget) ExpectSameBothWays("counting loop", loop, budget);
    // Calls whose argument a run of load, push.i and an operator makes.
    const std::string calls =
        ".func \"fib\" fib\npush.i 4\ncall \"fib\" 1\nCAP\nret\n"
        "fib:\nargs 0\nload int|frame 0 -2\npush.i 2\nlt.i\njf more\nload int|frame 0 -2\nret\n"
        "more:\nload int|frame 0x61 -2\npush.i 1\nsub.i\ncall \"fib\" 1\nload int|frame 0 -2\npush.i 2\n"
        "sub.i\ncall \"fib\" 1\nadd.i\nret";
    for (uint64_t budget = 0; budget <= 110; ++budget) ExpectSameBothWays("calls", calls, budget);
    const Outcome all = Run(loop, true, 200);
    EXPECT_EQ(all.captured, (std::vector<std::string>{"0/0/0/3"}));  // 0 + 1 + 2
    EXPECT_EQ(all.budget, 200u - (1 + 3 * 11 + 4 + 3));
}

}  // namespace
