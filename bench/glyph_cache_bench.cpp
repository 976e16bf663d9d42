// Glyph caches: the start-up build of the built-in list at height 24 beside
// the back end's draws of the same characters alone, and loading a full
// cache file's bytes beside copying them.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/config/deffile.h"
#include "engine/config/settings.h"
#include "engine/debug/save_path.h"
#include "engine/files/archive.h"
#include "graphics/text/glyph_cache.h"
#include "graphics/text/glyph_cache_build.h"
#include "graphics/text/glyph_cache_file.h"
#include "platform/gdi_text.h"
#include "platform/sjis.h"
#include <cstdio>
#include <cstdlib>

namespace {

// Measures building a glyph cache from the built-in character list, and loading a finished cache
// from memory. The build runs with settings read from a temporary folder, and a second benchmark
// draws the same list straight through the text layer for comparison. For loading, FullCacheFile
// makes the serialized bytes that one benchmark parses and another merely copies.
const char* kGothic = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";

void BM_BuildListAtHeight24(benchmark::State& state) {
    platform::UseOnlyFontFiles({kGothic});
    char folder[] = "/tmp/sorvek-bench-XXXXXX";
    if (!mkdtemp(folder)) return;
    const std::filesystem::path dir = folder;
    if (FILE* f = std::fopen((dir / "sorvek.env").c_str(), "w")) {
        // Height 24 and width 12 are a quarter of the 96 and 48 used for the direct draws below.
        std::fputs("FC_NAME Bench\nFC_HEIGHT 24\nFC_WIDTH 12\n", f);
        std::fclose(f);
    }
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    engine::SetArchiveBaseDirOnDisk(dir.string());
    // The old definitions are dropped before the new file is read, and the settings caches are
    // reset after it, so that no value from an earlier file survives into the build.
    engine::FreeDefFile();
    engine::ReadDefFile("sorvek.env");
    engine::ResetSettingsCaches();
    engine::SetSaveRoot(dir.string());
    for (auto _ : state) {
        // Removes what the previous iteration saved, so that the build starts without it. The
        // removal is inside the measured time.
        std::filesystem::remove_all(dir / "savedata");
        benchmark::DoNotOptimize(graphics::BuildGlyphCacheFromKeys(""));
    }
    engine::SetSaveRoot("");
    engine::FreeDefFile();
    engine::SetArchiveBaseDirOnDisk("");
    // The process leaves the folder before it is deleted.
    std::filesystem::current_path(previous);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_BuildListAtHeight24)->Unit(benchmark::kMillisecond);

void BM_BackEndDrawsOfTheList(benchmark::State& state) {
    platform::UseOnlyFontFiles({kGothic});
    std::vector<uint8_t> pixels(200 * 96, 255);
    platform::HDC dc = platform::CreateCompatibleDC(nullptr);
    platform::HBITMAP bm = platform::CreateBitmap8(pixels.data(), 200, 96, 200);
    platform::LOGFONTA lf;
    lf.lfHeight = 96;
    lf.lfWidth = 48;
    std::strcpy(lf.lfFaceName, "Bench");
    platform::HFONT font = platform::CreateFontIndirectA(&lf);
    platform::SelectObject(dc, font);
    platform::SelectObject(dc, bm);
    platform::SetTextAlign(dc, platform::TA_CENTER);
    for (auto _ : state) {
        for (uint16_t code : graphics::BuiltinGlyphList()) {
            // The lead byte is in the high half: code 0x889F is drawn as the bytes 0x88, 0x9F.
            const char ch[2] = {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
            // White again before each character, or the glyphs would pile up on one another. This
            // clearing is timed too.
            std::memset(pixels.data(), 255, pixels.size());
            platform::TextOutA(dc, 97, 1, ch, 2);
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    platform::DeleteDC(dc);
    platform::DeleteObject(bm);
    platform::DeleteObject(font);
}
BENCHMARK(BM_BackEndDrawsOfTheList)->Unit(benchmark::kMillisecond);

std::vector<uint8_t> FullCacheFile() {
    graphics::TGlyphCache cache;
    graphics::ResetGlyphCache(&cache, "Bench", 48, 96);
    std::vector<uint8_t> glyph(24 * 24, 128);
    // The store takes the two bytes in the opposite order, lead byte low: 0x889F becomes 0x88 +
    // 256 * 0x9F = 0x9F88. Every glyph is the same flat 24 by 24 block, since loading is measured
    // and not drawing.
    for (uint16_t code : graphics::BuiltinGlyphList())
        graphics::StoreGlyph(&cache, (code >> 8) + 256 * (code & 0xFF), 24, glyph.data(), 24);
    return graphics::SerializeGlyphCache(cache);
}

void BM_LoadFullCache(benchmark::State& state) {
    const auto file = FullCacheFile();
    graphics::TGlyphCache cache;
    for (auto _ : state) {
        // One cache object is reused, so the loop measures parsing into an existing cache.
        graphics::ParseGlyphCache(file, "Bench", 48, 96, &cache);
        benchmark::DoNotOptimize(cache.header->used);
    }
}
BENCHMARK(BM_LoadFullCache);

void BM_CopyFullCacheBytes(benchmark::State& state) {
    const auto file = FullCacheFile();
    // Allocated before the loop, which leaves the copy alone to be timed.
    std::vector<uint8_t> copy(file.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), file.data(), file.size());
        benchmark::DoNotOptimize(copy.data());
    }
}
BENCHMARK(BM_CopyFullCacheBytes);

}  // namespace
