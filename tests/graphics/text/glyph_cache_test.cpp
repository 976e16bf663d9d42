// Glyph-cache files: the layout against an independent Python writer and
// reader, select / store / close round trips, shipped files never
// rewritten, a malformed-file table, and the start-up builder.
#include "tests/graphics/text/text_fixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>

#include "engine/debug/save_path.h"
#include "graphics/text/console.h"
#include "graphics/text/glyph_cache_build.h"
#include "graphics/text/glyph_cache_file.h"
#include "graphics/text/message.h"
#include "platform/gdi_text.h"
#include "tests/support/run_program.h"

namespace texttest {
namespace {

using graphics::TGlyphCache;
namespace fs = std::filesystem;

// Two lower-case digits per byte, the form in which the Python tool takes and prints bytes. The
// loop variable is unsigned so that bytes from 0x80 up, common in CP932, do not give a negative
// index.
std::string Hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) out += {digits[c >> 4], digits[c & 15]};
    return out;
}

// Without SORVEK_SOURCE the tool is looked for from the current folder, so the tests then have to
// run in the source tree.
std::string Script() {
    const char* source = std::getenv("SORVEK_SOURCE");
    return (fs::path(source ? source : ".") / "tests/tools/glyphcache.py").string();
}

// The tests share one size, height 20 and width 10, which the cache keeps as four times each, 80
// and 40. The rows stored for a glyph are those of the plain height, 20. SelectGlyphCache takes
// plain height before width, while ResetGlyphCache, ParseGlyphCache and GlyphCacheFileName take
// the fourfold width before height.
class GlyphCacheTest : public TextTest {
public:
    fs::path SaveData() const { return fs::path(engine::GetSaveRoot()) / "savedata"; }
    static std::string DefaultFace() { return Sjis("ＭＳ ゴシック"); }
    // A face as a definition value: "|" stands for the blank.
    static std::string Value(std::string face) {
        for (char& c : face)
            if (c == ' ') c = '|';
        return face;
    }
    static std::string DefaultName() { return graphics::GlyphCacheFileName(DefaultFace(), 40, 80); }
    // The name on disk (UTF-8) of a CP932 file name.
    static std::string Disk(const std::string& name) { return platform::Cp932ToUtf8(name); }
    // cache_match is set by hand because this style does not come from fontout_font, which would
    // work it out. It fits only while the selected cache has the same face and size.
    TTextStyle CachedStyle() {
        TTextStyle st = graphics::DefaultTextStyle();
        st.cache_match = 1;
        return st;
    }
    // Draws for the effect on the selected cache, which gains the glyphs it did not have; the page
    // is thrown away.
    void Draw(const TTextStyle& st, const std::string& text) {
        TPage* page = Canvas(300, 40, 0);
        TRect out;
        graphics::RenderText(&st, page, text, &out, 1);
        graphics::FreePage(page, 1);
    }
};

TEST_F(GlyphCacheTest, FileNames) {
    EXPECT_EQ(DefaultName(), "fc_" + DefaultFace() + "_040x080.fcd");
    // The setting changes the prefix from fc_ to fca_, so caches made with and without it live in
    // separate files.
    Definitions("FONTCACHESMART 1\n");
    EXPECT_EQ(graphics::GlyphCacheFileName("A", 48, 96), "fca_A_048x096.fcd");
    // A face goes into a file name, so separators, a double dot and a lone lead byte are refused.
    EXPECT_FALSE(graphics::FaceCanNameFile("a/b"));
    EXPECT_FALSE(graphics::FaceCanNameFile("a\\b"));
    EXPECT_FALSE(graphics::FaceCanNameFile("a..b"));
    EXPECT_FALSE(graphics::FaceCanNameFile("\x81"));
    EXPECT_TRUE(graphics::FaceCanNameFile(Sjis("ソ")));  // trail byte 0x5C is not "\\"
}

