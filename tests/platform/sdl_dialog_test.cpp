// Dialogs on the SDL2 backend (dummy video driver): the dialog is drawn as
// an ImGui modal over its owner, and real key and mouse events reach its
// procedure as the system's messages.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <vector>

#include "platform/clock.h"
#include "platform/dialog.h"
#include "platform/sdl_test.h"
#include "tests/platform/sdl_support.h"
#include "tests/support/missing_tool.h"

namespace {

using namespace platform;
using namespace sdlsupport;

std::vector<int> g_commands;

// Notes each command id in turn. OK and Cancel also end the dialog with their own id, which
// becomes the result of DialogBoxParam; other commands leave it open.
intptr_t LogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        SendDlgItemMessage(dlg, 151, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("mode"));
        return 1;
    }
    if (message != WM_COMMAND) return 0;
    g_commands.push_back(LOWORD(wParam));
    if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dlg, LOWORD(wParam));
    return 1;
}

class SdlDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to be set before Init, because SDL reads the variable when its video part starts.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        engine::ResetMainWindowForTests();
        if (!Init(BackendKind::Sdl)) SORVEK_SKIP_MISSING() << "SDL2 video does not start here";
        // Control 151 is the combo box that LogProc fills. Buttons 1 and 2 have the values of IDOK
        // and IDCANCEL, which is how Return and Escape arrive as those commands.
        ASSERT_TRUE(AddDialogTemplates("DIALOG SDL_TEST w=300 t\nCHECK 101 - box\nEDIT 141 max=8 \n"
                                       "COMBO 151 - \nBUTTON 1 default OK\nBUTTON 2 same Cancel\n"));
    }
    void TearDown() override {
        // The hooks refer to locals of the test body, which are gone by now, so the hook is
        // dropped before anything else is taken down.
        sdltest::SetBoxLoopHook(nullptr);
        engine::ResetMainWindowForTests();
        Shutdown();
    }
};

TEST_F(SdlDialogTest, KeysReachTheProcedureAsTheDefaultButtonAndCancel) {
    HWND w = MakePatternWindow(0, 0, 480, 360, "owner");
    struct Row {
        const char* name;
        UINT key;
        intptr_t result;
    };
    for (Row row : {Row{"return", VK_RETURN, IDOK}, Row{"escape", VK_ESCAPE, IDCANCEL}}) {
        g_commands.clear();
        bool drawn = false;
        // DialogBoxParam does not return until the dialog ends, so the test acts from inside its
        // loop. By the third turn the dialog should be on screen: the client must differ from the
        // owner's pattern. Then the key goes down and up.
        sdltest::SetBoxLoopHook([&](int turn) {
            if (turn == 3) {
                auto f = ReadBackClient(w);
                drawn = f && !CompareWithPattern(*f).empty();
                sdltest::PushKey(row.key, true);
                sdltest::PushKey(row.key, false);
            }
            ASSERT_LT(turn, 500) << "the dialog was never answered";
        });
        EXPECT_EQ(DialogBoxParam("SDL_TEST", w, LogProc, 0), row.result) << row.name;
        EXPECT_TRUE(drawn) << row.name;
        // Exactly one command for each press and release.
        EXPECT_EQ(g_commands, std::vector<int>{static_cast<int>(row.result)}) << row.name;
        EXPECT_FALSE(sdltest::BoxOpen());
    }
    // The keys never reached the owner.
    for (auto& k : g_keys) EXPECT_NE(k.vk, VK_ESCAPE);
}

// Handles no message, so the notice relies wholly on the default behaviour.
intptr_t Quiet(HWND, UINT, WPARAM, LPARAM) { return 0; }

// Pixels of a read-back frame that are light (the dialog's face) or dark
// (its text).
int Pixels(const Surface& s, bool light) {
    int n = 0;
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) {
            const uint8_t* p = &s.pixels[static_cast<size_t>(y) * s.stride + x * 3];
            // Each channel must pass the limit by itself. Mid greys and strong colours count as
            // neither light nor dark.
            n += light ? (p[0] > 200 && p[1] > 200 && p[2] > 200) : (p[0] < 80 && p[1] < 80 && p[2] < 80);
        }
    return n;
}

TEST_F(SdlDialogTest, AnOwnerlessDialogBeforeAnyWindowHasAWindowOfItsOwnThenTheMainWindowTakesOver) {
    // Added beside the fixture's templates, so SDL_TEST is still there for the second half.
    ASSERT_TRUE(AddDialogTemplates("DIALOG SDL_NOTICE w=240 notice\nTEXT -1 center,h=2 working\\nplease wait\n"));
    HWND notice = CreateDialogParam("SDL_NOTICE", nullptr, Quiet, 0);
    ASSERT_NE(notice, nullptr);
    ShowWindow(notice, SW_SHOW);
    EXPECT_EQ(sdltest::NativeTitle(notice), "notice");
    std::optional<Surface> frame;
    // The face must cover more than half of the frame, and over 20 dark pixels stand for the text.
    // Without a frame it is false.
    auto drawn = [&] { return frame && Pixels(*frame, true) > frame->width * frame->height / 2 && Pixels(*frame, false) > 20; };
    // A modeless dialog has no loop of its own, so messages are pumped here until it has been
    // drawn. The frame is read again on each pass, and the tries are limited to 200.
    for (int i = 0; i < 200 && !drawn(); ++i) {
        engine::PumpMessages();
        Sleep(10);
        frame = ReadBackClient(notice);
    }
    ASSERT_TRUE(frame);
    EXPECT_TRUE(drawn()) << "its face and text in its own window";
    // The notice is gone before the main window is made, so the dialog that follows can only be
    // drawn inside its owner.
    DestroyWindow(notice);
    // The main window made afterwards draws dialogs itself.
    HWND w = MakePatternWindow(0, 0, 480, 360, "owner");
    sdltest::SetBoxLoopHook([&](int turn) {
        if (turn == 3) {
            sdltest::PushKey(VK_RETURN, true);
            sdltest::PushKey(VK_RETURN, false);
        }
        ASSERT_LT(turn, 500) << "the dialog was never answered";
    });
    EXPECT_EQ(DialogBoxParam("SDL_TEST", w, LogProc, 0), IDOK);
}

}  // namespace
