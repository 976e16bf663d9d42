// Loads and assignments in all four scopes, keep and pop forms; element
// access with one to three indexes.
#include <string>

#include "engine/files/crc.h"
#include "engine/vm/vm_messages.h"
#include "interp_fixture.h"

using namespace engine;

namespace {

const char* const kScopes[] = {"persist", "global", "thread", "frame"};

struct AssignRow {
    const char* name;
    const char* vartype;  // the variable's type name for locals/load
    const char* init;     // push + set of the initial value, or "" (missing)
    const char* value;    // push of the right-hand value
    const char* op;       // keep-form mnemonic
    const char* expect_var;     // capture of the variable, as "i:N" / "f:X" / "s:T"
    const char* expect_result;  // capture of the keep form's result
};

std::string Show(const vmtest::Captured& c) {
    switch (c.type) {
    case kTypeInt: return "i:" + std::to_string(c.i);
    case kTypeFloat: {
        char b[64];
        std::snprintf(b, sizeof b, "f:%g", BitsToFloat(c.bits));
        return b;
    }
    case kTypeString: return "s:" + c.text;
    default: return "t" + std::to_string(c.type);
    }
}

class Assign : public vmtest::InterpTest {
protected:
    std::vector<std::string> Run(const std::string& body, const char* vartype, const char* scope) {
        FreeAllScriptObjects();
        ResetThread(thread);
        InitVariableTable(PersistentVariables, 0);
        InitVariableTable(GlobalVariables, 1024);
        InitVariableTable(thread->variables, 1024);
        vmtest::CapturedCells().clear();
        std::string src = ".entry main\nmain:\n";
        if (std::string(scope) == "frame") {
            const std::string t = vartype;
            src += "locals " + std::to_string(t == "int" ? 0 : t == "float" ? 1 : 2) + "\n";
        }
        src += body + "\nret\n";
        Start(src, "assign");
        Turn();
        std::vector<std::string> shown;
        for (const auto& c : vmtest::CapturedCells()) shown.push_back(Show(c));
        return shown;
    }
};

TEST_F(Assign, AssignmentTableInEveryScopeBothForms) {
    const AssignRow rows[] = {
        {"= int truncates", "int", "", "push.f 2.75", "set.i", "i:2", "i:2"},
        {"= int truncates negative", "int", "", "push.f -2.75", "set.i", "i:-2", "i:-2"},
        {"= float converts", "float", "", "push.i 3", "set.f", "f:3", "f:3"},
        {"= string", "str", "", "push.s \"hi\"", "set.s", "s:hi", "s:hi"},
        {"*= wraps", "int", "push.i 65536\nset.i.pop V", "push.i 65536", "mulset.i", "i:0", "i:0"},
        {"/= 0 is x10000", "int", "push.i 7\nset.i.pop V", "push.i 0", "divset.i", "i:70000", "i:70000"},
        {"/= truncates", "int", "push.i -7\nset.i.pop V", "push.i 2", "divset.i", "i:-3", "i:-3"},
        {"%= 0 keeps and gives 0", "int", "push.i 7\nset.i.pop V", "push.i 0", "modset.i", "i:7", "i:0"},
        {"%= sign of dividend", "int", "push.i -7\nset.i.pop V", "push.i 2", "modset.i", "i:-1", "i:-1"},
        {"+= wraps", "int", "push.i 2147483647\nset.i.pop V", "push.i 1", "addset.i", "i:-2147483648", "i:-2147483648"},
        {"+= on a missing variable", "int", "", "push.i 5", "addset.i", "i:5", "i:5"},
        {"-=", "int", "push.i 1\nset.i.pop V", "push.i 3", "subset.i", "i:-2", "i:-2"},
        {"<<= 33", "int", "push.i 1\nset.i.pop V", "push.i 33", "shlset.i", "i:2", "i:2"},
        {">>= arithmetic", "int", "push.i -8\nset.i.pop V", "push.i 1", "shrset.i", "i:-4", "i:-4"},
        {"&=", "int", "push.i 12\nset.i.pop V", "push.i 10", "andset.i", "i:8", "i:8"},
        {"^=", "int", "push.i 12\nset.i.pop V", "push.i 10", "xorset.i", "i:6", "i:6"},
        {"|=", "int", "push.i 12\nset.i.pop V", "push.i 10", "orset.i", "i:14", "i:14"},
        {"float /= 0.0 is x100000", "float", "push.f 1\nset.f.pop V", "push.f 0", "divset.f", "f:100000", "f:100000"},
        {"float += int", "float", "push.f 0.5\nset.f.pop V", "push.i 2", "addset.f", "f:2.5", "f:2.5"},
        {"float *=", "float", "push.f 1.5\nset.f.pop V", "push.f 2", "mulset.f", "f:3", "f:3"},
        {"float -=", "float", "push.f 1.5\nset.f.pop V", "push.f 2", "subset.f", "f:-0.5", "f:-0.5"},
        {"+= string on missing", "str", "", "push.s \"abc\"", "addset.s", "s:abc", "s:abc"},
        {"+= string appends", "str", "push.s \"x\"\nset.s.pop V", "push.s \"yz\"", "addset.s", "s:xyz", "s:xyz"},
    };
    for (const char* scope : kScopes) {
        const std::string flags = std::string(scope);
        for (const AssignRow& r : rows) {
            for (bool pop : {false, true}) {
                std::string operand = std::string(r.vartype) + "|" + flags + " \"v\" 0";
                std::string init = r.init;
                if (auto at = init.find(" V"); at != std::string::npos) init.replace(at, 2, " " + operand);
                std::string body = init + "\n" + r.value + "\n" + r.op + (pop ? ".pop " : " ") + operand;
                if (!pop) body += "\nbuiltin.pop capture 1";
                body += "\nload " + operand + "\nbuiltin.pop capture 1";
                std::vector<std::string> got = Run(body, r.vartype, scope);
                std::vector<std::string> want;
                if (!pop) want.push_back(r.expect_result);
                want.push_back(r.expect_var);
                EXPECT_EQ(got, want) << r.name << " in " << scope << (pop ? " (pop)" : " (keep)");
                const int32_t locals = std::string(scope) == "frame" ? 1 : 0;
                // Both forms leave nothing behind but the locals.
                EXPECT_EQ(Sp(), 1 + locals) << r.name << " in " << scope << (pop ? " (pop)" : " (keep)");
            }
        }
    }
}

struct LoadRow {
    const char* name;
    const char* init;   // "" = the variable does not exist yet
    const char* load;   // the load's flags
    const char* pushed;
    const char* after;  // the variable afterwards, loaded plainly
    const char* plain;  // plain load flags
};

TEST_F(Assign, LoadStepsAndUnaryFlags) {
    const LoadRow rows[] = {
        {"missing int is created as 0", "", "int|global", "i:0", "i:0", "int|global"},
        {"post-increment", "push.i 5\nset.i.pop int|global \"v\" 0", "int|global|postinc", "i:5", "i:6", "int|global"},
        {"pre-increment", "push.i 5\nset.i.pop int|global \"v\" 0", "int|global|preinc", "i:6", "i:6", "int|global"},
        {"post-decrement", "push.i 5\nset.i.pop int|global \"v\" 0", "int|global|postdec", "i:5", "i:4", "int|global"},
        {"pre-decrement negated", "push.i 5\nset.i.pop int|global \"v\" 0", "int|global|predec|neg", "i:-4", "i:4", "int|global"},
        {"logical not", "push.i 0\nset.i.pop int|global \"v\" 0", "int|global|lnot", "i:1", "i:0", "int|global"},
        {"bitwise not", "push.i 0\nset.i.pop int|global \"v\" 0", "int|global|bnot", "i:-1", "i:0", "int|global"},
        {"float post-increment", "push.f 1.5\nset.f.pop float|thread \"v\" 0", "float|thread|postinc", "f:1.5", "f:2.5", "float|thread"},
        {"float pre-increment", "push.f 1.5\nset.f.pop float|thread \"v\" 0", "float|thread|preinc", "f:2.5", "f:2.5", "float|thread"},
        {"float post-decrement", "push.f 1.5\nset.f.pop float|thread \"v\" 0", "float|thread|postdec", "f:1.5", "f:0.5", "float|thread"},
        {"float pre-decrement", "push.f 1.5\nset.f.pop float|thread \"v\" 0", "float|thread|predec", "f:0.5", "f:0.5", "float|thread"},
        {"float negate", "push.f 1.5\nset.f.pop float|thread \"v\" 0", "float|thread|neg", "f:-1.5", "f:1.5", "float|thread"},
        {"float load of an int uses its bits", "push.i 0x3fc00000\nset.i.pop int|persist \"v\" 0", "float|persist", "f:1.5", "i:1069547520", "int|persist"},
        {"missing string is created empty", "", "str|thread", "s:", "s:", "str|thread"},
    };
    for (const LoadRow& r : rows) {
        std::string body = std::string(r.init) + "\nload " + r.load + " \"v\" 0\nbuiltin.pop capture 1\nload " +
                           r.plain + " \"v\" 0\nbuiltin.pop capture 1";
        std::vector<std::string> got = Run(body, "int", "global");
        EXPECT_EQ(got, (std::vector<std::string>{r.pushed, r.after})) << r.name;
    }
}

TEST_F(Assign, LoadOfTheWrongTypeReportsAndPushesTheRequestedType) {
    ::testing::internal::CaptureStderr();
    std::vector<std::string> got = Run(
        "push.i 5\nset.i.pop int|global \"v\" 0\nload str|global \"v\" 0\nbuiltin.pop capture 1", "int",
        "global");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, (std::vector<std::string>{"s:"}));
    EXPECT_NE(err.find(kMsgTypeMismatch), std::string::npos);
}

