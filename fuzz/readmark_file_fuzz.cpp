// Fuzz target: arbitrary bytes as the read-mark file. The records read join
// the read-mark list; writing the list again gives as many records.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/debug/save_path.h"
#include "engine/vm/readmark.h"
#include "fuzz/support/fuzz_folder.h"
#include "save/readmark_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string& folder = fuzzsupport::ScratchFolder();
    std::filesystem::create_directories(folder + "/savedata");
    fuzzsupport::WriteScratchFile(folder + "/savedata/sorvek_readmark.kvm", data, size);
    engine::SetSaveRoot(folder);
    engine::FreeAllReadMarks();
    save::ForgetReadMarkFileRead();
    save::LoadReadMarkFile();
    size_t listed = 0;
    for (engine::TReadMark* m = engine::ReadMarkList; m; m = m->next) {
        ++listed;
        engine::IsReadMarkSet(*m, m->line_count ? m->line_count - 1 : 0);
    }
    if (listed > save::ParseReadMarkFile(std::span<const uint8_t>(data, size)).size()) std::abort();
    if (save::ParseReadMarkFile(save::EncodeReadMarkFile()).size() != listed) std::abort();
    engine::FreeAllReadMarks();
    return 0;
}
