// The script machine for fuzz targets that run fuzzed code: a valid object
// built around the input's code block, run by the interpreter on a fake
// clock under an instruction budget, everything freed after each input. A
// Retry/Cancel box (a missing function is fatal: Retry shows it again, Cancel
// ends the program) ends the input there instead of the process.
//
// Input: byte 0 gives the function count n (its low 7 bits mod 9; the high
// bit runs the input in development mode, where every script error takes the
// whole report path, logged to a file), then n u16 offsets (taken mod the
// code size) for the functions "f0".."f7", then the code; the entry is
// offset 0. A second object "lib" on disk gives the code something to load
// and call. The script machine's own command families are registered; a
// target adds its own through TScriptTarget.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/debug/error.h"
#include "engine/debug/save_path.h"
#include "engine/files/archive.h"
#include "engine/files/crc.h"
#include "engine/library/general.h"
#include "engine/system/alloc.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/hooks.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/objectfile.h"
#include "engine/vm/readmark.h"
#include "engine/vm/run_hooks.h"
#include "graphics/text/console.h"
#include "graphics/text/message.h"
#include "engine/vm/run_modes.h"
#include "engine/vm/thread.h"
#include "engine/vm/thread_commands.h"
#include "engine/vm/variables.h"
#include "engine/vm/vm_clock.h"
#include "fuzz/support/fuzz_folder.h"
#include "platform/headless.h"
#include "platform/platform.h"
#include "tools/kvoasm/kvoasm.h"

