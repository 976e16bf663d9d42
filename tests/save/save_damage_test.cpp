// Damaged save and system files: every truncation, count, type, offset and
// string fault is refused before anything live changes; bytes flipped
// anywhere never crash the parser, and whatever it accepts applies cleanly.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/debug/save_path.h"
#include "save/byte_codec.h"
#include "save/save_file.h"
#include "save/system_file.h"
#include "tests/save/save_fixture.h"

namespace {

using namespace savetest;
namespace fs = std::filesystem;

class SaveDamage : public configtest::ConfigTest {
protected:
    fs::path root;
    // The base goes first because root is made under its dir. The system header, the persistent
    // table and the mark that the system file was read belong to the whole program, so they are
    // cleared here, or a test could see values left by the one before.
    void SetUp() override {
        ConfigTest::SetUp();
        Define("");
        root = dir / "root";
        fs::create_directories(root);
        engine::SetSaveRoot(root.string());
        save::ForgetSystemFileRead();
        save::SystemFileHeader = {};
        engine::FreeVariableTable(engine::PersistentVariables);
    }
    // The tables and pixels are freed while the base fixture is still up, and the save root is
    // unset before the base ends, so nothing later resolves a path under this test's folder.
    void TearDown() override {
        engine::FreeVariableTable(engine::PersistentVariables);
        for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
        save::ThumbnailPixels.clear();
        save::ForgetSystemFileRead();
        engine::SetSaveRoot("");
        ConfigTest::TearDown();
    }
};

// Blob layout of this snapshot (emit order): "hello" at 0 (18 bytes), the
// int array at 18 (36), the string array at 54 (32; elements "hello" = 0
// and null), "zz" at 86 (15); B = 101.
const SaveRow kRow{"damage",
                   {Str(10, "a", "hello"), Arr(11, "iarr", "x", {1, 1, 3}, {1, 2, 3}),
                    SArr(12, "S", {1, 1, 2}, {E("a", "hello"), Null()})},
                   {Int(20, 5)},
                   {Int(0, 1), Str(0, "b", "zz")},
                   0,
                   0,
                   "title"};
// The sections follow one another: header, frames, records, blob. A depth of 2 means frames 0 to
// 2, hence three.
constexpr size_t kFrames = save::kSaveHeaderSize;              // 3 frames
constexpr size_t kRecords = kFrames + 3 * save::kSavedFrameSize;  // 6 records
// Each record takes 16 bytes; kRow has 3 globals, 1 thread value and 2 stack values, hence six.
constexpr size_t kBlob = kRecords + 6 * 16;

// Encodes kRow and frees the snapshot tables again, so the bytes are what a test works on and no
// live value is left behind to hide a fault.
std::vector<uint8_t> GoodSave() {
    TLive live;
    MakeSnapshot(kRow, live);
    auto bytes = save::EncodeSaveFile();
    for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
    return *bytes;
}

// A write that would pass the end is dropped. The file then stays good, and the row that asked for
// it fails its EXPECT_FALSE instead of corrupting memory.
void Put(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (at + 4 <= b.size()) save::StoreU32(b.data() + at, v);
}

TEST_F(SaveDamage, TheLayoutIsAsExpected) {
    std::vector<uint8_t> b = GoodSave();
    ASSERT_EQ(b.size(), kBlob + 101);
    // The stored length counts the NUL: 12 bytes of head and 6 of text make the 18 bytes of
    // "hello".
    EXPECT_EQ(save::LoadU32(b.data() + kBlob + 8), 6u) << "hello's length";
    // An array has 24 bytes of head and then 4 bytes per element, so the two elements lie at +24
    // and +28. The first holds 0, the blob offset of "hello".
    EXPECT_EQ(save::LoadU32(b.data() + kBlob + 54 + 24), 0u) << "the element shares hello";
    EXPECT_EQ(save::LoadU32(b.data() + kBlob + 54 + 28), 0xffffffffu) << "the null element";
    ASSERT_TRUE(save::ParseSaveFile(b));
}

// Builds a list of single faults, applies each to its own copy of a good file, and asks for a
// refusal that also gives a reason.
TEST_F(SaveDamage, EveryFaultIsRefused) {
    struct Row {
        std::string name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    std::vector<Row> rows;
    // The cuts fall on each section border and one byte before it. kRecords + 48 ends after the
    // three globals, and kBlob + 100 lacks just the last byte.
    for (size_t cut : {size_t{0}, size_t{16}, kFrames - 1, kFrames, kFrames + 168, kRecords - 1, kRecords,
                       kRecords + 48, kBlob - 1, kBlob, kBlob + 50, kBlob + 100})
        rows.push_back({"cut at " + std::to_string(cut), [cut](auto& b) { b.resize(cut); }});
    // Steps of 37 do not line up with the 16-byte records, so the cuts fall at varied places
    // inside them. The full length is excluded, as that file is good.
    for (size_t cut = kFrames + 1; cut < kBlob + 101; cut += 37)
        rows.push_back({"cut at " + std::to_string(cut), [cut](auto& b) { b.resize(cut); }});
    struct Field {
        const char* name;
        size_t at;
        std::vector<uint32_t> values;
    };
    // Beside the huge and negative values stand near misses: G is 3, T 1, S 2 and B 101, so 4, 2,
    // 3 and 102 ask for one too many. Offset 18 is in range but leads a string to an array. A
    // dimension of 0x40000000 with 3 elements of 4 bytes gives 3 * 2^32, which is 0 in 32 bits.
    // The element row omits 0xffffffff, since that is a valid null.
    const Field fields[] = {
        {"depth", 528, {0xffffffff, 256, 0x7fffffff, 3}},
        {"width", 532, {0xffffffff}},
        {"G", 540, {0xffffffff, 0x7fffffff, 4}},
        {"T", 544, {0xffffffff, 0x7fffffff, 2}},
        {"S", 548, {0xffffffff, 0x7fffffff, 3}},
        {"B", 552, {0xffffffff, 0x7fffffff, 102}},
        {"type of a record", kRecords + 4, {6, 0xffffffff}},
        {"offset of a string", kRecords + 8, {0xffffffff, 101, 0x7fffffff, 0xfffffffe, 18}},
        {"offset of an array", kRecords + 16 + 8, {0xffffffff, 101, 0, 54}},
        {"element offset", kBlob + 54 + 24, {18, 54, 101, 0xfffffffe, 0x7fffffff}},
        {"string length", kBlob + 8, {5, 0, 0xffffffff, 1000, 0x7fffffff}},
        {"dimension", kBlob + 18 + 8, {0xffffffff, 0x7fffffff, 10}},
        {"second dimension", kBlob + 18 + 12, {0x40000000}},
        {"string array dimension", kBlob + 54 + 16, {0xffffffff, 0x10000000}},
        {"a key stored twice", kRecords + 16, {10}},
        {"magic", 0, {0x41414141}},
        {"magic without its NUL", 12, {0x78343031}},
    };
    // The values are named as signed numbers, so 0xffffffff shows as -1 in a failure. f and v are
    // captured by copy because the lambdas run after these loops have ended.
    for (const Field& f : fields)
        for (uint32_t v : f.values)
            rows.push_back({std::string(f.name) + " = " + std::to_string(static_cast<int32_t>(v)),
                            [f, v](auto& b) { Put(b, f.at, v); }});
    // kRow has no thumbnail; 1 x 1 asks for 3 bytes of pixels that the file does not have.
    rows.push_back({"a thumbnail of 1 x 1 that is not there", [](auto& b) {
                        Put(b, 532, 1);
                        Put(b, 536, 1);
                    }});
    rows.push_back({"a negative thumbnail height", [](auto& b) {
                        Put(b, 532, 1);
                        Put(b, 536, 0xffffffff);
                    }});
    // The text starts 12 bytes into the object, so 12 + 5 is its NUL. The length stays 6 and fits;
    // the terminator alone is wrong.
    rows.push_back({"hello without its NUL", [](auto& b) { b[kBlob + 12 + 5] = '!'; }});
    const std::vector<uint8_t> good = GoodSave();
    for (const Row& row : rows) {
        std::vector<uint8_t> b = good;
        row.damage(b);
        std::string why;
        EXPECT_FALSE(save::ParseSaveFile(b, &why)) << row.name;
        EXPECT_FALSE(why.empty()) << row.name;
    }
}

// No result is expected of the parser here: a changed byte in a plain value is still a valid file.
// What counts is that parsing, building the values and freeing them all run through.
TEST_F(SaveDamage, FlippedBytesNeverCrashAndWhatIsAcceptedApplies) {
    const std::vector<uint8_t> good = GoodSave();
    for (size_t at = kFrames - 16; at < good.size(); ++at) {
        for (uint8_t v : {uint8_t(0xff), uint8_t(0x80), uint8_t(0x01), uint8_t(0x00)}) {
            std::vector<uint8_t> b = good;
            b[at] = v;
            if (auto image = save::ParseSaveFile(b)) {
                ApplyValues(*image);
                // The next accepted image fills the same tables, so this one's values are released
                // first.
                for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
            }
        }
    }
}

// The persistent table is emptied after encoding, so values found later must have come from a
// file.
std::vector<uint8_t> GoodSystem() {
    TLive live;
    FillTable(engine::PersistentVariables,
              {Str(1, "a", "persist"), Arr(2, "farr", "f", {1, 1, 2}, {1, 2}), SArr(3, "s", {1, 1, 1}, {E("e", "el")})},
              live, 0);
    auto bytes = save::EncodeSystemFile();
    engine::FreeVariableTable(engine::PersistentVariables);
    return *bytes;
}

TEST_F(SaveDamage, ARefusedSystemFileLeavesAnEmptyTableAndIsKeptAside) {
    constexpr size_t kSysRecords = save::kSystemFileHeaderSize;
    constexpr size_t kSysBlob = kSysRecords + 3 * 16;
    struct Row {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    // N is 3 and B lies at 20. The first blob object is "persist", stored with length 8 for its
    // NUL, so a length of 7 ends on the "t".
    const Row rows[] = {
        {"short header", [](auto& b) { b.resize(100); }},
        {"short records", [](auto& b) { b.resize(kSysRecords + 20); }},
        {"short blob", [](auto& b) { b.resize(b.size() - 1); }},
        {"N = -1", [](auto& b) { Put(b, 16, 0xffffffff); }},
        {"N one too many", [](auto& b) { Put(b, 16, 4); }},
        {"N = 0x7fffffff", [](auto& b) { Put(b, 16, 0x7fffffff); }},
        {"B = -1", [](auto& b) { Put(b, 20, 0xffffffff); }},
        {"B one too many", [](auto& b) { Put(b, 20, save::LoadU32(b.data() + 20) + 1); }},
        {"bad type", [](auto& b) { Put(b, kSysRecords + 4, 9); }},
        {"offset out of range", [](auto& b) { Put(b, kSysRecords + 8, 0x7fffffff); }},
        {"string read as an array", [](auto& b) { Put(b, kSysRecords + 4, 3); }},
        {"unterminated string", [](auto& b) { Put(b, kSysBlob + 8, 7); }},
        {"older magic", [](auto& b) { b[14] = '1'; }},
    };
    const std::vector<uint8_t> good = GoodSystem();
    fs::path file = root / "savedata" / "sorvek_system.kvm";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint8_t> b = good;
        row.damage(b);
        EXPECT_FALSE(save::ParseSystemFile(b));
        testsupport::WriteFileBytes(file, b);
        // Last row's copy goes first, so that the one compared below was made by this row.
        fs::remove(file.string() + ".bad");
        save::ForgetSystemFileRead();
        // A mark from before the read: if a refused file left the old header in place,
        // HasRegisteredNames would still see it.
        save::SystemFileHeader.NameRegistry[3] = 99;
        testing::internal::CaptureStderr();
        save::ReadSystemFile();
        std::string told = testing::internal::GetCapturedStderr();
        EXPECT_NE(told.find("エターナルフラグの読み込みに失敗しました"), std::string::npos) << told;
        EXPECT_EQ(engine::PersistentVariables.count, 0);
        // Empty but with its usual room, so that the game can go on and add values, as the append
        // below does.
        EXPECT_EQ(engine::PersistentVariables.capacity, 1024);
        EXPECT_FALSE(save::HasRegisteredNames()) << "nothing of the refused file is used";
        // The first write keeps the refused file aside.
        engine::AppendVariable(engine::PersistentVariables, 77, 0);
        ASSERT_TRUE(save::WriteSystemFile());
        // The copy must hold the damaged bytes unchanged, while the file in its place parses
        // again.
        EXPECT_EQ(testsupport::ReadFileBytes(file.string() + ".bad"), b);
        ASSERT_TRUE(save::ParseSystemFile(testsupport::ReadFileBytes(file)));
        engine::FreeVariableTable(engine::PersistentVariables);
    }
    std::vector<uint8_t> b = good;
    ASSERT_TRUE(save::ParseSystemFile(b));
    // The magic in the first 16 bytes is left out, the counts at 16 to 23 are tried byte by byte,
    // and the header after them is sampled in steps of 997.
    for (size_t at = 16; at < b.size(); at += (at < 24 || at >= kSysRecords) ? 1 : 997) {
        for (uint8_t v : {uint8_t(0xff), uint8_t(0x80), uint8_t(0x00)}) {
            std::vector<uint8_t> d = good;
            d[at] = v;
            // The answer is ignored, as either one is allowed; the parser just has to return.
            save::ParseSystemFile(d);
        }
    }
}

}  // namespace
