// The message-box commands through CallBuiltin: each id in development and
// release mode with each scripted answer; the value text; the traces.
#include <cstring>

#include "debug_fixture.h"
#include "engine/debug/debug_log.h"
#include "engine/vm/command_index.h"
#include "platform/window.h"

using namespace engine;
namespace hl = platform::headless;
using debugtest::ComposeCalls;
using debugtest::EndRunModeCalls;

namespace {

// The expected value text for the three arguments: floats take six decimals, and a blank follows
// the last value too, so the trailing blank is part of the comparison.
constexpr const char* kValues = "1 2.500000 a ";  // arguments 1, 2.5, "a"

struct BoxRow {
    uint32_t id;
    const char* name;
    // The low four bits choose the buttons and the rest the icon; the whole value is compared with
    // the flags of the box shown.
    int64_t flags;        // -1: no box in any mode
    bool error;           // release mode: no box, release_result
    // The result scripts get in release mode without a box. For the two-button error boxes it is
    // 1, the same as pressing the first button in development mode.
    int release_result;
};

// Two ids share the name question_box_retrycancel. Both are rows, since lookup goes by id and each
// must behave the same.
const BoxRow kRows[] = {
    {0x4d2d4277, "message_box", 0x00, false, 0},
    {0x0d141855, "message_box_okcancel", 0x01, false, 0},
    {0x693d9729, "message_box_yesno", 0x04, false, 0},
    {0xe218ba5f, "message_box_retrycancel", 0x05, false, 0},
    {0xd0f4b51a, "warning_box", 0x30, false, 0},
    {0xedfd552c, "warning_box_okcancel", 0x31, false, 0},
    {0x8dc0d2cd, "warning_box_yesno", 0x34, false, 0},
    {0x67444f84, "question_box", 0x20, false, 0},
    {0x1576ccec, "question_box_okcancel", 0x21, false, 0},
    {0x5f7ffd3b, "question_box_yesno", 0x24, false, 0},
    {0x253982f4, "question_box_retrycancel", 0x25, false, 0},
    {0x6e7f7fb7, "question_box_retrycancel", 0x25, false, 0},
    {0xdf644f85, "error_box", 0x10, true, 0},
    {0xb5551fdf, "error_box_okcancel", 0x11, true, 1},
    {0x65d3b77c, "error_box_yesno", 0x14, true, 1},
    {0x4020c370, "error_box_retrycancel", 0x15, true, 1},
};

// The buttons of a box kind: first, second (0 = none).
std::pair<int, int> Buttons(int64_t flags) {
    // For example 0x31 & 0xF is 1, which gives OK and Cancel, while 0x30 & 0xF is 0 and falls to
    // the single OK button.
    switch (flags & 0xF) {
        case 0x1: return {platform::IDOK, platform::IDCANCEL};
        case 0x4: return {platform::IDYES, platform::IDNO};
        case 0x5: return {platform::IDRETRY, platform::IDCANCEL};
        default: return {platform::IDOK, 0};
    }
}

class BoxCommands : public debugtest::DebugTest {
protected:
    // "start" line 3 calls f1 in "lib", which runs the command on line 12
    // with the arguments 1, 2.5, "a" and captures its result.
    int32_t Run(uint32_t id) {
        // The loops call Run many times in one test, so scripts, thread state and captured cells
        // of the previous run go first. Otherwise cell 0 below could be an older result.
        FreeAllScriptObjects();
        ResetThread(thread);
        vmtest::CapturedCells().clear();
        char call[64];
        std::snprintf(call, sizeof call, "builtin 0x%08x 3\n", id);
        // Arguments are pushed last first, so 1 ends on top of the stack and is the command's
        // first argument. The capture call then takes the command's one result.
        EXPECT_NE(Load("lib", std::string(".func \"f1\" f1\nf1:\nline 12\npush.s \"a\"\npush.f 2.5\npush.i 1\n") +
                                  call + "builtin.pop capture 1\nret\n"),
                  nullptr);
        EXPECT_NE(Start(".entry main\nmain:\nline 3\ncall.pop \"f1\" 0\nret\n", "start"), nullptr);
        Turn();
        // A command that left some of its three arguments on the stack, or took too many, would
        // show up here.
        EXPECT_EQ(Sp(), 1);
        EXPECT_EQ(vmtest::CapturedCells().size(), 1u);
        // No row expects -99, so a command that never reached the capture fails the caller's
        // comparison instead of reading an empty vector.
        return vmtest::CapturedCells().empty() ? -99 : vmtest::CapturedCells()[0].i;
    }
};

// The values come first, then the call chain from the innermost script outwards with the line each
// one is on, then a closing rule. In the log the entry also ends with a newline, which the tests
// add.
const char* const kTrace = "1 2.500000 a \nlib.kvs(12)\nstart.kvs(3)\n-------------------";

TEST_F(BoxCommands, EveryIdInEachModeWithEachAnswer) {
    for (const BoxRow& row : kRows) {
        // This must be an ASSERT, because the next line dereferences the lookup of the same id.
        ASSERT_NE(FindCommandInfo(row.id), nullptr) << row.name;
        EXPECT_STREQ(FindBuiltin(row.id)->name, row.name);
        const auto [first, second] = Buttons(row.flags);
        for (bool release : {false, true}) {
            for (int answer : {first, second}) {
                if (answer == 0) continue;
                SCOPED_TRACE(std::string(row.name) + (release ? " release " : " development ") +
                             std::to_string(answer));
                Release(release);
                // SetUp runs once for the whole test, not per combination, so the log and both
                // counters are cleared here. A log left from an error row would fail the next row
                // that expects none.
                std::filesystem::remove(save_root / "debugout.log");
                EndRunModeCalls() = ComposeCalls() = 0;
                // The list of shown boxes grows through the whole loop, so only its growth during
                // this run is compared.
                const size_t shown = hl::ShownBoxes().size();
                const bool box = !(release && row.error);
                // The expectation must be queued before the run. A box without one fails through
                // the fixture's handler, and one never shown fails in TearDown.
                if (box) hl::ExpectBox({kValues, "", row.flags, answer});
                const int32_t result = Run(row.id);
                EXPECT_EQ(hl::ShownBoxes().size(), shown + (box ? 1 : 0));
                if (!box) {
                    EXPECT_EQ(result, row.release_result);
                    EXPECT_EQ(EndRunModeCalls(), 0);
                    EXPECT_EQ(ComposeCalls(), 0);
                    EXPECT_FALSE(HasLog());
                    continue;
                }
                const bool two_buttons = second != 0;
                // The result is 1 only for the first of two buttons: Yes gives 1 and No gives 0. A
                // box with just OK gives 0, although OK is its first button.
                EXPECT_EQ(result, two_buttons && answer == first ? 1 : 0);
                EXPECT_EQ(EndRunModeCalls(), row.error ? 2 : 1);
                EXPECT_EQ(ComposeCalls(), 1);
                // Only the error boxes trace, and only in development mode.
                EXPECT_EQ(debugtest::WithoutStamps(Log()), row.error ? std::string(kTrace) + "\n" : "");
            }
        }
    }
}

TEST_F(BoxCommands, BoxesAreOwnedByTheMainWindowAndCaptionedWithItsTitle) {
    platform::WNDCLASS cls;
    cls.lpfnWndProc = MainWindowProc;
    cls.className = "SORVEK_EXEC_CLASS";
    platform::RegisterClass(cls);
    // The class must be registered before the window is created, and the window set as main window
    // before Run. The title's bytes, 0x5C among them, have to arrive in the caption unchanged.
    platform::HWND w = platform::CreateWindowEx(0, "SORVEK_EXEC_CLASS", "\x83\x5C\x83\x74\x83\x67", 0, 0, 0, 640,
                                                480, nullptr, false);
    SetMainWindow(w);
    hl::ExpectBox({kValues, "\x83\x5C\x83\x74\x83\x67", 0x04, platform::IDNO});
    EXPECT_EQ(Run(0x693d9729), 0);
    ASSERT_FALSE(hl::ShownBoxes().empty());
    EXPECT_EQ(hl::ShownBoxes().back().owner, w);
}

// No box is expected anywhere in this test, so one shown by the command would fail it in either
// mode.
TEST_F(BoxCommands, DebugTraceWritesTheLogOnlyInDevelopmentMode) {
    EXPECT_EQ(Run(0xf3679c34), 0);
    EXPECT_EQ(debugtest::WithoutStamps(Log()), std::string(kTrace) + "\n");
    EXPECT_EQ(EndRunModeCalls(), 0);
    std::filesystem::remove(save_root / "debugout.log");
    Release(true);
    EXPECT_EQ(Run(0xf3679c34), 0);
    EXPECT_FALSE(HasLog());
}

TEST_F(BoxCommands, DebugTraceBoxShowsAndCopiesTheTrace) {
    // The known text makes it visible whether the command replaced the clipboard or left it alone.
    hl::SetClipboardUtf8(std::string("before"));
    hl::ExpectBox({kTrace, "", 0x10, platform::IDOK});
    EXPECT_EQ(Run(0xdcc0d033), 0);
    EXPECT_EQ(hl::ClipboardUtf8(), kTrace);
    EXPECT_EQ(debugtest::WithoutStamps(Log()), std::string(kTrace) + "\n");
    EXPECT_EQ(EndRunModeCalls(), 1);
    EXPECT_EQ(ComposeCalls(), 1);
    // Release mode makes no trace: no box, nothing on the clipboard.
    hl::SetClipboardUtf8(std::string("before"));
    Release(true);
    EXPECT_EQ(Run(0xdcc0d033), 0);
    EXPECT_EQ(hl::ClipboardUtf8(), "before");
}

// The value text: each argument by type with one blank, the first argument
// first; arrays by their kind; a long text cut at a whole character.
TEST_F(BoxCommands, ValueText) {
    struct Row {
        const char* name;
        // A function rather than a ready vector, so that a row's strings and arrays are made just
        // before they are pushed.
        std::vector<TScriptValue> (*cells)();  // last argument first, as pushed
        std::string text;
    };
    const Row rows[] = {
        {"int float string", [] { return std::vector<TScriptValue>{MakeString("a"), MakeFloat(2.5f), MakeInt(1)}; },
         "1 2.500000 a "},
        {"negative and tiny", [] { return std::vector<TScriptValue>{MakeFloat(-0.0000004f), MakeInt(-7)}; },
         "-7 -0.000000 "},
        {"arrays",
         [] {
             std::vector<TScriptValue> v;
             // The string array is pushed first and the int array last, so the expected text lists
             // them the other way round.
             for (uint16_t k : {kTypeStringArray, kTypeFloatArray, kTypeIntArray}) {
                 TScriptValue c{};
                 c.type = k;
                 c.scope = kScopeLocal;
                 c.arr = NewArray(k, 0, 0, 2);
                 v.push_back(c);
             }
             return v;
         },
         "[INT_ARRAY] [FIXED_ARRAY] [STRING_ARRAY] "},
        {"none", [] { return std::vector<TScriptValue>{}; }, ""},
    };
    for (const Row& row : rows) {
        const int32_t base = Sp();
        const std::vector<TScriptValue> cells = row.cells();
        for (const TScriptValue& c : cells) PushValue(c);
        // Formatting must not pop anything: the second call below reads the same cells again.
        EXPECT_EQ(FormatStackValues(static_cast<int32_t>(cells.size())), row.text) << row.name;
        // Asking for more cells than the frame holds stops at the frame.
        EXPECT_EQ(FormatStackValues(static_cast<int32_t>(cells.size()) + 5), row.text) << row.name;
        while (Sp() > base) PopValue();
    }
    // The single "x" puts each two-byte character at an odd offset. The text is 2401 bytes long,
    // and the limit of 1 + 2 * 1023 = 2047 ends between two characters; one byte more would halve
    // the next.
    std::string long_text = "x";
    for (int i = 0; i < 1200; ++i) long_text += "\x83\x41";
    PushValue(MakeString(long_text));
    const std::string cut = FormatStackValues(1);
    EXPECT_EQ(cut.size(), kDebugTextLimit);  // "x" + 1023 whole characters
    EXPECT_EQ(cut, long_text.substr(0, kDebugTextLimit));
    PopValue();
}

// ".kvo" becomes ".kvs" everywhere in a trace, values included.
TEST_F(BoxCommands, TraceNamesTheSourceFiles) {
    PushValue(MakeString("x.kvo"));
    char text[64];
    // The filler shows whether DumpCallChain wrote to the buffer at all, which matters for the
    // release mode check at the end.
    std::memset(text, '#', sizeof text);
    // Without an instruction pointer the frame has no script or line to report, so its entry in
    // the trace is just "(0)".
    thread->frames[0].ip = nullptr;
    DumpCallChain(1, text, sizeof text);
    EXPECT_STREQ(text, "x.kvs \n(0)\n-------------------");
    PopValue();
    Release(true);
    std::memset(text, '#', sizeof text);
    DumpCallChain(0, text, sizeof text);
    EXPECT_EQ(text[0], '#');  // release mode leaves the buffer alone
}

}  // namespace