TEST_F(GlyphCacheTest, PythonReadsWhatWeWrite) {
    if (!testsupport::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
    TGlyphCache cache;
    graphics::ResetGlyphCache(&cache, DefaultFace(), 40, 80);
    std::vector<uint8_t> rows(20 * 20);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<uint8_t>(i * 7);
    // The index is the first byte plus 256 times the second: the bytes 82 A0 give 0x82 + 256 *
    // 0xA0 = 0xA082.
    ASSERT_TRUE(graphics::StoreGlyph(&cache, 0xA082, 20, rows.data(), 20));
    // The source has a stride of 20, so this takes columns 3 to 11 of each row, 9 * 20 = 180 bytes
    // once packed.
    ASSERT_TRUE(graphics::StoreGlyph(&cache, 'A', 9, rows.data() + 3, 20));
    // The advance is kept in one byte and 0 there means no glyph, so 0 and 256 are both refused.
    EXPECT_FALSE(graphics::StoreGlyph(&cache, 'B', 0, rows.data(), 20));
    EXPECT_FALSE(graphics::StoreGlyph(&cache, 'C', 256, rows.data(), 20));
    const fs::path file = dir / "out.fcd";
    testsupport::WriteFileBytes(file, graphics::SerializeGlyphCache(cache));
    auto r = testsupport::RunProgram({"python3", Script(), "read", file.string()}, {}, "", 30000);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::ostringstream expected;
    // Data offsets begin at 4: the first glyph takes 400 bytes from 4, the second 180 from 404,
    // and used ends at 4 + 400 + 180 = 584.
    expected << "face " << Hex(DefaultFace()) << " 40 80 " << 4 + 400 + 180 << "\n";
    std::string a, b;
    for (int y = 0; y < 20; ++y) b += std::string(reinterpret_cast<char*>(rows.data()) + 3 + 20 * y, 9);
    a.assign(reinterpret_cast<char*>(rows.data()), 400);
    // The tool lists by index, so 65 comes before 0xA082 although it was stored second.
    expected << 65 << " 9 404 " << Hex(b) << "\n" << 0xA082 << " 20 4 " << Hex(a) << "\n";
    EXPECT_EQ(r.output, expected.str());
}

TEST_F(GlyphCacheTest, WeReadWhatPythonWrites) {
    if (!testsupport::HaveProgram("python3")) GTEST_SKIP() << "python3 missing";
    const fs::path file = dir / "py.fcd";
    // Height 3 (h4 12): a glyph of 2 x 3 and one of 1 x 3.
    auto r = testsupport::RunProgram({"python3", Script(), "write", file.string(), Hex("Face"), "8", "12",
                                      "65:2:000102030405", "40000:1:aabbcc"},
                                     {}, "", 30000);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    TGlyphCache cache;
    graphics::ParseGlyphCache(testsupport::ReadFileBytes(file), "Face", 8, 12, &cache);
    // Two by three and one by three pixels take 6 and 3 bytes after the first 4, so used is 13.
    // The parser adds 0x80000 bytes of room for glyphs drawn later.
    EXPECT_EQ(cache.header->used, 4u + 6 + 3);
    EXPECT_EQ(cache.header->capacity, 13u + 0x80000);
    uint8_t out[6];
    // The result is the number of rows, 12 / 4 = 3; the last argument is the stride of the output
    // buffer.
    ASSERT_EQ(graphics::FetchGlyph(cache, 65, out, 2), 3);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 6), (std::vector<uint8_t>{0, 1, 2, 3, 4, 5}));
    ASSERT_EQ(graphics::FetchGlyph(cache, 40000, out, 1), 3);
    EXPECT_EQ(std::vector<uint8_t>(out, out + 3), (std::vector<uint8_t>{0xaa, 0xbb, 0xcc}));
    EXPECT_EQ(graphics::CachedGlyphAdvance(cache, 66), 0);
}

// A valid file of one glyph to damage.
std::vector<uint8_t> OneGlyphFile() {
    // One glyph of 2 by 3 pixels at offset 4, so used is 4 + 6 = 10, the value the table below
    // starts from.
    TGlyphCache cache;
    graphics::ResetGlyphCache(&cache, "Face", 8, 12);
    const uint8_t glyph[6] = {1, 2, 3, 4, 5, 6};
    graphics::StoreGlyph(&cache, 65, 2, glyph, 2);
    return graphics::SerializeGlyphCache(cache);
}

