// Screen capture: the BMP writer byte for byte and read back by ImageMagick,
// the visible part under a shake and an origin, the proposed name, the save
// dialog's outcomes through the headless driver, failing writes, and the
// text-file save path.
#include "graphics/screen/capture.h"

#include <ctime>
#include <filesystem>

#include "engine/config/registry.h"
#include "engine/config/regstore.h"
#include "engine/files/archive.h"
#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "platform/textinput.h"
#include "tests/graphics/screen_fixture.h"
#include "tests/support/run_program.h"

namespace {

using namespace graphics;
namespace fs = std::filesystem;

// The last byte is cast before its shift because a byte of 0x80 or more shifted left by 24 would
// overflow int. The bytes 36 00 00 00 give 54. The caller makes sure that at + 3 lies inside the
// vector.
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// "ファイル名が長すぎます", "エラーです"
const std::string kNameTooLong = "\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7";
// CP932 bytes, written as escapes so the expected text does not depend on the encoding of this
// source. A literal is split only where a hex digit follows an escape, as with the C in
// kNameTooLong; G and [ are not hex digits.
const std::string kError = "\x83G\x83\x89\x81[\x82\xC5\x82\xB7";

class Capture : public screentest::ScreenTest {
protected:
    // Pictures go to out and the registry to config, so a listing of out counts only what a
    // capture left there.
    testsupport::TempDir out, config;
    // Set by Front and then used as the expected pixels; null until a test calls Front.
    TPage* page = nullptr;

    // The registry moves into this test's own folder, so CapFolder never comes from another test
    // or from the user. Mode 2 makes CaptureScreen propose the "Capture_" name; the dialog test
    // switches to 0 to get the window title.
    void SetUp() override {
        ScreenTest::SetUp();
        engine::SetRegistryFolder((config / "sorvek").string());
        engine::ResetRegKeyNames();
        engine::SetReleaseMode(2);
    }
    // Runs after a failed ASSERT too, so a write limit or clock source set by a test that stopped
    // halfway cannot reach the next one. The base class goes last, mirroring SetUp.
    void TearDown() override {
        SetCaptureWriteLimitForTests(-1);
        engine::SetReleaseMode(-2);
        platform::SetWallClockSource(nullptr);
        ScreenTest::TearDown();
    }
    // A front page of w x h whose pixels tell their place.
    void Front(int w, int h) {
        page = CreatePage24(w, h, 1);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = page->Row(y) + 3 * x;
                // Each channel has its own formula, so swapped channels, rows or columns show up
                // as wrong bytes. Pixel (2, 1) becomes 15, 13, 3; larger values wrap modulo 256.
                p[0] = static_cast<uint8_t>(x * 7 + y);
                p[1] = static_cast<uint8_t>(y * 13);
                p[2] = static_cast<uint8_t>(x ^ y);
            }
        SetFrontPage(page);
    }
    std::string CapFolder() {
        char text[512];
        engine::ReadRegString(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "CapFolder", "(none)", text,
                              sizeof text);
        return text;
    }
};

