// The image cache: budget, eviction, pinning, statistics, and picture lookup
// through it.
#include <gtest/gtest.h>

#include "graphics/images/image_cache.h"
#include "graphics/images/picture_lookup.h"
#include "graphics/images/picture_names.h"
#include "tests/graphics/images/image_fixtures.h"

namespace {

using namespace graphics;
using imagetest::PictureFolder;

// The cache and the remembered file query outlive a test, so both are emptied before each one.
// TearDown also leaves the budget at 0 for the next test, so tests that expect pictures to be kept
// set a budget themselves.
class ImageCache : public ::testing::Test {
protected:
    void SetUp() override {
        ClearImageCache();
        ForgetImageFileQuery();
    }
    void TearDown() override {
        ClearImageCache();
        SetImageCacheBudget(0);
    }
};

// Colour type 2 is RGB without alpha, so these pictures load as 24-bit pages and have no alpha
// picture to offer.
std::vector<uint8_t> SmallPng(int width, int height, uint32_t seed) {
    imagetest::PngRecipe recipe;
    recipe.width = width;
    recipe.height = height;
    recipe.colorType = 2;
    recipe.pixels = imagetest::TestPattern(width, height, 3, seed);
    return imagetest::EncodePng(recipe);
}

// Half the free memory, held between 16 and 256 MiB: 20 MiB would give 10 and is raised to 16, 100
// gives 50, 512 gives just 256, and 64 GiB is cut to 256.
TEST_F(ImageCache, BudgetIsHalfTheFreeMemoryWithinLimits) {
    const struct {
        uint64_t available;
        int64_t budget;
    } rows[] = {
        {0, 16 << 20},
        {20 << 20, 16 << 20},
        {100 << 20, 50 << 20},
        {uint64_t{512} << 20, int64_t{256} << 20},
        {uint64_t{64} << 30, int64_t{256} << 20},
    };
    for (const auto& row : rows) EXPECT_EQ(ImageCacheBudgetFor(row.available), row.budget) << row.available;
}

// A page costs 640 * 3 * 480 + 628 = 922,228 bytes. Eighteen take 16,600,104 of the 16,777,216
// available; a nineteenth would need 17,522,332, so adding bg18 pushes out bg0.
TEST_F(ImageCache, EighteenScreensFitSixteenMebibytes) {
    SetImageCacheBudget(16 << 20);
    for (int i = 0; i < 19; ++i) {
        TPage* page = CreatePage24(640, 480, 1);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(ImageCacheCost(page), 640 * 3 * 480 + 628);
        // The page is handed over to the cache, so the test doesn't free it.
        AddToImageCache(page, ("bg" + std::to_string(i) + ".png").c_str());
        EXPECT_EQ(CountImageCacheEntries(), std::min(i + 1, 18)) << i;
    }
    EXPECT_EQ(FindImageCacheEntry("bg0"), nullptr);  // the oldest went
    EXPECT_NE(FindImageCacheEntry("BG1"), nullptr);  // names compare without case
    EXPECT_NE(FindImageCacheEntry("bg18"), nullptr);
    EXPECT_LE(GetImageCacheUsed(), GetImageCacheBudget());
    TPage* grey = CreatePage8(5, 5, 1);
    // A row of 5 one-byte pixels is counted as 8 bytes, so the cost follows the padded row and not
    // the width.
    EXPECT_EQ(ImageCacheCost(grey), 8 * 5 + 1652);
    FreePage(grey, 1);
}

// The pixels alone take 40 * 40 * 3 = 4800 bytes against a budget of 1000. The load must still
// succeed, and the page belongs to the caller, who frees it.
TEST_F(ImageCache, APictureLargerThanTheBudgetIsReturnedButNotKept) {
    PictureFolder folder;
    SetImageCacheBudget(1000);
    folder.Write("big.png", SmallPng(40, 40, 1));
    TPage* page = LoadImage("big.png");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->width, 40);
    EXPECT_EQ(CountImageCacheEntries(), 0);
    EXPECT_EQ(GetImageCacheUsed(), 0);
    FreePage(page, 1);
}

// LoadImage hands out a copy of the cached page, so a caller may draw on its page or free it
// without changing what later loads get.
TEST_F(ImageCache, LoadsAreIndependentCopies) {
    PictureFolder folder;
    SetImageCacheBudget(16 << 20);
    folder.Write("pic.png", SmallPng(6, 4, 2));
    TPage* first = LoadImage("pic.png");
    TPage* second = LoadImage("pic.png");
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(first->keep, 0);
    EXPECT_EQ(imagetest::PackedRows(first), imagetest::PackedRows(second));
    std::vector<uint8_t> before = imagetest::PackedRows(second);
    // Changes one byte of the first copy. If the pages shared their pixels, the third load would
    // show it.
    first->Row(0)[0] ^= 0xFF;
    TPage* third = LoadImage("pic.png");
    EXPECT_EQ(imagetest::PackedRows(third), before);
    // The first load misses and the next two hit: 2 of 3, cut to a whole 66 percent.
    EXPECT_EQ(GetImageCacheHitRate(), 66);
    FreePage(first, 1);
    FreePage(second, 1);
    FreePage(third, 1);
}