// Writes the lowest byte first by shifting, so the patched field is little-endian on any host.
void PutU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Offsets patched here: the face at 0, width at 260, height at 264, one advance byte per index
// from 268, a four-byte offset per index from 65804, and used at 327952. Damage to the header or
// the length gives an empty cache with used 4; damage to one glyph's entry drops that glyph and
// leaves used at 10.
TEST_F(GlyphCacheTest, MalformedFilesGiveEmptyCachesOrDropEntries) {
    struct Row { const char* name; std::function<void(std::vector<uint8_t>&)> damage; int glyphs; uint32_t used; };
    // The glyph has 6 bytes at offset 4, ending at 10. Offset 6 would end at 12 and an advance of
    // 3 at 4 + 3 * 3 = 13, both past used. An offset without an advance is no glyph and does no
    // harm to the one at 65.
    const Row rows[] = {
        {"intact", [](auto&) {}, 1, 10},
        {"short header", [](auto& b) { b.resize(327959); }, 0, 4},
        {"empty", [](auto& b) { b.clear(); }, 0, 4},
        {"short data", [](auto& b) { b.pop_back(); }, 0, 4},
        {"huge used", [](auto& b) { PutU32(b, 327952, 0xFFFFFFF0u); }, 0, 4},
        {"used below 4", [](auto& b) { PutU32(b, 327952, 3); }, 0, 4},
        {"used over the cap", [](auto& b) { PutU32(b, 327952, graphics::kMaxGlyphData + 1); }, 0, 4},
        {"offset past used", [](auto& b) { PutU32(b, 65804 + 4 * 65, 6); }, 0, 10},
        {"offset below 4", [](auto& b) { PutU32(b, 65804 + 4 * 65, 2); }, 0, 10},
        {"advance past used", [](auto& b) { b[268 + 65] = 3; }, 0, 10},
        {"stray offset without advance", [](auto& b) { PutU32(b, 65804 + 4 * 70, 4); }, 1, 10},
        {"no NUL in the face", [](auto& b) { std::fill(b.begin(), b.begin() + 260, 'F'); }, 0, 4},
        {"other face", [](auto& b) { b[0] = 'G'; }, 0, 4},
        {"other width", [](auto& b) { PutU32(b, 260, 9); }, 0, 4},
        {"other height", [](auto& b) { PutU32(b, 264, 16); }, 0, 4},
    };
    for (const auto& row : rows) {
        auto bytes = OneGlyphFile();
        row.damage(bytes);
        TGlyphCache cache;
        graphics::ParseGlyphCache(bytes, "Face", 8, 12, &cache);
        int glyphs = 0;
        for (uint32_t i = 0; i < 65536; ++i) glyphs += graphics::CachedGlyphAdvance(cache, i) != 0;
        EXPECT_EQ(glyphs, row.glyphs) << row.name;
        EXPECT_EQ(cache.header->used, row.used) << row.name;
        EXPECT_EQ(std::string(cache.header->face), "Face") << row.name;
        uint8_t out[16];
        // Fetches from the repaired cache as well, since an entry wrongly kept would be read here;
        // 16 bytes hold the 2 by 3 glyph.
        for (uint32_t i = 0; i < 128; ++i) graphics::FetchGlyph(cache, i, out, 2);
    }
    // A face of 259 bytes without a NUL matches a selection of those bytes.
    auto bytes = OneGlyphFile();
    std::fill(bytes.begin(), bytes.begin() + 260, 'F');
    TGlyphCache cache;
    graphics::ParseGlyphCache(bytes, std::string(259, 'F'), 8, 12, &cache);
    EXPECT_EQ(cache.header->used, 10u);
}

TEST_F(GlyphCacheTest, StoreCloseSelectFetch) {
    graphics::SelectGlyphCache(DefaultFace(), 20, 10);
    ASSERT_TRUE(graphics::UsesGlyphCache(CachedStyle(), 4));
    Draw(CachedStyle(), Sjis("あ漢A"));
    const auto& cache = graphics::SelectedGlyphCache();
    const uint32_t used = cache.header->used;
    std::vector<uint8_t> kanji(400);
    // The kanji has the bytes 8A BF. Its glyph is kept aside to compare with the one read back
    // from the file.
    ASSERT_EQ(graphics::FetchGlyph(cache, 0x8A + 256 * 0xBF, kanji.data(), 20), 20);
    // Closing writes the changed cache under savedata and leaves no cache selected, which the
    // empty face shows.
    graphics::CloseGlyphCache();
    EXPECT_EQ(graphics::SelectedGlyphCache().header->face[0], 0);
    auto path = engine::SavePathOnDisk("savedata\\" + DefaultName());
    ASSERT_TRUE(path && fs::exists(*path));
    // The file ends at used; the spare capacity in memory is not written.
    EXPECT_EQ(fs::file_size(*path), graphics::kGlyphCacheHeaderSize + used);
    graphics::SelectGlyphCache(DefaultFace(), 20, 10);
    EXPECT_EQ(graphics::SelectedGlyphCache().header->used, used);
    EXPECT_EQ(graphics::SelectedGlyphCache().modified, 0);
    std::vector<uint8_t> again(400);
    ASSERT_EQ(graphics::FetchGlyph(graphics::SelectedGlyphCache(), 0x8A + 256 * 0xBF, again.data(), 20), 20);
    EXPECT_EQ(again, kanji);
}

