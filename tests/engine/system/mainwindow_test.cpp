/*
 * Drives the main window's message handlers, pump, caption and clipboard functions on the headless
 * platform. A handler returns 1 to claim a message and 0 to let it pass, and may set the value
 * that SendMessage gives back. The handlers are plain functions, so they record what they saw in
 * globals, which the cases that read them clear first. Cases with several rows over one window
 * reset the engine's state and set the window again for each row. The quit case ends the process
 * and therefore runs as a death test.
 */
#include "engine/system/mainwindow.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/headless.h"
#include "platform/message.h"
#include "platform/process.h"
#include "platform/window.h"
#include "tests/support/headless_fixture.h"

namespace {

using namespace platform;
using engine::AddMessageHandler;
using engine::RemoveMessageHandler;
using engine::SetHandlerResult;

class MainWindowTest : public testsupport::HeadlessTest {};

std::vector<std::string> g_log;

// Reacts to WM_APP alone, so that messages the window receives for other reasons leave no trace in
// the log.
int LogA(HWND, UINT m, WPARAM, LPARAM) {
    if (m == WM_APP) g_log.push_back("A");
    return 0;
}
int LogB(HWND, UINT m, WPARAM, LPARAM) {
    if (m == WM_APP) g_log.push_back("B");
    return 0;
}
int LogC(HWND, UINT m, WPARAM, LPARAM) {
    if (m == WM_APP) g_log.push_back("C");
    return 0;
}
int HandledNoResult(HWND, UINT m, WPARAM, LPARAM) { return m == WM_APP ? 1 : 0; }
int HandledWithFive(HWND, UINT m, WPARAM, LPARAM) {
    if (m != WM_APP) return 0;
    // The result is stored apart from the return value, which says only whether the message was
    // claimed.
    SetHandlerResult(5);
    return 1;
}
// Changes the handler table while the window procedure is still walking it.
int RemovesItself(HWND, UINT m, WPARAM, LPARAM) {
    if (m != WM_APP) return 0;
    g_log.push_back("self");
    RemoveMessageHandler(RemovesItself);
    return 0;
}
int RemovesFirst(HWND, UINT m, WPARAM, LPARAM) {
    if (m != WM_APP) return 0;
    g_log.push_back("removesFirst");
    RemoveMessageHandler(LogA);
    return 0;
}

// The value and the claim may come from different handlers, in either order: 5 survives a later
// claim that sets nothing. A claim without a value gives 0.
TEST_F(MainWindowTest, ResultIsTheSetValueWhenAnyHandlerClaims) {
    HWND w = MakeMainWindow();
    struct Row {
        const char* name;
        std::vector<engine::TMessageHandler> handlers;
        LRESULT expected;
    };
    const Row rows[] = {
        {"two claim, second sets 5", {HandledNoResult, HandledWithFive}, 5},
        {"first sets 5, second claims", {HandledWithFive, HandledNoResult}, 5},
        {"claims without a result", {HandledNoResult}, 0},
        {"nobody claims: default procedure", {LogA}, 0},
    };
    for (const Row& row : rows) {
        // Empties the handler table, so that each add below returns 0 even for a handler that an
        // earlier row used.
        engine::ResetMainWindowForTests();
        engine::SetMainWindow(w);
        for (auto h : row.handlers) EXPECT_EQ(AddMessageHandler(h), 0) << row.name;
        EXPECT_EQ(SendMessage(w, WM_APP, 0, 0), row.expected) << row.name;
    }
}

// Claims the hit test without setting a result, so the answer 0 can be told from the default
// HTCLIENT, which is 1.
int ClaimsNcHitTest(HWND, UINT m, WPARAM, LPARAM) { return m == WM_NCHITTEST ? 1 : 0; }

TEST_F(MainWindowTest, ClaimedMessageNeverReachesTheDefaultProcedure) {
    HWND w = MakeMainWindow();
    // Unclaimed, the default procedure answers a hit test in the client area.
    POINT p{10, 10};
    // WM_NCHITTEST carries screen coordinates, so the client point has to be converted first.
    ClientToScreen(w, &p);
    EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), HTCLIENT);
    AddMessageHandler(ClaimsNcHitTest);
    EXPECT_EQ(SendMessage(w, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)), 0);
}

// 0 means the table changed, 1 that it did not: the handler was already there, was not there to
// remove, or was null.
TEST_F(MainWindowTest, AddAndRemoveAreIdempotent) {
    EXPECT_EQ(AddMessageHandler(LogA), 0);
    EXPECT_EQ(AddMessageHandler(LogA), 1);
    EXPECT_EQ(RemoveMessageHandler(LogA), 0);
    EXPECT_EQ(RemoveMessageHandler(LogA), 1);
    EXPECT_EQ(AddMessageHandler(nullptr), 1);
}

