// The load/save dialog through the headless driver over a folder of slot
// files (written by the independent Python writer, foreign, truncated, one
// whose thumbnail size the file cannot hold): the mode texts, tabs, rows,
// what the selection shows and allows, the preview, the answer, and the
// page base written back.
#include "save/loadsave_dialog.h"

#include <gtest/gtest.h>

#include <cstring>

#include "graphics/pages/page.h"
#include "platform/dialog.h"
#include "platform/headless.h"
#include "platform/headless_dialog.h"
#include "platform/sjis.h"
#include "save/save_point.h"
#include "tests/save/save_fixture.h"

namespace {

using namespace savetest;
using platform::headless::DialogDriver;
using platform::IDOK;
using platform::RECT;
namespace fs = std::filesystem;

// Control ids of the LOADSAVE dialog, used to reach its parts through the driver. kFrame is listed
// only so that a test can check that the control is gone.
constexpr int kTab = 1048, kList = 1010, kChapter = 1057, kDate = 1049, kComment = 1050, kPreview = 1061,
              kPrompt = 1052, kFrame = 1051;
// Kept tiny so that expected pixel offsets can be worked out by hand: a row is 8 * 3 = 24 bytes
// and the whole image 144.
constexpr int kThumbW = 8, kThumbH = 6;

// The dialog's texts are compared byte for byte in CP932, so expected strings are converted from
// UTF-8 first. The cast is needed because u8 literals are char8_t in C++20.
std::string Sjis(const char8_t* text) { return platform::Utf8ToCp932(reinterpret_cast<const char*>(text)); }

class LoadSaveDialog : public SaveRootTest {
protected:
    void SetUp() override {
        SaveRootTest::SetUp();
        MakeMainWindow();
    }
    void TearDown() override {
        // A driver still pending means its dialog never opened. Without this check the
        // expectations inside the callback would be skipped unnoticed.
        EXPECT_EQ(platform::headless::PendingDialogDrivers(), 0u);
        graphics::FreeAllPages();
        SaveRootTest::TearDown();
    }
    fs::path SlotFile(int32_t slot) {
        auto path = save::SlotFileOnDisk(slot, true);
        // EXPECT rather than ASSERT, because ASSERT can only return from a void function. On
        // failure the caller gets an empty path.
        EXPECT_TRUE(path);
        return path ? fs::path(*path) : fs::path();
    }
    // A save in the slot, written by the Python writer from the layout of a
    // live snapshot.
    void WritePySlot(int32_t slot, const std::string& title, int w, int h) {
        // MakeSnapshot fills the live tables and returns the layout text. Only the text is needed
        // here, so the tables are freed before the next slot is built.
        TLive live;
        const std::string layout = MakeSnapshot({"slot", {Int(1, slot)}, {}, {}, w, h, title}, live);
        for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
        const fs::path json = dir / ("layout" + std::to_string(slot) + ".json");
        testsupport::WriteFileText(json, layout);
        // A failing ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ(RunSaveFilePy({"write", json.string(), SlotFile(slot).string()}), "ok");
    }
    void SetStoredBase(int base) {
        engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "LOADSAVEDLG_NumBase", base);
    }
    int StoredBase() {
        // The default -7 is no page base, so a value that was never written cannot pass for a
        // stored page.
        return engine::ReadRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "LOADSAVEDLG_NumBase", -7);
    }
    // Selects a row and lets the dialog's 20 ms timer tick.
    static void Pick(DialogDriver& d, int row) {
        d.SelectRow(kList, row);
        // 25 ms is past one 20 ms period but short of two, so one tick falls due for each pick.
        platform::headless::AdvanceTime(25);
        d.Turn();
    }
};

