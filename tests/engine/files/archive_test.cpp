// Mounting archives of every version and reading their members.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>

#include "engine/files/archive.h"
#include "engine/files/archive_format.h"
#include "engine/files/ffopen.h"
#include "platform/headless.h"
#include "tests/engine/files/files_fixture.h"

namespace {

using filestest::Bytes;
using filestest::FilesTest;

// The trail byte 0x5C is also the ASCII backslash. A lookup that scanned bytes instead of
// Shift-JIS characters would take it for a folder separator and refuse the name.
constexpr const char kHyouPng[] = "\x95\x5C.png";  // 表.png, trail byte 0x5C

// Built afresh on each call, so the tests can pack one copy and compare against another. The set
// holds a mixed-case name, a two-byte name and an empty member, which must read as present with
// size 0 rather than as absent.
std::vector<arcpack::TPackMember> SampleMembers() {
    return {
        {"BG01.png", Bytes("picture one")},
        {"start.kvo", Bytes("object")},
        {kHyouPng, Bytes("kanji name")},
        {"empty.txt", {}},
        {"tail.ogg", Bytes("last member")},
    };
}

// The parameter is the archive format version, 1 to 3. Each TEST_P below runs once for each
// version.
class ArchiveVersions : public FilesTest, public ::testing::WithParamInterface<int> {};

TEST_P(ArchiveVersions, PackedMembersReadBackAndStopAtTheirEnd) {
    const int version = GetParam();
    WriteArchive("data", version, SampleMembers());
    // The result tells the kinds of mount apart: 2 for a version 3 archive, 1 for versions 1 and
    // 2. The tests further down also meet 0 for a folder and -1 for a failure.
    EXPECT_EQ(engine::MountArchive("data", 0), version == 3 ? 2 : 1);
    for (const auto& m : SampleMembers()) {
        std::string expected(m.data.begin(), m.data.end());
        EXPECT_EQ(ReadNamed(m.name.c_str()), expected) << m.name;
        EXPECT_EQ(engine::GetNamedFileSize(m.name.c_str()), static_cast<int64_t>(m.data.size())) << m.name;
        EXPECT_EQ(engine::IsNamedFilePresent(m.name.c_str()), 1) << m.name;
        // The path given is that of the archive that holds the member, since a member has no path
        // of its own on disk.
        EXPECT_EQ(engine::FindNamedFile(m.name.c_str()), (dir / "data.arc").string());
        EXPECT_EQ(engine::GetNamedFileTime(m.name.c_str()), 0u) << "archive members have no time";
    }
    EXPECT_EQ(ReadNamed("DATA.PNG"), "<absent>");
    EXPECT_EQ(ReadNamed("bg01.PNG"), "picture one") << "keys fold ASCII case";
    EXPECT_EQ(ReadNamed("sub\\bg01.png"), "<absent>") << "a name with a folder part is never found";
    // Absence is -1 and not 0, because 0 is the true size of a member such as empty.txt.
    EXPECT_EQ(engine::GetNamedFileSize("missing.png"), -1);
    EXPECT_EQ(engine::IsNamedFilePresent("missing.png"), 0);
}

TEST_P(ArchiveVersions, MemberStreamSeeksInsideTheMember) {
    // The second member puts foreign bytes into the same archive file, so a stream that did not
    // keep to its own range could be seen to leak them.
    WriteArchive("data", GetParam(), {{"a.bin", Bytes("0123456789")}, {"b.bin", Bytes("NEXTMEMBER")}});
    ASSERT_GE(engine::MountArchive("data", 0), 1);
    FILE* f = engine::Ffopen("a.bin", "rb");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(std::ftell(f), 0) << "positioned at the member's first byte";
    ASSERT_EQ(std::fseek(f, 0, SEEK_END), 0);
    EXPECT_EQ(std::ftell(f), 10);
    // Three back from the end of ten bytes is offset 7, so the next read may give only "789"
    // although 16 bytes are asked for. The buffer is zero-filled, which ends the string for the
    // comparison.
    ASSERT_EQ(std::fseek(f, -3, SEEK_END), 0);
    char buffer[16] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 3u) << "reading stops at the member's end";
    EXPECT_STREQ(buffer, "789");
    // The read left the position at 10, so this asks for 10 - 20 = -10. The seek must fail rather
    // than land in whatever the archive stores before the member.
    EXPECT_NE(std::fseek(f, -20, SEEK_CUR), 0) << "no seeking before the member";
    // As with an ordinary file, a seek past the end succeeds, and it is the following read that
    // finds nothing.
    ASSERT_EQ(std::fseek(f, 100, SEEK_SET), 0);
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 0u);
    EXPECT_EQ(std::fgetc(f), EOF);
    std::fclose(f);
}