int g_calls = 0;
// Each N makes a separate function with its own address; adding one function repeatedly would be
// refused as a duplicate.
template <int N>
int Numbered(HWND, UINT m, WPARAM, LPARAM) {
    if (m == WM_APP) ++g_calls;
    return 0;
}

TEST_F(MainWindowTest, TableHoldsTwoHundredFiftySixHandlers) {
    // Distinct handler addresses: a table of lambdas converted to pointers.
    HWND w = MakeMainWindow();
    g_calls = 0;
    std::vector<engine::TMessageHandler> hs;
    // Unpacks 0 to 256 into 257 handlers, one more than the table holds.
    [&]<int... I>(std::integer_sequence<int, I...>) { (hs.push_back(&Numbered<I>), ...); }
    (std::make_integer_sequence<int, 257>{});
    for (int i = 0; i < 256; ++i) EXPECT_EQ(AddMessageHandler(hs[i]), 0) << i;
    // The refused handler must not push out an earlier one: the message below still makes 256
    // calls.
    EXPECT_EQ(AddMessageHandler(hs[256]), 1);
    SendMessage(w, WM_APP, 0, 0);
    EXPECT_EQ(g_calls, 256);
}

// In the second row LogA, RemovesFirst and LogB sit at 0, 1 and 2. If the removal moved LogB down
// to 1 while the walk went on to 2, LogB would be missed. The second pass shows that the removal
// lasted.
TEST_F(MainWindowTest, RemovingDuringTheWalkSkipsNobody) {
    HWND w = MakeMainWindow();
    struct Row {
        const char* name;
        std::vector<engine::TMessageHandler> handlers;
        std::vector<std::string> firstPass, secondPass;
    };
    const Row rows[] = {
        {"handler removes itself", {LogA, RemovesItself, LogB, LogC}, {"A", "self", "B", "C"}, {"A", "B", "C"}},
        {"handler removes an earlier one", {LogA, RemovesFirst, LogB}, {"A", "removesFirst", "B"}, {"removesFirst", "B"}},
    };
    for (const Row& row : rows) {
        engine::ResetMainWindowForTests();
        engine::SetMainWindow(w);
        for (auto h : row.handlers) AddMessageHandler(h);
        g_log.clear();
        SendMessage(w, WM_APP, 0, 0);
        EXPECT_EQ(g_log, row.firstPass) << row.name;
        g_log.clear();
        SendMessage(w, WM_APP, 0, 0);
        EXPECT_EQ(g_log, row.secondPass) << row.name;
    }
}

// Sets 7 before it sends the inner message, whose own run through this handler sets 9. With one
// result shared by both levels, the outer message would return 9.
int SendsInner(HWND h, UINT m, WPARAM, LPARAM) {
    if (m == WM_APP) {
        SetHandlerResult(7);
        EXPECT_EQ(SendMessage(h, WM_APP + 1, 0, 0), 9);
        return 1;
    }
    if (m == WM_APP + 1) {
        SetHandlerResult(9);
        return 1;
    }
    return 0;
}

TEST_F(MainWindowTest, NestedMessageKeepsTheOuterResult) {
    HWND w = MakeMainWindow();
    AddMessageHandler(SendsInner);
    EXPECT_EQ(SendMessage(w, WM_APP, 0, 0), 7);
}

int SeesDestroy(HWND, UINT m, WPARAM, LPARAM) {
    if (m == WM_DESTROY) g_log.push_back("destroy");
    return 0;
}

// The window procedure deals with WM_DESTROY before the handlers get a turn, and posts a quit
// message with code 0.
TEST_F(MainWindowTest, DestroyPostsQuitAndReachesNoHandler) {
    HWND w = MakeMainWindow();
    AddMessageHandler(SeesDestroy);
    g_log.clear();
    DestroyWindow(w);
    EXPECT_TRUE(g_log.empty());
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, WM_QUIT);
    EXPECT_EQ(m.wParam, 0u);
}

// Registered messages have numbers from 0xC000 up; 0x9002 lies below them and takes the ordinary
// way to the handlers.
int CountsRegistered(HWND, UINT m, WPARAM, LPARAM) {
    if (m >= 0xC000) g_log.push_back("registered");
    if (m == 0x9002) g_log.push_back("compiler");
    return 0;
}

