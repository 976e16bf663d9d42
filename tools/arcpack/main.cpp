// arcpack: packs a folder into an archive.
//   arcpack [-1|-2|-3] FOLDER OUT.arc     (default -3)
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/arcpack/arcpack.h"

// Exits with 2 for wrong usage, 1 when reading, packing or writing fails, and 0 on success.
int main(int argc, char** argv) {
    int version = 3;
    int arg = 1;
    if (arg < argc && argv[arg][0] == '-' && std::strlen(argv[arg]) == 2 && argv[arg][1] >= '1' && argv[arg][1] <= '3')
        version = argv[arg++][1] - '0';
    // Exactly two arguments must remain after the option: with -2 given, argc is 4 and arg is 2.
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: arcpack [-1|-2|-3] FOLDER OUT.arc\n");
        return 2;
    }
    std::string error;
    std::vector<arcpack::TPackMember> members;
    if (!arcpack::CollectFolder(argv[arg], members, &error)) {
        std::fprintf(stderr, "arcpack: %s\n", error.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes = arcpack::PackArchive(version, members, &error);
    // An empty result stops the test before anything is written, so error still holds the packer's
    // message.
    if (bytes.empty() || !arcpack::WriteFileAtomically(argv[arg + 1], bytes, &error)) {
        std::fprintf(stderr, "arcpack: %s\n", error.c_str());
        return 1;
    }
    std::printf("arcpack: %zu files, %zu bytes, V%d\n", members.size(), bytes.size(), version);
    return 0;
}