TEST_F(GlyphCacheTest, SecondIdenticalSelectTouchesNoFile) {
    graphics::SelectGlyphCache(DefaultFace(), 20, 10);
    // Counts file calls rather than looking at the cache, because a needless reload would give the
    // same contents. A height of 21 is another cache and has to raise the count.
    const int calls = graphics::GlyphCacheFileCalls();
    graphics::SelectGlyphCache(DefaultFace(), 20, 10);
    EXPECT_EQ(graphics::GlyphCacheFileCalls(), calls);
    graphics::SelectGlyphCache(DefaultFace(), 21, 10);
    EXPECT_GT(graphics::GlyphCacheFileCalls(), calls);
}

TEST_F(GlyphCacheTest, ShippedFileIsNeverRewrittenSaveDataOneIs) {
    // Shipped: a loose file of the game folder.
    TGlyphCache shipped;
    graphics::ResetGlyphCache(&shipped, DefaultFace(), 40, 80);
    testsupport::WriteFileBytes(dir / Disk(DefaultName()), graphics::SerializeGlyphCache(shipped));
    // The file was made without the platform's knowledge, so its remembered folder listing has to
    // be dropped before the next lookup. The same holds after the removal further down.
    platform::ForgetFolderCache();
    const auto before = testsupport::ReadFileBytes(dir / Disk(DefaultName()));
    graphics::SelectGlyphCache(DefaultFace(), 20, 10);
    EXPECT_EQ(graphics::SelectedGlyphCache().shipped, 1);
    Draw(CachedStyle(), Sjis("あ"));
    // The new glyph is kept in memory and marks the cache as modified, so the switch to another
    // face next is the moment at which a cache from savedata would be written.
    EXPECT_EQ(graphics::SelectedGlyphCache().modified, 1);
    graphics::SelectGlyphCache(Sjis("ＭＳ 明朝"), 20, 10);
    EXPECT_EQ(testsupport::ReadFileBytes(dir / Disk(DefaultName())), before);
    EXPECT_FALSE(fs::exists(SaveData() / Disk(DefaultName())));
    // Under savedata only: rewritten with the new glyph.
    fs::remove(dir / Disk(DefaultName()));
    platform::ForgetFolderCache();
    graphics::SelectGlyphCache(DefaultFace(), 20, 10);
    Draw(CachedStyle(), Sjis("あ"));
    graphics::CloseGlyphCache();
    ASSERT_TRUE(fs::exists(SaveData() / Disk(DefaultName())));
    const auto first = testsupport::ReadFileBytes(SaveData() / Disk(DefaultName()));
    graphics::SelectGlyphCache(DefaultFace(), 20, 10);
    EXPECT_EQ(graphics::SelectedGlyphCache().shipped, 0);
    Draw(CachedStyle(), Sjis("い"));
    graphics::CloseGlyphCache();
    // The second session loads the first one's glyph, adds another and writes both, so the file
    // grows.
    EXPECT_GT(testsupport::ReadFileBytes(SaveData() / Disk(DefaultName())).size(), first.size());
}

// A face that cannot name a file still gets a working cache, which takes glyphs and becomes
// modified, but closing it does not even create the savedata folder.
TEST_F(GlyphCacheTest, UnnameableFacesAndOddSizesStayInMemory) {
    graphics::SelectGlyphCache("a/b", 20, 10);
    EXPECT_STREQ(graphics::SelectedGlyphCache().header->face, "a/b");
    TTextStyle st = CachedStyle();
    graphics::SetStyleFace(&st, "a/b");
    Draw(st, "AB");
    EXPECT_EQ(graphics::SelectedGlyphCache().modified, 1);
    graphics::CloseGlyphCache();
    EXPECT_FALSE(fs::exists(SaveData()));
    for (auto [h, w] : {std::pair{0, 10}, {513, 10}, {20, 0}, {20, -1}}) {
        // A good cache is selected first, so the empty face afterwards shows that the odd size
        // dropped it. Height 0 or 513 and width 0 or -1 are refused.
        graphics::SelectGlyphCache(DefaultFace(), 20, 10);
        graphics::SelectGlyphCache(DefaultFace(), h, w);
        EXPECT_EQ(graphics::SelectedGlyphCache().header->face[0], 0) << h << " " << w;
    }
}

