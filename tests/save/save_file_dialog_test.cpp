// The file dialogs of saves: the proposed name (date, cut, full-width
// replacements by whole characters, bounded), and the dialog's outcomes
// through the headless driver: the path handed on, the refusals and their
// boxes, the folder remembered, the IME and the input reset around it.
#include "save/save_file_dialog.h"

#include <unistd.h>

#include <ctime>

#include "platform/clock.h"
#include "platform/headless.h"
#include "platform/sjis.h"
#include "platform/textinput.h"
#include "save/slot_hooks.h"
#include "tests/support/headless_fixture.h"
#include "tests/support/test_support.h"

namespace {

using platform::TSaveFileOutcome;

// A u8 literal is made of char8_t, which does not convert to const char* by itself, hence the
// cast. The dialog texts are compared in CP932.
std::string Sjis(const char8_t* text) { return platform::Utf8ToCp932(reinterpret_cast<const char*>(text)); }

// mktime reads the fields as local time, so the expected hour holds in any time zone; tm_isdst =
// -1 lets the library decide on summer time. The 42 seconds must not show in the name.
int64_t LocalStamp(int year, int month, int day, int hour, int minute) {
    std::tm t{};
    t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day, t.tm_hour = hour, t.tm_min = minute;
    t.tm_sec = 42, t.tm_isdst = -1;
    return static_cast<int64_t>(std::mktime(&t));
}

// Whether text is whole CP932 characters.
bool WholeCharacters(const std::string& text) {
    size_t i = 0;
    while (i < text.size()) i += platform::CharLength(text, i);
    // If the last character lacks its second byte, the loop may step past the end, so the test is
    // for equality: "at or past the end" would accept a cut character.
    return i == text.size();
}

TEST(SaveDefaultName, TheTitleTheTimeAndTheReplacements) {
    const int64_t stamp = LocalStamp(2014, 1, 10, 10, 5);
    const std::string tail = Sjis(u8"（14年01月10日 10時05分）.sav");
    // The marker row keeps "前半" and drops everything from the first marker on, the second half
    // included. The empty row shows that a name still comes out when there is no title.
    struct Row {
        const char* name;
        std::string title, want;
    } rows[] = {
        {"plain", Sjis(u8"第一章"), Sjis(u8"第一章") + tail},
        {"slash and colon", "a/b:c", Sjis(u8"a／b：c") + tail},
        {"all eleven", "\\/:,;*?'<>|", Sjis(u8"￥／：，；＊？”＜＞｜") + tail},
        {"cut at the first marker", Sjis(u8"前半㊥後半㊥"), Sjis(u8"前半") + tail},
        // ソ (83 5C) and ポ (83 7C) end in the bytes of "\" and "|": whole
        // characters are left alone.
        {"trail bytes", Sjis(u8"ソポ"), Sjis(u8"ソポ") + tail},
        {"empty", "", tail},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(save::SaveDefaultName(row.title, stamp), row.want);
    }
}

TEST(SaveDefaultName, ALongTitleIsCutAtAWholeCharacter) {
    const int64_t stamp = LocalStamp(2014, 1, 10, 10, 5);
    // Each replaced character grows to two bytes, so 300 slashes become 600. The leading "x" moves
    // the characters by one byte, so that the limit of 259 falls once between two characters and
    // once inside one; hence 258 is allowed too.
    for (const std::string& title : {std::string(300, '/'), "x" + std::string(300, '/'), Sjis(u8"あ") + std::string(150, '?')}) {
        const std::string name = save::SaveDefaultName(title, stamp);
        EXPECT_LE(name.size(), 259u);
        EXPECT_GE(name.size(), 258u);
        EXPECT_TRUE(WholeCharacters(name));
    }
}

class SaveFileDialog : public testsupport::HeadlessTest {
protected:
    testsupport::TempDir out;
    // Static because the hook lambda captures nothing and could not reach a member of the fixture.
    static inline int resets = 0;