// Widths 1 to 4 need 1, 2, 3 and 0 padding bytes per row, which covers every case; 641 repeats the
// 1-byte case with a long row.
TEST_F(Capture, TheWriterLaysTheFileOutByteForByte) {
    for (int w : {1, 2, 3, 4, 641}) {
        SCOPED_TRACE(w);
        Front(w, 3);
        const fs::path file = out / ("w" + std::to_string(w) + ".bmp");
        ASSERT_EQ(WriteCaptureBmp(file.string()), 0);
        auto b = testsupport::ReadFileBytes(file);
        // Rounds the row up to a multiple of 4: width 3 has 9 bytes, 9 + 3 = 12, and clearing the
        // low two bits leaves 12.
        const uint32_t row = (3 * w + 3) & ~3u;
        // A 14-byte file header, a 40-byte info header, three rows and two trailing zero bytes:
        // width 2 gives 54 + 24 + 2 = 80. This is an ASSERT because all the indexing below relies
        // on the size.
        ASSERT_EQ(b.size(), 54 + 3 * row + 2);
        EXPECT_EQ(b[0], 'B');
        EXPECT_EQ(b[1], 'M');
        EXPECT_EQ(U32(b, 2), b.size());
        EXPECT_EQ(U32(b, 6), 0u);
        EXPECT_EQ(U32(b, 10), 54u);
        EXPECT_EQ(U32(b, 14), 40u);
        EXPECT_EQ(U32(b, 18), static_cast<uint32_t>(w));
        // A positive height is what tells a BMP reader that the rows are stored bottom-up.
        EXPECT_EQ(U32(b, 22), 3u);
        EXPECT_EQ(b[26] | b[27] << 8, 1);
        EXPECT_EQ(b[28] | b[29] << 8, 24);
        // Compression, image size, resolution and palette counts are all zero, which the format
        // permits for uncompressed 24-bit pixels.
        for (size_t at = 30; at < 54; ++at) EXPECT_EQ(b[at], 0) << at;
        for (int y = 0; y < 3; ++y) {
            const size_t start = 54 + static_cast<size_t>(2 - y) * row;  // bottom-up
            // Page rows hold blue, green, red, the same order as the file, so they compare without
            // conversion.
            EXPECT_TRUE(std::equal(page->Row(y), page->Row(y) + 3 * w, b.begin() + start)) << y;
            for (size_t pad = 3 * w; pad < row; ++pad) EXPECT_EQ(b[start + pad], 0);
        }
        EXPECT_EQ(b[b.size() - 2], 0);
        EXPECT_EQ(b[b.size() - 1], 0);
        if (w == 641) EXPECT_EQ(row, 1924u);
        // ImageMagick reads the same picture.
        auto r = testsupport::RunProgram({"convert", file.string(), "-depth", "8", "rgb:" + (out / "back.rgb").string()},
                                         {}, "", 30000);
        ASSERT_EQ(r.exit_code, 0) << r.output;
        auto rgb = testsupport::ReadFileBytes(out / "back.rgb");
        ASSERT_EQ(rgb.size(), static_cast<size_t>(3 * w * 3));
        // The raw RGB output is top row first, unpadded and in red, green, blue order, hence the
        // index 2 - c into the page's blue, green, red bytes.
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(rgb[(static_cast<size_t>(y) * w + x) * 3 + c], page->Row(y)[3 * x + 2 - c]);
        FreePage(page, 1);
        SetFrontPage(nullptr);
    }
}

TEST_F(Capture, TheVisiblePartFollowsShakeAndOrigin) {
    Front(100, 20);
    // A shake of -10 pushes the ten leftmost columns out of view, so 100 - 10 = 90 columns remain.
    SetScreenShake(-10, 0);
    ASSERT_EQ(WriteCaptureBmp((out / "shake.bmp").string()), 0);
    auto b = testsupport::ReadFileBytes(out / "shake.bmp");
    EXPECT_EQ(U32(b, 18), 90u) << "10 pixels narrower";
    // The first stored row is the bottom one, row 19, and column 10 starts at byte 3 * 10 = 30.
    EXPECT_TRUE(std::equal(page->Row(19) + 30, page->Row(19) + 33, b.begin() + 54)) << "from column 10";
    // The shake is cleared first so that the width below comes from the origin alone: 100 - 20 =
    // 80.
    ResetScreenShake();
    SetDisplayOrigin(-20, 0);
    ASSERT_EQ(WriteCaptureBmp((out / "origin.bmp").string()), 0);
    EXPECT_EQ(U32(testsupport::ReadFileBytes(out / "origin.bmp"), 18), 80u);
    // Past the page nothing is visible: nothing is written.
    SetDisplayOrigin(0, 0);
    // 150 is more than the page's width of 100, so no column is left.
    SetScreenShake(-150, 0);
    EXPECT_EQ(WriteCaptureBmp((out / "gone.bmp").string()), 1);
    EXPECT_FALSE(fs::exists(out / "gone.bmp"));
    ResetScreenShake();
}