// The setting has to stop both writers: the start-up builder and the close of a modified cache.
TEST_F(GlyphCacheTest, LoadSaveDisableWritesNothing) {
    Definitions("LOADSAVEDISABLE 1\nFC_NAME " + DefaultFace() + "\nFC_HEIGHT 20\nFC_WIDTH 10\nCLIENT_WIDTH 640\n");
    graphics::BuildGlyphCache();
    graphics::SelectGlyphCache(DefaultFace(), 20, 10);
    Draw(CachedStyle(), Sjis("あ"));
    graphics::CloseGlyphCache();
    EXPECT_FALSE(fs::exists(SaveData()));
}

TEST_F(GlyphCacheTest, FailedWriteKeepsTheOldFile) {
    fs::create_directories(SaveData());
    // Three bytes are no valid cache, so the select starts an empty one; the drawn glyph then
    // makes closing try to replace this file.
    testsupport::WriteFileText(SaveData() / Disk(DefaultName()), "old");
    graphics::SelectGlyphCache(DefaultFace(), 20, 10);
    Draw(CachedStyle(), Sjis("あ"));
    if (geteuid() == 0) {
        // Root writes into read-only folders: a folder where the temporary
        // file would go cannot be made instead.
        fs::remove(SaveData() / Disk(DefaultName()));
        fs::create_directories(SaveData() / Disk(DefaultName()) / "x");
        graphics::CloseGlyphCache();
        EXPECT_TRUE(fs::is_directory(SaveData() / Disk(DefaultName())));
        return;
    }
    // Without write permission no file can be made in the folder, so the write fails before the
    // old one is touched. The mode is put back right after the close so that the folder can be
    // cleaned up.
    chmod(SaveData().c_str(), 0555);
    graphics::CloseGlyphCache();
    chmod(SaveData().c_str(), 0755);
    EXPECT_EQ(testsupport::ReadFileBytes(SaveData() / Disk(DefaultName())), (std::vector<uint8_t>{'o', 'l', 'd'}));
}

TEST_F(GlyphCacheTest, BuilderWritesSerifAndSmartFiles) {
    const std::string mincho = Sjis("ＭＳ 明朝");
    // The first call builds and returns 1, the second finds the file and returns 0, and the suffix
    // 2 asks for keys that are not defined. The smart setting leads to another file name, so the
    // second build is not stopped by the first one's file.
    auto build = [&](const std::string& smart) {
        Definitions(smart + "FC_NAME " + Value(mincho) + "\nFC_HEIGHT 24\nFC_WIDTH 12\nCLIENT_WIDTH 640\n");
        EXPECT_EQ(graphics::BuildGlyphCacheFromKeys(""), 1);
        EXPECT_EQ(graphics::BuildGlyphCacheFromKeys(""), 0) << "a file exists now";
        EXPECT_EQ(graphics::BuildGlyphCacheFromKeys("2"), 0) << "no FC_NAME2";
    };
    build("");
    const fs::path serif = SaveData() / Disk("fc_" + mincho + "_048x096.fcd");
    ASSERT_TRUE(fs::exists(serif));
    build("FONTCACHESMART 1\n");
    const fs::path smart = SaveData() / Disk("fca_" + mincho + "_048x096.fcd");
    ASSERT_TRUE(fs::exists(smart));
    TGlyphCache a, b;
    graphics::ParseGlyphCache(testsupport::ReadFileBytes(serif), mincho, 48, 96, &a);
    graphics::ParseGlyphCache(testsupport::ReadFileBytes(smart), mincho, 48, 96, &b);
    int glyphs = 0;
    long inkA = 0, inkB = 0;
    // 24 rows of the widest advance a byte can hold, so that any glyph of this size fits.
    std::vector<uint8_t> ga(24 * 255), gb(24 * 255);
    for (uint16_t code : graphics::BuiltinGlyphList()) {
        // The list holds the first byte in the high half, the cache index in the low half: 0x82A0
        // becomes 0xA082.
        const uint32_t index = (code >> 8) + 256 * (code & 0xFF);
        const int adv = graphics::CachedGlyphAdvance(a, index);
        if (!adv) continue;
        ++glyphs;
        graphics::FetchGlyph(a, index, ga.data(), adv);
        graphics::FetchGlyph(b, index, gb.data(), adv);
        // 255 is blank, so 255 minus the value is the ink. The sums run over the same glyphs with
        // the same advances, and the plain file must have over a tenth more ink than the smart
        // one.
        for (int i = 0; i < adv * 24; ++i) inkA += 255 - ga[i], inkB += 255 - gb[i];
    }
    EXPECT_EQ(graphics::BuiltinGlyphList().size(), 3167u);
    EXPECT_GT(glyphs, 3100);
    EXPECT_GT(inkA, inkB * 11 / 10) << "serif draws thicken";
}

