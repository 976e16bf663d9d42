// The slot commands on a fresh main thread: the slot table, titles and dates
// kept by renames and copies, the switches, and the thumbnail sampling
// against a plain reference.
#include "save/slot_commands.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/debug/save_path.h"
#include "engine/vm/builtin.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/thread.h"
#include "graphics/pages/page.h"
#include "save/game_reset.h"
#include "save/save_file.h"
#include "save/save_point.h"
#include "save/save_state.h"
#include "tests/save/save_fixture.h"

namespace {

using namespace savetest;
namespace fs = std::filesystem;

// Commands are reached through CallBuiltin by these ids, as scripts do it, so the values must
// match those that RegisterSaveSlotCommands registers.
constexpr uint32_t kSaveToSlot = 0x89018dd1, kSaveGetTitle = 0x65075141, kSaveSetTitle = 0x3474d65b,
                   kSaveGetDate = 0xa549e852, kSaveCopy = 0x490d6b50, kSaveDelete = 0x168efcb7,
                   kLoadFromSlot = 0x3a3ca0f1, kSaveDisable = 0x44b5c4ed, kSaveEnable = 0x4d849aa6,
                   kSaveIsDisabled = 0x4ffab7c4, kPointDisable = 0x7c3b36c5, kPointEnable = 0x1bb47604,
                   kThumbnailCapture = 0x9143dc9e, kThumbnailDraw = 0x89ce8c53, kDrawThumbnail = 0x78a6a112;

// Fixture for calling the slot commands as a script would. Arguments and results travel over the
// current thread's stack, so the game state is reset first to have a main thread, and the switches
// that live in globals are put back to 0.
class SlotCommands : public configtest::ConfigTest {
protected:
    fs::path root;
    void SetUp() override {
        ConfigTest::SetUp();
        Define("");
        // Save dates are shown in local time. A fixed zone makes the expected text the same on
        // every machine, and tzset makes the C library take up the change.
        setenv("TZ", "UTC", 1);
        tzset();
        root = dir / "root";
        fs::create_directories(root / "savedata");
        engine::SetSaveRoot(root.string());
        // Hooks left by earlier tests are dropped before ResetGameState, which might otherwise run
        // them.
        save::ClearResetHooks();
        save::ForgetFirstReset();
        save::RegisterSaveSlotCommands();
        save::ResetGameState();
        // The switches and the request state as at start, whatever an earlier test's load left.
        save::SaveAllowed = save::SnapshotValid = save::SavePointsEnabled = save::JustLoaded = 0;
        save::LoadPath.clear();
        save::SystemMenuCode = save::RequestDuringMenu = save::PendingSystemRequest = save::ActiveSystemRequest = 0;
    }
    void TearDown() override {
        while (engine::GetThreadListHead()) engine::DestroyThread(engine::GetThreadListHead());
        // The threads are gone by now, so the current thread must not go on pointing at one of
        // them.
        engine::SelectThread(nullptr);
        engine::FreeVariableTable(engine::GlobalVariables);
        for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
        save::ThumbnailPixels.clear();
        save::ForgetFirstReset();
        graphics::FreeAllPages();
        engine::SetSaveRoot("");
        ConfigTest::TearDown();
    }
    // Calls a command with its arguments given first-first; answers the
    // result cell (the caller releases strings through the stack).
    engine::TScriptValue Call(uint32_t id, std::vector<engine::TScriptValue> args) {
        // Pushed from last to first, so the first argument ends on top of the stack. The command
        // leaves one result cell there, which this function reads but does not pop.
        for (auto it = args.rbegin(); it != args.rend(); ++it) engine::PushValue(*it);
        engine::CallBuiltin(id, static_cast<int32_t>(args.size()), 0);
        engine::TScriptValue result = engine::CurrentThread()->stack[engine::CurrentFrame()->sp - 1];
        return result;
    }
    int32_t CallInt(uint32_t id, std::vector<engine::TScriptValue> args = {}) {
        // The number is read before its cell is popped and released. Without the pop, the stack
        // would grow by one cell with each call.
        int32_t v = Call(id, std::move(args)).i;
        engine::ReleaseValue(engine::CurrentThread()->stack[--engine::CurrentFrame()->sp]);
        return v;
    }
    std::string CallText(uint32_t id, std::vector<engine::TScriptValue> args) {
        engine::TScriptValue r = Call(id, std::move(args));
        // The text is copied before the release below, which may free the string. A result of
        // another type gives an empty text.
        std::string text(r.type == engine::kTypeString ? engine::StringView(r.str) : "");
        engine::ReleaseValue(engine::CurrentThread()->stack[--engine::CurrentFrame()->sp]);
        return text;
    }
    // The path the test expects for a plain slot, padded to four digits: 7 gives sorvek_0007.sav.
    // It is built apart from SaveSlotPath, so it can serve as a check on it.
    fs::path Numbered(int n) {
        char name[32];
        std::snprintf(name, sizeof name, "sorvek_%04d.sav", n);
        return root / "savedata" / name;
    }
    // A valid save in slot `n`, with the given title.
    void WriteSlot(int n, const char* title) {
        TLive live;
        MakeSnapshot({"slot", {Int(1, n)}, {}, {}, 0, 0, title}, live);
        ASSERT_TRUE(save::WriteSaveFile(Numbered(n).string()));
        // The file is what the tests need. Leaving the tables filled would mix this snapshot with
        // the one a test makes for itself.
        for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
    }
};

engine::TScriptValue I(int32_t v) { return engine::MakeInt(v); }
engine::TScriptValue S(const std::string& s) { return engine::MakeString(s); }

TEST_F(SlotCommands, SlotTable) {
    struct Row {
        int32_t quick_num;  // -1000: not stored
        int32_t slot;
        const char* path;
    };
    // The quick rows fit (QuickNum + 10011 - slot) % 8, with the remainder taking the sign of the
    // left side: slot 10010 gives 1, and slot 10020 gives -9 % 8 = -1. Slot 10001 and negative
    // slots mean the last file. The INT_MAX row needs a sum wider than 32 bits, as a wrapped one
    // would give -1 instead of 7.
    const Row rows[] = {
        {-1000, 10003, "savedata\\sorvek_quick0.sav"}, {0, 10003, "savedata\\sorvek_quick0.sav"},
        {0, 10004, "savedata\\sorvek_quick7.sav"},     {0, 10010, "savedata\\sorvek_quick1.sav"},
        {0, 10002, "savedata\\sorvek_quick1.sav"},     {0, 10000, "savedata\\sorvek_quick3.sav"},
        {0, 10020, "savedata\\sorvek_quick-1.sav"},    {0, -5, "savedata\\sorvek_last.sav"},
        {0, 10001, "savedata\\sorvek_last.sav"},       {0, 0, "savedata\\sorvek_0000.sav"},
        {0, 9999, "savedata\\sorvek_9999.sav"},        {3, 10003, "savedata\\sorvek_quick3.sav"},
        {-3, 10003, "savedata\\sorvek_quick5.sav"},    {INT_MAX, 10003, "savedata\\sorvek_quick7.sav"},
        {0, INT_MAX, "savedata\\sorvek_quick-4.sav"},
    };
    for (const Row& row : rows) {
        // The stored number stays from row to row, so the row without one has to come first,
        // before anything is written.
        if (row.quick_num != -1000)
            engine::WriteRegInt(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "QuickNum", row.quick_num);
        EXPECT_EQ(save::SaveSlotPath(row.slot), row.path) << row.slot << " with Q " << row.quick_num;
    }
}

TEST_F(SlotCommands, SaveToSlotNeedsTheSwitchAndSkipsTheLastFileRightAfterALoad) {
    TLive live;
    MakeSnapshot({"s", {Int(1, 1)}, {}, {}, 0, 0, "t"}, live);
    // Set by hand, because the snapshot did not come from a real save point.
    save::SnapshotValid = 1;
    fs::path last = root / "savedata" / "sorvek_last.sav";
    // The command answers 0 whether it saved or refused, so the file on disk is the real check in
    // each step.
    EXPECT_EQ(CallInt(kSaveToSlot, {I(-1)}), 0);
    EXPECT_FALSE(fs::exists(last)) << "saving is not allowed";
    EXPECT_EQ(CallInt(kSaveEnable), 0);
    // The flag blocks one save to the last file and is used up by it: this call writes nothing and
    // clears the flag, and the same call after it goes through.
    save::JustLoaded = 1;
    EXPECT_EQ(CallInt(kSaveToSlot, {I(-1)}), 0);
    EXPECT_FALSE(fs::exists(last)) << "right after a load";
    EXPECT_EQ(save::JustLoaded, 0);
    EXPECT_EQ(CallInt(kSaveToSlot, {I(-1)}), 0);
    EXPECT_TRUE(fs::exists(last));
    EXPECT_EQ(CallInt(kSaveToSlot, {I(7)}), 0);
    EXPECT_TRUE(fs::exists(Numbered(7)));
    save::SnapshotValid = 0;
    EXPECT_EQ(CallInt(kSaveToSlot, {I(8)}), 0);
    EXPECT_FALSE(fs::exists(Numbered(8))) << "no snapshot, no file";
}

TEST_F(SlotCommands, Switches) {
    EXPECT_EQ(CallInt(kSaveIsDisabled), 1);
    EXPECT_EQ(CallInt(kSaveEnable), 0);
    EXPECT_EQ(CallInt(kSaveIsDisabled), 0);
    // The switch commands answer the value from before the call, so a script can put it back
    // later. Disabling twice therefore gives 1, then 0.
    EXPECT_EQ(CallInt(kSaveDisable), 1) << "the previous switch";
    EXPECT_EQ(CallInt(kSaveDisable), 0);
    EXPECT_EQ(CallInt(kPointEnable), 0);
    EXPECT_EQ(save::SavePointsEnabled, 1);
    EXPECT_EQ(CallInt(kPointDisable), 1);
    EXPECT_EQ(CallInt(kPointDisable), 0);
}

TEST_F(SlotCommands, TitlesDatesRenamesCopiesAndDeletes) {
    WriteSlot(3, "three");
    WriteSlot(4, "four");
    // Sets access and modification time alike to 1,000,000,000 seconds after the epoch, which is 9
    // September 2001, 01:46:40 UTC. A date so far back cannot be confused with the time of the
    // test run.
    struct timespec old_time[2] = {{1000000000, 0}, {1000000000, 0}};
    utimensat(AT_FDCWD, Numbered(3).c_str(), old_time, 0);
    EXPECT_EQ(CallText(kSaveGetTitle, {I(3)}), "three");
    EXPECT_EQ(CallText(kSaveGetDate, {I(3)}), "01/09/09 01:46:40") << "year first, local time (UTC here)";
    EXPECT_EQ(CallInt(kSaveSetTitle, {I(3), S(std::string(600, 'r'))}), 0);
    EXPECT_EQ(CallText(kSaveGetTitle, {I(3)}), std::string(511, 'r'));
    // Changing the title writes to the file, which by itself would set its time to now, so the old
    // time has to be put back.
    EXPECT_EQ(CallText(kSaveGetDate, {I(3)}), "01/09/09 01:46:40") << "a rename keeps the date";
    ASSERT_TRUE(save::ParseSaveFile(testsupport::ReadFileBytes(Numbered(3)))) << "still a whole save";

    // The answer is -1 for a good copy as well as for the two special cases below, so the files
    // have to show what happened.
    EXPECT_EQ(CallInt(kSaveCopy, {I(3), I(4)}), -1);
    EXPECT_EQ(testsupport::ReadFileBytes(Numbered(4)), testsupport::ReadFileBytes(Numbered(3)));
    EXPECT_EQ(CallText(kSaveGetDate, {I(4)}), "01/09/09 01:46:40") << "the copy takes the source's date";
    // Source and destination are one file here. Clearing the destination before copying would lose
    // the save.
    EXPECT_EQ(CallInt(kSaveCopy, {I(4), I(4)}), -1);
    EXPECT_TRUE(fs::exists(Numbered(4))) << "a copy onto itself changes nothing";
    // Slot 50 was not written by this test. Slot 4 still holds a good save and is removed all the
    // same.
    EXPECT_EQ(CallInt(kSaveCopy, {I(50), I(4)}), -1);
    EXPECT_FALSE(fs::exists(Numbered(4))) << "a missing source deletes the destination";
    EXPECT_EQ(CallInt(kSaveDelete, {I(3)}), -1);
    EXPECT_FALSE(fs::exists(Numbered(3)));
    EXPECT_EQ(CallText(kSaveGetTitle, {I(3)}), "");
    EXPECT_EQ(CallText(kSaveGetDate, {I(3)}), "");
    testsupport::WriteFileText(Numbered(5), "not a save file at all");
    EXPECT_EQ(CallText(kSaveGetTitle, {I(5)}), "");
    // The file has a modification time, but a date is given only for something that reads as a
    // save.
    EXPECT_EQ(CallText(kSaveGetDate, {I(5)}), "");
    EXPECT_EQ(CallInt(kSaveSetTitle, {I(5), S("x")}), 0);
    EXPECT_EQ(testsupport::ReadFileBytes(Numbered(5)).size(), 22u) << "another file is left alone";
}

TEST_F(SlotCommands, LoadFromSlotRequestsALoadOnlyForAFileThatIsThere) {
    EXPECT_EQ(CallInt(kLoadFromSlot, {I(9)}), -1);
    EXPECT_EQ(save::JustLoaded, 0);
    WriteSlot(9, "nine");
    engine::VmState = engine::kVmRunOn;
    // Any value other than 0 will do, so that the reset to 0 can be seen after the call.
    save::ActiveSystemRequest = 4;
    EXPECT_EQ(CallInt(kLoadFromSlot, {I(9)}), 0);
    // The command just asks for the load: it stores the path and switches the VM state, and the
    // loading itself is not part of this call.
    EXPECT_EQ(engine::VmState, engine::kVmLoad);
    EXPECT_EQ(save::LoadPath, Numbered(9).string());
    // One sum for three switches: with each at 0 or 1, a total of 3 means that all are on.
    EXPECT_EQ(save::JustLoaded + save::SaveAllowed + save::SavePointsEnabled, 3);
    EXPECT_EQ(save::ActiveSystemRequest, 0);
    // The state is global and would otherwise stay at load for the next test.
    engine::VmState = engine::kVmRunOn;
}

// The plain reference of the sampling: cells of SW/W x SH/H from
// (j*SW/W, i*SH/H), four samples, sum >> 2.
std::vector<uint8_t> Reference(const graphics::TPage& p, int w, int h) {
    std::vector<uint8_t> out;
    const int cw = p.width / w, ch = p.height / h;
    // Offsets of the four samples inside a cell. A cell 5 wide gives columns 1, 4, 2, 3 and rows
    // 1, 2, 3, 4. In a cell of 1 all offsets are 0, so the same pixel is taken four times and
    // comes out unchanged.
    const int sx[4] = {cw / 5, 4 * cw / 5, 2 * cw / 5, 3 * cw / 5}, sy[4] = {ch / 5, 2 * ch / 5, 3 * ch / 5, 4 * ch / 5};
    for (int i = 0; i < h; ++i)
        for (int j = 0; j < w; ++j)
            for (int c = 0; c < 3; ++c) {
                int sum = 0;
                // The cell start multiplies before it divides, so the remainder is spread over the
                // width: 97 pixels into 13 cells start the last one at 12 * 97 / 13 = 89, where
                // twelve cells of 7 would give 84.
                for (int k = 0; k < 4; ++k)
                    sum += p.Row(i * p.height / h + sy[k])[3 * (j * p.width / w + sx[k]) + c];
                // Four bytes add up to 1020 at most, so the quarter fits a byte again. The shift
                // drops the fraction.
                out.push_back(static_cast<uint8_t>(sum >> 2));
            }
    return out;
}

TEST_F(SlotCommands, ThumbnailSamplingAgainstAPlainReference) {
    struct Row {
        int pw, ph, w, h;
    };
    // An exact division, two with remainders, an enlargement where the cell size comes out as 0
    // and neighbours share a source pixel, and a copy at the same size.
    const Row rows[] = {{800, 600, 160, 120}, {641, 479, 160, 120}, {97, 53, 13, 7}, {10, 10, 20, 20}, {5, 3, 5, 3}};
    for (const Row& row : rows) {
        graphics::TPage* page = graphics::CreatePage24(row.pw, row.ph, 0);
        // The pattern changes with column and row, so a sample taken one pixel off is likely to
        // give another value.
        for (int y = 0; y < row.ph; ++y)
            for (int x = 0; x < row.pw * 3; ++x) page->Row(y)[x] = static_cast<uint8_t>((x * 7 + y * 13) ^ (x >> 3));
        EXPECT_EQ(CallInt(kThumbnailCapture, {I(row.w), I(row.h), I(static_cast<int32_t>(page->id))}), 0);
        EXPECT_EQ(save::ThumbnailPixels, Reference(*page, row.w, row.h)) << row.pw << "x" << row.ph;
        EXPECT_EQ(save::SaveHeader.thumbnail_width, row.w);
        graphics::FreePage(page, 1);
    }
    // 800 x 600 into 160 x 120: 5 x 5 cells sampled at (1,1), (4,2), (2,3), (3,4).
    graphics::TPage* page = graphics::CreatePage24(800, 600, 0);
    for (int y = 0; y < 600; ++y) std::memset(page->Row(y), 0, 800 * 3);
    const int marks[4][2] = {{1, 1}, {4, 2}, {2, 3}, {3, 4}};
    // Cell (2, 1) starts at pixel (10, 5), as cells are 5 x 5. Only the first channel is set: four
    // samples of 200 make 800, and a quarter of that is 200. With one sample misplaced it would be
    // 150.
    for (auto [x, y] : marks) page->Row(5 + y)[3 * (10 + x)] = 200;  // cell (2, 1)
    CallInt(kThumbnailCapture, {I(160), I(120), I(static_cast<int32_t>(page->id))});
    EXPECT_EQ(save::ThumbnailPixels[(1 * 160 + 2) * 3], 200) << "the four samples of that cell";
    // The corner of the cell gets the brightest value. If it were sampled, the average would rise
    // above 200.
    page->Row(5 + 0)[3 * (10 + 0)] = 255;  // not a sample point
    CallInt(kThumbnailCapture, {I(160), I(120), I(static_cast<int32_t>(page->id))});
    EXPECT_EQ(save::ThumbnailPixels[(1 * 160 + 2) * 3], 200);

    // A side of 0 frees the pixels; a bad handle or an 8-bit page is refused.
    EXPECT_EQ(CallInt(kThumbnailCapture, {I(0), I(120), I(static_cast<int32_t>(page->id))}), 0);
    EXPECT_TRUE(save::ThumbnailPixels.empty());
    EXPECT_EQ(save::SaveHeader.thumbnail_width, 0);
    EXPECT_EQ(CallInt(kThumbnailDraw, {I(static_cast<int32_t>(page->id)), I(0), I(0)}), -1) << "nothing to draw";
    graphics::TPage* grey = graphics::CreatePage8(40, 30, 0);
    // Refusals answer 0 just like a good capture, so the empty pixel buffer is what tells them
    // apart.
    EXPECT_EQ(CallInt(kThumbnailCapture, {I(4), I(3), I(static_cast<int32_t>(grey->id))}), 0);
    EXPECT_TRUE(save::ThumbnailPixels.empty());
    EXPECT_EQ(CallInt(kThumbnailCapture, {I(4), I(3), I(123456)}), 0);
    EXPECT_TRUE(save::ThumbnailPixels.empty());

    // Drawn back: from memory and from a slot file, clipped at the page edge.
    CallInt(kThumbnailCapture, {I(160), I(120), I(static_cast<int32_t>(page->id))});
    graphics::TPage* target = graphics::CreatePage24(200, 150, 0);
    // A fill of 9 occurs nowhere in the thumbnail's marks, so drawn and untouched pixels can be
    // told apart.
    for (int y = 0; y < 150; ++y) std::memset(target->Row(y), 9, 200 * 3);
    EXPECT_EQ(CallInt(kThumbnailDraw, {I(static_cast<int32_t>(target->id)), I(0), I(0)}), 0);
    // Drawn at (0, 0), the thumbnail pixel (2, 1) with the value 200 lands at the same place on
    // the page.
    EXPECT_EQ(target->Row(1)[3 * 2], 200);
    EXPECT_EQ(CallInt(kThumbnailDraw, {I(static_cast<int32_t>(target->id)), I(500), I(0)}), -1) << "clipped away";
    // Writes the thumbnail now in memory to slot 2, to be drawn from its file below. Saving needs
    // both a valid snapshot and the switch.
    save::SnapshotValid = 1;
    CallInt(kSaveEnable);
    ASSERT_EQ(CallInt(kSaveToSlot, {I(2)}), 0);
    for (int y = 0; y < 150; ++y) std::memset(target->Row(y), 9, 200 * 3);
    // The slot comes first here and the page second. At (100, 50) the 160 x 120 picture reaches
    // past the 200 x 150 page, so only its upper left part is drawn.
    EXPECT_EQ(CallInt(kDrawThumbnail, {I(2), I(static_cast<int32_t>(target->id)), I(100), I(50)}), 0);
    // Thumbnail pixel (2, 1) moved by (100, 50). The next check looks one row above the picture,
    // where the fill must remain.
    EXPECT_EQ(target->Row(51)[3 * 102], 200);
    EXPECT_EQ(target->Row(49)[3 * 102], 9);
    EXPECT_EQ(CallInt(kDrawThumbnail, {I(6), I(static_cast<int32_t>(target->id)), I(0), I(0)}), -1) << "no file";
    graphics::FreePage(page, 1);
    graphics::FreePage(grey, 1);
    graphics::FreePage(target, 1);
}

TEST_F(SlotCommands, MakeThumbnailClipsItsSourceAndClearsTheAlpha) {
    constexpr uint32_t kMakeThumbnail = 0xe91b0504;
    graphics::TPage* source = graphics::CreatePage24(100, 50, 0);
    // Two flat halves, 40 on the left and 200 on the right, so a destination pixel shows which
    // side of the source it came from.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) std::memset(source->Row(y) + 3 * x, x < 50 ? 40 : 200, 3);
    graphics::TPage* dest = graphics::CreatePage24(30, 20, 0);
    graphics::TPage* alpha = graphics::CreatePage8(30, 20, 0);
    dest->alphaPage = alpha;
    for (int y = 0; y < 20; ++y) {
        std::memset(dest->Row(y), 7, 30 * 3);
        std::memset(alpha->Row(y), 255, 30);
    }
    // The order is source page, x, y, width, height, then the same five for the destination.
    auto call = [&](std::vector<int32_t> v) {
        std::vector<engine::TScriptValue> args;
        for (int32_t x : v) args.push_back(I(x));
        return CallInt(kMakeThumbnail, args);
    };
    const int32_t s = static_cast<int32_t>(source->id), d = static_cast<int32_t>(dest->id);
    // The source rectangle reaches past the page: it is clipped to 0..100.
    EXPECT_EQ(call({s, -50, 0, 200, 50, d, 5, 5, 10, 5}), 0);
    // The request spans columns -50 to 150 and keeps 0 to 100, so ten destination columns take ten
    // source columns each: 5 to 9 come from the left half, 10 to 14 from the right.
    EXPECT_EQ(dest->Row(5)[3 * 5], 40) << "the left half of the page";
    EXPECT_EQ(dest->Row(5)[3 * 14], 200) << "the right half";
    EXPECT_EQ(dest->Row(4)[3 * 5], 7) << "outside the destination rectangle";
    EXPECT_EQ(alpha->Row(5)[5], 0) << "the alpha of the drawn rectangle is opaque";
    EXPECT_EQ(alpha->Row(4)[5], 255);
    // Sizes of 0 or less do nothing.
    EXPECT_EQ(call({s, 0, 0, 100, 50, d, 0, 0, 0, 5}), 0);
    EXPECT_EQ(dest->Row(0)[0], 7);
    // Unlinked before the alpha page is freed, so the destination page does not keep a pointer to
    // it when its own turn comes.
    dest->alphaPage = nullptr;
    graphics::FreePage(alpha, 1);
    graphics::FreePage(source, 1);
    graphics::FreePage(dest, 1);
}

}  // namespace