// A hit makes the picture the newest: the next eviction takes the one that
// was loaded after it but not used since.
TEST_F(ImageCache, AHitIsEvictedLast) {
    PictureFolder folder;
    TPage* probe = CreatePage24(6, 4, 1);
    const int64_t cost = ImageCacheCost(probe);
    FreePage(probe, 1);
    // Two and a half pages: two fit, and a third forces one out. The cost is taken from a page of
    // the same size, so the test doesn't depend on the cost formula.
    SetImageCacheBudget(2 * cost + cost / 2);  // room for two
    for (const char* name : {"a.png", "b.png", "c.png"}) folder.Write(name, SmallPng(6, 4, name[0]));
    // After a and b the second load of a makes b the oldest, so c pushes out b. Without that
    // reordering a would go.
    for (const char* name : {"a.png", "b.png", "a.png", "c.png"}) FreePage(LoadImage(name), 1);
    EXPECT_EQ(CountImageCacheEntries(), 2);
    EXPECT_NE(FindImageCacheEntry("a"), nullptr) << "used again, so kept";
    EXPECT_EQ(FindImageCacheEntry("b"), nullptr) << "the least recently used went";
    EXPECT_NE(FindImageCacheEntry("c"), nullptr);
}

// The files all hold the same PNG bytes whatever their extension, so the plain names are resolved
// by which files exist, not by what is in them.
TEST_F(ImageCache, ResolutionOrder) {
    const std::vector<uint8_t> png = SmallPng(2, 2, 3);
    const struct {
        const char* name;
        std::vector<std::string> files;
        const char* query;
        int result;
        const char* expected;
    } rows[] = {
        {"png before bmp", {"bg01.png", "bg01.bmp"}, "bg01", 0, "bg01.png"},
        {"bmp before jpg", {"bg01.jpg", "bg01.bmp"}, "bg01", 0, "bg01.bmp"},
        {"jpg before rct", {"bg01.rct", "bg01.jpg", "bg01.rc8"}, "bg01", 0, "bg01.jpg"},
        {"rct before rc8", {"bg01.rc8", "bg01.rct"}, "bg01", 0, "bg01.rct"},
        {"rc8 last", {"bg01.rc8"}, "bg01", 0, "bg01.rc8"},
        {"folder and extension ignored", {"bg01.png"}, "pics\\bg01.bmp", 0, "bg01.png"},
        {"nothing", {"other.png"}, "bg01", -1, "bg01"},
        {"an existing underscore file", {"face_.png", "face.png"}, "face_", 0, "face_.png"},
        {"an alpha picture", {"face.bmp", "chara.png"}, "chara_", -1, "chara_"},
    };
    for (const auto& row : rows) {
        PictureFolder folder;
        // Several rows ask for bg01 in turn. Without this, a row could get the answer remembered
        // from the row before.
        ForgetImageFileQuery();
        for (const std::string& file : row.files) folder.Write(file, png);
        std::string found;
        // When nothing is found the result is -1 and the output holds the query itself. chara_
        // fails because chara.png has no alpha.
        EXPECT_EQ(ResolveImageFile(row.query, found), row.result) << row.name;
        EXPECT_EQ(found, row.expected) << row.name;
    }
}

// No face_.png is written. The name is made up from face.png, which has alpha, and LoadImage
// accepts it and returns that alpha as an 8-bit page of the same size.
TEST_F(ImageCache, AlphaNamesResolveToTheBasePicturesAlpha) {
    PictureFolder folder;
    imagetest::PngRecipe recipe;
    recipe.width = 3;
    recipe.height = 2;
    recipe.colorType = 6;
    recipe.pixels = imagetest::TestPattern(3, 2, 4, 4);
    folder.Write("face.png", imagetest::EncodePng(recipe));
    std::string found;
    EXPECT_EQ(ResolveImageFile("face_", found), 0);
    EXPECT_EQ(found, "face_.png");
    SetImageCacheBudget(16 << 20);
    TPage* alpha = LoadImage(found.c_str());
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->is8bit, 1);
    EXPECT_EQ(alpha->width, 3);
    EXPECT_EQ(IsImage24Bit("face_.png"), 0);
    EXPECT_EQ(IsImage24Bit("face.png"), 1);
    FreePage(alpha, 1);
}

