// The demo's save part on a real X server: the first run of a fresh copy
// saves slot 1 with a thumbnail of its screen (found by the Python reader,
// with the title and the bars' colours); the next run draws that thumbnail
// in the top-right corner.
#include <chrono>
#include <thread>

#include "tests/save/save_fixture.h"
#include "tests/shell/demo_xvfb.h"

namespace {

using demoxvfb::DemoGame;
using demoxvfb::Rgb;
namespace fs = std::filesystem;

constexpr const char* kMarker = "SORVEK_DEMO_SAVE_INNER";

TEST(DemoSave, TheSlotAndItsThumbnailShowUnderXvfb) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoSaveXvfb.*", "197");
}

// The hex text of a JSON field of the Python reader's dump.
std::string Field(const std::string& json, const std::string& name) {
    size_t at = json.find("\"" + name + "\": \"");
    if (at == std::string::npos) return {};
    at += name.size() + 5;
    return json.substr(at, json.find('"', at) - at);
}

std::vector<uint8_t> FromHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(DemoSaveXvfb, TheFirstRunSavesSlotOneAndTheNextDrawsItsThumbnail) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only";
    testsupport::TempDir copy;
    fs::copy(testsupport::BuildFolder() + "/demo", copy.path, fs::copy_options::recursive);
    fs::remove_all(copy.path / "savedata");
    const fs::path slot = copy.path / "savedata" / "sorvek_0001.sav";
    {
        DemoGame game;
        game.game_folder = copy.path.string();
        ASSERT_TRUE(game.Start());
        for (int i = 0; i < 100 && !fs::exists(slot); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        ASSERT_TRUE(fs::exists(slot));
    }
    std::string json = savetest::RunSaveFilePy({"dump", slot.string()});
    ASSERT_NE(json.find("\"kind\": \"save\""), std::string::npos) << json.substr(0, 400);
    EXPECT_EQ(Field(json, "title"), savetest::Hex("sorvek demo"));
    ASSERT_NE(json.find("\"w\": 64, \"h\": 48"), std::string::npos) << "a thumbnail of 64 x 48";
    std::vector<uint8_t> pixels = FromHex(Field(json, "pixels"));
    ASSERT_EQ(pixels.size(), 64u * 48u * 3u);
    // Cells of 10 x 10: the red bar (y 120..180) is at thumbnail rows 12 to
    // 17, the green one (y 210..270) at rows 21 to 26.
    auto at = [&](int x, int y) {
        const uint8_t* p = &pixels[(static_cast<size_t>(y) * 64 + x) * 3];
        return Rgb{p[2], p[1], p[0]};
    };
    EXPECT_EQ(at(32, 5), (Rgb{0x10, 0x30, 0x60})) << "the background";
    EXPECT_EQ(at(32, 13), (Rgb{0xe0, 0x20, 0x20})) << "the red bar";
    EXPECT_EQ(at(32, 22), (Rgb{0x20, 0xc0, 0x20})) << "the green bar";

    DemoGame again;
    again.game_folder = copy.path.string();
    ASSERT_TRUE(again.Start());
    std::string shot = again.Shot("thumbnail");
    int same = 0;
    const int points[][2] = {{2, 2}, {32, 2}, {60, 2}, {10, 20}, {40, 30}, {60, 45}};
    for (auto [x, y] : points) same += again.Pixel(shot, 576 + x, y) == at(x, y);
    EXPECT_EQ(same, 6) << "the stored thumbnail in the top-right corner";
}

}  // namespace
