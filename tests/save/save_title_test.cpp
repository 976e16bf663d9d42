// Save titles cut into their fixed field: at most 511 bytes, never half a
// double-byte character, the rest of the field zero.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>

#include "save/save_point.h"

namespace {

TEST(SaveTitle, CutsAtAWholeCharacterAndZeroesTheRest) {
    const std::string long_ascii(600, 'a');
    const std::string straddling = std::string(510, 'a') + "\x82\xa0";  // the kana ends past byte 511
    const std::string fits = std::string(509, 'a') + "\x82\xa0";
    struct Row {
        const char* name;
        std::string_view title;
        size_t kept;
    };
    const Row rows[] = {
        {"no title at all", std::string_view(), 0},
        {"empty", "", 0},
        {"short", "title", 5},
        {"longer than the field", long_ascii, 511},
        {"a double-byte character across the end", straddling, 510},
        {"a double-byte character just inside", fits, 511},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        char field[512];
        std::memset(field, 0x55, sizeof field);
        save::CutSaveTitle(row.title, field);
        EXPECT_EQ(std::string_view(field, row.kept), row.title.substr(0, row.kept));
        for (size_t k = row.kept; k < sizeof field; ++k) ASSERT_EQ(field[k], 0) << "byte " << k;
    }
}

}  // namespace
