// sorvek-compile-stub: a stand-in for the outside script compiler, for tests
// and the demo. Called exactly as the player calls the compiler:
//   SorvekCompile.exe /f /t /d /txt /s<source path>
// it assembles the source (the kvoasm text form) into
// "scenario/<name>.kvo" under its working folder: exit 0, or 1 and nothing
// written. Any other argument list: exit 2.
//
// Environment, for tests:
//   SORVEK_STUB_LOG=FILE      appends the argument list and working folder
//   SORVEK_STUB_FAULT=fail    exit 1 without writing
//                     signal  end by SIGKILL
//                     sleep   wait 500 ms first
//                     damaged write a file that is not an object
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <unistd.h>

#include "engine/vm/command_index.h"
#include "tools/kvoasm/kvoasm.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
    const char* log = std::getenv("SORVEK_STUB_LOG");
    if (log && *log) {
        std::ofstream out(log, std::ios::app);
        for (int i = 0; i < argc; ++i) out << (i ? " " : "") << "[" << argv[i] << "]";
        out << " in [" << fs::current_path().string() << "]\n";
    }
    const char* expected[] = {"/f", "/t", "/d", "/txt"};
    if (argc != 6) return 2;
    for (int i = 0; i < 4; ++i)
        if (std::string(argv[i + 1]) != expected[i]) return 2;
    std::string last = argv[5];
    if (last.rfind("/s", 0) != 0 || last.size() <= 2) return 2;
    const fs::path source = last.substr(2);

    std::string fault = std::getenv("SORVEK_STUB_FAULT") ? std::getenv("SORVEK_STUB_FAULT") : "";
    if (fault == "sleep") std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (fault == "signal") std::raise(SIGKILL);
    if (fault == "fail") return 1;

    std::ifstream in(source, std::ios::binary);
    if (!in) return 1;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    kvoasm::Options options;
    options.builtin_id = engine::FindCommandIdByName;
    kvoasm::Result r = kvoasm::Assemble(text, options);
    if (!r.ok()) {
        std::fprintf(stderr, "%s: %s\n", source.c_str(), r.error.c_str());
        return 1;
    }
    if (fault == "damaged") r.bytes.assign({'n', 'o', 't', ' ', 'a', 'n', ' ', 'o', 'b', 'j'});
    fs::create_directories("scenario");
    const fs::path out = fs::path("scenario") / (source.stem().string() + ".kvo");
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(r.bytes.data()), static_cast<std::streamsize>(r.bytes.size()));
    return file ? 0 : 1;
}
