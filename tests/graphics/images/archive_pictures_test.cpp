// Pictures read from archive members: every reader stops at its member's end
// and gives what the same file gives loose.
#include <gtest/gtest.h>

#include "engine/files/archive.h"
#include "graphics/images/image_cache.h"
#include "graphics/images/picture_lookup.h"
#include "platform/pathmap.h"
#include "tests/graphics/images/image_fixtures.h"
#include "tests/support/headless_fixture.h"
#include "tools/arcpack/arcpack.h"
#include "tools/rctenc/rctenc.h"

namespace {

using namespace graphics;

class ArchivePictures : public testsupport::HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        engine::ResetArchives();
        ClearImageCache();
        ForgetImageFileQuery();
    }
    void TearDown() override {
        ClearImageCache();
        engine::ResetArchives();
        HeadlessTest::TearDown();
    }
};

TEST_F(ArchivePictures, MembersDecodeAsLooseFilesDo) {
    imagetest::PngRecipe recipe;
    recipe.width = 9;
    recipe.height = 6;
    recipe.colorType = 6;
    recipe.pixels = imagetest::TestPattern(9, 6, 4, 21);
    std::vector<uint8_t> colour = imagetest::TestPattern(7, 5, 3, 22);
    std::vector<uint8_t> grey = imagetest::TestPattern(6, 4, 1, 23);
    std::vector<arcpack::TPackMember> members = {
        {"bg.png", imagetest::EncodePng(recipe)},
        {"other.png", imagetest::EncodePng(imagetest::PngRecipe{1, 1, 0, 8, false, {7}})},
        {"ev.rct", rctenc::EncodeRct(colour, 7, 5, rctenc::RctKind::Plain)},
        {"ui.rc8", rctenc::EncodeRc8(grey, 6, 4, imagetest::TestPattern(256, 1, 3, 24))},
        // Members that follow the pictures: a reader running past its end
        // would read these bytes.
        {"zz1.bin", std::vector<uint8_t>(4096, 0xA5)},
    };
    // Loose copies decode first, as the reference.
    std::vector<std::vector<uint8_t>> expected;
    {
        imagetest::PictureFolder folder;
        for (const auto& m : members) folder.Write(m.name, m.data);
        for (const char* name : {"bg.png", "bg_.png", "ev.rct", "ui.rc8"}) {
            TPage* page = LoadImage(name);
            ASSERT_NE(page, nullptr) << name;
            expected.push_back(imagetest::PackedRows(page));
            FreePage(page, 1);
        }
    }
    ClearImageCache();
    ForgetImageFileQuery();
    testsupport::TempDir dir;
    for (int version : {1, 2, 3}) {
        std::string error;
        std::vector<uint8_t> archive = arcpack::PackArchive(version, members, &error);
        ASSERT_FALSE(archive.empty()) << error;
        testsupport::WriteFileBytes(dir / "data.arc", archive);
        engine::ResetArchives();
        engine::SetArchiveBaseDirOnDisk(dir.path.string());
        platform::ForgetFolderCache();
        ASSERT_GE(engine::MountArchive("data", 0), 1) << version;
        std::string found;
        EXPECT_EQ(ResolveImageFile("bg_", found), 0);
        EXPECT_EQ(found, "bg_.png");
        // The PNG reader remembers its last file by name: another one first,
        // so bg.png is decoded from the member.
        FreePage(LoadImage("other.png"), 1);
        size_t i = 0;
        for (const char* name : {"bg.png", "bg_.png", "ev.rct", "ui.rc8"}) {
            ClearImageCache();
            TPage* page = LoadImage(name);
            ASSERT_NE(page, nullptr) << name << " in a V" << version << " archive";
            EXPECT_EQ(imagetest::PackedRows(page), expected[i++]) << name;
            FreePage(page, 1);
        }
    }
    engine::SetArchiveBaseDirOnDisk("");
}

}  // namespace
