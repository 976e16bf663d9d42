// Folder mounts: the recursive scan, its skips and the bracket-prefix rule.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/files/archive.h"
#include "engine/files/folder_scan.h"
#include "platform/headless.h"
#include "tests/engine/files/files_fixture.h"

namespace {

namespace fs = std::filesystem;
using filestest::FilesTest;

// The prefix joins the contents of all bracket pairs in a folder name, from left to right.
// "a[b]c[d]" gives "b" and then "d", so "bd". An unclosed bracket or a stray closing one adds
// nothing.
TEST(BracketPrefix, TakesEveryBracketedPart) {
    struct Row {
        const char* folder;
        const char* prefix;
    };
    // In "\x83[x]" the byte 0x83 leads a two-byte character that swallows the bracket, so only a
    // stray "]" is left.
    const Row rows[] = {
        {"plain", ""},      {"[ev]", "ev"},          {"a[b]c[d]", "bd"},
        {"[unclosed", ""},  {"]odd[x]", "x"},        {"\x83[x]", ""},  // "[" as a trail byte opens nothing
        {"[]", ""},         {"[\x95\x5C]", "\x95\x5C"},
    };
    for (const Row& row : rows) EXPECT_EQ(engine::BracketPrefix(row.folder), row.prefix) << row.folder;
}

// Lays out one tree with a case for each rule of the scan: bracketed folders, names that are
// skipped, names outside code page 932 and a link that leads back up.
class FolderMount : public FilesTest {
protected:
    void SetUp() override {
        FilesTest::SetUp();
        WriteLoose("data/BG01.png", "bg");
        WriteLoose("data/sub/[ev]/x.png", "event x");
        WriteLoose("data/a[b]c[d]/y.png", "bd y");
        // Prefixes add up along the path, outermost first, so this file is served as evcgz.png.
        WriteLoose("data/[ev]/[cg]/z.png", "evcg z");
        WriteLoose("data/表/中.png", "kanji");
        WriteLoose("data/.hidden.png", "hidden");
        WriteLoose("data/.hiddenfolder/h.png", "hidden");
        WriteLoose("data/tool.EXE", "program");
        WriteLoose("data/readme.lnk", "link");
        WriteLoose("data/debuginfo/d.png", "skipped");
        WriteLoose("data/MDB/m.png", "skipped");
        WriteLoose("data/OldBackup1/b.png", "skipped");
        WriteLoose("data/\xF0\x9F\x98\x80.png", "no cp932 name");
        // The folder's own name has no cp932 form, but it has no brackets either and takes no part
        // in the served name, so the file inside can still be reached.
        WriteLoose("data/\xF0\x9F\x98\x80/inside.png", "reachable");
        // The target is relative to the folder of the link, data/sub, so the link leads back to
        // data itself.
        fs::create_directory_symlink("..", dir / "data/sub/loop");
    }
};

TEST_F(FolderMount, FindsFilesByTheirPrefixedNames) {
    // A folder mount gives 0, unlike the 1 or 2 of an archive.
    ASSERT_EQ(engine::MountArchive("data", 0), 0);
    struct Row {
        const char* name;
        const char* content;
    };
    // A prefixed file answers only to its full name, in any ASCII case: evx.png finds it and x.png
    // does not.
    const Row rows[] = {
        {"bg01.png", "bg"},
        {"evx.png", "event x"},
        {"EVX.PNG", "event x"},
        {"x.png", "<absent>"},
        {"bdy.png", "bd y"},
        {"evcgz.png", "evcg z"},
        {"\x92\x86.png", "kanji"},  // 中.png
        {"inside.png", "reachable"},
        {".hidden.png", "<absent>"},
        {"h.png", "<absent>"},
        {"tool.exe", "<absent>"},
        {"readme.lnk", "<absent>"},
        {"d.png", "<absent>"},
        {"m.png", "<absent>"},
        {"b.png", "<absent>"},
    };
    for (const Row& row : rows) EXPECT_EQ(ReadNamed(row.name), row.content) << row.name;
    // For a folder mount the path is that of the real file, brackets included, where an archive
    // would give its own path.
    EXPECT_EQ(engine::FindNamedFile("evx.png"), (dir / "data/sub/[ev]/x.png").string());
    EXPECT_EQ(engine::GetNamedFileSize("evx.png"), 7);
    EXPECT_NE(engine::GetNamedFileTime("evx.png"), 0u);
}

TEST_F(FolderMount, SymlinkLoopsAreNotFollowed) {
    ASSERT_EQ(engine::MountArchive("data", 0), 0);
    size_t count = 0;
    // Walking the link would list BG01.png again under data/sub/loop. Each match adds 1, and the
    // table keeps the name's case as it is on disk.
    for (const engine::TFolderEntry& e : engine::ArchiveList().front().folder_table) count += e.name == "BG01.png";
    EXPECT_EQ(count, 1u) << "the loop back to data is not walked";
}

TEST_F(FolderMount, BracketsAboveTheMountAddNothing) {
    WriteLoose("[Games]/game/data/p.png", "p");
    // The base folder itself now lies below a bracketed one. Prefixes are collected only from the
    // mount downwards, so "Games" must not get into the name.
    engine::SetArchiveBaseDirOnDisk((dir / "[Games]/game").string());
    ASSERT_EQ(engine::MountArchive("data", 0), 0);
    EXPECT_EQ(ReadNamed("p.png"), "p");
    EXPECT_EQ(ReadNamed("Gamesp.png"), "<absent>");
}

// A folder whose files are all skipped, an empty folder and a missing one all fail in the same
// way, with -1.
TEST_F(FolderMount, FolderWithoutServedFilesIsNotMounted) {
    WriteLoose("empty/.only-hidden", "x");
    WriteLoose("empty/run.bat", "x");
    fs::create_directories(dir / "bare");
    EXPECT_EQ(engine::MountArchive("empty", 0), -1);
    EXPECT_EQ(engine::MountArchive("bare", 0), -1);
    EXPECT_EQ(engine::MountArchive("missing", 0), -1);
}

// The folder is mounted with 1 as second argument. Only the size query passes over it for a name
// that is no sound; opening the same name still works.
TEST_F(FolderMount, StreamFoldersAreSkippedBySizeForNonSounds) {
    WriteLoose("voice/v.wav", "wave");
    WriteLoose("voice/note.png", "png!");
    ASSERT_EQ(engine::MountArchive("voice", 1), 0);
    EXPECT_EQ(engine::GetNamedFileSize("v.wav"), 4);
    EXPECT_EQ(engine::GetNamedFileSize("note.png"), -1) << "compatibility quirk of the size query";
    EXPECT_EQ(ReadNamed("note.png"), "png!");
}

TEST_F(FolderMount, DeletedFileIsAbsent) {
    ASSERT_EQ(engine::MountArchive("data", 0), 0);
    // The scan's table still lists the file, so the lookup has to check the disk before it reports
    // the file as present.
    fs::remove(dir / "data/BG01.png");
    EXPECT_EQ(engine::IsNamedFilePresent("bg01.png"), 0);
}

TEST_F(FilesTest, DuplicateTextFilesRaiseNoBox) {
    WriteLoose("data/one/a.txt", "1");
    WriteLoose("data/two/a.txt", "2");
    EXPECT_EQ(engine::MountArchive("data", 0), 0);
    EXPECT_EQ(ReadNamed("a.txt"), "1") << "scan order: the first folder in byte order";
}

// Two files with one served name raise a box during the mount, except for text files as in the
// test above.
TEST_F(FilesTest, DuplicateFilesAskRetryCancel) {
    WriteLoose("data/one/a.png", "1");
    WriteLoose("data/two/a.png", "2");
    // "ファイル[ a.png ]が[ <one> ]と[ <two> ]に存在します"; Retry goes on and keeps both.
    const std::string text = "\x83t\x83@\x83" "C\x83\x8B[ a.png ]\x82\xAA[ " + (dir / "data/one").string() +
                             " ]\x82\xC6[ " + (dir / "data/two").string() + " ]\x82\xC9\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB7";
    platform::headless::ExpectBox({text, "", -1, platform::IDRETRY});
    EXPECT_EQ(engine::MountArchive("data", 0), 0);
    // After Retry the first file in scan order answers the lookup, and the second stays in the
    // table behind it.
    EXPECT_EQ(ReadNamed("a.png"), "1");
    EXPECT_EQ(engine::ArchiveList().front().folder_table.size(), 2u);
}

TEST_F(FilesTest, CancelOfTheDuplicateBoxEndsTheProgram) {
    WriteLoose("data/one/a.png", "1");
    WriteLoose("data/two/a.png", "2");
    // The files are made before the statement, so the child process that runs it finds them on
    // disk and meets the duplicate during its mount.
    EXPECT_EXIT(
        {
            platform::headless::ExpectBox({"", "", -1, platform::IDCANCEL});
            engine::MountArchive("data", 0);
        },
        ::testing::ExitedWithCode(255), "");
}

}  // namespace
