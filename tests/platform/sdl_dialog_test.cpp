// Dialogs on the SDL2 backend (dummy video driver): the dialog is drawn as
// an ImGui modal over its owner, and real key and mouse events reach its
// procedure as the system's messages.
#include <gtest/gtest.h>

#include <cstdlib>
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
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        engine::ResetMainWindowForTests();
        if (!Init(BackendKind::Sdl)) SORVEK_SKIP_MISSING() << "SDL2 video does not start here";
        ASSERT_TRUE(AddDialogTemplates("DIALOG SDL_TEST w=300 t\nCHECK 101 - box\nEDIT 141 max=8 \n"
                                       "COMBO 151 - \nBUTTON 1 default OK\nBUTTON 2 same Cancel\n"));
    }
    void TearDown() override {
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
        EXPECT_EQ(g_commands, std::vector<int>{static_cast<int>(row.result)}) << row.name;
        EXPECT_FALSE(sdltest::BoxOpen());
    }
    // The keys never reached the owner.
    for (auto& k : g_keys) EXPECT_NE(k.vk, VK_ESCAPE);
}

}  // namespace