TEST_F(Assign, CompoundOperatorOnAStringVariableIsRetyped) {
    ::testing::internal::CaptureStderr();
    std::vector<std::string> got = Run(
        "push.s \"text\"\nset.s.pop str|global \"v\" 0\npush.i 3\naddset.i.pop int|global \"v\" 0\n"
        "load int|global \"v\" 0\nbuiltin.pop capture 1",
        "int", "global");
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, (std::vector<std::string>{"i:3"}));
    EXPECT_NE(err.find(kMsgTypeMismatch), std::string::npos);
}

// Elements: a native 2 x 3 x 4 int array holding its flat index in every
// element, reached with one to three index cells (outermost pushed first).
struct ElemRow {
    const char* name;
    const char* indexes;  // pushes, outermost first
    int count;
    int32_t flat;
};

TEST_F(Assign, ElementIndexingWrapsInEveryDimension) {
    const ElemRow rows[] = {
        {"one index", "push.i 2", 1, 2},
        {"one index -1 wraps to last", "push.i -1", 1, 3},
        {"one index == dim wraps to 0", "push.i 4", 1, 0},
        {"two indexes", "push.i 2\npush.i 1", 2, 1 + 2 * 4},
        {"two indexes negative", "push.i -1\npush.i -1", 2, 3 + 2 * 4},
        {"three indexes", "push.i 1\npush.i 2\npush.i 3", 3, 3 + (2 + 1 * 3) * 4},
        {"three indexes wrap", "push.i 3\npush.i -4\npush.i 9", 3, 1 + (2 + 1 * 3) * 4},
    };
    for (const ElemRow& r : rows) {
        InitVariableTable(GlobalVariables, 1024);
        TScriptValue arr = MakeInt(0, CalcCrc32("a"));
        arr.type = kTypeIntArray;
        arr.scope = kScopeGlobal;
        arr.arr = NewArray(kTypeIntArray, 2, 3, 4);
        for (int k = 0; k < 24; ++k) ArrayInts(arr.arr)[k] = k;
        TScriptArray* a = arr.arr;
        StoreVariable(arr, nullptr);
        const std::string idx = "idx" + std::to_string(r.count);
        std::string src = ".entry main\nmain:\n" + std::string(r.indexes) + "\neload int|global|" + idx +
                          " \"a\" 0\nbuiltin.pop capture 1\npush.i 777\n" + r.indexes + "\neset.i.pop int|global|" +
                          idx + " \"a\" 0\nret\n";
        FreeAllScriptObjects();
        ResetThread(thread);
        vmtest::CapturedCells().clear();
        Start(src, "elem");
        Turn();
        ASSERT_EQ(vmtest::CapturedCells().size(), 1u) << r.name;
        EXPECT_EQ(vmtest::CapturedCells()[0].i, r.flat) << r.name;
        EXPECT_EQ(ArrayInts(a)[r.flat], 777) << r.name;
        EXPECT_EQ(Sp(), 1) << r.name;
    }
}