    void SetUp() override {
        HeadlessTest::SetUp();
        MakeMainWindow();
        save::ResetSaveFileDialogsForTests();
        resets = 0;
        save::SetSaveDialogResetInputHook([] { ++resets; });
        // The clock stands still, so the time in the proposed name can be compared exactly.
        platform::SetWallClockSource([] { return LocalStamp(2014, 1, 10, 10, 5); });
    }
    void TearDown() override {
        // The clock and hook are taken back before the base ends, or later tests would run with
        // them.
        platform::SetWallClockSource(nullptr);
        save::SetSaveDialogResetInputHook(nullptr);
        save::ResetSaveFileDialogsForTests();
        HeadlessTest::TearDown();
    }
};

TEST_F(SaveFileDialog, OutcomesBoxesAndTheFolder) {
    const std::string folder = platform::Utf8ToCp932(out.path.string()) + "/" + Sjis(u8"セーブ");
    // Leaves room for the slash, some letters and ".sav" in 191 bytes. Without it the unsigned
    // subtraction in pathOf could wrap to a huge count.
    ASSERT_LT(folder.size() + 10, 191u);
    // Pads the name with "n" to an exact total: with a folder of 50 bytes and a length of 191,
    // that is 51 + 136 + 4.
    auto pathOf = [&](size_t length) {
        std::string p = folder + "/";
        return p + std::string(length - p.size() - 4, 'n') + ".sav";
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // Until a file has been chosen, the dialog starts in savedata under the working directory.
    const std::string firstFolder = platform::Utf8ToCp932(cwd) + "/savedata";
    // The rows depend on their order: the cancelled one must leave the first folder, and those
    // after the 191-byte choice must start in the chosen one. 191 and 192 are the two sides of the
    // length limit.
    struct Row {
        const char* name;
        TSaveFileOutcome outcome;
        size_t length;
        int result;
        const char8_t* box;
    } rows[] = {
        {"cancelled", TSaveFileOutcome::kCancelled, 0, 1, nullptr},
        {"191 bytes", TSaveFileOutcome::kChosen, 191, 0, nullptr},
        {"192 bytes", TSaveFileOutcome::kChosen, 192, 1, u8"ファイル名が長すぎます"},
        {"dialog error", TSaveFileOutcome::kError, 0, 1, u8"エラーです"},
    };
    std::string lastFolder = firstFolder;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = row.length ? pathOf(row.length) : std::string();
        // The answers are queued before the call, because the dialog and any box are answered
        // while it runs.
        platform::headless::ExpectSaveDialog({row.outcome, path});
        if (row.box) platform::headless::ExpectBox({Sjis(row.box), "", -1, platform::IDOK});
        const int before = resets;
        std::string chosen = "unchanged";
        EXPECT_EQ(save::RunSaveFileDialog(chosen, 1, Sjis(u8"第二章∵森へ")), row.result);
        EXPECT_FALSE(platform::IsTextInputEnabled()) << "the IME is off again";
        EXPECT_EQ(resets, before + 1) << "the input is reset whatever happened";
        const auto& shown = platform::headless::ShownSaveDialogs().back();
        EXPECT_EQ(shown.request.folder, lastFolder);
        if (row.result == 0) {
            EXPECT_EQ(chosen, platform::Cp932ToUtf8(path)) << "the on-disk path";
            lastFolder = folder;
        } else {
            // A cancelled, refused or failed dialog leaves the caller's string as it was.
            EXPECT_EQ(chosen, "unchanged");
        }
        EXPECT_EQ(save::SaveDialogFolder(), lastFolder);
    }
    // The first request belongs to the cancelled row, and is still filled in completely.
    const auto& first = platform::headless::ShownSaveDialogs().front().request;
    EXPECT_FALSE(first.open);
    EXPECT_EQ(first.title, Sjis(u8"データに名前を指定してセーブ"));
    EXPECT_EQ(first.filter_name, Sjis(u8"ゲームデータ (*.sav)"));
    EXPECT_EQ(first.filter_pattern, "*.sav");
    EXPECT_EQ(first.default_ext, "sav");
    EXPECT_EQ(first.file_name, Sjis(u8"第二章∵森へ（14年01月10日 10時05分）.sav"));
}

TEST_F(SaveFileDialog, TheHooksOpenAndSave) {
    save::InstallSaveFileDialogs();
    // The dialog hands back CP932, while the hook must answer with the path as it is on disk.
    const std::string file = platform::Utf8ToCp932((out.path / "a.sav").string());
    platform::headless::ExpectSaveDialog({TSaveFileOutcome::kChosen, file});
    EXPECT_EQ(save::SlotHooks().run_open_file_dialog(), (out.path / "a.sav").string());
    const auto& open = platform::headless::ShownSaveDialogs().back().request;
    EXPECT_TRUE(open.open);
    EXPECT_EQ(open.title, Sjis(u8"データの名前を指定してロード"));
    EXPECT_EQ(open.file_name, "") << "an open dialog starts with no name";
    platform::headless::ExpectSaveDialog({TSaveFileOutcome::kCancelled, ""});
    // Through the hook, a cancelled dialog is told by an empty string, not by a result code.
    EXPECT_EQ(save::SlotHooks().run_save_file_dialog("t"), "");
    EXPECT_FALSE(platform::headless::ShownSaveDialogs().back().request.open);
    EXPECT_EQ(platform::headless::ShownSaveDialogs().back().request.folder, platform::Utf8ToCp932(out.path.string()))
        << "the folder of the file chosen before";
    // The hooks belong to the whole program, so they go back to their defaults for the tests after
    // this one.
    save::SlotHooks() = save::TSlotHooks{};
}

}  // namespace
