// What the load/save dialog lists: the pages of slots, their rows (number,
// chapter and comment from the title, date, "NEW" mark), which slot a row
// stands for and whether it can be chosen.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace save {

// The page of quick saves and the last save, shown only when loading.
constexpr int32_t kAutoQuickBase = 1101;

struct TSaveListRow {
    std::string number;  // "  1", "Auto", "Q 01"; empty for the blank row
    std::string chapter, comment;  // CP932, from the title
    std::string date;    // "yy/mm/dd hh:mm:ss", empty without a file
    std::string label;   // "NEW" or empty
};

// The stored page base as a page this mode shows: 101, 201, ... 1001, and
// 1101 when loading; anything else is page 1.
int32_t SaveListBase(int32_t stored, bool load);
// The slot a row of the page stands for; -1 for no row.
int32_t SaveListSlot(int32_t base, int row);
// The title split at its first "∵": the chapter before it, the comment after
// it; without one it is all comment.
void SplitSaveTitle(const std::string& title, std::string& chapter, std::string& comment);
// The rows of a page, read from the slot files; `highlighted` is marked NEW.
std::vector<TSaveListRow> SaveListRows(int32_t base, int32_t highlighted);
// Saving may go anywhere; loading needs a file that was read.
inline bool SaveListRowChoosable(bool load, const TSaveListRow& row) { return !load || !row.date.empty(); }

}  // namespace save