struct ElemOpRow {
    const char* name;
    const char* vartype;   // array element type
    const char* init;      // the element's value before
    const char* value;
    const char* op;        // keep form
    const char* element;   // afterwards
    const char* result;    // keep form's result
};

TEST_F(Assign, ElementOperators) {
    const ElemOpRow rows[] = {
        {"= int", "int", "push.i 0", "push.i 5", "eset.i", "i:5", "i:5"},
        {"= float keeps the bits", "float", "push.f 0", "push.i 1069547520", "eset.f", "f:1.5", "i:1069547520"},
        {"%= 0 zeroes", "int", "push.i 7", "push.i 0", "emodset.i", "i:0", "i:0"},
        {"/= 0", "int", "push.i 7", "push.i 0", "edivset.i", "i:70000", "i:0"},
        {"+= result is the right-hand value", "int", "push.i 7", "push.i 2", "eaddset.i", "i:9", "i:2"},
        {"float /= 0.0 is x10000", "float", "push.f 1", "push.f 0", "edivset.f", "f:10000", "f:0"},
        {"float += int", "float", "push.f 0.5", "push.i 1", "eaddset.f", "f:1.5", "i:1"},
        {"= string", "str", "push.s \"a\"", "push.s \"b\"", "eset.s", "s:b", "s:b"},
        {"+= string", "str", "push.s \"a\"", "push.s \"bc\"", "eaddset.s", "s:abc", "s:abc"},
        {"*=", "int", "push.i 6", "push.i -7", "emulset.i", "i:-42", "i:-7"},
        {"-=", "int", "push.i 6", "push.i 10", "esubset.i", "i:-4", "i:10"},
        {"<<=", "int", "push.i 1", "push.i 3", "eshlset.i", "i:8", "i:3"},
        {">>= arithmetic", "int", "push.i -8", "push.i 1", "eshrset.i", "i:-4", "i:1"},
        {"&=", "int", "push.i 12", "push.i 10", "eandset.i", "i:8", "i:10"},
        {"^=", "int", "push.i 12", "push.i 10", "exorset.i", "i:6", "i:10"},
        {"|=", "int", "push.i 12", "push.i 10", "eorset.i", "i:14", "i:10"},
        {"float *=", "float", "push.f 1.5", "push.f 3", "emulset.f", "f:4.5", "f:3"},
        {"float -=", "float", "push.f 1.5", "push.f 2", "esubset.f", "f:-0.5", "f:2"},
    };
    const char* setter[] = {"eset.i.pop", "eset.f.pop", "eset.s.pop"};
    for (const ElemOpRow& r : rows) {
        const std::string t = r.vartype;
        const int ti = t == "int" ? 0 : t == "float" ? 1 : 2;
        const std::string operand = t + "|thread|idx1 \"a\" 0";
        std::string body = std::string(r.init) + "\npush.i 0\n" + setter[ti] + " " + operand + "\n" + r.value +
                           "\npush.i 0\n" + r.op + " " + operand + "\nbuiltin.pop capture 1\npush.i 0\neload " +
                           operand + "\nbuiltin.pop capture 1";
        ::testing::internal::CaptureStderr();  // the first access creates the array with a report
        std::vector<std::string> got = Run(body, "int", "thread");
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, (std::vector<std::string>{r.result, r.element})) << r.name;
        EXPECT_EQ(Sp(), 1) << r.name;
    }
}