TEST_F(LoadSaveDialog, LoadModeOverAFolderOfSlotFiles) {
    // Slots 101 to 104 land in rows 0 to 3 of the first page: whole, foreign, cut short, oversized
    // thumbnail. The checks below rely on that order.
    WritePySlot(101, Sjis(u8"第一章∵森の奥"), kThumbW, kThumbH);
    testsupport::WriteFileText(SlotFile(102), "NOT A SAVE FILE AT ALL, JUST SOME BYTES");
    WritePySlot(103, "cut short", 0, 0);
    {
        auto bytes = testsupport::ReadFileBytes(SlotFile(103));
        bytes.resize(100);
        testsupport::WriteFileBytes(SlotFile(103), bytes);
    }
    // A thumbnail of 5000 x 5000 that the file does not hold.
    WritePySlot(104, "huge", 0, 0);
    {
        auto bytes = testsupport::ReadFileBytes(SlotFile(104));
        const int32_t side = 5000;
        // The thumbnail's two sides sit at bytes 532 and 536. At 3 bytes a pixel they now claim
        // 75,000,000 bytes, while the file was written with a 0 x 0 image.
        std::memcpy(bytes.data() + 16 + 512 + 4, &side, 4);
        std::memcpy(bytes.data() + 16 + 512 + 8, &side, 4);
        testsupport::WriteFileBytes(SlotFile(104), bytes);
    }
    // The pixel checks below expect the thumbnail of slot 101 to hold these same 144 bytes, 3 to a
    // pixel.
    const std::string pixels = Pattern(size_t(kThumbW) * kThumbH * 3, 11);

    // This only queues the callback; it runs once RunLoadSaveDialog below opens the dialog.
    // Capturing locals by reference works because that call happens before the test returns.
    platform::headless::OnDialog("LOADSAVE", [&](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), Sjis(u8"データのロード"));
        EXPECT_EQ(d.Text(kPrompt), Sjis(u8"ロードするデータを選択してください"));
        EXPECT_EQ(d.Text(IDOK), Sjis(u8"ロード"));
        EXPECT_FALSE(d.Has(kFrame)) << "the frame is removed at the start";
        const auto tabs = d.Items(kTab);
        ASSERT_EQ(tabs.size(), 11u);
        EXPECT_EQ(tabs[0], "Page 1");
        EXPECT_EQ(tabs[9], "Page 10");
        EXPECT_EQ(tabs[10], "Auto / Quick");
        EXPECT_EQ(d.Selection(kTab), 0);
        EXPECT_EQ(d.Items(kList), (std::vector<std::string>{"No", Sjis(u8"章題"), Sjis(u8"コメント"), Sjis(u8"日時"), "NEW"}));
        const auto rows = d.Rows(kList);
        ASSERT_EQ(rows.size(), 10u);
        EXPECT_EQ(rows[0][0], "  1");
        EXPECT_EQ(rows[0][1], Sjis(u8"第一章"));
        EXPECT_EQ(rows[0][2], Sjis(u8"森の奥"));
        EXPECT_EQ(rows[0][3].size(), 17u);
        EXPECT_EQ(rows[1][3], "") << "a foreign file has no date";
        // A file cut short keeps its magic: it has a date but no title (its
        // load fails later, with the loader's box).
        EXPECT_EQ(rows[2][3].size(), 17u);
        EXPECT_EQ(rows[2][2], "");
        EXPECT_EQ(rows[3][2], "huge");
        // No slot was passed for highlighting, so no row starts out selected: the title field is
        // empty and the load button is off.
        EXPECT_EQ(d.Text(kChapter), "");
        EXPECT_FALSE(d.Enabled(IDOK));

        Pick(d, 0);
        EXPECT_TRUE(d.Enabled(IDOK));
        EXPECT_EQ(d.Text(kChapter), Sjis(u8"第一章"));
        EXPECT_EQ(d.Text(kComment), Sjis(u8"森の奥"));
        EXPECT_EQ(d.Text(kDate), rows[0][3]);
        const graphics::TPage* preview = save::LoadSaveDialogPreview();
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->width, kThumbW);
        EXPECT_EQ(preview->height, kThumbH);
        RECT area;
        ASSERT_TRUE(platform::GetDlgItemRect(d.dialog, kPreview, &area));
        EXPECT_EQ(area.left, 10);
        EXPECT_EQ(area.top, 202);
        auto painted = d.Painted(kPreview);
        ASSERT_TRUE(painted);
        // The two ends of the top row and one pixel of the bottom row together catch a mirrored or
        // upside-down image, and swapped colour bytes. For (3, 5) the source offset is (5 * 8 + 3)
        // * 3 = 129. The painted side steps by stride, since its rows may be padded.
        for (auto [x, y] : {std::pair{0, 0}, {kThumbW - 1, 0}, {3, kThumbH - 1}}) {
            const size_t from = (size_t(y) * kThumbW + x) * 3;
            const uint8_t* got = painted->pixels.data() + size_t(y) * painted->stride + size_t(x) * 3;
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(got), 3), pixels.substr(from, 3)) << x << "," << y;
        }

        // Moving from a good slot to a foreign one must also drop the preview that row 0 left
        // behind.
        Pick(d, 1);
        EXPECT_FALSE(d.Enabled(IDOK)) << "a foreign file cannot be loaded";
        EXPECT_EQ(save::LoadSaveDialogPreview(), nullptr);
        d.ActivateRow(kList, 1);
        EXPECT_FALSE(d.Ended()) << "activating a row that cannot be chosen does nothing";
        Pick(d, 3);
        EXPECT_TRUE(d.Enabled(IDOK)) << "the header reads";
        EXPECT_EQ(save::LoadSaveDialogPreview(), nullptr) << "but its thumbnail does not";
        // Back to a loadable row, so that Enter ends the dialog with slot 101 + 0.
        Pick(d, 0);
        d.Enter();
    });
    // Mode 1 loads, and -1 highlights no slot.
    EXPECT_EQ(save::RunLoadSaveDialog(1, -1), 101);
    EXPECT_EQ(StoredBase(), 101);
    EXPECT_EQ(save::LoadSaveDialogPreview(), nullptr) << "the preview is freed";
}

