// The full-screen mode list of the screen pages: the standard entries by
// desktop class, the wide-monitor measures, which display modes qualify,
// duplicates, and the entry that shows the stored choice.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sjis.h"
#include "shell/screen_modes.h"

namespace {

using shell::TScreenModeQuery;

// Hands a desktop size, a picture size and a set of display modes to shell::BuildScreenModeList
// and compares the list it builds. Query supplies a shared mode set, and the rows of the first
// test adjust their own copy of it, so one row cannot influence another. The first test checks the
// labels in order and the preselected index. The second checks the kind and measures carried by
// chosen entries.
platform::DEVMODE Mode(int w, int h, int bits, int rate) {
    platform::DEVMODE m;
    m.dmPelsWidth = static_cast<platform::DWORD>(w);
    m.dmPelsHeight = static_cast<platform::DWORD>(h);
    m.dmBitsPerPel = static_cast<platform::DWORD>(bits);
    m.dmDisplayFrequency = static_cast<platform::DWORD>(rate);
    return m;
}

// The mode set holds cases for the filter rules. For an 800x600 picture, 640x480 is too small, the
// second 800x600 is a duplicate, 1024x768 at 8 bits has too few bits and 800x450 is too low, which
// leaves four modes. Changing the set shifts the expected labels and indexes of both tests.
TScreenModeQuery Query(int dw, int dh, int pw, int ph) {
    TScreenModeQuery q;
    q.desktop_w = dw, q.desktop_h = dh, q.picture_w = pw, q.picture_h = ph;
    q.modes = {Mode(640, 480, 32, 60),  Mode(800, 600, 32, 60),  Mode(800, 600, 32, 60),  Mode(1024, 768, 16, 0),
               Mode(1024, 768, 8, 60),  Mode(1280, 720, 32, 60), Mode(1680, 1050, 32, 60), Mode(800, 450, 32, 75)};
    return q;
}

std::string S(const char* utf8) { return platform::Utf8ToCp932(utf8); }

TEST(ScreenModes, ListsAndPreselectsByDesktopPictureAndStoredChoice) {
    const std::string std43 = S("標準(4:3優先)/高速"), std1610 = S("標準(16:10優先)/高速"),
                      std169 = S("標準(16:9優先)/高速"), wide1 = S("ワイド対策 - 最適化拡大/やや高速"),
                      wide2 = S("ワイド対策 - 最適化拡大２/中速");
    struct Row {
        const char* name;
        TScreenModeQuery query;
        std::vector<std::string> labels;
        int selected;
    };
    // Takes the query by value and returns the changed copy, which lets a row state its
    // differences inline.
    auto with = [](TScreenModeQuery q, auto f) {
        f(q);
        return q;
    };
    // The expected index counts over the whole list, standard entries first: with 1280x720 stored,
    // the standard entry, 800x600 and 1024x768 come before it, so it is 3. A mode with rate 0 gets
    // a label without the Hz part. The minimum is inclusive: at reduction level 2, 800x450 itself
    // is listed, while 640x480 fails on its width.
    const Row rows[] = {
        {"4:3 desktop: one standard entry and the qualifying modes (at least 15 bits, the size, no duplicate)",
         Query(1600, 1200, 800, 600),
         {std43, "800x600 32Bit 60Hz", "1024x768 16Bit", "1280x720 32Bit 60Hz", "1680x1050 32Bit 60Hz"}, 0},
        {"800x600 on 16:10 offers both wide measures, the desktop's class preselected",
         with(Query(1680, 1050, 800, 600), [](auto& q) { q.modes.clear(), q.stored_kind = 1, q.stored_bits = 32; }),
         {std43, std1610, std169, wide1, wide2}, 1},
        {"800x600 on 16:9 offers only the first", with(Query(1920, 1080, 800, 600), [](auto& q) { q.modes.clear(); }),
         {std43, std1610, std169, wide1}, 0},
        {"1024x768 on 16:10 at least 1280x1024: the measures carry nothing smaller",
         with(Query(1920, 1200, 1024, 768), [](auto& q) { q.modes = {Mode(1280, 1024, 32, 60)}; }),
         {std43, std1610, std169, wide1, wide2, "1280x1024 32Bit 60Hz"}, 0},
        {"a desktop too small for the measures", with(Query(1280, 720, 1024, 768), [](auto& q) { q.modes.clear(); }),
         {std43, std1610, std169}, 0},
        {"without wide detection only the picture's own size",
         with(Query(1920, 1080, 800, 600), [](auto& q) { q.detect_wide = false; }),
         {S("標準"), "800x600 32Bit 60Hz"}, 0},
        {"wide mode asks three quarters of the height",
         with(Query(1600, 1200, 1280, 600), [](auto& q) { q.wide_mode = true; }),
         {std43, "1280x720 32Bit 60Hz", "1680x1050 32Bit 60Hz"}, 0},
        {"reduction level 2 lowers the minimum to 800x450",
         with(Query(1024, 768, 1280, 720), [](auto& q) { q.reduction = 2; }),
         {std43, "800x600 32Bit 60Hz", "1024x768 16Bit", "1280x720 32Bit 60Hz", "1680x1050 32Bit 60Hz",
          "800x450 32Bit 75Hz"}, 0},
        {"the stored mode is preselected",
         with(Query(1600, 1200, 800, 600),
              [](auto& q) { q.stored_rate = 60, q.stored_bits = 32, q.stored_kind = 2, q.stored_w = 1280, q.stored_h = 720; }),
         {std43, "800x600 32Bit 60Hz", "1024x768 16Bit", "1280x720 32Bit 60Hz", "1680x1050 32Bit 60Hz"}, 3},
        {"a stored wide measure is preselected",
         with(Query(1680, 1050, 800, 600),
              [](auto& q) { q.modes.clear(), q.stored_kind = 4, q.stored_w = 1024, q.stored_h = 768; }),
         {std43, std1610, std169, wide1, wide2}, 4},
        {"nothing stored picks 640x480 of the stored kind",
         with(Query(1600, 1200, 640, 480), [](auto& q) { q.stored_rate = 60, q.stored_bits = 32; }),
         {std43, "640x480 32Bit 60Hz", "800x600 32Bit 60Hz", "1024x768 16Bit", "1280x720 32Bit 60Hz",
          "1680x1050 32Bit 60Hz"}, 1},
    };
    for (const Row& row : rows) {
        auto list = shell::BuildScreenModeList(row.query);
        std::vector<std::string> labels;
        for (auto& e : list.entries) labels.push_back(e.label);
        // Comparing whole vectors catches missing, extra and misplaced entries alike.
        EXPECT_EQ(labels, row.labels) << row.name;
        EXPECT_EQ(list.selected, row.selected) << row.name;
    }
}

TEST(ScreenModes, EntriesCarryTheirKindAndMode) {
    auto list = shell::BuildScreenModeList(Query(1680, 1050, 800, 600));
    struct Row {
        size_t index;
        int kind, width, height, rate, bits;
    };
    // A mode's kind follows its shape: 800x600 gives 0, 1680x1050 gives 1 and 1280x720 gives 2.
    // Standard entries carry zeros for their measures.
    const Row rows[] = {
        {0, 0, 0, 0, 0, 0},       {1, 1, 0, 0, 0, 0},          {2, 2, 0, 0, 0, 0},
        {3, 3, 1024, 768, 0, 0},  {4, 4, 1024, 768, 0, 0},     {5, 0, 800, 600, 60, 32},
        {7, 2, 1280, 720, 60, 32}, {8, 1, 1680, 1050, 60, 32},
    };
    // Five fixed entries and the four qualifying modes make 9. ASSERT stops on another count,
    // because the loop indexes up to 8.
    ASSERT_EQ(list.entries.size(), 9u);
    for (const Row& r : rows) {
        const auto& e = list.entries[r.index];
        EXPECT_EQ(e.kind, r.kind) << r.index;
        EXPECT_EQ(e.width, r.width) << r.index;
        EXPECT_EQ(e.height, r.height) << r.index;
        EXPECT_EQ(e.rate, r.rate) << r.index;
        EXPECT_EQ(e.bits, r.bits) << r.index;
    }
}

}  // namespace
