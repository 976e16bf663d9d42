// The rows of the load/save dialog: the page base a stored value gives in
// each mode, the slot behind each row, the title's split, and whole pages
// read from slot files (numbers, chapters, dates, the NEW marks).
#include "save/loadsave_rows.h"

#include <gtest/gtest.h>

#include "platform/sjis.h"
#include "save/save_file.h"
#include "save/save_point.h"
#include "tests/save/save_fixture.h"

namespace {

using namespace savetest;
namespace fs = std::filesystem;

// Titles are split and compared as CP932 bytes, so the expected texts are converted to that
// encoding.
std::string Sjis(const char8_t* text) { return platform::Utf8ToCp932(reinterpret_cast<const char*>(text)); }

TEST(SaveListLogic, BasesSlotsAndSplits) {
    // Page n has base n * 100 + 1, from 101 to 1001. 1101 counts only in load mode. Values between
    // bases, such as 150 or 1100, and values outside the range, such as 1 or 1201, fall back to
    // 101.
    struct BaseRow {
        int32_t stored;
        bool load;
        int32_t base;
    } bases[] = {
        {101, true, 101},   {101, false, 101},  {1001, false, 1001}, {501, true, 501},
        {1101, true, 1101}, {1101, false, 101}, {1201, true, 101},   {150, true, 101},
        {-99, true, 101},   {0, false, 101},    {1, true, 101},      {1100, true, 101},
    };
    for (const BaseRow& row : bases)
        EXPECT_EQ(save::SaveListBase(row.stored, row.load), row.base) << row.stored << (row.load ? " load" : " save");

    // On numbered pages the slot is base + row. On the Auto / Quick page it is 10001 + row, so row
    // 2 gives 10003, and the blank row 1 gives -1. Rows outside 0 to 9 also give -1.
    struct SlotRow {
        int32_t base;
        int row;
        int32_t slot;
    } slots[] = {
        {101, 0, 101},    {101, 9, 110},    {1001, 9, 1010},  {101, -1, -1},   {101, 10, -1},
        {1101, 0, 10001}, {1101, 1, -1},    {1101, 2, 10003}, {1101, 9, 10010},
    };
    for (const SlotRow& row : slots) EXPECT_EQ(save::SaveListSlot(row.base, row.row), row.slot) << row.base << "/" << row.row;

    // Only the first separator splits; later ones stay in the comment. A title without one is all
    // comment, with an empty chapter.
    struct SplitRow {
        std::string title, chapter, comment;
    } splits[] = {
        {Sjis(u8"第一章∵始まり"), Sjis(u8"第一章"), Sjis(u8"始まり")},
        {Sjis(u8"第一章∵a∵b"), Sjis(u8"第一章"), Sjis(u8"a∵b")},
        {Sjis(u8"ただのコメント"), "", Sjis(u8"ただのコメント")},
        {Sjis(u8"∵"), "", ""},
        {"", "", ""},
        // 0x81 0xE6 straddling two characters is no separator.
        {"\x88\x81\xE6", "", "\x88\x81\xE6"},
    };
    for (const SplitRow& row : splits) {
        // Both outputs start non-empty, so a split that leaves one untouched fails in the cases
        // that expect "".
        std::string chapter = "x", comment = "x";
        // In the last case a plain byte search would match at offset 1. The split has to step over
        // 88 81 as one two-byte character.
        save::SplitSaveTitle(row.title, chapter, comment);
        EXPECT_EQ(chapter, row.chapter) << row.title;
        EXPECT_EQ(comment, row.comment) << row.title;
    }
}

class SaveListPages : public SaveRootTest {
protected:
    void WriteSlot(int32_t slot, const std::string& title) {
        TLive live;
        // The returned layout is ignored: WriteSaveFile takes only a path and saves what this call
        // put in the live tables.
        MakeSnapshot({"slot", {Int(1, slot)}, {}, {}, 0, 0, title}, live);
        auto path = save::SlotFileOnDisk(slot, true);
        ASSERT_TRUE(path);
        ASSERT_TRUE(save::WriteSaveFile(*path));
        // The tables are global, so they are emptied before another slot is built.
        for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
    }
};

TEST_F(SaveListPages, NumbersTitlesDatesAndMarks) {
    // Slot 103 is row 2 of the first page and slot 1010 is row 9 of the tenth.
    WriteSlot(103, Sjis(u8"第三章∵川辺"));
    WriteSlot(1010, "last");
    auto page1 = save::SaveListRows(101, 103);
    ASSERT_EQ(page1.size(), 10u);
    EXPECT_EQ(page1[0].number, "  1");
    EXPECT_EQ(page1[9].number, " 10");
    EXPECT_EQ(page1[2].chapter, Sjis(u8"第三章"));
    EXPECT_EQ(page1[2].comment, Sjis(u8"川辺"));
    EXPECT_EQ(page1[2].date.size(), 17u) << "yy/mm/dd hh:mm:ss";
    EXPECT_EQ(page1[2].label, "NEW") << "the highlighted slot";
    EXPECT_EQ(page1[0].date, "");
    EXPECT_EQ(page1[0].label, "");
    // The first argument is the load mode: loading needs a readable save in the row, saving does
    // not.
    EXPECT_FALSE(save::SaveListRowChoosable(true, page1[0])) << "an empty slot cannot be loaded";
    EXPECT_TRUE(save::SaveListRowChoosable(false, page1[0])) << "but can be saved to";
    EXPECT_TRUE(save::SaveListRowChoosable(true, page1[2]));

    auto page10 = save::SaveListRows(1001, -1);
    // The number is counted across pages and padded to three places: page 10, row 0 is 9 * 10 + 1
    // = 91.
    EXPECT_EQ(page10[0].number, " 91");
    EXPECT_EQ(page10[9].number, "100");
    EXPECT_EQ(page10[9].comment, "last");
    // With -1 as the highlighted slot no row is marked, not even row 9, which holds a save.
    for (const auto& row : page10) EXPECT_EQ(row.label, "");

    // The Auto / Quick page: nothing saved yet.
    auto quick = save::SaveListRows(save::kAutoQuickBase, -1);
    ASSERT_EQ(quick.size(), 10u);
    EXPECT_EQ(quick[0].number, "Auto");
    EXPECT_EQ(quick[1].number, "");
    EXPECT_EQ(quick[2].number, "Q 01");
    EXPECT_EQ(quick[9].number, "Q 08");
    for (const auto& row : quick) {
        EXPECT_EQ(row.label, "");
        EXPECT_FALSE(save::SaveListRowChoosable(true, row));
    }
    // A last save and the newest quick save get their marks.
    WriteSlot(-1, Sjis(u8"自動"));
    WriteSlot(10003, "quick");
    // Rows are read from disk on each call, so the new files appear only after asking again. Both
    // marks come from the saves themselves here, as the highlighted slot is still -1.
    quick = save::SaveListRows(save::kAutoQuickBase, -1);
    EXPECT_EQ(quick[0].comment, Sjis(u8"自動"));
    EXPECT_EQ(quick[0].label, "NEW");
    EXPECT_EQ(quick[2].comment, "quick");
    EXPECT_EQ(quick[2].label, "NEW");
    EXPECT_TRUE(save::SaveListRowChoosable(true, quick[2]));
    EXPECT_FALSE(save::SaveListRowChoosable(true, quick[1])) << "the blank row";
}

}  // namespace
