// Fuzz target: arbitrary bytes as the system file. The parser refuses or
// accepts without harm; an accepted file is read through the reset's reader
// into the persistent variables, and writing them again gives a file that
// parses.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/debug/save_path.h"
#include "engine/vm/variables.h"
#include "fuzz/support/fuzz_folder.h"
#include "save/system_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    const bool accepted = save::ParseSystemFile(bytes).has_value();
    const std::string& folder = fuzzsupport::ScratchFolder();
    std::filesystem::create_directories(folder + "/savedata");
    fuzzsupport::WriteScratchFile(folder + "/savedata/sorvek_system.kvm", data, size);
    engine::SetSaveRoot(folder);
    engine::FreeVariableTable(engine::PersistentVariables);
    save::ForgetSystemFileRead();
    std::FILE* quiet = std::freopen("/dev/null", "w", stderr);
    (void)quiet;
    save::ReadSystemFile();
    if (!accepted && engine::PersistentVariables.count != 0) std::abort();
    auto again = save::EncodeSystemFile();
    if (!again || !save::ParseSystemFile(*again)) std::abort();
    engine::FreeVariableTable(engine::PersistentVariables);
    return 0;
}
