// The registry-only settings are read at every use (the renderer asks for
// the shadow per glyph): a read should cost little more than the one stat
// that tells whether the store file changed.
#include <benchmark/benchmark.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/config/registry.h"
#include "engine/config/regstore.h"
#include "engine/config/user_settings.h"

namespace {

namespace fs = std::filesystem;

struct Store {
    fs::path path;
    Store() {
        path = fs::temp_directory_path() / ("sorvek-settings-bench-" + std::to_string(::getpid()));
        fs::create_directories(path);
        engine::SetRegistryFolder(path.string());
        const char* g = engine::GetRegGlobalKey();
        const char* l = engine::GetRegLocalKey();
        // A store of a usual size: some fifty values.
        for (int i = 0; i < 50; ++i) engine::WriteRegInt(g, l, ("Value" + std::to_string(i)).c_str(), i);
        engine::WriteRegInt(g, l, "FontShadow", 1);
        engine::LoadUserSettings();
    }
    ~Store() {
        engine::SetRegistryFolder("");
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

void BM_GetFontShadow(benchmark::State& state) {
    Store store;
    for (auto _ : state) benchmark::DoNotOptimize(engine::GetFontShadow());
}
BENCHMARK(BM_GetFontShadow);

void BM_StatOfTheStoreFile(benchmark::State& state) {
    Store store;
    std::string file = (store.path / "registry-user.txt").string();
    for (auto _ : state) {
        struct stat st;
        benchmark::DoNotOptimize(stat(file.c_str(), &st));
    }
}
BENCHMARK(BM_StatOfTheStoreFile);

void BM_GetMusicVolume(benchmark::State& state) {
    Store store;
    for (auto _ : state) benchmark::DoNotOptimize(engine::GetMusicVolume());
}
BENCHMARK(BM_GetMusicVolume);

}  // namespace
