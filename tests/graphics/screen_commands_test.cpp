// The screen commands through CallBuiltin, as a script calls them.
#include "graphics/screen/screen_commands.h"
#include "graphics/screen/frontbuffer_commands.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/debug/save_path.h"
#include "engine/vm/builtin.h"
#include "engine/vm/thread.h"
#include "engine/vm/variables.h"
#include "graphics/pages/pixels.h"
#include "tests/graphics/screen_fixture.h"

using namespace graphics;

namespace {

// Runs the screen commands by id on a real script thread and checks the view, the dirty grids and
// the pushed result. SetUp builds what a command needs: the variable tables, a selected thread,
// the registered commands and a main window. Call then puts the arguments on that thread's stack,
// runs the builtin and takes the result off again. Commands given a bad page handle raise an error
// box, so a test must queue the answer with ExpectBox before it makes such a call.
class ScreenCommands : public screentest::ScreenTest {
protected:
    engine::TScriptThread* thread = nullptr;
    void SetUp() override {
        ScreenTest::SetUp();
        engine::InitVariableTable(engine::PersistentVariables, 0);
        engine::InitVariableTable(engine::GlobalVariables, engine::kInitialTableCapacity);
        thread = engine::CreateScriptThread(0);
        engine::SelectThread(thread);
        RegisterScreenCommands();
        MakeMainWindow(640, 480);
        // The error boxes these tests answer also write the debug log.
        engine::SetSaveRoot(dir.path.string());
    }
    void TearDown() override {
        engine::SetSaveRoot("");
        // The thread goes before the variable tables, and the base class comes last because it
        // takes down the platform that the rest was built on.
        engine::DestroyThread(thread);
        engine::FreeVariableTable(engine::PersistentVariables);
        engine::FreeVariableTable(engine::GlobalVariables);
        ScreenTest::TearDown();
    }
    // Arguments first to last; returns the int result.
    int32_t Call(uint32_t id, std::vector<engine::TScriptValue> args) {
        // Pushing from last to first leaves the first argument on top of the stack.
        for (auto it = args.rbegin(); it != args.rend(); ++it) engine::PushValue(*it);
        engine::CallBuiltin(id, static_cast<int32_t>(args.size()), 0);
        // The result must be read before the pop, as it lives in the stack slot that the pop gives
        // up.
        int32_t result = engine::GetStackTop()->i;
        engine::PopValue();
        return result;
    }
    static engine::TScriptValue I(int32_t v) { return engine::MakeInt(v); }
    static engine::TScriptValue F(float v) { return engine::MakeFloat(v); }
};

constexpr uint32_t kLock = 0xcf2b1e50, kUnlock = 0x6de6cdfc, kInvalidate = 0xdfd5599e, kShake = 0x171aee22,
                   kZoom = 0x4fa8483f, kSetView = 0x09c43040, kSetSize = 0x29098ec0, kFullWidth = 0xf63ed9ae,
                   kFullHeight = 0x2159ebe0;

TEST_F(ScreenCommands, LockUnlockAndInvalidate) {
    TPage* p = CreatePage24(100, 100, 0);
    TDirtyGrid* g = AddDirtyGridUser(p);
    EXPECT_EQ(Call(kLock, {}), 0);
    EXPECT_EQ(Call(kLock, {}), 0);
    EXPECT_EQ(Call(kUnlock, {}), 0);
    // Locks are counted: two locks and one unlock leave 1, so the page is still frozen and the
    // next invalidate marks nothing.
    EXPECT_EQ(GetUpdateFreeze(), 1);
    Call(kInvalidate, {I(static_cast<int32_t>(PageHandle(p)))});
    EXPECT_EQ(g->dirty, 0) << "locked";
    Call(kUnlock, {});
    // With a rectangle, a single pixel at (50, 80) marks just one of the six cells. The later call
    // with the handle alone marks the whole page.
    Call(kInvalidate, {I(static_cast<int32_t>(PageHandle(p))), I(50), I(80), I(1), I(1)});
    EXPECT_EQ(std::vector<int>(g->cells.begin(), g->cells.end()), (std::vector<int>{0, 0, 0, 0, 1, 0}));
    Call(kInvalidate, {I(static_cast<int32_t>(PageHandle(p)))});
    EXPECT_EQ(std::vector<int>(g->cells.begin(), g->cells.end()), (std::vector<int>{1, 1, 1, 1, 1, 1}));
    // Not a page: the script error box (Retry goes on).
    platform::headless::ExpectBox({"", "", 0x40015, platform::IDRETRY});
    // A handle that names no page still pushes 0 once the box is answered, so the script's stack
    // stays balanced.
    EXPECT_EQ(Call(kInvalidate, {I(12345)}), 0);
    ASSERT_FALSE(platform::headless::ShownBoxes().empty());
    EXPECT_NE(platform::headless::ShownBoxes().back().text.find(
                  "invalidate_rect : \x83\x79\x81\x5b\x83\x57\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1"),
              std::string::npos);
}

TEST_F(ScreenCommands, ShakeAndZoom) {
    TPage* front = CreatePage24(640, 480, 1);
    SetFrontPage(front);
    // The shake is set before the zooms so that the first row can show that a zoom clears it.
    Call(kShake, {I(5), I(-3)});
    EXPECT_EQ(GetScreenView().shake_x, 5);
    EXPECT_EQ(GetScreenView().shake_y, -3);
    // The factors are sums of powers of two, so they reach the command as floats without rounding;
    // 0.00390625 is 1 / 256.
    struct Row {
        float f;
        double scale;
    } rows[] = {{1.25f, 1.25}, {0.00390625f, 0.002}, {-0.00390625f, 1.0 /* v = -4: unscaled */}, {1.0f, 1.0}};
    for (const Row& r : rows) {
        Call(kZoom, {F(r.f)});
        EXPECT_DOUBLE_EQ(GetScreenView().x_scale, r.scale) << r.f;
        EXPECT_EQ(GetScreenView().origin_x, 0);
        EXPECT_EQ(GetScreenView().shake_x, 0);
        EXPECT_EQ(GetScreenView().display_width, 640);
    }
}

TEST_F(ScreenCommands, ViewAndSize) {
    TPage* front = CreatePage24(640, 480, 1);
    // Filled white first, because a new page might already be black and the check for clearing
    // would then prove nothing.
    GrpFillRect(front, TRect{0, 0, 640, 480}, 0xFFFFFF);
    SetFrontPage(front);
    Call(kSetView, {I(800), I(600), I(10), I(20)});
    EXPECT_EQ(GetScreenView().display_width, 800);
    EXPECT_EQ(GetScreenView().origin_x, 10);
    EXPECT_EQ(GetScreenView().origin_y, 20);
    EXPECT_EQ(GetScreenView().x_scale, 1.0);
    EXPECT_EQ(front->bits[0], 0) << "the front page is cleared";
    // A lambda without captures can still reach a static local, so this is how the hook hands the
    // width back to the test.
    static int resized_w = 0;
    SetScreenSizeHook([](int w, int) { resized_w = w; });
    // The scales are given in thousandths, so 1500 means 1.5. The hook gets the 960 asked for,
    // while the view keeps the 800 by 600 and the origin set by the call before.
    Call(kSetSize, {I(960), I(720), I(1500), I(1500)});
    EXPECT_EQ(GetScreenView().x_scale, 1.5);
    EXPECT_EQ(GetScreenView().origin_x, 10) << "the remembered view's origin";
    EXPECT_EQ(GetScreenView().display_width, 800) << "and its size";
    EXPECT_EQ(GetScreenView().display_height, 600);
    EXPECT_NE(GetScreenView().scaled, nullptr);
    EXPECT_EQ(resized_w, 960);
    Call(kSetSize, {I(640), I(480)});
    EXPECT_EQ(GetScreenView().x_scale, 1.0);
    EXPECT_EQ(GetScreenView().scaled, nullptr);
    // The hook is global state and would otherwise still be called in later tests.
    SetScreenSizeHook(nullptr);
    EXPECT_EQ(Call(kFullWidth, {I(800), I(600)}), 800);
    EXPECT_EQ(Call(kFullHeight, {I(800), I(600)}), 600);
}

TEST_F(ScreenCommands, SizeWithoutAViewTakesItsOwnSize) {
    TPage* front = CreatePage24(640, 480, 1);
    SetFrontPage(front);
    // No view has been set in this test, so there is no remembered size or origin to win over the
    // 960 by 720 given here.
    Call(kSetSize, {I(960), I(720), I(1500), I(1500)});
    EXPECT_EQ(GetScreenView().display_width, 960);
    EXPECT_EQ(GetScreenView().display_height, 720);
    EXPECT_EQ(GetScreenView().origin_x, 0);
}

}  // namespace

