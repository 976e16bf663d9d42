// Sprites of picture files and their "_" alpha pictures, on PNG files made
// by libpng.
#include <gtest/gtest.h>

#include "fuzz/support/bmp_file.h"
#include "graphics/images/image_cache.h"
#include "graphics/images/picture_lookup.h"
#include "graphics/pages/page_texts.h"
#include "graphics/sprites/sprite_texts.h"
#include "tests/graphics/images/image_fixtures.h"
#include "tests/graphics/sprites/sprite_fixture.h"

using namespace graphics;
using namespace spritetest;

namespace {

class SpriteFileTest : public SpriteTest {
public:
    // Writes a picture whose samples all have one value, with 3 channels for colour type 2, 4 for
    // type 6 and 1 otherwise. The remembered folder listing and file query are dropped after the
    // write, so that the next lookup sees the new file.
    void Png(const std::string& name, int w, int h, int colour_type, uint8_t value) {
        imagetest::PngRecipe png;
        png.width = w, png.height = h, png.colorType = colour_type;
        const int channels = colour_type == 2 ? 3 : colour_type == 6 ? 4 : 1;
        png.pixels.assign(static_cast<size_t>(w * h * channels), value);
        testsupport::WriteFileBytes(dir / name, imagetest::EncodePng(png));
        platform::ForgetFolderCache();
        ForgetImageFileQuery();
    }
};

const std::string kFileArgs = "sprite_create_file : " SPRITE_TEXT_CREATE_FILE_ARGS;

// Each row writes a 6 x 4 picture, perhaps with a "_" partner, and creates a sprite from it. The
// checks cover the reports, the source rectangle, the alpha page and who frees the pages.
TEST_F(SpriteFileTest, PicturesAndAlphaPictures) {
    enum Alpha { kNone, kBmp8, kPng24 };
    struct Row {
        const char* name;
        Alpha alpha;
        int alpha_w;  // of a "_" file
        // These follow the file name in the call, so two entries make three arguments. That row
        // reports an error and still gets a sprite of the whole picture, while the unknown page
        // 9999 gives no sprite.
        std::vector<engine::TScriptValue> rest;
        std::vector<std::string> errors;
        bool made;
        int alpha_byte;  // the alpha page's first byte
    } rows[] = {
        {"no alpha picture", kNone, 0, {}, {}, true, 0},
        {"a matching 8-bit alpha picture", kBmp8, 6, {}, {}, true, 210},
        {"a rectangle", kBmp8, 6, {I(1), I(1), I(2), I(2)}, {}, true, 210},
        {"a rectangle of size 0 is kept", kNone, 0, {I(1), I(1), I(0), I(2)}, {}, true, 0},
        {"wrong-size alpha", kBmp8, 5, {}, {"sprite_create_file : " PAGE_TEXT_SIZE_DIFFERS}, false, 0},
        {"a 24-bit alpha", kPng24, 6, {}, {"sprite_create_file : " PAGE_TEXT_FILE_NOT_8 "|_"}, false, 0},
        {"three arguments", kNone, 0, {I(1), I(1)}, {kFileArgs}, true, 0},
        {"no destination", kNone, 0, {I(0), I(0), I(2), I(2), I(9999)}, {"sprite_create : " PAGE_TEXT_NO_DEST}, false, 0},
    };
    int serial = 0;
    for (const Row& r : rows) {
        // A name of its own per row: the decoders remember their last file.
        const std::string pic = "pic" + std::to_string(serial++);
        Png(pic + ".png", 6, 4, 2, 40);
        if (r.alpha == kBmp8) testsupport::WriteFileBytes(dir / (pic + "_.bmp"), fuzzsupport::MakeBmp(8, r.alpha_w, 4));
        if (r.alpha == kPng24) Png(pic + "_.png", r.alpha_w, 4, 2, 40);
        // The .bmp above was written without Png, so what is remembered about files has to be
        // dropped once more before the lookup.
        platform::ForgetFolderCache();
        ClearImageCache();
        ForgetImageFileQuery();
        // Counted before the call, so a refused sprite can be shown to leave none of its loaded
        // pages behind.
        const int pages = CountPages();
        std::vector<engine::TScriptValue> args{S(pic)};
        args.insert(args.end(), r.rest.begin(), r.rest.end());
        TSprite* s = Sprite(Call(kSpriteCreateFile, args));
        std::vector<std::string> want = r.errors;
        for (std::string& w : want) {
            // Text after a bar is put behind the picture's name and the result replaces %s. The
            // row with the 24-bit alpha is the sixth, so its "|_" names "pic5_" in the expected
            // message.
            if (size_t bar = w.find('|'); bar != std::string::npos) {
                const std::string arg = pic + w.substr(bar + 1);
                w = w.substr(0, bar);
                w.replace(w.find("%s"), 2, arg);
            }
        }
        EXPECT_EQ(errors, want) << r.name;
        // This stops the test when a sprite is missing from a row that should have one, as the
        // checks below read through the pointer.
        ASSERT_EQ(s != nullptr, r.made) << r.name;
        if (!s) {
            EXPECT_EQ(CountPages(), pages) << r.name << ": the loaded pages go";
            continue;
        }
        EXPECT_EQ(s->auto_release, 1);
        ASSERT_NE(s->source, nullptr);
        EXPECT_EQ(s->source->width, 6);
        // A full rectangle is kept as given, even with width 0, where src must be {1, 1, 0, 2}.
        // With fewer arguments the sprite shows the whole 6 x 4 picture.
        if (r.rest.size() >= 4) EXPECT_EQ(s->src, (TRect{1, 1, r.rest[2].i, 2})) << r.name;
        else EXPECT_EQ(s->src, (TRect{0, 0, 6, 4})) << r.name;
        if (r.alpha != kNone) {
            ASSERT_NE(s->source->alphaPage, nullptr) << r.name;
            // The loaded alpha page belongs to the picture's page, so freeing that page must free
            // both, as checked after the release.
            EXPECT_EQ(s->source->ownsAlpha, 1);
            EXPECT_EQ(s->source->alphaPage->is8bit, 1);
            EXPECT_EQ(s->source->alphaPage->bits[0], r.alpha_byte) << r.name;
        } else {
            EXPECT_EQ(s->source->alphaPage, nullptr) << r.name;
        }
        // The addresses are saved first because the sprite cannot be read after its release. They
        // are then only handed to IsLivePage, not read through.
        TPage* source = s->source;
        TPage* alpha = source->alphaPage;
        Call(kSpriteRelease, {Sp(s)});
        EXPECT_FALSE(IsLivePage(source)) << r.name << ": the sprite owned it";
        EXPECT_FALSE(alpha && IsLivePage(alpha)) << r.name;
    }
}

// A picture without a "_" partner still gets an alpha page of its own size from this command, and
// its transform is switched on from the start.
TEST_F(SpriteFileTest, ModifyGivesAnOpaqueAlphaPage) {
    Png("pic.png", 6, 4, 2, 200);
    TSprite* s = Sprite(Call(kSpriteCreateFileModify, {S("pic")}));
    ASSERT_NE(s, nullptr);
    for (auto& e : errors) ADD_FAILURE() << e;
    EXPECT_EQ(s->source->width, 6);
    EXPECT_EQ(s->transform.on, 1);
    ASSERT_NE(s->source->alphaPage, nullptr);
    EXPECT_EQ(s->source->alphaPage->is8bit, 1);
    EXPECT_EQ(s->source->alphaPage->width, 6);
    EXPECT_EQ(s->source->alphaPage->bits[0], 0) << "fully opaque";
}

TEST_F(SpriteFileTest, MissingPicturesStandInAfterTheReport) {
    struct Row {
        const char* name;
        int release;
        std::vector<std::string> errors;
        int is8bit;
    } rows[] = {
        {"nothing", 0, {"sprite_create_file : " PAGE_TEXT_NO_FILE}, 0},
        {"nothing", 1, {}, 0},
        {"nothing_", 0, {"sprite_create_file : " PAGE_TEXT_NO_FILE}, 1},
        {"nothing_", 1, {}, 1},
    };
    for (const Row& r : rows) {
        engine::SetReleaseMode(r.release);
        TSprite* s = Sprite(Call(kSpriteCreateFile, {S(r.name)}));
        std::vector<std::string> want = r.errors;
        // Every expected text holds a %s, which takes the name exactly as the script gave it, with
        // any "_".
        for (std::string& w : want) w.replace(w.find("%s"), 2, r.name);
        // Release mode reports nothing (the reporter is silent there).
        if (r.release == 0) {
            EXPECT_EQ(errors, want) << r.name;
        }
        ASSERT_NE(s, nullptr) << r.name;
        EXPECT_EQ(s->source->width, 1);
        EXPECT_EQ(s->source->height, 1);
        EXPECT_EQ(s->source->is8bit, r.is8bit) << r.name;
        EXPECT_EQ(s->source->bits[0], 0) << "black";
    }
    // The mode belongs to the engine and not to this test. Left at 1, it would silence the reports
    // that later tests compare.
    engine::SetReleaseMode(0);
}

}  // namespace