TEST_F(GlyphCacheTest, BuiltGlyphsEqualTheRenderersOwn) {
    Definitions("FC_NAME " + Value(DefaultFace()) + "\nFC_HEIGHT 20\nFC_WIDTH 10\nCLIENT_WIDTH 640\n");
    graphics::BuildGlyphCache();
    TGlyphCache built;
    graphics::ParseGlyphCache(testsupport::ReadFileBytes(SaveData() / Disk(DefaultName())), DefaultFace(), 40, 80, &built);
    // The renderer fills a fresh in-memory cache of the same style.
    graphics::ResetGlyphCache(&graphics::SelectedGlyphCache(), DefaultFace(), 40, 80);
    const std::string text = Sjis("　、。あいうアイウ亜唖漢字ー～ｗ〝");
    Draw(CachedStyle(), text);
    const auto& drawn = graphics::SelectedGlyphCache();
    int compared = 0;
    // The text is all two-byte characters, hence the step of 2; a one-byte character would put
    // every later index out of step.
    for (size_t i = 0; i < text.size(); i += 2) {
        const uint32_t index = graphics::GlyphIndexAt(text, i, 2);
        const int adv = graphics::CachedGlyphAdvance(built, index);
        ASSERT_EQ(adv, graphics::CachedGlyphAdvance(drawn, index)) << i;
        if (!adv) continue;
        std::vector<uint8_t> x(adv * 20), y(adv * 20);
        graphics::FetchGlyph(built, index, x.data(), adv);
        graphics::FetchGlyph(drawn, index, y.data(), adv);
        EXPECT_EQ(x, y) << "character at " << i;
        ++compared;
    }
    // Guards against a pass with nothing compared: of the 17 characters at most three may lack a
    // glyph in both caches.
    EXPECT_GE(compared, 14);
}

}  // namespace
}  // namespace texttest

namespace texttest {
namespace {

TEST_F(GlyphCacheTest, ALineFromABuiltCacheLooksAsDrawn) {
    // The installed fonts, as the demo draws with them.
    platform::UseOnlyFontFiles({});
    Definitions("FC_NAME " + Value(DefaultFace()) + "\nFC_HEIGHT 20\nFC_WIDTH 10\nCLIENT_WIDTH 640\n");
    graphics::BuildGlyphCache();
    const std::string text = Sjis("ＳＯＲＶＥＫ　スクリプトエンジン：文字の表示 Text");
    // The two ways differ in cache_match alone. The plain line is drawn first, before a cache is
    // selected, and serves as the reference.
    auto draw = [&](bool cached) {
        TTextStyle st = graphics::DefaultTextStyle();
        st.cache_match = cached ? 1 : 0;
        st.shadow = 0x04000000;
        st.cursor_x = 40;
        st.cursor_y = 4;
        TPage* page = Canvas(640, 40, 0x603010);
        TRect out;
        graphics::RenderText(&st, page, text, &out, 1);
        auto bytes = Bytes(page);
        graphics::FreePage(page, 1);
        return bytes;
    };
    const auto plain = draw(false);
    graphics::SelectGlyphCache(DefaultFace(), 20, 10);
    // An empty cache has used 4, so this shows that the built file was really loaded before the
    // cached drawing is compared.
    ASSERT_GT(graphics::SelectedGlyphCache().header->used, 100000u);
    EXPECT_TRUE(draw(true) == plain) << "first draw, glyphs from the file and new ones drawn";
    EXPECT_TRUE(draw(true) == plain) << "second draw, every glyph cached";
}

}  // namespace
}  // namespace texttest

