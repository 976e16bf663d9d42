// Hit areas and mouse events on a script thread of a clean machine, with the
// input layer of a headless main window; callbacks are plain name keys, so
// a poll's answer can be read without running script code.
#pragma once

#include <string>
#include <vector>

#include "engine/files/crc.h"
#include "engine/vm/builtin.h"
#include "engine/vm/command_index.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/object.h"
#include "engine/vm/thread.h"
#include "engine/vm/variables.h"
#include "shell/hit_areas.h"
#include "shell/input_commands.h"
#include "shell/mouse_events.h"
#include "tests/shell/input_fixture.h"
#include "tools/kvoasm/kvoasm.h"

namespace hitareatest {

constexpr uint32_t kEnter = 1001, kLeave = 1002, kClick = 1003;
constexpr uint32_t kNothing = 2001, kCancel = 2002, kSkip = 2003, kButton = 2004;

inline std::string Name(uint32_t f) {
    switch (f) {
    case 0: return "none";
    case kEnter: return "enter";
    case kLeave: return "leave";
    case kClick: return "click";
    case kNothing: return "nothing";
    case kCancel: return "cancel";
    case kSkip: return "skip";
    case kButton: return "button";
    default: return std::to_string(f);
    }
}

// "click 3" (the first value), or with all values: "nothing 5,6".
inline std::string Describe(const shell::TPollCall& c, bool all = false) {
    std::string s = Name(c.function);
    for (int i = 0; i < c.count && (all || i < 1); ++i) s += (i ? "," : " ") + std::to_string(c.values[i]);
    return s;
}

class HitAreaTest : public inputtest::InputTest {
protected:
    engine::TScriptThread* thread = nullptr;

    void SetUp() override {
        InputTest::SetUp();
        while (engine::GetThreadListHead()) engine::DestroyThread(engine::GetThreadListHead());
        engine::InitVariableTable(engine::GlobalVariables, engine::kInitialTableCapacity);
        thread = engine::CreateScriptThread(0);
        engine::SelectThread(thread);
        shell::RegisterInputCommands();
        shell::RegisterHitAreaCommands();
        shell::RegisterMouseEventCommands();
        engine::RegisterEngineCommands();
        shell::HitAreaFreshSet = 0;
        shell::ResetMouseEventsForTests();
        shell::ResetCursorForTests();
    }
    void TearDown() override {
        while (engine::GetThreadListHead()) engine::DestroyThread(engine::GetThreadListHead());
        engine::SelectThread(nullptr);
        engine::FreeVariableTable(engine::GlobalVariables);
        engine::FreeAllScriptObjects();
        shell::ResetMouseEventsForTests();
        shell::ResetCursorForTests();
        engine::ResetEngineCommandHooks();
        InputTest::TearDown();
    }
    // Runs the named command with int arguments (argument 1 first).
    int32_t Run(const char* name, std::vector<int32_t> args = {}) {
        for (auto it = args.rbegin(); it != args.rend(); ++it) engine::PushInt(*it);
        engine::CallBuiltin(*engine::FindCommandIdByName(name), static_cast<int32_t>(args.size()), 0);
        const int32_t result = engine::GetStackTop()->i;
        engine::PopValue();
        return result;
    }
    void Add(int id, int x, int y, int w, int h, int key = 0) {
        Run("hitarea_add", {id, x, y, w, h, int(kEnter), int(kLeave), int(kClick), key});
    }
    // The pointer as this pass's snapshot has it (page = client here).
    static void Pointer(int x, int y) {
        shell::InputState.snapshot_x = x;
        shell::InputState.snapshot_y = y;
    }
    std::string Poll(bool all = false) { return Describe(shell::PollHitAreas(), all); }
    shell::THitArea& Area(size_t n) { return shell::HitAreasOf(thread)->areas.at(n); }

    // Assembles the source into NAME.kvo in the game folder and loads it.
    engine::TScriptObject* Load(const std::string& name, const std::string& source) {
        kvoasm::Options options;
        options.builtin_id = [](std::string_view n) -> std::optional<uint32_t> {
            if (n == "t_record") return 0x7e57a001u;
            return engine::FindCommandIdByName(n);
        };
        kvoasm::Result r = kvoasm::Assemble(source, options);
        EXPECT_TRUE(r.ok()) << r.error;
        testsupport::WriteFileBytes(dir / (name + ".kvo"), r.bytes);
        return engine::OpenScriptObject((name + ".kvo").c_str());
    }
    static std::string Key(const char* function) { return std::to_string(engine::CalcCrc32(function)); }
};

}  // namespace hitareatest