// A join past the longest string a script may make is reported, and the
// left text is kept, by += on a variable and by the add operator.
TEST_F(Assign, JoinPastTheLongestStringKeepsTheLeftText) {
    InitVariableTable(GlobalVariables, 1024);
    TScriptValue big = MakeString(std::string(kMaxStringBytes, 'a'), CalcCrc32("s"));
    big.scope = kScopeGlobal;
    StoreVariable(big, nullptr);
    Start(".entry main\nmain:\npush.s \"x\"\naddset.s.pop str|global \"s\" 0\n"
          "load str|global \"s\" 0\npush.s \"y\"\nadd.s\nset.s.pop str|global \"t\" 0\nret\n");
    const std::string err = TurnReporting();
    char expected[200];
    std::snprintf(expected, sizeof expected, kMsgStringTooLong, kMaxStringBytes);
    size_t reports = 0;
    for (size_t at = err.find(expected); at != std::string::npos; at = err.find(expected, at + 1)) ++reports;
    EXPECT_EQ(reports, 2u) << err.substr(0, 400);
    for (const char* name : {"s", "t"}) {
        const TScriptValue* v = FindGlobalVariable(CalcCrc32(name));
        ASSERT_NE(v, nullptr) << name;
        ASSERT_EQ(v->type, kTypeString) << name;
        const std::string_view text = StringView(v->str);
        EXPECT_EQ(text.size(), kMaxStringBytes) << name;
        EXPECT_EQ(text.back(), 'a') << name;
    }
    EXPECT_EQ(Sp(), 1);
}

