// Calls with parameters and locals, recursion, switch and case labels,
// event handlers, resume and exit points, lines and read marks.
#include <cstring>
#include <string>

#include "engine/files/crc.h"
#include "engine/library/general.h"
#include "engine/vm/opcodes.h"
#include "engine/vm/vm_messages.h"
#include "interp_fixture.h"

using namespace engine;

namespace {

class Flow : public vmtest::InterpTest {
protected:
    // Reads the integer field of each captured cell whatever the cell's type, so it suits scripts
    // that capture ints. Tests that capture strings look at the captured cells directly.
    std::vector<int32_t> Ints() const {
        std::vector<int32_t> v;
        for (const auto& c : vmtest::CapturedCells()) v.push_back(c.i);
        return v;
    }
};

// (a - b) * c with a = argument 1: checks the argument order and locals.
const char* const kAdd3 = R"(
    .func "f3" f3
    f3:
    args 0 0 0
    locals 0
    load int|frame 0 -2
    load int|frame 0 -3
    sub.i
    load int|frame 0 -4
    mul.i
    set.i.pop int|frame 0 0
    load int|frame 0 0
    ret
)";

// Argument 1 is the one pushed last. It sits at frame slot -2, with arguments 2 and 3 below it at
// -3 and -4, so the first call computes (1 - 2) * 3 = -3. The opposite order would give (3 - 2) *
// 1 = 1, so a swap shows in the result.
TEST_F(Flow, CallWithParametersAndLocals) {
    Start(std::string(R"(
        .entry main
        main:
        push.i 3
        push.i 2
        push.i 1
        call "f3" 3
        builtin.pop capture 1
        push.i 30
        push.i 20
        push.i 10
        call.pop "f3" 3
        ret
    )") + kAdd3);
    Turn();
    // The second call computes (10 - 20) * 30 in the same way, but call.pop drops its result and
    // nothing captures it, so the list holds one number.
    EXPECT_EQ(Ints(), (std::vector<int32_t>{-3}));
    EXPECT_EQ(Sp(), 1);  // the discarded call left nothing
    EXPECT_EQ(thread->depth, 0);
}

// A call with too few arguments is reported, and the script still goes on to its capture. The
// final stack height of 1 shows that the two cells the caller did push are gone as well.
TEST_F(Flow, MissingParametersAreReportedAndDefaulted) {
    Start(std::string(R"(
        .entry main
        main:
        push.i 7
        push.i 9
        call "f3" 2
        builtin.pop capture 1
        ret
    )") + kAdd3);
    const std::string err = TurnReporting();
    EXPECT_NE(err.find(kMsgTooFewParameters), std::string::npos);
    EXPECT_EQ(Ints(), (std::vector<int32_t>{0}));  // three default zeros
    EXPECT_EQ(Sp(), 1);
}

// The string is the middle one of three arguments, so its position is 2 from whichever end they
// are counted. The test leaves the call's result alone and checks the message and that the stack
// is back to its dummy cell.
TEST_F(Flow, ParameterTypeMismatchNamesThePosition) {
    Start(std::string(R"(
        .entry main
        main:
        push.i 3
        push.s "two"
        push.i 1
        call.pop "f3" 3
        ret
    )") + kAdd3);
    const std::string err = TurnReporting();
    char expected[200];
    std::snprintf(expected, sizeof expected, kMsgParameterType, 3, 2);
    EXPECT_NE(err.find(expected), std::string::npos) << err;
    EXPECT_EQ(Sp(), 1);
}

// The truth of a popped condition by its type, for both conditional jumps:
// an int or float other than zero (-0.0 is zero), a string with at least one
// character, an array that exists.
TEST_F(Flow, ConditionsByType) {
    const struct {
        const char* push;
        bool truth;
    } rows[] = {
        {"push.i 0", false},
        {"push.i 1", true},
        {"push.i -1", true},
        {"push.i 0x80000000", true},
        {"push.f 0", false},
        {"push.f bits:0x80000000", false},  // -0.0
        {"push.f 0.5", true},
        {"push.f -0.25", true},
        {"push.f bits:0x00000001", true},  // the smallest subnormal
        {"push.s \"\"", false},
        {"push.s \"a\"", true},
        {"push.s \" \"", true},
        {"push.s \"0\"", true},
    };
    // Every value goes through both jumps, and a captured 1 means that the jump was taken. For
    // push.f 0.5 the truth is true, so jt has to capture 1 and jf has to capture 0.
    for (const auto& r : rows) {
        for (const char* jump : {"jt", "jf"}) {
            // Every pass assembles into the same test.kvo and runs on the same thread. The
            // objects, the thread and the static capture list are therefore reset first, or the
            // cells of earlier passes would still be in the list that is compared.
            FreeAllScriptObjects();
            ResetThread(thread);
            vmtest::CapturedCells().clear();
            Start(std::string(".entry main\nmain:\n") + r.push + "\n" + jump +
                  " yes\npush.i 0\nbuiltin.pop capture 1\nret\nyes: push.i 1\nbuiltin.pop capture 1\nret\n");
            Turn();
            const bool jumped = std::string(jump) == "jt" ? r.truth : !r.truth;
            EXPECT_EQ(Ints(), (std::vector<int32_t>{jumped ? 1 : 0})) << r.push << " " << jump;
            // The condition cell has to be gone on both paths, jump taken or not, which leaves
            // only the dummy cell.
            EXPECT_EQ(Sp(), 1) << r.push << " " << jump;
        }
    }
}

// Each level reads its own argument at slot -2 and returns it directly when it is below 2,
// otherwise it adds the results of two further calls: fib(15) = 610. The test also looks into the
// code bytes, because running a call writes its resolved target into the instruction's operand.
TEST_F(Flow, RecursionAndTheCallCache) {
    TScriptObject* obj = Start(R"(
        .entry main
        .func "fib" fib
        main:
        push.i 15
        site: call "fib" 1
        builtin.pop capture 1
        ret
        fib:
        args 0
        load int|frame 0 -2
        push.i 2
        lt.i
        jf more
        load int|frame 0 -2
        ret
        more:
        load int|frame 0 -2
        push.i 1
        sub.i
        call "fib" 1
        load int|frame 0 -2
        push.i 2
        sub.i
        call "fib" 1
        add.i
        ret
    )");
    ASSERT_NE(obj, nullptr);
    // push.i takes six bytes, two for the opcode and four for the number, so the call starts at
    // offset 6. Changing what main pushes before the call moves this offset.
    const uint8_t* site = obj->code.data() + 6;  // after push.i 15
    // Opcodes are stored low byte first. This check makes sure that the offset really lands on the
    // call before its operand is read.
    ASSERT_EQ(site[0] | (site[1] << 8), kOpCall);
    EXPECT_EQ(site[2 + kCallCacheOffset], 0);  // a file's cache holds 0
    Turn();
    EXPECT_EQ(Ints(), (std::vector<int32_t>{610}));
    uint32_t cache = 0;
    // The cache field lies at an arbitrary byte offset in the code, so it is copied out rather
    // than read through a cast pointer, which could be misaligned.
    std::memcpy(&cache, site + 2 + kCallCacheOffset, 4);
    EXPECT_NE(cache, 0u);
    // The cache holds a value that CallTargetAt turns into a code address. It has to lead to the
    // same place as a lookup by the CRC-32 of the function's name.
    EXPECT_EQ(CallTargetAt(cache), LookupFunctionAddress(CalcCrc32("fib"), nullptr));
    EXPECT_EQ(Sp(), 1);
}

// With four labels the valid indexes are 0 to 3. An index of 7 takes the last entry, and so does a
// negative one such as -1, which therefore behaves like an index that is too large and not like 0.
TEST_F(Flow, SwitchClampsToTheLastEntry) {
    const struct {
        int32_t index;
        int32_t label;
    } rows[] = {{0, 100}, {2, 102}, {3, 103}, {7, 103}, {-1, 103}, {INT32_MIN, 103}};
    for (const auto& r : rows) {
        FreeAllScriptObjects();
        ResetThread(thread);
        vmtest::CapturedCells().clear();
        Start(".entry main\nmain:\npush.i " + std::to_string(r.index) +
              "\nswitch a b c d\na: push.i 100\njmp out\nb: push.i 101\njmp out\nc: push.i 102\njmp out\n"
              "d: push.i 103\nout: builtin.pop capture 1\nret\n");
        Turn();
        EXPECT_EQ(Ints(), (std::vector<int32_t>{r.label})) << r.index;
        // The index cell is consumed by switch and the label's number by the capture, so nothing
        // but the dummy cell is left.
        EXPECT_EQ(Sp(), 1);
    }
}

// The selector is the left side of the comparison and the label the right: selector 5 with label 6
// matches case.lt because 5 < 6. In the mixed row the int 2 is compared with 2.5 as a float. Were
// the label cut to 2 first, 2 < 2 would fail.
TEST_F(Flow, CaseLabelsCompareWithTheSelector) {
    const struct {
        const char* name;
        const char* selector;
        const char* label;
        const char* test;
        bool match;
    } rows[] = {
        {"text ignores case", "push.s \"abc\"", "push.s \"ABC\"", "case.eq", true},
        {"text differs", "push.s \"abc\"", "push.s \"abd\"", "case.eq", false},
        {"int less", "push.i 5", "push.i 6", "case.lt", true},
        {"int not less", "push.i 6", "push.i 6", "case.lt", false},
        {"int greater", "push.i 7", "push.i 6", "case.gt", true},
        {"int ge equal", "push.i 6", "push.i 6", "case.ge", true},
        {"int le", "push.i -1", "push.i 0", "case.le", true},
        {"int le fails", "push.i 1", "push.i 0", "case.le", false},
        {"float label", "push.i 2", "push.f 2.5", "case.lt", true},
        {"float equal", "push.f 2.5", "push.f 2.5", "case.eq", true},
    };
    for (const auto& r : rows) {
        FreeAllScriptObjects();
        ResetThread(thread);
        // The table starts empty for each row, so the selector found at the end was stored by this
        // row's own case instruction.
        InitVariableTable(thread->variables, 1024);
        vmtest::CapturedCells().clear();
        // The test instruction falls through on a match and jumps to "no" otherwise. One cell is
        // still on the stack on either path, so both branches begin with a pop. Without it the
        // height checked below would be 2.
        Start(std::string(".entry main\nmain:\n") + r.selector + "\ncase l1\nl1: " + r.label + "\n" + r.test +
              " no\npop\npush.i 1\nbuiltin.pop capture 1\njmp end\nno: pop\npush.i 0\nbuiltin.pop capture 1\n"
              "end: ret\n");
        Turn();
        EXPECT_EQ(Ints(), (std::vector<int32_t>{r.match ? 1 : 0})) << r.name;
        EXPECT_EQ(Sp(), 1) << r.name;
        // The selector lives in the thread-local variable of the fixed key.
        EXPECT_GE(FindInTable(thread->variables, kCaseSelectorKey), 0) << r.name;
    }
}

// The flag can be raised before the script has set a handler for it. The setter then jumps
// straight to h, which captures 2, while a setter for a different event carries on and captures 1.
TEST_F(Flow, AFlagThatArrivedEarlyMakesTheHandlerJumpAtOnce) {
    const struct {
        const char* name;
        const char* setter;
        uint32_t TScriptThread::*flag;
        bool jumps;
    } rows[] = {
        {"decide", "on.decide", &TScriptThread::decide_flag, true},
        {"skip", "on.skip", &TScriptThread::skip_flag, true},
        {"cancel", "on.cancel", &TScriptThread::cancel_flag, true},
        {"all, by cancel", "on.all", &TScriptThread::cancel_flag, true},
        {"decide flag, skip handler", "on.skip", &TScriptThread::decide_flag, false},
    };
    for (const auto& r : rows) {
        FreeAllScriptObjects();
        ResetThread(thread);
        // All three flags are cleared so that the one set next is the only possible cause of a
        // jump. The value 1234 only has to be nonzero and recognisable if it is left alone.
        thread->decide_flag = thread->skip_flag = thread->cancel_flag = 0;
        thread->*r.flag = 1234;
        vmtest::CapturedCells().clear();
        Start(std::string(".entry main\nmain:\n") + r.setter +
              " h\npush.i 1\nbuiltin.pop capture 1\nret\nh: push.i 2\nbuiltin.pop capture 1\nret\n");
        // A nonzero wake time on the bottom frame lets the check below see that the jump clears
        // it. It is set after Start, when the thread has been reset and the script is in place.
        CurrentFrame()->wake_time = 55;
        Turn();
        EXPECT_EQ(Ints(), (std::vector<int32_t>{r.jumps ? 2 : 1})) << r.name;
        if (r.jumps) {
            // Taking the jump uses the flag up, so a later handler does not react to it again. In
            // the row without a jump the flag must keep its value.
            EXPECT_EQ(thread->*r.flag, 0u) << r.name;
            EXPECT_EQ(thread->frames[0].wake_time, 0u) << r.name;
        } else {
            EXPECT_EQ(thread->*r.flag, 1234u) << r.name;
        }
    }
}

// resume goes to the point set by resume.at and skips the capture of 1. In sub the first ret is
// diverted to ex and the second one really returns. An exit point thus works once, since otherwise
// the ret after ex would lead back to ex forever.
TEST_F(Flow, ResumeJumpsToAPointAheadAndExitPointsRunOnReturn) {
    Start(R"(
        .entry main
        .func "sub" sub
        main:
        resume.at r
        resume
        push.i 1
        builtin.pop capture 1
        r: push.i 2
        builtin.pop capture 1
        call.pop "sub" 0
        push.i 4
        builtin.pop capture 1
        ret
        sub:
        exit.at ex
        push.i 3
        builtin.pop capture 1
        ret
        ex: push.i 30
        builtin.pop capture 1
        ret
    )");
    Turn();
    // The return passes through the exit point first.
    EXPECT_EQ(Ints(), (std::vector<int32_t>{2, 3, 30, 4}));
    EXPECT_EQ(Sp(), 1);
}

// Hands the script the read state of the line it is on, as the command's result, so that the
// script can capture it.
int LineReadHandler(int32_t, int) {
    PushInt(RunModeFlags.line_read);
    return 0;
}

TEST_F(Flow, LinesSetAndReadTheReadMarks) {
    // The script calls the command by this number, so the literal here and the ones in the source
    // have to agree.
    RegisterBuiltin(0x7e570010, "line_read_flag", TBuiltinKind::kOrdinary, LineReadHandler);
    TScriptObject* obj = Start(R"(
        .entry main
        .lines 16
        main:
        push.i 0
        set.i.pop int|thread "n" 0
        again:
        line 9
        builtin 0x7e570010 0
        builtin.pop capture 1
        line -3
        builtin 0x7e570010 0
        builtin.pop capture 1
        line 30000
        builtin 0x7e570010 0
        builtin.pop capture 1
        load int|thread|preinc "n" 0
        push.i 2
        lt.i
        jt again
        ret
    )");
    ASSERT_NE(obj, nullptr);
    ASSERT_NE(obj->read_mark, nullptr);
    ASSERT_EQ(obj->read_mark->bitmap.size(), 18u);
    Turn();
    // Line 9 unread, then read; lines outside the bitmap always unread.
    EXPECT_EQ(Ints(), (std::vector<int32_t>{0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(obj->read_mark->bitmap[1], 0x02);
    // Every other byte must stay zero, which shows that the two lines outside the range did not
    // mark some other line.
    for (size_t k = 0; k < obj->read_mark->bitmap.size(); ++k) {
        if (k != 1) {
            EXPECT_EQ(obj->read_mark->bitmap[k], 0) << k;
        }
    }
    // The frame records the line number even when the bitmap has no place for it.
    EXPECT_EQ(thread->frames[0].line, 30000);
}

// Just the two opcode bytes are skipped. The push.i right behind them is then decoded from its
// proper start and gives 5; any other step would begin in the middle of an instruction.
TEST_F(Flow, UndefinedOpcodeIsReportedAndSkipped) {
    Start(R"(
        .entry main
        main:
        .u16 0x0999
        push.i 5
        builtin.pop capture 1
        ret
    )");
    const std::string err = TurnReporting();
    char expected[100];
    std::snprintf(expected, sizeof expected, kMsgUndefinedOpcode, 0x999);
    EXPECT_NE(err.find(expected), std::string::npos) << err;
    EXPECT_EQ(Ints(), (std::vector<int32_t>{5}));
}

TEST_F(Flow, BadCodeEndsTheThreadWithAReport) {
    // Rows with .u16 and .byte spell out instructions whose announced size is not there: the
    // truncated string claims a length of 50 and supplies one byte. main has no locals in these
    // rows, so frame slot 0 is the first cell the row itself pushes, which is how a variable and
    // its operand come to be the same cell.
    const struct {
        const char* name;
        const char* code;
    } rows[] = {
        {"jump past the end", "jmp 1000"},
        {"jump before the start", "jmp -100"},
        {"truncated push", ".u16 0x0800\n.byte 1"},
        {"truncated string", ".u16 0x0801\n.u16 50\n.byte 65"},
        {"runs off the end", "push.i 1"},
        {"local slot beyond the frame", "load int|frame 0 50"},
        {"local slot on the dummy cell", "load int|frame 0 -1"},
        // A local slot that names the instruction's own operand cell: the
        // variable would be released together with its operand.
        {"+= string onto its own value cell", "push.s \"ab\"\naddset.s.pop str|frame 0 0"},
        {"= string onto its own value cell", "push.s \"ab\"\nset.s.pop str|frame 0 0"},
        {"array variable in its own index cell", "push.i 4\nbuiltin array_create 1\neload int|frame|idx1 0 0"},
        {"array variable in its own value cell",
         "push.i 4\nbuiltin array_create_string 1\npush.i 0\neaddset.s.pop str|frame|idx1 0 0"},
        {"switch without entries", ".u16 0x0850\n.u16 0"},
        {"switch table truncated", "push.i 0\n.u16 0x0850\n.u16 3\n.u32 0"},
        {"operator on an empty stack", "add.i"},
        {"pop of nothing", "pop"},
        {"call with more arguments than cells", "call \"nowhere\" 5"},
        {"builtin with more arguments than cells", "builtin.pop capture 4"},
        {"element with no index cells", "eload int|global|idx2 \"a\" 0"},
        {"element with four indexes", "push.i 0\npush.i 0\npush.i 0\npush.i 0\n.u16 0x0837\n.u16 0x2020\n.u32 1\n.u16 0"},
        {"bad variable type", ".u16 0x0802\n.u16 0x0720\n.u32 1\n.u16 0"},
        {"locals of a bad type", "locals 9"},
        {"handler out of the block", "on.decide 5000"},
    };
    // The rows that use an array as its own operand create it with array_create or
    // array_create_string, so these commands have to be registered before the loop.
    RegisterArrayCommands();
    for (const auto& r : rows) {
        FreeAllScriptObjects();
        ResetThread(thread);
        // No ret is added after the row's code, which is what lets a lone push.i run off the end
        // of the block.
        Start(std::string(".entry main\nmain:\n") + r.code + "\n");
        const std::string err = TurnReporting();
        EXPECT_NE(err.find("script code"), std::string::npos) << r.name << ": " << err;
        EXPECT_EQ(thread->state, kThreadDestroy) << r.name;
        EXPECT_EQ(VmState, kVmEndTurn) << r.name;
    }
}

}  // namespace