TEST_F(MainWindowTest, PumpCountsRegisteredMessagesWithoutDispatching) {
    HWND w = MakeMainWindow();
    // Empties the queue of what creating the window left there, which would otherwise add to the
    // count of 2.
    Drain();
    AddMessageHandler(CountsRegistered);
    g_log.clear();
    UINT reg = RegisterWindowMessage("SomeBroadcast");
    EXPECT_GE(reg, 0xC000u);
    PostMessage(w, reg, 0, 0);
    PostMessage(w, 0x9002, 0, 0);
    // Both messages are counted although just one reaches the handler, so the return value is not
    // the number of dispatched messages.
    EXPECT_EQ(engine::PumpMessages(), 2);
    EXPECT_EQ(g_log, std::vector<std::string>{"compiler"});
    EXPECT_EQ(engine::PumpMessages(), 0);
}

// The exit handler's line in stderr shows that the pump leaves by the orderly exit path. A code of
// -1 appears as status 255; 77 would mean that the pump returned.
TEST_F(MainWindowTest, PumpEndsTheProcessOnQuitWithItsCode) {
    struct Row {
        int code;
        int status;
    };
    for (Row row : {Row{0, 0}, Row{3, 3}, Row{-1, 255}}) {
        EXPECT_EXIT(
            {
                AddExitHandler([] { std::fprintf(stderr, "exit handler ran\n"); });
                PostQuitMessage(row.code);
                engine::PumpMessages();
                std::fprintf(stderr, "pump returned\n");
                std::_Exit(77);
            },
            ::testing::ExitedWithCode(row.status), "exit handler ran")
            << row.code;
    }
}

TEST_F(MainWindowTest, CaptionIsTheCurrentTitleCutToWholeCharacters) {
    // With no window yet, the caption is an empty string and not null.
    EXPECT_STREQ(engine::GetMainWindowCaption(), "");
    HWND w = MakeMainWindow(640, 480, "first");
    EXPECT_STREQ(engine::GetMainWindowCaption(), "first");
    SetWindowText(w, "KATAZUKE");
    EXPECT_STREQ(engine::GetMainWindowCaption(), "KATAZUKE");
    // 258 ASCII bytes then a double-byte character: it does not fit in 259.
    std::string longTitle(258, 'x');
    // Together 260 bytes. A cut at 259 would keep 0x83, a lead byte without its partner, so the
    // whole character goes.
    longTitle += "\x83\x5C";
    SetWindowText(w, longTitle);
    EXPECT_EQ(std::string(engine::GetMainWindowCaption()), std::string(258, 'x'));
}

// The append flag is set by CopyTextToClipboard and used up by the next append, whether or not the
// old text could be kept.
TEST_F(MainWindowTest, ClipboardAppendSequence) {
    MakeMainWindow();
    // The key C puts the log text; the first error box appends; the second
    // replaces (the flag was used up).
    EXPECT_EQ(engine::CopyTextToClipboard("log\r\n\r\n"), 0);
    EXPECT_EQ(engine::AppendTextToClipboard("first error"), 0);
    EXPECT_EQ(headless::ClipboardUtf8(), "log\r\n\r\nfirst error");
    EXPECT_EQ(engine::AppendTextToClipboard("second error"), 0);
    EXPECT_EQ(headless::ClipboardUtf8(), "second error");
}

// Old and new text together may have at most 4095 bytes: 4000 + 95 fits, 4000 + 96 does not, and
// then the old text is dropped rather than cut. New text that is too long by itself is cut to
// 4095.
TEST_F(MainWindowTest, ClipboardAppendLimits) {
    struct Row {
        const char* name;
        std::optional<std::string> clipboardUtf8;
        std::string added;
        std::string expected;
    };
    const std::string big(4000, 'a');
    const Row rows[] = {
        {"fits: 4000 + 95 < 4096", big, std::string(95, 'b'), big + std::string(95, 'b')},
        {"does not fit: new text alone", big, std::string(96, 'b'), std::string(96, 'b')},
        {"empty clipboard", std::nullopt, "x", "x"},
        {"new text cut to 4095", std::string("z"), std::string(5000, 'c'), std::string(4095, 'c')},
        // The text is CP932 in the program: the clipboard's Japanese comes back intact.
        {"japanese", std::string("\xE3\x82\xBD"), "\x83\x5C", "\xE3\x82\xBD\xE3\x82\xBD"},
    };
    for (const Row& row : rows) {
        headless::SetClipboardUtf8(row.clipboardUtf8);
        engine::CopyTextToClipboard("");  // sets the append flag
        // The copy above overwrote the clipboard with its empty text, so the row's content is put
        // back before the append.
        headless::SetClipboardUtf8(row.clipboardUtf8);
        engine::AppendTextToClipboard(row.added.c_str());
        EXPECT_EQ(headless::ClipboardUtf8().value_or("<none>"), row.expected) << row.name;
    }
}

}  // namespace