namespace {

constexpr uint32_t kGetFront = 0x3e11f2c5, kSetFront = 0x2399d761;

TEST_F(ScreenCommands, FrontBufferSwitchKeepsGridUsers) {
    // The fixture registers the screen commands only, so this test adds the front buffer ones
    // itself.
    RegisterFrontBufferCommands();
    TPage* first = CreatePage24(640, 480, 1);
    TPage* second = CreatePage24(640, 480, 0);
    SetFrontPage(first);
    CreateFrontPageGrid(1);
    EXPECT_EQ(Call(kGetFront, {}), static_cast<int32_t>(PageHandle(first)));
    // The previous front page comes back; the new one gets a grid of one user
    // and is wholly dirty; the old grid loses its user.
    EXPECT_EQ(Call(kSetFront, {I(static_cast<int32_t>(PageHandle(second)))}), static_cast<int32_t>(PageHandle(first)));
    EXPECT_EQ(GetFrontPage(), second);
    ASSERT_NE(FindDirtyGrid(second), nullptr);
    EXPECT_EQ(FindDirtyGrid(second)->users, 1);
    EXPECT_EQ(FindDirtyGrid(second)->dirty, 1);
    ASSERT_NE(FindDirtyGrid(first), nullptr);
    // The grid outlives its last user. That is what lets the switch back find it and raise the
    // count to 1 again.
    EXPECT_EQ(FindDirtyGrid(first)->users, 0);
    // Back again: the first page's grid is reused, not duplicated.
    EXPECT_EQ(Call(kSetFront, {I(static_cast<int32_t>(PageHandle(first)))}), static_cast<int32_t>(PageHandle(second)));
    EXPECT_EQ(FindDirtyGrid(first)->users, 1);
    EXPECT_EQ(FindDirtyGrid(second)->users, 0);
    // Not a page: reported, and the current front page is pushed unchanged.
    platform::headless::ExpectBox({"", "", 0x40015, platform::IDRETRY});
    // The switch back above made the first page current again, so its handle is what a failed call
    // must push.
    EXPECT_EQ(Call(kSetFront, {I(424242)}), static_cast<int32_t>(PageHandle(first)));
    EXPECT_NE(platform::headless::ShownBoxes().back().text.find(
                  "set_frontbuffer : \x83\x79\x81\x5b\x83\x57\x82\xaa\x91\xb6\x8d\xdd\x82\xb5\x82\xdc\x82\xb9\x82\xf1"),
              std::string::npos);
    EXPECT_EQ(GetFrontPage(), first);
}

}  // namespace
