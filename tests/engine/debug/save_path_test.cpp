// The save root in front of written paths.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/debug/save_path.h"
#include "platform/pathmap.h"
#include "tests/support/test_support.h"

using namespace engine;
namespace fs = std::filesystem;

namespace {

class SavePath : public ::testing::Test {
protected:
    void TearDown() override { SetSaveRoot(""); }
    testsupport::TempDir dir;
};

TEST_F(SavePath, RootGoesInFrontWithABackslash) {
    const struct {
        const char* root;
        const char* path;
        const char* expect;
    } rows[] = {
        {"", "savedata\\x.sav", "savedata\\x.sav"},
        {"D:\\cache", "savedata\\x.sav", "D:\\cache\\savedata\\x.sav"},
        {"/home/u/game", "debugout.log", "/home/u/game\\debugout.log"},
    };
    for (const auto& r : rows) {
        SetSaveRoot(r.root);
        EXPECT_EQ(MakeSavePath(r.path), r.expect) << r.root;
    }
    // Each result is its own string: a later call does not change it.
    SetSaveRoot("R");
    const std::string a = MakeSavePath("a");
    const std::string b = MakeSavePath("b");
    EXPECT_EQ(a, "R\\a");
    EXPECT_EQ(b, "R\\b");
    // No length limit that cuts a path short.
    const std::string deep(400, 'd');
    EXPECT_EQ(MakeSavePath(deep), "R\\" + deep);
}

// The root is on disk as it is (here with a UTF-8 name); the game path
// below it is CP932 and matched without regard to case.
TEST_F(SavePath, OnDiskPathUnderTheRoot) {
    const fs::path root = dir / "\xe3\x82\xbd\xe3\x83\x95\xe3\x83\x88";  // ソフト
    fs::create_directories(root / "SaveData");
    platform::ForgetFolderCache();
    SetSaveRoot(root.string());
    EXPECT_EQ(SavePathOnDisk("savedata\\x.sav"), (root / "SaveData" / "x.sav").string());
    EXPECT_EQ(SavePathOnDisk("\x83\x5c.sav"), (root / "\xe3\x82\xbd.sav").string());  // ソ.sav, trail byte 0x5C
    EXPECT_EQ(SavePathOnDisk("missing\\x.sav"), std::nullopt);
}

}  // namespace