TEST_P(ArchiveVersions, TextModeReadsLikeWindows) {
    // CR LF becomes LF, a lone CR stays, Ctrl-Z ends the text.
    const std::string raw = "line1\r\nline2\r\r\nlone\rcr\r\nend\x1A" "after";
    // In "line2\r\r\n" the first CR is followed by another CR and stays, while the second stands
    // before the LF and goes, which leaves "line2\r\n". The 0x1A itself and the word behind it are
    // both lost.
    const std::string text = "line1\nline2\r\nlone\rcr\nend";
    WriteArchive("data", GetParam(), {{"t.txt", Bytes(raw)}, {"u.txt", Bytes("next")}});
    ASSERT_GE(engine::MountArchive("data", 0), 1);
    EXPECT_EQ(ReadNamed("t.txt", "rt"), text);
    // The same member opened as binary must come back untouched, so the translation belongs to the
    // stream and not to the stored data.
    EXPECT_EQ(ReadNamed("t.txt", "rb"), raw);
}

INSTANTIATE_TEST_SUITE_P(AllVersions, ArchiveVersions, ::testing::Values(1, 2, 3),
                         [](const auto& info) { return "V" + std::to_string(info.param); });

// CR LF translation across the stream's buffer boundaries, against a direct
// model of the rule, for loose files and members alike.
TEST_F(FilesTest, TextModeAcrossBufferBoundaries) {
    // Two picks in six are CR and two are LF, so about one position in nine starts a CR LF pair,
    // and many chances arise for a pair to be split between two buffer fills. The fixed seed gives
    // the same text on every run. The shift by 16 takes the higher bits, as the low bits of such a
    // generator repeat after short periods.
    std::string raw;
    uint32_t seed = 7;
    for (int i = 0; i < 70000; ++i) {
        seed = seed * 1103515245u + 12345u;
        const char pick[] = {'\r', '\n', 'a', 'b', '\r', '\n'};
        raw.push_back(pick[(seed >> 16) % 6]);
    }
    std::string model;
    // A CR is dropped only when an LF follows it. The bound on i + 1 keeps a CR that is the very
    // last byte, as there is nothing after it to pair with.
    for (size_t i = 0; i < raw.size(); ++i)
        if (!(raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')) model.push_back(raw[i]);
    WriteLoose("loose.txt", raw);
    WriteArchive("data", 3, {{"member.txt", Bytes(raw)}, {"z.txt", Bytes("zz")}});
    ASSERT_EQ(engine::MountArchive("data", 0), 2);
    // Comparing inside EXPECT_TRUE keeps a failure from printing two strings of tens of thousands
    // of characters.
    EXPECT_TRUE(ReadNamed("loose.txt", "rt") == model);
    EXPECT_TRUE(ReadNamed("member.txt", "rt") == model);
}

TEST_F(FilesTest, EmptyV1ArchiveMountsAndFindsNothing) {
    WriteArchive("data", 1, {});
    // The field read here starts at 28 + 4 = 32 and is four bytes long, so an archive without
    // members ends at 36, which is the value the field must hold.
    EXPECT_EQ(arcpack::GetU32(Pack(1, {}), 28 + 4), 36u) << "the sentinel marks the end of the file";
    EXPECT_EQ(engine::MountArchive("data", 0), 1);
    EXPECT_EQ(engine::IsNamedFilePresent("a.png"), 0);
}

TEST_F(FilesTest, EqualNeighbouringKeysAreAccepted) {
    // Two records with one key: the packer refuses them, so patch the second
    // key of a V2 index to equal the first.
    std::vector<uint8_t> bytes = Pack(2, {{"a.png", Bytes("A")}, {"b.png", Bytes("B")}});
    // Only the four key bytes of record 1 are overwritten. The test asks that the index still
    // mounts and leaves open which of the two members a lookup would give.
    arcpack::PutU32(bytes, arcpack::IndexRecordOffset(2, 1), arcpack::GetU32(bytes, arcpack::IndexRecordOffset(2, 0)));
    WriteArchive("data", bytes);
    EXPECT_EQ(engine::MountArchive("data", 0), 1);
}

// A parent step is refused with either kind of slash. The third name is plain but has no file
// behind it. A refused mount must leave no record in the list.
TEST_F(FilesTest, MountNamesMustBePlain) {
    WriteArchive("data", 3, SampleMembers());
    EXPECT_EQ(engine::MountArchive("..\\data", 0), -1);
    EXPECT_EQ(engine::MountArchive("x/../data", 0), -1);
    EXPECT_EQ(engine::MountArchive("nothing", 0), -1);
    EXPECT_TRUE(engine::ArchiveList().empty());
}

// The archive is of version 2, which mounts with 1 just as version 1 does. Such a mount is kept
// while it is open: replacing the file with bytes that are no archive does not change the result
// of the second call.
TEST_F(FilesTest, SecondMountOfV1ArchiveIsNotReadAgain) {
    WriteArchive("data", 2, {{"a.png", Bytes("old")}});
    ASSERT_EQ(engine::MountArchive("data", 0), 1);
    testsupport::WriteFileText(dir / "data.arc", "garbage that would be damaged");
    EXPECT_EQ(engine::MountArchive("data", 0), 1) << "returns at once";
}

// Both archives hold a.png, and the one mounted first wins the lookup. A version 3 remount must
// therefore refresh the contents without moving the record to the end, or "second" would take
// over.
TEST_F(FilesTest, RemountOfV3ArchiveRereadsAndKeepsItsPlace) {
    WriteArchive("first", 3, {{"a.png", Bytes("first-old")}});
    WriteArchive("second", 3, {{"a.png", Bytes("second")}});
    ASSERT_EQ(engine::MountArchive("first", 0), 2);
    ASSERT_EQ(engine::MountArchive("second", 0), 2);
    WriteArchive("first", 3, {{"a.png", Bytes("first-new")}});
    ASSERT_EQ(engine::MountArchive("first", 0), 2);
    EXPECT_EQ(ReadNamed("a.png"), "first-new");
    ASSERT_EQ(engine::ArchiveList().size(), 2u);
    EXPECT_EQ(engine::ArchiveList().front().mount_name, "first");

    // With its file gone, the remount fails and drops the old contents. The lookup then falls
    // through the emptied record to the next mount.
    std::filesystem::remove(dir / "first.arc");
    EXPECT_EQ(engine::MountArchive("first", 0), -1);
    EXPECT_EQ(engine::ArchiveList().size(), 2u) << "the record keeps its place, empty";
    EXPECT_EQ(ReadNamed("a.png"), "second");
}

TEST_F(FilesTest, CloseArchiveEmptiesTheMount) {
    WriteArchive("data", 1, {{"a.png", Bytes("A")}});
    ASSERT_EQ(engine::MountArchive("data", 0), 1);
    // Closing reports whether a mount of that name was found, so the unknown name gives false.
    EXPECT_TRUE(engine::CloseArchive("data"));
    EXPECT_FALSE(engine::CloseArchive("other"));
    EXPECT_EQ(engine::IsNamedFilePresent("a.png"), 0);
    // This is the counterpart of the early return for an open mount: once closed, the contents
    // have to be loaded from disk again.
    EXPECT_EQ(engine::MountArchive("data", 0), 1) << "a closed V1 archive is read again";
    EXPECT_EQ(ReadNamed("a.png"), "A");
}

// Every name exists both loose and in an archive, with different text, so the text read shows
// which source won.
TEST_F(FilesTest, LookupOrderOfPicturesAndSounds) {
    WriteLoose("pic.png", "loose picture");
    WriteLoose("voice01.wav", "loose sound");
    WriteLoose("music.OGG", "loose music");
    WriteArchive("data", 3, {{"pic.png", Bytes("archived picture")}});
    WriteArchive("voice", 1, {{"voice01.wav", Bytes("archived sound")}, {"music.ogg", Bytes("archived music")}});
    ASSERT_EQ(engine::MountArchive("data", 0), 2);
    ASSERT_EQ(engine::MountArchive("voice", 1), 1);
    EXPECT_EQ(ReadNamed("pic.png"), "loose picture") << "pictures prefer the loose file";
    EXPECT_EQ(ReadNamed("voice01.wav"), "archived sound") << "sounds prefer the mounts";
    EXPECT_EQ(ReadNamed("MUSIC.ogg"), "archived music");
    // The size query has to follow the same order as opening. "loose picture" has 13 bytes against
    // 16 for the archived one, and "archived sound" has 14 against 11 for the loose one.
    EXPECT_EQ(engine::GetNamedFileSize("pic.png"), 13);
    EXPECT_EQ(engine::GetNamedFileSize("voice01.wav"), 14);
    engine::CloseArchive("voice");
    EXPECT_EQ(ReadNamed("voice01.wav"), "loose sound") << "loose sounds come last";
}

TEST_F(FilesTest, NoBaseFolderMeansNoLooseFiles) {
    WriteLoose("pic.png", "loose");
    // With an empty base folder the search for loose files is off altogether. It does not fall
    // back to the current folder.
    engine::SetArchiveBaseDirOnDisk("");
    EXPECT_EQ(engine::IsNamedFilePresent("pic.png"), 0);
    // A trailing slash on the base folder is accepted, and the loose lookup ignores ASCII case
    // even where the disk itself does not.
    engine::SetArchiveBaseDirOnDisk(dir.path.string() + "/");
    EXPECT_EQ(engine::IsNamedFilePresent("PIC.PNG"), 1);
}

TEST_F(FilesTest, LooseFileTimesAreFiletimes) {
    WriteLoose("a.kvo", "x");
    // The first entry is the access time and the second the modification time. Their nanoseconds
    // differ, so using the wrong one would show. 1234567 ns is 12345 whole units of 100 ns, and
    // the remaining 67 ns are cut off.
    timespec times[2] = {{1000000000, 500}, {1000000000, 1234567}};
    ASSERT_EQ(utimensat(AT_FDCWD, (dir / "a.kvo").c_str(), times, 0), 0);
    // 2001-09-09 01:46:40 UTC: (1e9 + 11644473600) s in 100 ns units.
    EXPECT_EQ(engine::GetNamedFileTime("a.kvo"), 126444736000012345ull);
    EXPECT_EQ(engine::GetNamedFileTime("b.kvo"), 0u);
}

TEST_F(FilesTest, FfopenGivesTheStreamAndDefaultsToBinary) {
    WriteLoose("a.txt", "x\r\ny");
    FILE* f = engine::Ffopen("a.txt");
    ASSERT_NE(f, nullptr);
    char buffer[8] = {};
    // Four bytes mean that the CR survived. In text mode the same file would give three.
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 4u);
    std::fclose(f);
    // Both modes would allow writing, so each gives null even though the file exists.
    EXPECT_EQ(engine::OpenNamedFile("a.txt", "wb"), nullptr) << "this layer only reads";
    EXPECT_EQ(engine::OpenNamedFile("a.txt", "r+"), nullptr);
}

// "Ffopen : ファイル[late.png]の読み込みで失敗しました"
const char kLateBox[] =
    "Ffopen : \x83t\x83@\x83" "C\x83\x8B[late.png]\x82\xCC\x93\xC7\x82\xDD\x8D\x9E\x82\xDD\x82\xC5\x8E\xB8\x94s"
    "\x82\xB5\x82\xDC\x82\xB5\x82\xBD";

TEST_F(FilesTest, FfopenRetriesOutsideTheArchiveLock) {
    platform::headless::ExpectBox({kLateBox, "", -1, platform::IDRETRY});
    // The box is answered with Retry and the file is created while the box is up, so the second
    // attempt inside the same Ffopen call succeeds.
    bool lock_was_free = false;
    platform::headless::SetBoxLoopHook([&] {
        // Another thread (the stream worker) must get the lock while the box is up.
        std::thread other([&] {
            // The attempt has to come from another thread. On the thread that may already hold the
            // lock, try_lock would prove nothing about others.
            if (engine::ArchiveLock().try_lock()) {
                lock_was_free = true;
                engine::ArchiveLock().unlock();
            }
        });
        other.join();
        WriteLoose("late.png", "arrived");
    });
    FILE* f = engine::Ffopen("late.png", "rb");
    // The hook captures locals of this test by reference, so it must be removed before they go out
    // of scope.
    platform::headless::SetBoxLoopHook(nullptr);
    ASSERT_NE(f, nullptr);
    char buffer[16] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 7u);
    std::fclose(f);
    EXPECT_TRUE(lock_was_free);
}

