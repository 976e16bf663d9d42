// The system file and save files against an independent Python writer and
// reader (both ways, byte for byte), round trips of random value graphs, and
// damaged files that must be refused without touching anything.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/debug/save_path.h"
#include "platform/sjis.h"
#include "save/save_file.h"
#include "save/system_file.h"
#include "tests/save/save_fixture.h"

namespace {

using namespace savetest;
namespace fs = std::filesystem;

// Fixture that gives a test an empty save root and cleared globals. The save code keeps its
// headers, tables and read-once flag process-wide, so without this a test would depend on those
// that ran before it.
class SaveFormats : public configtest::ConfigTest {
protected:
    fs::path root;
    void SetUp() override {
        ConfigTest::SetUp();
        Define("");
        root = dir / "root";
        // Only the root is made. The savedata folder is left out, so a write that succeeds also
        // shows that the writer creates it, and the letter-case test can put its own SaveData
        // there.
        fs::create_directories(root);
        engine::SetSaveRoot(root.string());
        // ReadSystemFile reads once per run. This clears that memory, or a test after the first
        // read would get nothing from its own file.
        save::ForgetSystemFileRead();
        save::SystemFileHeader = {};
        save::SaveHeader = {};
        engine::FreeVariableTable(engine::PersistentVariables);
    }
    void TearDown() override {
        engine::FreeVariableTable(engine::PersistentVariables);
        // A failed ASSERT leaves the test body early but TearDown still runs, so the tables are
        // released here even when the test did not get to its own cleanup.
        for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
        save::ThumbnailPixels.clear();
        save::ForgetSystemFileRead();
        engine::SetSaveRoot("");
        ConfigTest::TearDown();
    }
    fs::path SystemFile() { return root / "savedata" / "sorvek_system.kvm"; }
    // The layout has one fixed name, so a second call overwrites the first. Use the returned path
    // before writing another layout.
    std::string WriteLayout(const std::string& json) {
        testsupport::WriteFileText(dir / "layout.json", json);
        return (dir / "layout.json").string();
    }
};

// Builds by hand the JSON that tells the Python side what to write or expect. JSON keys must be
// strings, so indexes are quoted while the values stay plain decimal numbers: {5: 0x1234} becomes
// "registry": {"5": 4660}. The map is ordered, so the text is the same on each run.
std::string SystemLayout(const std::vector<TVal>& values, const std::map<int, uint32_t>& registry) {
    std::string out = "{\"kind\": \"system\", \"registry\": {";
    bool first = true;
    for (auto [i, h] : registry) {
        out += (first ? "\"" : ", \"") + std::to_string(i) + "\": " + std::to_string(h);
        first = false;
    }
    return out + "}, \"values\": " + JsonList(values) + "}";
}

// One case for the system file: the variables to store, and the name registry as index to 32-bit
// value.
struct SystemRow {
    const char* name;
    std::vector<TVal> values;
    std::map<int, uint32_t> registry;
};

std::vector<SystemRow> SystemRows() {
    // The tag after a key names the object behind the value, and two values with the same tag are
    // meant to share it, so they must repeat the same contents. The data length is the product of
    // the three dimensions: {1, 2, 3} takes six elements, {1, 0, 5} takes none.
    return {
        {"shared string", {Str(1, "a", "hello"), Str(2, "a", "hello"), Int(3, -7), Float(4, 1.5f), Str(5, "b", "")}, {}},
        {"shared int array",
         {Arr(1, "iarr", "x", {1, 2, 3}, {1, 2, 3, 4, 5, 0xffffffff}), Arr(2, "iarr", "x", {1, 2, 3}, {1, 2, 3, 4, 5, 0xffffffff}),
          Arr(3, "farr", "y", {1, 1, 2}, {engine::FloatToBits(0.25f), engine::FloatToBits(-3.0f)})},
         {{0, 0xdeadbeef}, {9999, 7}}},
        {"string array with empty elements",
         {SArr(1, "s", {1, 2, 2}, {E("e1", "one"), Null(), E("e2", ""), E("e3", "\x83\x5c\x81[")}),
          SArr(2, "s", {1, 2, 2}, {E("e1", "one"), Null(), E("e2", ""), E("e3", "\x83\x5c\x81[")}),
          Str(3, "t", "after")},
         {}},
        {"arrays with no elements", {Arr(1, "iarr", "z", {0, 0, 0}, {}), SArr(2, "w", {1, 0, 5}, {})}, {}},
        {"empty blob", {Int(1, 1), Float(2, 2.0f)}, {{3, 3}}},
        {"no variables, a registered name", {}, {{5, 0x1234}}},
    };
}

TEST_F(SaveFormats, SystemFileAgreesWithThePythonWriterBothWays) {
    for (const SystemRow& row : SystemRows()) {
        SCOPED_TRACE(row.name);
        // Removes the file of the previous row, so what is compared below was written for this
        // row.
        fs::remove_all(root / "savedata");
        TLive live;
        FillTable(engine::PersistentVariables, row.values, live, engine::kScopePersistent);
        save::SystemFileHeader = {};
        for (auto [i, h] : row.registry) save::SystemFileHeader.NameRegistry[i] = h;
        // This description serves twice: it shows that writing leaves the live table alone, and
        // later that reading rebuilds the same table.
        std::string before = TDescriber().Table(engine::PersistentVariables);

        ASSERT_TRUE(save::WriteSystemFile());
        std::string layout = WriteLayout(SystemLayout(row.values, row.registry));
        std::string theirs = (dir / "python.kvm").string();
        // The Python writer works from the layout and does not see our file, so equal bytes mean
        // that two separate implementations agree on the format.
        ASSERT_EQ(RunSaveFilePy({"write", layout, theirs}), "ok");
        EXPECT_EQ(testsupport::ReadFileBytes(SystemFile()), testsupport::ReadFileBytes(theirs)) << "the same bytes";
        EXPECT_EQ(RunSaveFilePy({"check", layout, SystemFile().string()}), "ok");
        EXPECT_EQ(TDescriber().Table(engine::PersistentVariables), before) << "writing changed nothing live";

        // Theirs read back: the same structure, sharing and counts.
        fs::copy_file(theirs, SystemFile(), fs::copy_options::overwrite_existing);
        // All three must be cleared before reading. A kept header would let the registry check
        // pass on the values set by hand above, and without the reset of the read-once memory the
        // second row would not be read at all.
        engine::FreeVariableTable(engine::PersistentVariables);
        save::SystemFileHeader = {};
        save::ForgetSystemFileRead();
        save::ReadSystemFile();
        EXPECT_EQ(TDescriber().Table(engine::PersistentVariables), before);
        // Reading leaves room for 1024 more variables than the file holds: the first row has five
        // values and gets 1029, the last has none and gets 1024.
        EXPECT_EQ(engine::PersistentVariables.capacity, static_cast<int32_t>(row.values.size()) + 1024);
        for (auto [i, h] : row.registry) EXPECT_EQ(save::SystemFileHeader.NameRegistry[i], h);
        engine::FreeVariableTable(engine::PersistentVariables);
    }
}

TEST_F(SaveFormats, NoSystemFileWithoutVariablesOrNames) {
    // The table has room for 16 entries but holds none. What counts is the number of entries, and
    // having nothing to write still returns true.
    engine::InitVariableTable(engine::PersistentVariables, 16);
    EXPECT_TRUE(save::WriteSystemFile());
    EXPECT_FALSE(fs::exists(SystemFile()));
}

TEST_F(SaveFormats, AMissingSystemFileGivesAnEmptyTableQuietly) {
    // A first start has no system file, so that is an ordinary case and must print nothing to the
    // error stream.
    testing::internal::CaptureStderr();
    save::ReadSystemFile();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(engine::PersistentVariables.count, 0);
    EXPECT_EQ(engine::PersistentVariables.capacity, 1024);
    // Only the first call of a run reads.
    engine::InitVariableTable(engine::PersistentVariables, 3);
    // The capacity of 3 is a marker. If this call read again, it would set up the table anew with
    // 1024.
    save::ReadSystemFile();
    EXPECT_EQ(engine::PersistentVariables.capacity, 3);
}

TEST_F(SaveFormats, AWindowsSaveFolderIsFoundWithoutRegardToCase) {
    TLive live;
    FillTable(engine::PersistentVariables, {Int(7, 42)}, live, 0);
    // With a differently spelled folder already there, the writer must use it. A second folder
    // beside it would split the saves on a file system that tells case apart.
    fs::create_directories(root / "SaveData");
    ASSERT_TRUE(save::WriteSystemFile());
    EXPECT_TRUE(fs::exists(root / "SaveData" / "sorvek_system.kvm"));
    EXPECT_FALSE(fs::exists(root / "savedata"));
    // Now the file name differs in case too, so the read has to match both parts of the path.
    fs::rename(root / "SaveData" / "sorvek_system.kvm", root / "SaveData" / "SORVEK_SYSTEM.KVM");
    engine::FreeVariableTable(engine::PersistentVariables);
    save::ReadSystemFile();
    // ASSERT rather than EXPECT, because the next line indexes the first entry and an empty table
    // has none.
    ASSERT_EQ(engine::PersistentVariables.count, 1);
    EXPECT_EQ(engine::PersistentVariables.entries[0].i, 42);
}

// The three lists are the globals, the thread variables and the stack, followed by thumbnail
// width, height and title. Stack values carry key 0, so they are told apart by position. A width
// of 0 means no thumbnail, and the title of 600 characters is longer than its field.
std::vector<SaveRow> SaveRows() {
    return {
        {"shared string across the tables",
         {Str(10, "a", "shared"), Int(11, 5)},
         {Str(20, "a", "shared"), Float(21, -0.5f)},
         {Str(0, "a", "shared"), Int(0, 3), Int(0, 2)},
         0, 0, "chapter\x81\xe6" "comment"},
        {"shared int array, with a thumbnail",
         {Arr(10, "iarr", "x", {2, 1, 2}, {9, 8, 7, 6})},
         {Arr(20, "iarr", "x", {2, 1, 2}, {9, 8, 7, 6})},
         {Int(0, 1)},
         4, 3, "with thumbnail"},
        {"string arrays with empty elements and shared elements",
         {Str(10, "s1", "first"), SArr(11, "A", {1, 1, 5}, {E("s1", "first"), Null(), E("n1", ""), E("n2", "x"), E("n2", "x")})},
         {SArr(20, "A", {1, 1, 5}, {E("s1", "first"), Null(), E("n1", ""), E("n2", "x"), E("n2", "x")}), Str(21, "n2", "x")},
         {},
         1, 1, std::string(600, 't')},
        {"empty blob", {Int(10, 1)}, {}, {Int(0, 7)}, 0, 0, ""},
    };
}

TEST_F(SaveFormats, SaveFileAgreesWithThePythonWriterBothWays) {
    for (const SaveRow& row : SaveRows()) {
        SCOPED_TRACE(row.name);
        TLive live;
        // MakeSnapshot fills the live snapshot and returns the layout of the same row, so both
        // writers start from the same values.
        std::string layout = WriteLayout(MakeSnapshot(row, live));
        std::string before = DescribeSnapshot();
        fs::path ours = root / "savedata" / "sorvek_0001.sav";
        ASSERT_TRUE(save::WriteSaveFile(ours.string()));
        std::string theirs = (dir / "python.sav").string();
        ASSERT_EQ(RunSaveFilePy({"write", layout, theirs}), "ok");
        std::vector<uint8_t> bytes = testsupport::ReadFileBytes(ours);
        EXPECT_EQ(bytes, testsupport::ReadFileBytes(theirs)) << "the same bytes";
        EXPECT_EQ(RunSaveFilePy({"check", layout, ours.string()}), "ok");
        EXPECT_EQ(DescribeSnapshot(), before);
        // Without a thumbnail nothing lies between header and frames, so the first frame's script
        // name starts right at kSaveHeaderSize. The size is tested first in the same expression,
        // which keeps a short file from being read past its end.
        if (row.width == 0) {
            EXPECT_EQ(bytes.size() >= save::kSaveHeaderSize + 3 * save::kSavedFrameSize &&
                          std::string(reinterpret_cast<char*>(bytes.data()) + save::kSaveHeaderSize) == "START.KVO",
                      true)
                << "the frames follow the header directly";
        }

        std::vector<uint8_t> python = testsupport::ReadFileBytes(theirs);
        auto image = save::ParseSaveFile(python);
        ASSERT_TRUE(image);
        // The tables are emptied before the parsed values go in, so the description can match only
        // through what the file held. SaveHeader, SavedFrames and ThumbnailPixels stay as they
        // were, to compare the parsed image with.
        for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
        ApplyValues(*image);
        EXPECT_EQ(DescribeSnapshot(), before);
        // substr takes at most 511 bytes and leaves shorter titles whole, so one line serves all
        // rows.
        EXPECT_STREQ(image->header.title, row.title.substr(0, 511).c_str()) << "cut to 511 bytes";
        EXPECT_EQ(image->header.console_open, 1);
        EXPECT_EQ(std::memcmp(image->header.audio, save::SaveHeader.audio, save::kSavedAudioStateSize), 0);
        EXPECT_EQ(std::memcmp(image->header.backlog, save::SaveHeader.backlog, save::kBacklogBufferSize), 0);
        ASSERT_EQ(image->frames.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(FrameJson(image->frames[i]), FrameJson(save::SavedFrames[i]));
        EXPECT_EQ(std::vector<uint8_t>(image->thumbnail.begin(), image->thumbnail.end()),
                  row.width ? save::ThumbnailPixels : std::vector<uint8_t>());
        for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
    }
}

TEST_F(SaveFormats, WithoutThumbnailPixelsTheSizeIsZero) {
    TLive live;
    MakeSnapshot({"", {Int(1, 1)}, {}, {}, 8, 8, "x"}, live);
    // The snapshot was made with an 8 x 8 thumbnail. Dropping just the pixels leaves a size
    // without data, which the encoder must write as 0 x 0 or a reader would look for pixels that
    // are not there.
    save::ThumbnailPixels.clear();
    auto bytes = save::EncodeSaveFile();
    ASSERT_TRUE(bytes);
    auto image = save::ParseSaveFile(*bytes);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->header.thumbnail_width, 0);
    EXPECT_EQ(image->header.thumbnail_height, 0);
    // The total leaves no room for pixels: 8 x 8 at three bytes each would add 192.
    EXPECT_EQ(bytes->size(), save::kSaveHeaderSize + 3 * save::kSavedFrameSize + 16);
}

// Random graphs of values over a small pool of objects, so that strings,
// arrays and elements are shared across tables, within arrays and not at
// all.
std::vector<TVal> RandomValues(std::mt19937& rng, int count, bool stack) {
    std::vector<TVal> out;
    std::uniform_int_distribution<int> kind(0, 9), pick(0, 5), small(0, 3);
    // The text depends on the id alone, so a tag stands for the same contents wherever it turns
    // up. Its length is id % 4: id 2 gives "cc", id 5 gives "f", and ids 0 and 4 give empty
    // strings.
    auto text = [&](int id) { return std::string(static_cast<size_t>(id % 4), static_cast<char>('a' + id)); };
    for (int i = 0; i < count; ++i) {
        // Table keys are unique within a list, counting up from 1000; stack values have no key of
        // their own.
        uint32_t key = stack ? 0 : static_cast<uint32_t>(1000 + i);
        // Out of ten draws on average three are integers, one a float, and two each strings,
        // number arrays and string arrays.
        int k = kind(rng);
        if (k <= 2) {
            out.push_back(Int(key, static_cast<int32_t>(rng())));
        } else if (k == 3) {
            out.push_back(Float(key, static_cast<float>(rng() % 1000) / 7.0f));
        } else if (k <= 5) {
            int id = pick(rng);
            out.push_back(Str(key, "s" + std::to_string(id), text(id)));
        } else if (k <= 7) {
            int id = pick(rng);
            // The middle dimension is 1, so the product of the outer two is the full element
            // count: id 3 gives {2, 1, 4} and the eight values 300 to 307. For odd ids the numbers
            // are stored as raw float bits.
            std::array<int32_t, 3> dims{1 + id % 2, 1, 1 + id};
            std::vector<uint32_t> data;
            for (int j = 0; j < dims[0] * dims[2]; ++j) data.push_back(static_cast<uint32_t>(id * 100 + j));
            out.push_back(Arr(key, id % 2 ? "farr" : "iarr", "a" + std::to_string(id), dims, data));
        } else {
            int id = pick(rng);
            std::vector<TElem> elems;
            for (int j = 0; j < 1 + id; ++j) {
                // Remainder 6 stands for a null element; 0 to 5 reuse the tags of the plain
                // strings, so an element can share its string with a variable. Id 2 gives null,
                // s0, s1, while id 3 gives s2 to s5 with no null.
                int e = (id * 3 + j) % 7;
                if (e == 6) elems.push_back(Null());
                else elems.push_back(E("s" + std::to_string(e), text(e)));
            }
            out.push_back(SArr(key, "S" + std::to_string(id), {1, 1, 1 + id}, elems));
        }
        (void)small;
    }
    return out;
}

TEST_F(SaveFormats, RandomValueGraphsRoundTrip) {
    for (int seed = 1; seed <= 150; ++seed) {
        // A failure prints the seed, which is enough to build the same graph again with the same
        // standard library.
        SCOPED_TRACE(seed);
        std::mt19937 rng(static_cast<uint32_t>(seed));
        TLive live;
        // A braced list is evaluated left to right, so the three calls draw from the generator in
        // a fixed order. As function arguments in parentheses their order would be open, and a
        // seed could give different graphs under another compiler. The globals get 1 to 17 values,
        // the thread 0 to 8 and the stack 0 to 12.
        SaveRow row{"random", RandomValues(rng, 1 + seed % 17, false), RandomValues(rng, seed % 9, false),
                    RandomValues(rng, seed % 13, true), 0, 0, "r"};
        MakeSnapshot(row, live);
        std::string before = DescribeSnapshot();
        auto bytes = save::EncodeSaveFile();
        ASSERT_TRUE(bytes);
        auto image = save::ParseSaveFile(*bytes);
        ASSERT_TRUE(image);
        for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
        ApplyValues(*image);
        ASSERT_EQ(DescribeSnapshot(), before);
        // Written again from what was read: the same bytes (a null element
        // comes back as an empty string, so it is written as one).
        bool has_null = false;
        // Looks through all three lists, since one null anywhere is enough to change the second
        // encoding.
        for (auto* list : {&row.globals, &row.thread, &row.stack})
            for (const TVal& v : *list)
                for (const TElem& e : v.elems) has_null |= e.null;
        auto again = save::EncodeSaveFile();
        ASSERT_TRUE(again);
        if (!has_null) {
            EXPECT_EQ(*again, *bytes);
        }
        for (auto& t : save::SnapshotTables) engine::FreeVariableTable(t);
    }
}

}  // namespace
