/*
 * Checks the engine's message boxes against a headless platform that answers them from a queue of
 * expectations. A test queues the expected box first and then calls the engine function, which
 * shows it and acts on the answer. Boxes from a worker thread are handed to the main thread and
 * appear when that thread pumps messages. Hooks are plain functions, so they report through
 * globals or stderr, and cases where Cancel ends the program run as death tests.
 */
#include "engine/system/msgbox.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "engine/system/mainwindow.h"
#include "platform/headless.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace platform;
namespace hl = platform::headless;

class MessageBoxTest : public testsupport::HeadlessTest {};

int g_leaveFullScreenCalls = 0;
int g_preDialogCalls = 0;
void CountLeaveFullScreen() { ++g_leaveFullScreenCalls; }
void CountPreDialog() { ++g_preDialogCalls; }

// The flags combine the platform's constants: 0x40015 is topmost 0x40000, error icon 0x10 and
// retry/cancel buttons 5, while 0x24 is question icon 0x20 and yes/no buttons 4. Each box calls
// one of the two hooks, not both.
TEST_F(MessageBoxTest, EachBoxHasItsFlagsHookAndClipboardRule) {
    struct Row {
        const char* name;
        void (*show)(const char*);
        UINT flags;
        bool leaveFullScreen;  // else the pre-dialog hook
        bool clipboard;
        int answer;
    };
    const Row rows[] = {
        {"retry/cancel", [](const char* t) { engine::ShowRetryCancelBox("%s", t); }, 0x40015, true, true, IDRETRY},
        {"error", [](const char* t) { engine::ShowErrorBox("%s", t); }, 0x40010, true, true, IDOK},
        {"warning", [](const char* t) { engine::ShowWarningBox("%s", t); }, 0x40030, false, true, IDOK},
        {"info", [](const char* t) { engine::ShowInfoBox("%s", t); }, 0x40000, false, false, IDOK},
        {"yes/no", [](const char* t) { engine::AskYesNo("%s", t); }, 0x24, false, false, IDYES},
    };
    HWND w = MakeMainWindow(640, 480, "\x83\x5C\x83\x74\x83\x67 title");  // "ソフト title"
    engine::SetLeaveFullScreenHook(CountLeaveFullScreen);
    engine::SetPreDialogHook(CountPreDialog);
    for (const Row& row : rows) {
        g_leaveFullScreenCalls = g_preDialogCalls = 0;
        // A known old text, so that a box that leaves the clipboard alone can be told from one
        // that copies its message.
        hl::SetClipboardUtf8(std::string("before"));
        // The list of shown boxes grows over the rows, so the check below compares with the count
        // before this one.
        size_t shown = hl::ShownBoxes().size();
        hl::ExpectBox({"message 42", "\x83\x5C\x83\x74\x83\x67 title", row.flags, row.answer});
        row.show("message 42");
        ASSERT_EQ(hl::ShownBoxes().size(), shown + 1) << row.name;
        EXPECT_EQ(hl::ShownBoxes().back().owner, w) << row.name;
        EXPECT_EQ(g_leaveFullScreenCalls, row.leaveFullScreen ? 1 : 0) << row.name;
        EXPECT_EQ(g_preDialogCalls, row.leaveFullScreen ? 0 : 1) << row.name;
        EXPECT_EQ(hl::ClipboardUtf8(), row.clipboard ? "message 42" : "before") << row.name;
    }
}

TEST_F(MessageBoxTest, FormatsPrintfStyleAndCutsAt1024Bytes) {
    MakeMainWindow();
    hl::ExpectBox({"Ffopen : \x83\x74\x83\x40\x83\x43\x83\x8B[a.png] 12", "", -1, IDOK});
    engine::ShowInfoBox("Ffopen : \x83\x74\x83\x40\x83\x43\x83\x8B[%s] %d", "a.png", 12);
    std::string big(2000, 'q');
    // The limit of 1024 bytes includes the terminating zero, which leaves 1023 for text. The -1
    // accepts any flags.
    hl::ExpectBox({std::string(1023, 'q'), "", -1, IDOK});
    engine::ShowInfoBox("%s", big.c_str());
}

