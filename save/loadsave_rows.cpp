/*
 * Maps page bases and row indexes of the save list to slot numbers, and builds the ten rows of a
 * page from its slots' titles and dates. A page base feeds both SaveListSlot and SaveListRows, so
 * a row's position in the built list must match the index the slot lookup takes.
 */
#include "save/loadsave_rows.h"

#include <cstdio>

#include "platform/sjis.h"
#include "save/save_point.h"

namespace save {

namespace {

constexpr int kRowsPerPage = 10;

TSaveListRow Row(const std::string& number, int32_t slot) {
    TSaveListRow row;
    row.number = number;
    SplitSaveTitle(ReadSaveTitle(slot), row.chapter, row.comment);
    row.date = ReadSaveDate(slot);
    return row;
}

}  // namespace

int32_t SaveListBase(int32_t stored, bool load) {
    if (stored == kAutoQuickBase) return load ? stored : 101;
    // Accepts just the first slot of a page: 301 passes, while 350 falls back to 101.
    if (stored >= 101 && stored <= 1001 && stored % 100 == 1) return stored;
    return 101;
}

int32_t SaveListSlot(int32_t base, int row) {
    if (row < 0 || row >= kRowsPerPage) return -1;
    // The Auto / Quick page: the last save (10001), a blank row that stands
    // for no slot, the ring.
    if (base == kAutoQuickBase) return row == 1 ? -1 : 10001 + row;
    return base + row;
}

void SplitSaveTitle(const std::string& title, std::string& chapter, std::string& comment) {
    // Steps by whole characters, so a trail byte and the byte after it are not taken for the mark.
    for (size_t i = 0; i < title.size(); i += platform::CharLength(title, i)) {
        if (title.compare(i, 2, "\x81\xE6") == 0) {
            chapter = title.substr(0, i);
            comment = title.substr(i + 2);
            return;
        }
    }
    chapter.clear();
    comment = title;
}

std::vector<TSaveListRow> SaveListRows(int32_t base, int32_t highlighted) {
    std::vector<TSaveListRow> rows;
    if (base > 1099) {
        rows.push_back(Row("Auto", -1));
        if (!ReadSaveTitle(-1).empty()) rows.back().label = "NEW";
        // Keeps the ring at rows 2 to 9: row 2 is slot 10003 both here and in SaveListSlot.
        rows.push_back(TSaveListRow{});
        for (int i = 1; i <= 8; ++i) {
            char number[16];
            std::snprintf(number, sizeof number, "Q %02d", i);
            rows.push_back(Row(number, 10002 + i));
            if (i == 1 && !rows.back().date.empty()) rows.back().label = "NEW";
        }
        return rows;
    }
    for (int i = 0; i < kRowsPerPage; ++i) {
        char number[16];
        // Numbers run on from page to page: base 201 gives 20 - 9 = 11 for its first row, base
        // 1001 gives 91.
        std::snprintf(number, sizeof number, "%3d", base / 10 - 9 + i);
        rows.push_back(Row(number, base + i));
        if (base + i == highlighted) rows.back().label = "NEW";
    }
    return rows;
}

}  // namespace save
