// The demo's load/save dialog on a real X server: the game saves slots 101
// and 102 on its first run; the L key opens "LOADSAVE" in load mode, with
// its eleven tabs (the last, "Auto / Quick", on the second row); a click on
// the first row shows that slot's thumbnail, found pixel for pixel in a
// screenshot of the window.
#include <cstring>
#include <filesystem>

#include "tests/shell/demo_xvfb.h"

namespace {

using demoxvfb::DemoGame;
using demoxvfb::Rgb;
namespace fs = std::filesystem;

constexpr const char* kMarker = "SORVEK_DEMO_LOADSAVE_INNER";

TEST(DemoLoadSave, TheDialogOpensOnLUnderXvfb) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoLoadSaveXvfb.*", "620");
}

struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    const uint8_t* At(int x, int y) const { return rgb.data() + (size_t(y) * width + x) * 3; }
};

// A screenshot as 8-bit RGB through ImageMagick.
Image ReadShot(const std::string& png, const fs::path& folder) {
    Image im;
    const std::string size = demoxvfb::Tool({"identify", "-format", "%w %h", png});
    if (std::sscanf(size.c_str(), "%d %d", &im.width, &im.height) != 2) return {};
    const fs::path raw = folder / "shot.rgb";
    demoxvfb::Tool({"convert", png, "-depth", "8", "rgb:" + raw.string()});
    im.rgb = testsupport::ReadFileBytes(raw);
    if (im.rgb.size() != size_t(im.width) * im.height * 3) return {};
    return im;
}

// The thumbnail of a slot file: blue, green, red rows after the header.
Image ReadThumbnail(const fs::path& slot) {
    Image im;
    const std::vector<uint8_t> bytes = testsupport::ReadFileBytes(slot);
    if (bytes.size() < 42336) return im;
    std::memcpy(&im.width, bytes.data() + 532, 4);
    std::memcpy(&im.height, bytes.data() + 536, 4);
    const size_t n = size_t(im.width) * im.height * 3;
    if (im.width <= 0 || im.height <= 0 || bytes.size() < 42336 + n) return {};
    im.rgb.resize(n);
    for (size_t i = 0; i < n; i += 3) {
        im.rgb[i] = bytes[42336 + i + 2];
        im.rgb[i + 1] = bytes[42336 + i + 1];
        im.rgb[i + 2] = bytes[42336 + i];
    }
    return im;
}

// Where the small image appears whole in the big one (each channel within
// 8), or (-1, -1).
std::pair<int, int> Find(const Image& big, const Image& small) {
    auto close = [](const uint8_t* a, const uint8_t* b) {
        for (int c = 0; c < 3; ++c)
            if (std::abs(int(a[c]) - int(b[c])) > 8) return false;
        return true;
    };
    for (int y = 0; y + small.height <= big.height; ++y)
        for (int x = 0; x + small.width <= big.width; ++x) {
            bool all = true;
            for (int sy = 0; sy < small.height && all; ++sy)
                for (int sx = 0; sx < small.width && all; ++sx) all = close(big.At(x + sx, y + sy), small.At(sx, sy));
            if (all) return {x, y};
        }
    return {-1, -1};
}

TEST(DemoLoadSaveXvfb, LoadModeTabsRowsAndThePreview) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only";
    DemoGame game;
    // A copy of the demo without saves, so that this run is its first.
    testsupport::TempDir copy;
    fs::copy(testsupport::BuildFolder() + "/demo", copy.path, fs::copy_options::recursive);
    fs::remove_all(copy.path / "savedata");
    game.game_folder = copy.path.string();
    ASSERT_TRUE(game.Start());
    const fs::path slot = copy.path / "savedata" / "sorvek_0101.sav";
    for (int i = 0; i < 100 && !fs::exists(copy.path / "savedata" / "sorvek_0102.sav"); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Image thumbnail = ReadThumbnail(slot);
    ASSERT_GT(thumbnail.width, 0) << "the demo saved no thumbnail in slot 101";

    // Held long enough for the script, which looks at the key every 50 ms.
    demoxvfb::Tool({"xdotool", "keydown", "--window", game.window, "l"});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    demoxvfb::Tool({"xdotool", "keyup", "--window", game.window, "l"});
    std::this_thread::sleep_for(std::chrono::milliseconds(800));

    // The dialog is centred on the window: its tab buttons sit at fixed
    // places from the client's top left. "Page 9" starts the second row of
    // tabs, "Auto / Quick" ends it; past it is the dialog's face.
    const std::string opened = game.Shot("opened");
    const Rgb page9 = game.Pixel(opened, 58, 88), autoQuick = game.Pixel(opened, 195, 88),
              beyond = game.Pixel(opened, 330, 88);
    EXPECT_EQ(autoQuick, page9) << "the eleventh tab";
    EXPECT_NE(beyond, page9) << "and no tab after it";

    // The first row, then its thumbnail in the preview area.
    game.Click(1, 115, 140);
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const std::string chosen = game.Shot("chosen");
    const Image shot = ReadShot(chosen, game.config.path);
    ASSERT_GT(shot.width, 0);
    const auto [x, y] = Find(shot, thumbnail);
    EXPECT_GE(x, 0) << "the preview of slot 101 is not on the screen";
    // It lies below the list, at the dialog's left (client 10, 202).
    EXPECT_LT(x, 100);
    EXPECT_GT(y - game.ClientTop(), 220);
}

}  // namespace