TEST_F(FilesTest, FfopenOnAWorkerHandsTheBoxOverAndGivesUp) {
    // A non-null start value shows that the null seen afterwards was really returned by Ffopen.
    FILE* got = reinterpret_cast<FILE*>(1);
    std::thread worker([&] { got = engine::Ffopen("late.png"); });
    worker.join();
    EXPECT_EQ(got, nullptr);
    // The box is expected only after the worker has ended, which shows that the worker did not
    // wait for an answer. The Retry given here comes too late to change its null result.
    platform::headless::ExpectBox({kLateBox, "", -1, platform::IDRETRY});
    Drain();  // the main thread shows the handed-over box
}

TEST_F(FilesTest, CancelOfTheFfopenBoxEndsTheProgram) {
    // The statement runs in a child process, so the exit with code 255 ends that child and not the
    // test run.
    EXPECT_EXIT(
        {
            platform::headless::ExpectBox({kLateBox, "", -1, platform::IDCANCEL});
            engine::Ffopen("late.png");
        },
        ::testing::ExitedWithCode(255), "");
}

// The values fed in are mount results. A 0 sets mode 0 and a 2 sets mode 1, the latest of these
// winning, while 1 and -1 change nothing. So {2, 0} ends at 0, {0, 2} ends at 1, and {-1, 1, -1}
// stays at -2, undecided.
TEST_F(FilesTest, ReleaseModeDecision) {
    struct Row {
        std::vector<int> results;
        int mode;
    };
    const Row rows[] = {
        {{}, -2},         {{-1, 1, -1}, -2}, {{0}, 0},       {{2}, 1},
        {{2, 0}, 0},      {{0, 2}, 1},       {{0, 1, -1}, 0}, {{2, -1, 1}, 1},
    };
    for (const Row& row : rows) {
        // The mode is kept between calls, so each row first puts it back to undecided.
        engine::SetReleaseMode(-2);
        for (int r : row.results) engine::SetReleaseMode(r);
        EXPECT_EQ(engine::GetReleaseMode(), row.mode) << ::testing::PrintToString(row.results);
    }
}

// The reader looks up members without pause while this thread remounts the same archive. A lookup
// may see the old contents or the new ones, but never a moment with neither.
TEST_F(FilesTest, LookupsWhileAnotherThreadMounts) {
    WriteArchive("data", 3, {{"a.png", Bytes("A")}, {"b.png", Bytes("B")}});
    WriteLoose("voice/v.wav", "V");
    ASSERT_EQ(engine::MountArchive("data", 0), 2);
    std::atomic<bool> stop{false};
    std::atomic<int> misses{0};
    std::thread reader([&] {
        while (!stop) {
            if (ReadNamed("a.png") != "A") ++misses;
            if (engine::GetNamedFileSize("b.png") != 1) ++misses;
        }
    });
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(engine::MountArchive("data", 0), 2);  // V3: read again each time
        EXPECT_EQ(engine::MountArchive("voice", 1), 0);
    }
    // The reader loops until this flag is set, so it has to come before the join.
    stop = true;
    reader.join();
    EXPECT_EQ(misses, 0) << "a re-read never hides the old contents";
    EXPECT_EQ(ReadNamed("v.wav"), "V");
}

}  // namespace