// The operand's element type names the array; a string opcode on a number
// array or a number opcode on a string array reports and leaves the element.
TEST_F(Assign, ElementOpcodeOfTheOtherKindLeavesTheElement) {
    struct Row {
        const char* vartype;
        const char* init;
        const char* setter;
        const char* mismatched;  // value push and opcode
        const char* element;
    };
    const Row rows[] = {
        {"int", "push.i 7", "eset.i.pop", "push.s \"x\"\npush.i 0\neaddset.s.pop", "i:7"},
        {"int", "push.i 7", "eset.i.pop", "push.s \"x\"\npush.i 0\neset.s.pop", "i:7"},
        {"float", "push.f 2", "eset.f.pop", "push.s \"x\"\npush.i 0\neaddset.s", "f:2"},
        {"str", "push.s \"ab\"", "eset.s.pop", "push.i 5\npush.i 0\neset.i.pop", "s:ab"},
        {"str", "push.s \"ab\"", "eset.s.pop", "push.f 1\npush.i 0\neaddset.f", "s:ab"},
        {"str", "push.s \"ab\"", "eset.s.pop", "push.i 3\npush.i 0\neorset.i.pop", "s:ab"},
    };
    for (const Row& r : rows) {
        const std::string operand = std::string(r.vartype) + "|thread|idx1 \"a\" 0";
        const std::string body = std::string(r.init) + "\npush.i 0\n" + r.setter + " " + operand + "\n" +
                                 r.mismatched + " " + operand + "\npush.i 0\neload " + operand +
                                 "\nbuiltin.pop capture 1";
        ::testing::internal::CaptureStderr();
        std::vector<std::string> got = Run(body, "int", "thread");
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(got, (std::vector<std::string>{r.element})) << r.mismatched;
        EXPECT_NE(err.find(kMsgTypeMismatch), std::string::npos) << r.mismatched;
    }
}

}  // namespace