TEST_F(Capture, TheProposedNameUsesTheBaseAndTheLocalTime) {
    // tm_year counts from 1900 and tm_mon from 0, so this is March 2014. mktime reads the fields
    // as local time and the name is formatted in local time again, so the expected text holds in
    // whatever time zone the test runs.
    std::tm t{};
    t.tm_year = 114, t.tm_mon = 2, t.tm_mday = 7, t.tm_hour = 9, t.tm_min = 5, t.tm_sec = 3, t.tm_isdst = -1;
    const int64_t stamp = static_cast<int64_t>(std::mktime(&t));
    // "Capture_(14年03月07日 09時05分03秒).bmp"
    EXPECT_EQ(CaptureFileName("Capture_", stamp),
              "Capture_(14\x94N03\x8C\x8E" "07\x93\xFA 09\x8E\x9E" "05\x95\xAA" "03\x95" "b).bmp");
    // A title with separators; ソ (83 5C) keeps its trail byte.
    std::string name = CaptureFileName("a/b\\\x83\x5C", stamp);
    // Both separators turn into underscores. The trail byte 5C equals an ASCII backslash, so a
    // replacement that ignored double-byte characters would damage the title.
    EXPECT_EQ(name.substr(0, 7), "a_b_\x83\x5C(");
}

