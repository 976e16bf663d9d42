// The read-mark file: a round trip reverses the record order and keeps the
// bits; damaged files keep the records before the damage; nothing is
// written while LOADSAVEDISABLE is 1.
#include "save/readmark_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/debug/save_path.h"
#include "engine/vm/readmark.h"
#include "save/byte_codec.h"
#include "save/save_file.h"
#include "save/system_file.h"
#include "tests/engine/config/config_fixture.h"

namespace {

namespace fs = std::filesystem;

class ReadMarkFile : public configtest::ConfigTest {
protected:
    fs::path root;
    void SetUp() override {
        ConfigTest::SetUp();
        // An empty definition leaves LOADSAVEDISABLE unset, so writing works unless a test defines
        // it.
        Define("");
        root = dir / "root";
        // Only the root is made, not savedata, which lets the disabled-write test see whether a
        // writer created that folder.
        fs::create_directories(root);
        engine::SetSaveRoot(root.string());
        engine::FreeAllReadMarks();
        // The file is read once per run, and that flag outlives a test. Without this reset, loads
        // in later tests would do nothing.
        save::ForgetReadMarkFileRead();
    }
    void TearDown() override {
        // The list, the read flag and the save root are global to the process, so all three are
        // reset for whichever test follows.
        engine::FreeAllReadMarks();
        save::ForgetReadMarkFileRead();
        engine::SetSaveRoot("");
        ConfigTest::TearDown();
    }
    fs::path File() { return root / "savedata" / "sorvek_readmark.kvm"; }
    // Names of the list, head first.
    static std::string Names() {
        std::string out;
        for (engine::TReadMark* m = engine::ReadMarkList; m; m = m->next) out += std::string(m->name) + ";";
        return out;
    }
};

// Builds one record as it lies in the file: a 128-byte name, the bitmap size at 128, the line
// count at 132, then the bitmap after the head. data_size is separate from the real length of
// bitmap, so a record can claim more bytes than it has. With terminated false the whole name field
// is filled, leaving no NUL.
std::vector<uint8_t> Record(const std::string& name, uint32_t data_size, uint32_t lines, std::vector<uint8_t> bitmap,
                            bool terminated = true) {
    std::vector<uint8_t> out(save::kReadMarkHeadSize + bitmap.size(), 0);
    std::memcpy(out.data(), name.data(), std::min<size_t>(name.size(), 128));
    if (!terminated) std::memset(out.data(), 'N', 128);
    save::StoreU32(out.data() + 128, data_size);
    save::StoreU32(out.data() + 132, lines);
    save::StoreU32(out.data() + 136, 0xdeadbeef);  // pointers of another run: ignored
    if (!bitmap.empty()) std::memcpy(out.data() + save::kReadMarkHeadSize, bitmap.data(), bitmap.size());
    return out;
}

TEST_F(ReadMarkFile, ARoundTripReversesTheOrderAndKeepsTheBits) {
    engine::TReadMark* a = engine::NewReadMark("A.KVO", 10);
    engine::TReadMark* b = engine::NewReadMark("B.KVO", 200);
    engine::SetReadMark(*a, 3);
    // 199 is the last of the 200 lines, which tests the far end of the bitmap.
    engine::SetReadMark(*b, 199);
    // New records go in at the head, so the later one comes first.
    ASSERT_EQ(Names(), "B.KVO;A.KVO;");
    ASSERT_TRUE(save::WriteReadMarkFile());
    EXPECT_EQ(Names(), "B.KVO;A.KVO;") << "writing frees nothing: frames cache the records";
    std::vector<uint8_t> first = testsupport::ReadFileBytes(File());
    // The file is nothing but the records back to back: no header, count or trailer.
    EXPECT_EQ(first.size(), 2 * save::kReadMarkHeadSize + engine::ReadMarkDataSize(10) + engine::ReadMarkDataSize(200));

    engine::FreeAllReadMarks();
    save::LoadReadMarkFile();
    EXPECT_EQ(Names(), "A.KVO;B.KVO;") << "each record pushed at the head";
    // The lookup ignores case: "a.kvo" finds the record stored as "A.KVO".
    ASSERT_TRUE(engine::FindReadMark("a.kvo"));
    EXPECT_TRUE(engine::IsReadMarkSet(*engine::FindReadMark("A.KVO"), 3));
    EXPECT_FALSE(engine::IsReadMarkSet(*engine::FindReadMark("A.KVO"), 4));
    EXPECT_TRUE(engine::IsReadMarkSet(*engine::FindReadMark("B.KVO"), 199));
    save::LoadReadMarkFile();  // only the first call of a run reads
    EXPECT_EQ(Names(), "A.KVO;B.KVO;");

    // The next run's file: the order reversed again, the content the same.
    ASSERT_TRUE(save::WriteReadMarkFile());
    std::vector<uint8_t> second = testsupport::ReadFileBytes(File());
    ASSERT_EQ(second.size(), first.size());
    // B opens the first file and closes the second, so its record is compared front against back,
    // head included.
    size_t b_size = save::kReadMarkHeadSize + engine::ReadMarkDataSize(200);
    EXPECT_TRUE(std::equal(first.begin(), first.begin() + b_size, second.end() - b_size));
}

TEST_F(ReadMarkFile, DamagedFilesKeepTheRecordsBeforeTheDamage) {
    auto good = Record("GOOD.KVO", engine::ReadMarkDataSize(8), 8, std::vector<uint8_t>(17, 0x01));
    struct Row {
        const char* name;
        std::vector<uint8_t> tail;
        const char* names;
    };
    std::vector<uint8_t> half_head = Record("X.KVO", 17, 8, {});
    // 100 bytes end inside the 128-byte name, before either size field.
    half_head.resize(100);
    // Each tail follows the good record. Only the first adds a name to the list; the bitmap case
    // claims 100 bytes but brings 17, and the last differs from the good name in case alone.
    const Row rows[] = {
        {"a whole file", Record("NEXT.KVO", 17, 8, std::vector<uint8_t>(17, 0)), "NEXT.KVO;GOOD.KVO;"},
        {"a cut head", half_head, "GOOD.KVO;"},
        {"a bitmap past the end", Record("NEXT.KVO", 100, 8, std::vector<uint8_t>(17, 0)), "GOOD.KVO;"},
        {"a name without its NUL", Record("", 17, 8, std::vector<uint8_t>(17, 0), false), "GOOD.KVO;"},
        {"a line count beyond every script", Record("NEXT.KVO", 1, 0xffffffff, {0}), "GOOD.KVO;"},
        {"a name already read", Record("good.kvo", 17, 8, std::vector<uint8_t>(17, 0xff)), "GOOD.KVO;"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        engine::FreeAllReadMarks();
        // Without forgetting the earlier read, each row after the first would load nothing.
        save::ForgetReadMarkFileRead();
        std::vector<uint8_t> file = good;
        file.insert(file.end(), row.tail.begin(), row.tail.end());
        testsupport::WriteFileBytes(File(), file);
        save::LoadReadMarkFile();
        EXPECT_EQ(Names(), row.names);
        EXPECT_TRUE(engine::IsReadMarkSet(*engine::FindReadMark("GOOD.KVO"), 0)) << "the first record's bits stand";
    }
}

TEST_F(ReadMarkFile, AShortBitmapIsZeroExtended) {
    testsupport::WriteFileBytes(File(), Record("SHORT.KVO", 2, 100, {0xff, 0x01}));
    save::LoadReadMarkFile();
    engine::TReadMark* m = engine::FindReadMark("SHORT.KVO");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->bitmap.size(), engine::ReadMarkDataSize(100));
    EXPECT_EQ(m->data_size, engine::ReadMarkDataSize(100));
    EXPECT_TRUE(engine::IsReadMarkSet(*m, 8));
    EXPECT_FALSE(engine::IsReadMarkSet(*m, 9));
    EXPECT_FALSE(engine::IsReadMarkSet(*m, 99));
    engine::SetReadMark(*m, 99);
    EXPECT_TRUE(engine::IsReadMarkSet(*m, 99));
}

TEST_F(ReadMarkFile, NothingIsWrittenWhileLoadSaveIsDisabled) {
    Define("LOADSAVEDISABLE 1\n");
    // An empty list writes no file in any case, so a record is needed for the missing file to
    // prove that the setting works. The persistent variable likewise gives the system file
    // something to hold.
    engine::NewReadMark("A.KVO", 10);
    engine::AppendVariable(engine::PersistentVariables, 5, 0);
    // Being disabled counts as success: each writer returns true and leaves the disk alone.
    EXPECT_TRUE(save::WriteReadMarkFile());
    EXPECT_TRUE(save::WriteSystemFile());
    EXPECT_TRUE(save::WriteSaveFile((root / "savedata" / "sorvek_0001.sav").string()));
    EXPECT_FALSE(fs::exists(root / "savedata")) << "not even the folder";
    // This table is global too, and the fixture's TearDown does not name it, so the test frees it.
    engine::FreeVariableTable(engine::PersistentVariables);
}

TEST_F(ReadMarkFile, AnEmptyListWritesNothing) {
    // Having nothing to save is no failure, so callers get true even though no file appears.
    EXPECT_TRUE(save::WriteReadMarkFile());
    EXPECT_FALSE(fs::exists(File()));
}

}  // namespace
