// Picture loading: LoadImage on a cache miss against the bare library decode
// of the same 1280x720 file, and a cache hit.
#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <memory>
#include <vector>
#include <time.h>
#include <unistd.h>

#include "engine/files/archive.h"
#include "graphics/images/image_cache.h"
#include "graphics/images/picture_lookup.h"

namespace {

// Measures loading a 1280x720 picture through the image cache, on a miss and on a hit, against
// decoding the same file directly with libpng or libjpeg. Files() writes the test pictures on
// first use and points the engine's base directory at them, so each benchmark calls it before its
// loop. The cache budget is process-wide: the miss benchmarks set it to 0 themselves and the hit
// benchmark puts it back to 0. One benchmark interleaves loads with bare decodes and reports their
// ratio.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// A smooth gradient with a little noise in the red channel, from a generator with a fixed seed, so
// each run encodes the same picture.
std::vector<uint8_t> Pattern() {
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    uint32_t state = 1;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            state = state * 1103515245u + 12345u;
            uint8_t* p = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
            // The noise adds 0 to 7. The sum may pass 255 and wrap: at x = 1279 the base is 255,
            // and noise 7 gives 6.
            p[0] = static_cast<uint8_t>(x / 5 + ((state >> 16) & 7));
            p[1] = static_cast<uint8_t>(y / 3);
            p[2] = static_cast<uint8_t>((x + y) / 7);
        }
    }
    return rgb;
}