TEST_F(Capture, DialogOutcomesBoxesFilesAndTheFolder) {
    MakeMainWindow(640, 480, "Title");
    Front(8, 4);
    // Lengths are counted in CP932 bytes, the encoding the dialog answers in; file system checks
    // convert the path back to UTF-8.
    const std::string folder = platform::Utf8ToCp932(out.path.string());
    // Pads the name with n until the whole path has exactly the wanted length: a folder of 20
    // bytes and a length of 191 need 166 of them.
    auto pathOf = [&](size_t length) {
        std::string p = folder + "/";
        p += std::string(length - p.size() - 4, 'n') + ".bmp";
        return p;
    };
    // Keeps the unsigned subtraction in pathOf from wrapping; at least six n remain for the
    // 191-byte path.
    ASSERT_LT(folder.size() + 10, 191u);
    // The row order matters: the first row stores the folder, which the second dialog must then
    // propose and the failing rows must leave alone. 191 bytes is the longest path accepted.
    struct Row {
        const char* name;
        platform::TSaveFileOutcome outcome;
        size_t length;
        int result;
        const std::string* box;
        bool written;
    } rows[] = {
        {"191 bytes", platform::TSaveFileOutcome::kChosen, 191, 0, nullptr, true},
        {"192 bytes", platform::TSaveFileOutcome::kChosen, 192, -1, &kNameTooLong, false},
        {"cancelled", platform::TSaveFileOutcome::kCancelled, 0, -1, nullptr, false},
        {"dialog error", platform::TSaveFileOutcome::kError, 0, -1, &kError, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string before = CapFolder();
        const std::string path = row.length ? pathOf(row.length) : std::string();
        // The answers are queued before the call, because CaptureScreen runs the dialog and the
        // box to their end before it returns.
        platform::headless::ExpectSaveDialog({row.outcome, path});
        if (row.box) platform::headless::ExpectBox({*row.box, "", -1, platform::IDOK});
        platform::SetTextInputEnabled(false);
        EXPECT_EQ(CaptureScreen(), row.result);
        EXPECT_FALSE(platform::IsTextInputEnabled()) << "the IME is off again";
        if (!path.empty()) {
            EXPECT_EQ(fs::exists(platform::Cp932ToUtf8(path)), row.written);
        }
        EXPECT_EQ(CapFolder(), row.written ? folder : before);
    }
    const auto& shown = platform::headless::ShownSaveDialogs();
    // Four rows gave four dialogs: the length is checked only after the user has chosen.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0].request.title, "\x89\xE6\x96\xCA\x82\xCC\x95\xDB\x91\xB6(\x83L\x83\x83\x83v\x83`\x83\x83)");
    EXPECT_EQ(shown[0].request.filter_name, "BMP Files (*.BMP)");
    EXPECT_EQ(shown[0].request.filter_pattern, "*.bmp");
    EXPECT_EQ(shown[0].request.default_ext, "bmp");
    // rfind with position 0 is a prefix test; the rest of the name holds the current time.
    EXPECT_EQ(shown[0].request.file_name.rfind("Capture_(", 0), 0u) << "release mode: the capture name";
    EXPECT_EQ(shown[1].request.folder, folder) << "the folder of the last capture";

    // Development mode proposes the window title.
    engine::SetReleaseMode(0);
    platform::headless::ExpectSaveDialog({platform::TSaveFileOutcome::kCancelled, ""});
    EXPECT_EQ(CaptureScreen(), -1);
    EXPECT_EQ(platform::headless::ShownSaveDialogs().back().request.file_name.rfind("Title(", 0), 0u);

    // No front page, or an 8-bit one: no dialog.
    SetFrontPage(nullptr);
    EXPECT_EQ(CaptureScreen(), -1);
    TPage* grey = CreatePage8(8, 4, 1);
    SetFrontPage(grey);
    EXPECT_EQ(CaptureScreen(), -1);
    // Four rows and the development-mode call make five, so the two calls without a 24-bit front
    // page added none.
    EXPECT_EQ(platform::headless::ShownSaveDialogs().size(), 5u);
    SetFrontPage(nullptr);
    FreePage(grey, 1);
    FreePage(page, 1);
}

TEST_F(Capture, AFailedWriteLeavesTheOldFileAndSaysSo) {
    MakeMainWindow();
    Front(10, 4);  // rows of 32 bytes: 54 + 4 * 32 + 2 = 184 bytes
    const fs::path file = out / "old.bmp";
    // The limits stop the writer at different stages: before the first byte, right after the 54
    // header bytes, inside the first row (54 + 16), and after all rows but before the two trailing
    // bytes (54 + 128).
    for (int64_t limit : {0, 54, 70, 182}) {
        SCOPED_TRACE(limit);
        // Written anew for each limit, so damage from one round cannot affect the next. The file
        // is tried twice per round, directly and through the dialog.
        testsupport::WriteFileText(file, "old");
        SetCaptureWriteLimitForTests(limit);
        EXPECT_EQ(WriteCaptureBmp(file.string()), 1);
        platform::headless::ExpectSaveDialog({platform::TSaveFileOutcome::kChosen, platform::Utf8ToCp932(file.string())});
        platform::headless::ExpectBox({kError, "", -1, platform::IDOK});
        const std::string before = CapFolder();
        EXPECT_EQ(CaptureScreen(), -1);
        EXPECT_EQ(CapFolder(), before);
        auto kept = testsupport::ReadFileBytes(file);
        EXPECT_EQ(std::string(kept.begin(), kept.end()), "old");
        size_t entries = 0;
        for ([[maybe_unused]] auto& e : fs::directory_iterator(out.path)) ++entries;
        EXPECT_EQ(entries, 1u) << "no temporary file left";
    }
    // With the limit lifted, the failure below can come only from the missing folder.
    SetCaptureWriteLimitForTests(-1);
    EXPECT_EQ(WriteCaptureBmp((out / "missing" / "x.bmp").string()), 1) << "a folder that is not there";
    FreePage(page, 1);
}

TEST_F(Capture, TheTextPathStartsOnTheDesktopAndIsEmptyOnCancel) {
    MakeMainWindow();
    testsupport::TempDir home;
    fs::create_directories(home / "Desktop");
    const char* oldHome = std::getenv("HOME");
    // Copied into a string because setenv may invalidate the pointer that getenv returned.
    const std::string savedHome = oldHome ? oldHome : "";
    setenv("HOME", home.path.c_str(), 1);
    unsetenv("XDG_DESKTOP_DIR");
    platform::headless::ExpectSaveDialog({platform::TSaveFileOutcome::kCancelled, ""});
    EXPECT_EQ(ChooseTextSavePath("dir\\notes.txt"), "");
    const auto& shown = platform::headless::ShownSaveDialogs().back();
    EXPECT_EQ(shown.request.title, "\x83" "e\x83L\x83X\x83g\x82\xCC\x95\xDB\x91\xB6");
    EXPECT_EQ(shown.request.filter_name, "TXT Files (*.TXT)");
    EXPECT_EQ(shown.request.default_ext, "txt");
    EXPECT_EQ(shown.request.file_name, "notes.txt") << "only the last component";
    const std::string chosen = (home / "Desktop" / "notes.txt").string();
    platform::headless::ExpectSaveDialog({platform::TSaveFileOutcome::kChosen, platform::Utf8ToCp932(chosen)});
    // The dialog answers in CP932, while the returned path is compared with the file system's own
    // spelling.
    EXPECT_EQ(ChooseTextSavePath("notes.txt"), chosen);
    EXPECT_FALSE(fs::exists(chosen)) << "choosing creates nothing";
    setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