TEST_F(ImageCache, ACachedPictureAnswersItsNameBeforeTheDisk) {
    PictureFolder folder;
    SetImageCacheBudget(16 << 20);
    folder.Write("face.png", SmallPng(4, 4, 5));
    // Frees the caller's copy; the cache keeps its own page, which answers the queries below.
    FreePage(LoadImage("face.png"), 1);
    folder.Write("face.bmp", {});
    ForgetImageFileQuery();
    std::string found;
    EXPECT_EQ(ResolveImageFile("face", found), 0);
    EXPECT_EQ(found, "face.png");
    // Only the empty face.bmp is left on disk, so the cached entry has to supply the name. The
    // second query also shows that a folder in front of the name makes no difference.
    std::filesystem::remove(folder.Path("face.png"));
    EXPECT_EQ(ResolveImageFile("chars\\face", found), 0);
    EXPECT_EQ(found, "face.png");
}

// LoadImageShared gives out the cache's own page instead of a copy, and keep marks it as in use.
// Eviction must pass over such a page even while the cache is above its budget.
TEST_F(ImageCache, SharedPagesArePinnedWhileInUse) {
    PictureFolder folder;
    folder.Write("base.png", SmallPng(20, 20, 6));
    TPage* probe = CreatePage24(20, 20, 1);
    // Room for one 20 by 20 page and ten bytes more, so a second one can't fit beside it.
    SetImageCacheBudget(ImageCacheCost(probe) + 10);
    FreePage(probe, 1);
    FreePage(LoadImage("base.png"), 1);
    ASSERT_EQ(CountImageCacheEntries(), 1);
    TPage* shared = LoadImageShared("base.png");
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->keep, 1);
    // Another picture now pushes the cache over budget: the pinned page
    // stays, the newcomer goes.
    AddToImageCache(CreatePage24(20, 20, 1), "other.png");
    EXPECT_TRUE(IsLivePage(shared));
    EXPECT_NE(FindImageCacheEntry("base"), nullptr);
    EXPECT_EQ(FindImageCacheEntry("other"), nullptr);
    // Over budget with only the pinned page: it goes when its user lets go.
    SetImageCacheBudget(1);
    EXPECT_TRUE(IsLivePage(shared));
    // The budget is 1 byte by now, so letting go frees the page at once. The pointer is no longer
    // valid after this and is used just for the IsLivePage check.
    ReleaseSharedImage(shared);
    EXPECT_FALSE(IsLivePage(shared));
    EXPECT_EQ(CountImageCacheEntries(), 0);
}

// Sets no budget and so runs with the 0 that TearDown leaves. Loading must work without the cache,
// and a missing file must give null and add no entry.
TEST_F(ImageCache, NoBudgetNoCaching) {
    PictureFolder folder;
    folder.Write("pic.png", SmallPng(3, 3, 7));
    TPage* page = LoadImage("pic.png");
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(CountImageCacheEntries(), 0);
    FreePage(page, 1);
    EXPECT_EQ(LoadImage("missing.png"), nullptr);
    EXPECT_EQ(CountImageCacheEntries(), 0);
}

// The cached pages are freed along with the others, so the cache has to drop its entries and byte
// count too; otherwise lookups would return freed pages.
TEST_F(ImageCache, FreeingEveryPageEmptiesTheCache) {
    SetImageCacheBudget(16 << 20);
    AddToImageCache(CreatePage24(8, 8, 1), "a.png");
    AddToImageCache(CreatePage8(8, 8, 1), "b.bmp");
    ASSERT_EQ(CountImageCacheEntries(), 2);
    FreeAllPages();
    EXPECT_EQ(CountImageCacheEntries(), 0);
    EXPECT_EQ(GetImageCacheUsed(), 0);
}

// The extension starts at a dot in the last path part, so the dot in a/b.c/d doesn't count. An
// alpha name is one whose name part ends in an underscore; the base name loses just that one
// character and keeps its folder and extension.
TEST(PictureNames, PartsAndAlphaNames) {
    const struct {
        const char* file;
        const char* name;
        const char* extension;
        bool alpha;
        const char* base;
    } rows[] = {
        {"face.png", "face", ".png", false, "face.png"},
        {"face_.png", "face_", ".png", true, "face.png"},
        {"face_", "face_", "", true, "face"},
        {"bg\\title.bmp", "title", ".bmp", false, "bg\\title.bmp"},
        {"a/b.c/d", "d", "", false, "a/b.c/d"},
        {"my_face_.rct", "my_face_", ".rct", true, "my_face.rct"},
        // ソ (83 5C) holds a backslash byte as its trail: not a folder.
        {"\x83\x5C_.png", "\x83\x5C_", ".png", true, "\x83\x5C.png"},
        {"\x83\x5C\\x.png", "x", ".png", false, "\x83\x5C\\x.png"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PictureNamePart(row.file), row.name) << row.file;
        EXPECT_EQ(PictureExtension(row.file), row.extension) << row.file;
        EXPECT_EQ(IsAlphaName(row.file), row.alpha) << row.file;
        EXPECT_EQ(AlphaBaseName(row.file), row.base) << row.file;
    }
}

}  // namespace