namespace texttest {
namespace {

// Sends text through the console's pending chunk and Message instead of calling RenderText, and
// counts the drawn events to see how many pieces of a message were shown.
class MessageCacheTest : public GlyphCacheTest {
public:
    void SetUp() override {
        GlyphCacheTest::SetUp();
        if (IsSkipped()) return;
        graphics::ResetConsoleForTests();
        graphics::TMessageHooks hooks;
        hooks.fire_event = [](uint32_t key, std::span<const engine::TScriptValue>) {
            if (key == graphics::kEventTextDrawn) ++drawn;
        };
        graphics::SetMessageHooks(hooks);
        page = Canvas(640, 120, 0x402010);
    }
    void TearDown() override {
        graphics::SetMessageHooks({});
        graphics::ResetConsoleForTests();
        // page is still null when SetUp was skipped, since this runs even then.
        if (page) graphics::FreePage(page, 1);
        GlyphCacheTest::TearDown();
    }
    // The chunk shown to its end in a three-line window, on a page cleared
    // first; the page's bytes after.
    std::vector<uint8_t> Show(const std::string& text) {
        graphics::GrpFillRect(page, TRect{0, 0, page->width, page->height}, 0x402010);
        TTextStyle& s = graphics::Console().style;
        // Back to the origin with no indent, so that two runs of the same text start alike and
        // their pages can be compared.
        s.cursor_x = s.origin_x;
        s.cursor_y = s.origin_y;
        s.indent = 0;
        graphics::AppendTextChunk(text);
        // Message is called again as long as it returns non-zero; the bound of 20 keeps a message
        // that does not finish from hanging the test.
        for (int runs = 0; runs < 20 && graphics::Message(2);) ++runs;
        return Bytes(page);
    }
    static inline int drawn = 0;
    TPage* page = nullptr;
};

// A message whose characters are all in the glyph cache makes no call into
// the text back end: no font made, no width measured, nothing drawn; its
// lines look as they did when the back end drew them. One-byte characters
// measure a pixel narrower from the cache (their drawn advance), so a line
// of them may break later the second time.
TEST_F(MessageCacheTest, CachedCharactersMakeNoTextCall) {
    struct Row {
        const char* text;
        bool same_breaks;
    } rows[] = {
        {"吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所で泣いていた事だけは記憶している。",
         true},
        {"猫「吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ」", true},
        {"Text 123, ABC def; half-width ｶﾀｶﾅ and full-width ＡＢＣ mixed in one line.", false},
    };
    for (const Row& row : rows) {
        const char* utf8 = row.text;
        SCOPED_TRACE(utf8);
        TTextStyle& s = graphics::Console().style;
        s = graphics::DefaultTextStyle();
        s.height = 24;
        s.width = 12;
        s.pitch = 28;
        s.shadow = 0x04000000;
        s.page = graphics::PageHandle(page);
        s.origin_x = 8;
        s.origin_y = 4;
        // Room for 20 full-width characters of 24 pixels, so the Japanese texts have to break into
        // lines.
        s.limit_w = 24 * 20;
        s.limit_h = 112;
        s.cache_match = 1;
        graphics::Console().console_open = 1;
        // Twice emptied would spoil the test: the cache is reset once per row, filled by the first
        // Show and then used by the second. 48 and 96 are four times the width 12 and height 24
        // set above.
        graphics::ResetGlyphCache(&graphics::SelectedGlyphCache(), s.face, 48, 96);
        const uint64_t empty = platform::CountTextCalls();
        drawn = 0;
        const std::vector<uint8_t> first = Show(Sjis(utf8));
        EXPECT_GT(platform::CountTextCalls(), empty) << "an empty cache draws with the back end";
        EXPECT_GE(drawn, 2);
        const int lines = drawn;
        // Taken after the first run, so the difference counts the second run alone and has to be
        // 0, while the number of drawn events stays the same.
        const uint64_t before = platform::CountTextCalls();
        drawn = 0;
        const std::vector<uint8_t> second = Show(Sjis(utf8));
        EXPECT_EQ(platform::CountTextCalls() - before, 0u);
        EXPECT_EQ(drawn, lines);
        if (row.same_breaks) EXPECT_TRUE(second == first);
    }
}

}  // namespace
}  // namespace texttest
