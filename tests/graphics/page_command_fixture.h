// The page and picture commands through CallBuiltin, as a script calls them:
// a thread to call on, pictures in a temporary folder, dirty grids whose
// cells are single pixels (a client width of 1 makes 1 x 1 cells), so a
// page's grid records exactly the pixels the commands marked, and the
// script errors each call reported.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/files/archive.h"
#include "engine/vm/builtin.h"
#include "engine/vm/thread.h"
#include "engine/vm/value.h"
#include "engine/vm/variables.h"
#include "graphics/images/image_cache.h"
#include "graphics/images/picture_lookup.h"
#include "graphics/pages/page_commands.h"
#include "tests/graphics/images/image_fixtures.h"
#include "tests/graphics/screen_fixture.h"
#include "tests/support/script_errors.h"

namespace pagetest {

using graphics::TPage;
using graphics::TRect;

class PageCommandTest : public screentest::ScreenTest {
public:
    engine::TScriptThread* thread = nullptr;
    std::vector<std::string> errors;  // of the last Call
    testsupport::ScriptErrorsToStderr to_stderr;

    void SetUp() override {
        ScreenTest::SetUp();
        Definitions("CLIENT_WIDTH 1\n");
        engine::InitVariableTable(engine::PersistentVariables, 0);
        engine::InitVariableTable(engine::GlobalVariables, engine::kInitialTableCapacity);
        thread = engine::CreateScriptThread(0);
        engine::SelectThread(thread);
        graphics::RegisterPageCommands();
        graphics::SetSpritePageQueries({});
        graphics::ClearImageCache();
        imagetest::ForgetPictureFiles();
    }
    void TearDown() override {
        graphics::SetSpritePageQueries({});
        graphics::ClearImageCache();
        graphics::ForgetImageFileQuery();
        engine::SetReleaseMode(0);
        engine::DestroyThread(thread);
        engine::FreeVariableTable(engine::PersistentVariables);
        engine::FreeVariableTable(engine::GlobalVariables);
        ScreenTest::TearDown();
    }

    // Arguments first to last; returns the int result and keeps the reported
    // messages in `errors`.
    int32_t Call(uint32_t id, std::vector<engine::TScriptValue> args) {
        const int32_t before = engine::CurrentFrame()->sp;
        for (auto it = args.rbegin(); it != args.rend(); ++it) engine::PushValue(*it);
        ::testing::internal::CaptureStderr();
        engine::CallBuiltin(id, static_cast<int32_t>(args.size()), 0);
        const std::string out = ::testing::internal::GetCapturedStderr();
        errors.clear();
        const std::string mark = "script error: ";
        for (size_t at = out.find(mark); at != std::string::npos; at = out.find(mark, at + 1)) {
            size_t end = out.find("\nscript error: ", at + 1);
            std::string text = out.substr(at + mark.size(), end == std::string::npos ? std::string::npos
                                                                                      : end - at - mark.size());
            while (!text.empty() && text.back() == '\n') text.pop_back();
            errors.push_back(text);
        }
        EXPECT_EQ(engine::CurrentFrame()->sp, before + 1) << "one result";
        const int32_t result = engine::GetStackTop()->i;
        engine::PopValue();
        return result;
    }
    std::string Error() const { return errors.size() == 1 ? errors[0] : "(" + std::to_string(errors.size()) + " errors)"; }

    static engine::TScriptValue I(int32_t v) { return engine::MakeInt(v); }
    static engine::TScriptValue F(float v) { return engine::MakeFloat(v); }
    static engine::TScriptValue S(const std::string& text) { return engine::MakeString(text); }
    static engine::TScriptValue P(const TPage* page) { return I(static_cast<int32_t>(graphics::PageHandle(page))); }
    // A new int array cell of n elements (its reference moves to the stack).
    static engine::TScriptValue Table(std::vector<int32_t> values, int32_t dim2 = 1) {
        const int32_t n = static_cast<int32_t>(values.size()) / dim2;
        engine::TScriptValue c = engine::MakeInt(0);
        c.type = engine::kTypeIntArray;
        c.arr = engine::NewArray(engine::kTypeIntArray, 1, dim2, n);
        std::copy(values.begin(), values.end(), engine::ArrayInts(c.arr));
        return c;
    }
    static std::vector<int32_t> Ramp(int32_t (*f)(int)) {
        std::vector<int32_t> v(256);
        for (int i = 0; i < 256; ++i) v[i] = f(i);
        return v;
    }

