// Fuzz target: arbitrary bytes as the registry store's file. Parsing never
// fails, formatting what was parsed reads back the same, and the registry
// functions read and rewrite such a file without harm.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/config/registry.h"
#include "engine/config/regstore.h"
#include "fuzz/support/fuzz_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    engine::TRegStore store = engine::ParseRegStore(text);
    std::string once = engine::FormatRegStore(store);
    if (engine::FormatRegStore(engine::ParseRegStore(once)) != once) std::abort();

    const std::string& folder = fuzzsupport::ScratchFolder();
    engine::SetRegistryFolder(folder);
    fuzzsupport::WriteScratchFile(folder + "/registry-user.txt", data, size);
    char buffer[512];
    engine::ReadRegString("SORVEK_SYSTEM", "SORVEK_RUNTIME", "CapFolder", "", buffer, sizeof buffer);
    engine::ReadRegInt("SORVEK_SYSTEM", "SORVEK_RUNTIME", "QuickNum", 0);
    if (engine::WriteRegInt("SORVEK_SYSTEM", "SORVEK_RUNTIME", "QuickNum", 3) != 0) std::abort();
    if (engine::ReadRegInt("SORVEK_SYSTEM", "SORVEK_RUNTIME", "QuickNum", -1) != 3) std::abort();
    engine::DeleteRegKey("SORVEK_SYSTEM", "SORVEK_RUNTIME");
    return 0;
}