namespace fuzzsupport {

// What a target adds to the machine: registration once, set-up before and
// clean-up after every input (each may be null).
struct TScriptTarget {
    void (*register_once)();
    void (*before_input)();
    void (*after_input)();
};

namespace scriptmachine {

// Enough for loops, calls and a few thousand passes; small enough that a
// fuzzed endless loop ends in milliseconds.
inline constexpr uint64_t kBudget = 20000;
// What the engine may allocate for one input: a loop that keeps big strings
// or arrays would otherwise take all memory. Past it the input ends at the
// next instruction.
inline constexpr uint64_t kAllocationBudget = uint64_t{512} << 20;

inline uint32_t g_now = 1000;

// Development mode: the first errors of an input are answered Retry, then
// the input ends at the next instruction (as Cancel would end the program).
// Every error writes the log, so this keeps an input that fails at every
// instruction quick.
inline constexpr int kRetriedErrors = 50;
inline int g_errors = 0;

// Thrown where the program would end on a box.
struct ProgramEnds {};

inline void EndOnFatalBoxes() {
    platform::headless::Reset();
    platform::headless::SetUnexpectedBoxHandler([](const platform::headless::ShownBox& box) {
        if ((box.flags & platform::MB_TYPEMASK) == platform::MB_RETRYCANCEL) throw ProgramEnds{};
    });
}

inline void Put(std::vector<uint8_t>& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

inline const char* const kLibrary = R"(
    .entry main
    .func "lib_ret" ret_arg
    main:
    ret
    ret_arg:
    args 0
    load int|frame 0 -2
    push.i 1
    add.i
    ret
)";

inline void SetUpOnce() {
    if (!platform::Init(platform::BackendKind::Headless)) std::abort();
    const std::string& folder = fuzzsupport::ScratchFolder();
    kvoasm::Result lib = kvoasm::Assemble(kLibrary);
    if (!lib.ok()) std::abort();
    fuzzsupport::WriteScratchFile(folder + "/lib.kvo", lib.bytes.data(), lib.bytes.size());
    engine::SetArchiveBaseDirOnDisk(folder);
    std::filesystem::create_directories(folder + "/save");
    engine::SetSaveRoot(folder + "/save");
    engine::ErrorReportHooks.show_error_box = [](const char*) {
        if (++g_errors > kRetriedErrors) engine::SetInstructionBudget(0);
        // An error that asks again on every Retry (a missing function) never
        // reaches the next instruction: it ends the input as Cancel would.
        if (g_errors > 2 * kRetriedErrors) throw ProgramEnds{};
    };
    engine::RegisterGeneralLibrary();
    engine::RegisterEngineCommands();
    engine::RegisterVmClockCommands();
    engine::RegisterRunModeCommands();
    engine::RegisterHookAndThreadCommands();
    engine::EngineCommandHooks.system_end = [] { engine::EndAllThreads(); };
    engine::SetVmTimeSource([] { return g_now; });
    engine::RunHooks.sleep_ms = [](uint32_t ms) { g_now += ms; };
    // The message-text opcodes reach the message window's text and controls.
    engine::RunHooks.text_opcode = graphics::TextOpcodeHook;
    graphics::InstallMessageOpcode();
}

inline std::vector<uint8_t> BuildObject(const uint8_t* data, size_t size) {
    const size_t count = (data[0] & 0x7f) % 9;
    const size_t head = 1 + 2 * count;
    if (size <= head) return {};
    const size_t code_size = size - head;
    std::vector<uint8_t> file(engine::kPlainObjectMagic, engine::kPlainObjectMagic + 16);
    Put(file, 0);   // entry
    Put(file, 16);  // read-mark lines
    Put(file, static_cast<uint32_t>(count));
    for (size_t k = 0; k < count; ++k) {
        const std::string name = "f" + std::to_string(k);
        Put(file, engine::CalcCrc32(name));
        const uint32_t offset = data[1 + 2 * k] | (data[2 + 2 * k] << 8);
        Put(file, static_cast<uint32_t>(offset % code_size));
    }
    Put(file, static_cast<uint32_t>(code_size));
    file.insert(file.end(), data + head, data + size);
    return file;
}

inline void FreeMachine() {
    while (engine::GetThreadListHead()) engine::DestroyThread(engine::GetThreadListHead());
    engine::SelectThread(nullptr);
    engine::FreeAllHooks();
    engine::FreeAllReadMarks();
    engine::FreeAllScriptObjects();
    engine::FreeVariableTable(engine::PersistentVariables);
    engine::FreeVariableTable(engine::GlobalVariables);
}

}  // namespace scriptmachine

inline int RunScriptInput(const uint8_t* data, size_t size, const TScriptTarget& target) {
    using namespace scriptmachine;
    static const bool once = (SetUpOnce(), target.register_once ? target.register_once() : void(), true);
    (void)once;
    if (size == 0) return 0;
    const std::vector<uint8_t> file = BuildObject(data, size);
    if (file.empty()) return 0;

    engine::InitVariableTable(engine::PersistentVariables, 0);
    engine::InitVariableTable(engine::GlobalVariables, engine::kInitialTableCapacity);
    engine::VmClock = {};
    engine::RunModeFlags = {};
    engine::ResetRunModes();
    engine::ResetEngineCommandHooks();
    engine::EngineCommandHooks.system_end = [] { engine::EndAllThreads(); };
    g_now = 1000;
    g_errors = 0;
    EndOnFatalBoxes();
    engine::SetReleaseMode(-2);
    engine::SetReleaseMode((data[0] & 0x80) ? 0 : 2);  // as a folder or an archive would
    if (target.before_input) target.before_input();
    engine::TScriptObject* obj = engine::AddScriptObjectFromBytes("fuzz", file);
    if (obj) {
        engine::TScriptThread* main = engine::CreateScriptThread(0);
        engine::SelectThread(main);
        main->frames[0].ip = engine::EntryAddress(*obj);
        engine::VmState = engine::kVmRunOn;
        engine::SetInstructionBudget(kBudget);
        engine::SetAllocationBudget(kAllocationBudget, [] { engine::SetInstructionBudget(0); });
        try {
            engine::RunInterpreter();
        } catch (const ProgramEnds&) {
        }
        engine::SetAllocationBudget(engine::kNoAllocationBudget);
        engine::SetInstructionBudget(engine::kNoInstructionBudget);
    }
    if (target.after_input) target.after_input();
    FreeMachine();
    // The debug log takes every reported error; start each input afresh.
    std::error_code ec;
    std::filesystem::remove_all(fuzzsupport::ScratchFolder() + "/save", ec);
    std::filesystem::create_directories(fuzzsupport::ScratchFolder() + "/save", ec);
    return 0;
}

}  // namespace fuzzsupport