// The files, written once into a folder that the named-file layer reads.
struct Fixtures {
    std::filesystem::path folder;
    Fixtures() {
        folder = std::filesystem::temp_directory_path() / ("sorvek-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        std::vector<uint8_t> rgb = Pattern();
        std::vector<png_bytep> rows(kHeight);
        // Row pointers into the tightly packed picture, top row first. Both the PNG and the JPEG
        // writer read through them.
        for (int y = 0; y < kHeight; ++y) rows[y] = &rgb[static_cast<size_t>(y) * kWidth * 3];

        FILE* file = std::fopen((folder / "bench.png").c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                     PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        png_write_image(png, rows.data());
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);

        file = std::fopen((folder / "bench.jpg").c_str(), "wb");
        jpeg_compress_struct cinfo;
        jpeg_error_mgr err;
        // The error manager has to be in place before the compressor is created, because creation
        // itself can report errors.
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_compress(&cinfo);
        jpeg_stdio_dest(&cinfo, file);
        cinfo.image_width = kWidth;
        cinfo.image_height = kHeight;
        cinfo.input_components = 3;
        cinfo.in_color_space = JCS_RGB;
        // The defaults depend on the input colour space, so that is set first. The quality
        // follows, since the defaults would overwrite it.
        jpeg_set_defaults(&cinfo);
        jpeg_set_quality(&cinfo, 85, TRUE);
        jpeg_start_compress(&cinfo, TRUE);
        while (cinfo.next_scanline < cinfo.image_height) jpeg_write_scanlines(&cinfo, &rows[cinfo.next_scanline], 1);
        jpeg_finish_compress(&cinfo);
        jpeg_destroy_compress(&cinfo);
        std::fclose(file);
        // Second copies: the readers remember their last file, and a miss
        // alternates between two names so every load decodes.
        std::filesystem::copy_file(folder / "bench.png", folder / "bench2.png");
        std::filesystem::copy_file(folder / "bench.jpg", folder / "bench2.jpg");
        engine::SetArchiveBaseDirOnDisk(folder.string());
    }
    ~Fixtures() {
        // Errors are collected here instead of thrown out of a destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
};

Fixtures& Files() {
    // Built on the first call and destroyed at exit, so the encoding is paid once and the folder
    // outlives the benchmarks.
    static Fixtures fixtures;
    return fixtures;
}

// The anchor does the load's own work: a whole picture is allocated for
// every decode (rows of a page's stride, bottom row first) and each row is
// decoded into its place.
void DecodeBare(const std::string& path) {
    // Rounds a row up to a multiple of 4 bytes. For 1280 pixels 3840 already is one; 1279 pixels
    // would give 3837 and round to 3840.
    const size_t stride = (static_cast<size_t>(kWidth) * 3 + 3) & ~size_t{3};
    // Plain new leaves the 2,764,800 bytes uninitialised; a vector would add the cost of zeroing
    // them.
    std::unique_ptr<uint8_t[]> pixels(new uint8_t[stride * kHeight]);
    FILE* file = std::fopen(path.c_str(), "rb");
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_read_info(png, info);
    // Blue first in each pixel. The request must come before png_read_update_info, which applies
    // the transformations to the row layout.
    png_set_bgr(png);
    png_read_update_info(png, info);
    // File row 0 goes to the last row of the buffer, 719, and file row 719 to the start.
    for (int y = 0; y < kHeight; ++y) png_read_row(png, pixels.get() + stride * (kHeight - 1 - y), nullptr);
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    benchmark::DoNotOptimize(pixels.get());
    // Makes the compiler treat the pixel writes as seen, so it can't drop them.
    benchmark::ClobberMemory();
}

void BareLibpng(benchmark::State& state) {
    const std::string path = (Files().folder / "bench.png").string();
    for (auto _ : state) DecodeBare(path);
}
BENCHMARK(BareLibpng)->Unit(benchmark::kMillisecond);

void BareLibjpeg(benchmark::State& state) {
    const std::string path = (Files().folder / "bench.jpg").string();
    // Unlike the PNG decode, this buffer is allocated once outside the loop, and its rows are
    // stored top down.
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
    for (auto _ : state) {
        FILE* file = std::fopen(path.c_str(), "rb");
        jpeg_decompress_struct cinfo;
        jpeg_error_mgr err;
        cinfo.err = jpeg_std_error(&err);
        jpeg_create_decompress(&cinfo);
        jpeg_stdio_src(&cinfo, file);
        jpeg_read_header(&cinfo, TRUE);
        jpeg_start_decompress(&cinfo);
        while (cinfo.output_scanline < cinfo.output_height) {
            // libjpeg advances output_scanline with each row read, so the target has to be worked
            // out again on every pass.
            JSAMPROW row = &pixels[static_cast<size_t>(cinfo.output_scanline) * kWidth * 3];
            jpeg_read_scanlines(&cinfo, &row, 1);
        }
        jpeg_finish_decompress(&cinfo);
        jpeg_destroy_decompress(&cinfo);
        std::fclose(file);
        benchmark::DoNotOptimize(pixels.data());
    }
}
BENCHMARK(BareLibjpeg)->Unit(benchmark::kMillisecond);

void LoadImageMiss(benchmark::State& state, const char* first, const char* second) {
    Files();
    // No budget for keeping pages, in contrast to the hit benchmark's 64 MiB.
    graphics::SetImageCacheBudget(0);
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        graphics::TPage* page = graphics::LoadImage(flip ? first : second);
        benchmark::DoNotOptimize(page);
        graphics::FreePage(page, 1);
    }
}
BENCHMARK_CAPTURE(LoadImageMiss, png, "bench.png", "bench2.png")->Unit(benchmark::kMillisecond);

// CPU time of the calling thread, so waiting for the disk or for other processes isn't counted,
// nor is work done on other threads.
double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// The goal's ratio in one figure: a PNG load on a cache miss over the bare
// decode of the same file, the two taken in turns so that a busy machine
// slows both alike (thread CPU time; the goal is at most 1.1).
void LoadImageMissOverBareLibpng(benchmark::State& state) {
    Files();
    graphics::SetImageCacheBudget(0);
    const std::string path = (Files().folder / "bench.png").string();
    double load = 0, bare = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        double t0 = ThreadSeconds();
        // The load alternates between two names while the bare decode keeps to bench.png. The
        // second file is a byte copy, so the decoding work is equal.
        graphics::TPage* page = graphics::LoadImage(flip ? "bench.png" : "bench2.png");
        benchmark::DoNotOptimize(page);
        // Freeing is inside the load's share, just as DecodeBare frees its buffer before it
        // returns.
        graphics::FreePage(page, 1);
        double t1 = ThreadSeconds();
        DecodeBare(path);
        double t2 = ThreadSeconds();
        load += t1 - t0;
        bare += t2 - t1;
    }
    // The benchmark's own time covers both halves, so this counter is the figure to read: 1.05 s
    // of loads over 1.00 s of decodes gives 1.05.
    state.counters["ratio"] = bare > 0 ? load / bare : 0;
}
BENCHMARK(LoadImageMissOverBareLibpng)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LoadImageMiss, jpeg, "bench.jpg", "bench2.jpg")->Unit(benchmark::kMillisecond);

void LoadImageHit(benchmark::State& state) {
    Files();
    graphics::SetImageCacheBudget(int64_t{64} << 20);
    // Loads and releases the picture once before the clock starts, so that the first timed load
    // can already be a hit.
    graphics::FreePage(graphics::LoadImage("bench.png"), 1);
    for (auto _ : state) {
        graphics::TPage* page = graphics::LoadImage("bench.png");
        benchmark::DoNotOptimize(page);
        graphics::FreePage(page, 1);
    }
    // Leaves the cache empty and without a budget for whichever benchmark follows.
    graphics::ClearImageCache();
    graphics::SetImageCacheBudget(0);
}
BENCHMARK(LoadImageHit)->Unit(benchmark::kMicrosecond);

}  // namespace