// 511 double-byte characters fill 1022 bytes, and the next would need bytes 1023 and 1024, so it
// is dropped whole. In the last row the final 0x81 is a trail byte: judged alone it would look
// like a lead and be cut off, so characters have to be followed from the start.
TEST_F(MessageBoxTest, ALongTextIsCutAtAWholeCharacter) {
    MakeMainWindow();
    const std::string kana = "\x83\x41";  // ア
    struct Row {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Row rows[] = {
        // 550 double-byte characters: byte 1023 would be a lead byte alone.
        {"double-byte only", [&] { std::string t; for (int i = 0; i < 550; ++i) t += kana; return t; }(),
         [&] { std::string t; for (int i = 0; i < 511; ++i) t += kana; return t; }()},
        // One single byte first: the 1023rd byte ends a character.
        {"shifted by one", [&] { std::string t = "x"; for (int i = 0; i < 550; ++i) t += kana; return t; }(),
         [&] { std::string t = "x"; for (int i = 0; i < 511; ++i) t += kana; return t; }()},
        {"exactly 1023 bytes stays whole", std::string(1021, 'q') + kana, std::string(1021, 'q') + kana},
        {"a trail byte that looks like a lead stays paired", std::string(1021, 'q') + "\x81\x81" + "tail",
         std::string(1021, 'q') + "\x81\x81"},
    };
    for (const Row& row : rows) {
        hl::ExpectBox({row.shown, "", -1, IDOK});
        engine::ShowInfoBox("%s", row.text.c_str());
        // Nothing left in the queue means the box appeared with the expected text and used up its
        // expectation.
        EXPECT_EQ(hl::PendingBoxExpectations(), 0u) << row.name;
        EXPECT_LE(row.shown.size(), 1023u) << row.name;
    }
}

// Errors can come up before there is a main window; the box is then shown without an owner instead
// of being lost.
TEST_F(MessageBoxTest, BeforeTheWindowExistsBoxesHaveNoOwnerAndNoCaption) {
    hl::ExpectBox({"early", "", 0x40010, IDOK});
    engine::ShowErrorBox("early");
    ASSERT_EQ(hl::ShownBoxes().size(), 1u);
    EXPECT_EQ(hl::ShownBoxes()[0].owner, nullptr);
    EXPECT_EQ(hl::ShownBoxes()[0].caption, "");
}

TEST_F(MessageBoxTest, AskYesNoAnswers) {
    MakeMainWindow();
    hl::ExpectBox({"q", "", -1, IDYES});
    EXPECT_EQ(engine::AskYesNo("q"), 1);
    hl::ExpectBox({"q", "", -1, IDNO});
    EXPECT_EQ(engine::AskYesNo("q"), 0);
}

TEST_F(MessageBoxTest, UnexpectedBoxesAnswerTheSafeWay) {
    MakeMainWindow();
    // Removes the handler for unexpected boxes, so that the platform's default answer applies.
    hl::SetUnexpectedBoxHandler(nullptr);  // this test wants them
    EXPECT_EQ(engine::AskYesNo("nobody expects this"), 0);
    EXPECT_EQ(hl::ShownBoxes().back().answer, IDNO);
    EXPECT_FALSE(hl::ShownBoxes().back().expected);
    struct Row {
        UINT flags;
        int answer;
    };
    // An unattended box gets the answer that declines where there is one: Cancel before No, and OK
    // just for a box with nothing else. The error icon is mixed in to show that the choice depends
    // on the button bits alone.
    for (Row r : {Row{MB_OK, IDOK}, Row{MB_OKCANCEL, IDCANCEL}, Row{MB_RETRYCANCEL, IDCANCEL}, Row{MB_YESNO, IDNO},
                  Row{MB_YESNOCANCEL, IDCANCEL}})
        EXPECT_EQ(DefaultBoxAnswer(r.flags | MB_ICONERROR), r.answer) << r.flags;
}

void ExitHookPrints() { std::fprintf(stderr, "exit hook ran\n"); }

// Cancel does not return to the caller: the exit hook runs first, then the exit handlers, and the
// process ends with -1. The expected text spans both lines, so it checks their order too.
TEST_F(MessageBoxTest, RetryCancelCancelRunsTheExitHookAndEndsWithMinusOne) {
    MakeMainWindow();
    EXPECT_EXIT(
        {
            engine::SetExitHook(ExitHookPrints);
            AddExitHandler([] { std::fprintf(stderr, "then the exit handlers\n"); });
            hl::ExpectBox({"", "", -1, IDCANCEL});
            engine::ShowRetryCancelBox("Ffopen : %s", "x.dat");
            std::_Exit(77);
        },
        ::testing::ExitedWithCode(255), "exit hook ran\nthen the exit handlers");
    // Retry returns to the caller, who retries.
    hl::ExpectBox({"again", "", -1, IDRETRY});
    // Getting past this call is the check: Retry must not end the process.
    engine::ShowRetryCancelBox("again");
}

int g_appMessages = 0;
int CountsApp(HWND, UINT m, WPARAM, LPARAM) {
    if (m == WM_APP) ++g_appMessages;
    return 0;
}

TEST_F(MessageBoxTest, PostedMessagesKeepFlowingBehindABox) {
    HWND w = MakeMainWindow();
    engine::AddMessageHandler(CountsApp);
    Drain();
    g_appMessages = 0;
    PostMessage(w, WM_APP, 0, 0);
    // A start value the counter cannot have, which would show that the loop hook did not run.
    int seenInBox = -1;
    // Reads the counter while the box is still open; the 1 shows that the box's own loop delivered
    // the message, not a later pump.
    hl::SetBoxLoopHook([&] { seenInBox = g_appMessages; });
    hl::ExpectBox({"wait", "", -1, IDOK});
    engine::ShowInfoBox("wait");
    EXPECT_EQ(seenInBox, 1);
}

// A worker's call queues its box and returns at once. AskYesNo therefore gives the worker 0, even
// though the main thread's box is later answered with Yes.
TEST_F(MessageBoxTest, ABoxFromAnotherThreadIsShownByTheMainThread) {
    MakeMainWindow();
    Drain();
    std::atomic<bool> returned{false};
    int workerAnswer = -5;
    std::thread worker([&] {
        EXPECT_FALSE(engine::CanWaitForBox());
        engine::ShowErrorBox("stream %d failed", 3);
        workerAnswer = engine::AskYesNo("question from a worker");
        returned = true;
    });
    // The main thread pumps nothing until the join is over, so a worker that waited for its answer
    // would hang the test here.
    worker.join();  // the worker never waited for an answer
    EXPECT_TRUE(returned);
    EXPECT_EQ(workerAnswer, 0);
    EXPECT_TRUE(engine::CanWaitForBox());
    EXPECT_TRUE(hl::ShownBoxes().empty());
    // The second hand-over is dispatched by the first box's own loop, so it
    // opens above the first and is answered first.
    hl::ExpectBox({"question from a worker", "", 0x24, IDYES});
    hl::ExpectBox({"stream 3 failed", "", 0x40010, IDOK});
    engine::PumpMessages();
    EXPECT_EQ(hl::ShownBoxes().size(), 2u);
}

std::thread::id g_mainId;
// Prints which thread it runs on, and the death test matches that text.
void ExitHookChecksThread() {
    std::fprintf(stderr, std::this_thread::get_id() == g_mainId ? "hook on main\n" : "hook on worker\n");
}

// The worker has already ended when the box is shown, so Cancel is handled by the main thread,
// inside PumpMessages, and the exit hook runs there.
TEST_F(MessageBoxTest, CancelOfAWorkersRetryBoxEndsTheProgramOnTheMainThread) {
    MakeMainWindow();
    EXPECT_EXIT(
        {
            g_mainId = std::this_thread::get_id();
            engine::SetExitHook(ExitHookChecksThread);
            std::thread([] { engine::ShowRetryCancelBox("Ffopen : %s", "voice.ogg"); }).join();
            hl::ExpectBox({"Ffopen : voice.ogg", "", -1, IDCANCEL});
            engine::PumpMessages();
            std::_Exit(77);
        },
        ::testing::ExitedWithCode(255), "hook on main");
}

// Boxes from workers open on top of each other, each inside the loop of the one before, so a limit
// keeps that nesting shallow. Of 50 requests at most four are shown, but at least one must be.
TEST_F(MessageBoxTest, AFloodOfWorkerBoxesIsBounded) {
    MakeMainWindow();
    // No expectations are queued here, so these boxes take the default answer instead of going to
    // a handler.
    hl::SetUnexpectedBoxHandler(nullptr);
    std::thread([] {
        for (int i = 0; i < 50; ++i) engine::ShowWarningBox("again %d", i);
    }).join();
    engine::PumpMessages();
    EXPECT_LE(hl::ShownBoxes().size(), 4u);
    EXPECT_GE(hl::ShownBoxes().size(), 1u);
}

}  // namespace