TEST_F(LoadSaveDialog, SaveModeGoesAnywhereAndAStoredAutoPageIsPageOne) {
    // 1101 is the Auto / Quick page, which save mode does not offer, so the dialog has to fall
    // back to the first tab.
    SetStoredBase(1101);
    platform::headless::OnDialog("LOADSAVE", [&](DialogDriver& d) {
        EXPECT_EQ(d.Caption(), Sjis(u8"データのセーブ"));
        EXPECT_EQ(d.Text(kPrompt), Sjis(u8"セーブする場所を選択してください"));
        EXPECT_EQ(d.Text(IDOK), Sjis(u8"セーブ"));
        EXPECT_EQ(d.Items(kTab).size(), 10u) << "no Auto / Quick page when saving";
        EXPECT_EQ(d.Selection(kTab), 0);
        // Slot 105 is row 4 of the page based at 101; column 4 is the NEW column.
        EXPECT_EQ(d.Rows(kList)[4][4], "NEW") << "the highlighted slot";
        // Tab 9 has base 1001, whose rows are numbered from 9 * 10 + 1 = 91.
        d.SelectTab(kTab, 9);
        EXPECT_EQ(d.Rows(kList)[0][0], " 91");
        // Row 5 is slot 1001 + 5 = 1006. It is empty, yet in save mode activating it is enough to
        // choose it and end the dialog.
        d.ActivateRow(kList, 5);
    });
    EXPECT_EQ(save::RunLoadSaveDialog(0, 105), 1006);
    EXPECT_EQ(StoredBase(), 1001);
}

TEST_F(LoadSaveDialog, CancelRightClicksAndTheAutoQuickPage) {
    // Written as slot -1, this save shows up in the Auto row, whose answer is 10001.
    WritePySlot(-1, "auto", 0, 0);
    struct Row {
        const char* name;
        // Lambdas without captures convert to this plain function pointer. kList needs no capture,
        // being a namespace constant.
        void (*end)(DialogDriver&);
    } rows[] = {
        {"Escape", [](DialogDriver& d) { d.Escape(); }},
        {"right click", [](DialogDriver& d) { d.RightClick(); }},
        {"right click on the list", [](DialogDriver& d) { d.RightClickList(kList); }},
        {"close box", [](DialogDriver& d) { d.CloseBox(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Each run leaves 1101 behind, so the base is put back; otherwise later rows would pass
        // without the page being written.
        SetStoredBase(101);
        platform::headless::OnDialog("LOADSAVE", [&](DialogDriver& d) {
            d.SelectTab(kTab, 10);
            const auto quick = d.Rows(kList);
            ASSERT_EQ(quick.size(), 10u);
            EXPECT_EQ(quick[0][0], "Auto");
            EXPECT_EQ(quick[0][4], "NEW");
            EXPECT_EQ(quick[2][0], "Q 01");
            // Row 1 only separates Auto from the quick saves and has no slot behind it.
            Pick(d, 1);
            EXPECT_FALSE(d.Enabled(IDOK)) << "the blank row";
            Pick(d, 0);
            EXPECT_TRUE(d.Enabled(IDOK));
            row.end(d);
            EXPECT_TRUE(d.Ended());
        });
        // Each way out gives -1 as the answer, but the page base is still written back.
        EXPECT_EQ(save::RunLoadSaveDialog(1, -1), -1);
        EXPECT_EQ(StoredBase(), 1101) << "the page shown is kept";
    }
    // Opened again in load mode, it comes back on that page.
    platform::headless::OnDialog("LOADSAVE", [&](DialogDriver& d) {
        // No base is set for this run: it depends on the 1101 left by the last cancelled dialog.
        EXPECT_EQ(d.Selection(kTab), 10);
        Pick(d, 0);
        d.Enter();
    });
    EXPECT_EQ(save::RunLoadSaveDialog(1, -1), 10001) << "the last-save slot";
}

}  // namespace
