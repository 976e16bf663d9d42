// Damaged archives: each kind of damage is recognised by the reader, and a
// mount of a damaged archive shows its box and ends the program with -1.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "engine/files/archive.h"
#include "engine/files/archive_format.h"
#include "tests/engine/files/files_fixture.h"

namespace {

using engine::ArchiveDamage;
using filestest::Bytes;
using filestest::FilesTest;

// One kind of damage: an intact archive of the given version is packed, changed in place by the
// function, and must then be recognised as the expected kind.
struct DamageRow {
    const char* label;
    int version;
    std::function<void(std::vector<uint8_t>&)> damage;
    ArchiveDamage expected;
};

// Three members, so that the index has a middle record to damage.
std::vector<arcpack::TPackMember> Members() {
    // The data sizes are 4, 6 and 2 bytes. With three members, record 3 of a V1 index is the
    // sentinel that marks the end of the data.
    return {{"a.png", Bytes("AAAA")}, {"b.png", Bytes("BBBBBB")}, {"c.png", Bytes("CC")}};
}

// Gives the file position of a record's offset field, which follows the key: 8 bytes of key in V3,
// 4 in the other versions. In V3 the size follows another 4 bytes on.
size_t OffsetField(int version, size_t record) {
    return arcpack::IndexRecordOffset(version, record) + (version == 3 ? 8 : 4);
}

// Each damaged row breaks one thing, so that the reader's order of checks decides little. The
// truncated V3 index keeps the 28-byte header, one whole 16-byte record and 5 bytes of the next. A
// V1 offset of 0xFFFF in record 1 lies above that of record 2, so the offsets descend. Setting
// byte 7 of the first V3 key changes its highest byte and lifts it above the second key. The huge
// V1 count would wrap to 0 if the sentinel were added in 32 bits.
const DamageRow kRows[] = {
    {"intact V1", 1, [](auto&) {}, ArchiveDamage::None},
    {"intact V2", 2, [](auto&) {}, ArchiveDamage::None},
    {"intact V3", 3, [](auto&) {}, ArchiveDamage::None},
    {"short header", 2, [](auto& b) { b.resize(20); }, ArchiveDamage::ShortHeader},
    {"unknown magic", 2, [](auto& b) { b[10] = '4'; }, ArchiveDamage::BadMagic},
    {"magic without its NUL", 3, [](auto& b) { b[15] = ' '; }, ArchiveDamage::BadMagic},
    {"truncated index", 3, [](auto& b) { b.resize(28 + 16 + 5); }, ArchiveDamage::ShortIndex},
    {"count past the file", 2, [](auto& b) { arcpack::PutU32(b, 16, 0x40000000u); }, ArchiveDamage::ShortIndex},
    {"huge V1 count", 1, [](auto& b) { arcpack::PutU32(b, 16, 0xFFFFFFFFu); }, ArchiveDamage::ShortIndex},
    {"V1 sentinel one byte short", 1, [](auto& b) { arcpack::PutU32(b, OffsetField(1, 3), arcpack::GetU32(b, OffsetField(1, 3)) - 1); },
     ArchiveDamage::SizeMismatch},
    {"V1 sentinel one byte past", 1, [](auto& b) { arcpack::PutU32(b, OffsetField(1, 3), arcpack::GetU32(b, OffsetField(1, 3)) + 1); },
     ArchiveDamage::SizeMismatch},
    {"V1 truncated data", 1, [](auto& b) { b.pop_back(); }, ArchiveDamage::SizeMismatch},
    {"V2 data behind the last member", 2, [](auto& b) { b.push_back(0); }, ArchiveDamage::SizeMismatch},
    {"V3 truncated data", 3, [](auto& b) { b.pop_back(); }, ArchiveDamage::SizeMismatch},
    {"V2 offset past the end", 2, [](auto& b) { arcpack::PutU32(b, OffsetField(2, 1), 0x7FFFFFF0u); },
     ArchiveDamage::SizeMismatch},
    {"V3 size past the end", 3, [](auto& b) { arcpack::PutU32(b, OffsetField(3, 0) + 4, 0xFFFFFFFFu); },
     ArchiveDamage::SizeMismatch},
    {"V1 offsets that descend", 1, [](auto& b) { arcpack::PutU32(b, OffsetField(1, 1), 0xFFFFu); },
     ArchiveDamage::OffsetsOutOfOrder},
    {"V2 keys that descend", 2, [](auto& b) { arcpack::PutU32(b, arcpack::IndexRecordOffset(2, 0), 0xFFFFFFFFu); },
     ArchiveDamage::KeysOutOfOrder},
    {"V3 keys that descend", 3, [](auto& b) { b[arcpack::IndexRecordOffset(3, 0) + 7] = 0xFF; },
     ArchiveDamage::KeysOutOfOrder},
};

class ArchiveDamageTable : public FilesTest {};

// Calls the reader directly, which returns the kind of damage without a box or an exit. The intact
// rows show that the unchanged archives pass in all three versions.
TEST_F(ArchiveDamageTable, ReaderNamesTheDamage) {
    for (const DamageRow& row : kRows) {
        std::vector<uint8_t> bytes = Pack(row.version, Members());
        row.damage(bytes);
        WriteArchive("data", bytes);
        // Header and index are new for each row, so nothing read from the previous archive can
        // carry over.
        engine::TArchiveHeader header;
        engine::TArchiveIndex index;
        EXPECT_EQ(engine::ReadArchiveFile((dir / "data.arc").string(), header, index), row.expected)
            << row.label << ": " << engine::DescribeArchiveDamage(row.expected);
    }
}

TEST_F(ArchiveDamageTable, MountOfADamagedArchiveEndsTheProgram) {
    for (const DamageRow& row : kRows) {
        // Mounting an intact archive returns normally, which the exit check below would count as a
        // failure.
        if (row.expected == ArchiveDamage::None) continue;
        std::vector<uint8_t> bytes = Pack(row.version, Members());
        row.damage(bytes);
        WriteArchive("data", bytes);
        // The mount runs in a child process, so the test itself survives and can go on to the next
        // row. An exit with -1 arrives as status 255, and a box with a different text leaves with
        // 3, so a wrong message cannot pass as the expected end.
        EXPECT_EXIT(
            {
                // "ファイル[data]が破損しています。再インストールしてください"
                platform::headless::ExpectBox({"\x83t\x83@\x83" "C\x83\x8B[data]\x82\xAA\x94j\x91\xB9\x82\xB5\x82\xC4"
                                               "\x82\xA2\x82\xDC\x82\xB7\x81" "B\x8D\xC4\x83" "C\x83\x93\x83X\x83g\x81[\x83"
                                               "\x8B\x82\xB5\x82\xC4\x82\xAD\x82\xBE\x82\xB3\x82\xA2",
                                               "", -1, platform::IDOK});
                platform::headless::SetUnexpectedBoxHandler([](const auto&) { std::_Exit(3); });
                engine::MountArchive("data", 0);
            },
            ::testing::ExitedWithCode(255), "")
            << row.label;
    }
}

TEST_F(ArchiveDamageTable, UnreadableArchiveFallsBackToTheFolder) {
    // A directory named like the archive is not an archive: the folder of the
    // mount name is tried instead.
    std::filesystem::create_directories(dir / "data.arc");
    WriteLoose("data/x.png", "folder file");
    // A result of 0 means that a folder was mounted, not an archive.
    EXPECT_EQ(engine::MountArchive("data", 0), 0);
    EXPECT_EQ(ReadNamed("x.png"), "folder file");
}

}  // namespace

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The base folder's archive exists but cannot be opened: the current
// folder's archive of the same name is mounted instead. Run without the
// rights to open it (as nobody when the tests run as root).
TEST_F(ArchiveDamageTable, UnopenableBaseArchiveGivesWayToTheCurrentFolders) {
    testsupport::TempDir here;
    // Both archives hold x.png under the same name and differ only in its text, so the text read
    // back tells which archive was mounted.
    testsupport::WriteFileBytes(here / "data.arc", Pack(3, {{"x.png", Bytes("current")}}));
    WriteArchive("data", 3, {{"x.png", Bytes("base")}});
    // Working folder and user change only in the child process. Both folders are opened to
    // everyone before the rights are dropped, since the other user could not reach the files or
    // set modes afterwards. The group is changed before the user, because giving up root first
    // would take away the right to change it. Mode 0 on the base archive also stops an ordinary
    // owner. The exit codes 2, 3 and 10 tell a failed preparation from a wrong mount, and result 2
    // stands for the current folder's archive.
    EXPECT_EXIT(
        {
            chmod(dir.path.c_str(), 0755);
            chmod(here.path.c_str(), 0755);
            chmod((here / "data.arc").c_str(), 0644);
            chmod((dir / "data.arc").c_str(), 0);
            if (chdir(here.path.c_str()) != 0) std::_Exit(2);
            if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::_Exit(3);
            const int result = engine::MountArchive("data", 0);
            const std::string got = ReadNamed("x.png");
            std::fprintf(stderr, "mount %d, x.png %s\n", result, got.c_str());
            std::_Exit(result == 2 && got == "current" ? 0 : 10);
        },
        ::testing::ExitedWithCode(0), "mount 2, x.png current");
}

}  // namespace