    // A grid on the page, so the marks on it can be read back.
    static graphics::TDirtyGrid* Watch(TPage* page) { return graphics::AddDirtyGridUser(page); }
    // The bounding box of the marked cells (pixels), then clears them.
    static TRect Marked(graphics::TDirtyGrid* g) {
        int x0 = g->columns, y0 = g->rows, x1 = -1, y1 = -1;
        for (int y = 0; y < g->rows; ++y)
            for (int x = 0; x < g->columns; ++x)
                if (g->cells[static_cast<size_t>(y) * g->columns + x]) {
                    x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
                }
        std::fill(g->cells.begin(), g->cells.end(), 0);
        g->dirty = 0;
        return x1 < 0 ? TRect{} : TRect{x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    // 24-bit pixel (x, y) as 0x00BBGGRR.
    static int32_t Pixel(const TPage* p, int x, int y) {
        const uint8_t* q = p->Row(y) + 3 * x;
        return q[2] | q[1] << 8 | q[0] << 16;
    }
    static void SetPixel(TPage* p, int x, int y, int32_t colour) {
        uint8_t* q = p->Row(y) + 3 * x;
        q[2] = colour & 0xff, q[1] = (colour >> 8) & 0xff, q[0] = (colour >> 16) & 0xff;
    }
    // Fills a 24-bit page with a pattern that differs per pixel and channel.
    static void Pattern(TPage* p, int seed = 0) {
        for (int y = 0; y < p->height; ++y)
            for (int x = 0; x < p->width * p->BytesPerPixel(); ++x)
                p->Row(y)[x] = static_cast<uint8_t>(x * 7 + y * 13 + seed * 31);
    }
};

// Command ids.
constexpr uint32_t kPageCreate = 0x83d81f59, kPageCreateWithAlfa = 0xf94b3586, kPageCreateFile = 0xdad96289,
                   kPageCreateFileWithAlfa = 0x57efa275, kPageRelease = 0xc50dfd06, kPageDrawMode = 0x5e4e3063,
                   kPageSetAntidata = 0xf9705332, kGetAlfaPage = 0x70612db5, kPageLenX = 0xf8fd08f6,
                   kPageLenY = 0x65f2e980, kIsPage = 0x8d84b83f, kPicExists = 0xd3c06820, kPicLenX = 0x539b07bc,
                   kPicLenY = 0xce94e6ca, kPicKeySet = 0x7a7b6ed4, kPicUnpack = 0x5eb974f7,
                   kPointGet = 0x4c310b4b, kPointSet = 0x7e277952, kBoxFill = 0xd01be374, kExtBoxFill = 0xfddf6c40,
                   kMulBoxFill = 0x61bae53c, kOverlayBoxFill = 0x89b59d02, kReverse = 0x053fac99,
                   kSepia = 0xfd128a61, kCopy = 0x56bbba3a, kSwap = 0x87113971, kExtCopy = 0x30636d6e,
                   kMulCopy = 0xa361d9f7, kRevMulCopy = 0x4697d2dd, kAlfaTabledCopy = 0xe5e4e2ff,
                   kMakeAlfaTable = 0x3cad3884, kModifyCopy = 0xac796720, kModCopy = 0xda675785,
                   kMakeMosaic = 0x9ac11f47, kFuchidoriCopy = 0x4afc5c07, kMakeRgb = 0x924ee3eb,
                   kMakeRgba = 0x54ef8174;

}  // namespace pagetest
