// Two assembled script objects and a save of depth 1 across them whose top
// frame is at the save_point call, for the save-file fuzz target and its
// seeds: a fuzzed save is loaded against real code.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/vm/command_index.h"
#include "engine/vm/object.h"
#include "save/save_file.h"
#include "tools/kvoasm/kvoasm.h"

namespace fuzzsupport {

inline constexpr char kSaveStartSource[] =
    ".func \"$init@GLOBAL\" init\n.entry main\ninit:\n ret\nmain:\n line 1\n push.i 3\n call.pop \"deep\" 1\n ret\n";
inline constexpr char kSaveOtherSource[] =
    ".func \"deep\" deep\ndeep:\n line 2\n push.s \"title\"\n builtin.pop save_point 1\n ret\n";

// Adds START and OTHER unless they are loaded; answers OTHER's save_point
// offset (-1 when the objects could not be made).
inline int32_t AddSaveObjects() {
    kvoasm::Options options;
    options.builtin_id = engine::FindCommandIdByName;
    for (auto [name, source] : {std::pair{"start", kSaveStartSource}, std::pair{"other", kSaveOtherSource}}) {
        auto result = kvoasm::Assemble(source, options);
        if (!result.ok()) return -1;
        engine::AddScriptObjectFromBytes(name, result.bytes);
    }
    engine::TScriptObject* other = nullptr;
    for (engine::TScriptObject* o = engine::ScriptObjectList; o; o = o->next)
        if (std::strcmp(o->name, "OTHER.KVO") == 0) other = o;
    if (!other) return -1;
    const uint8_t pattern[] = {0x35, 0x08, 0x93, 0x49, 0x00, 0xf8, 0x01, 0x00};
    for (size_t i = 0; i + sizeof pattern <= other->code.size(); ++i)
        if (std::memcmp(other->code.data() + i, pattern, sizeof pattern) == 0) return static_cast<int32_t>(i);
    return -1;
}

// The snapshot of a loadable save (frames, a few values); the caller owns
// what it put in the snapshot tables.
inline void FillLoadableSnapshot(int32_t save_point_offset) {
    save::SaveHeader = {};
    std::snprintf(save::SaveHeader.title, sizeof save::SaveHeader.title, "seed");
    save::SaveHeader.depth = 1;
    save::TSavedFrame& bottom = save::SavedFrames[0];
    bottom = {};
    std::snprintf(bottom.object, sizeof bottom.object, "START.KVO");
    bottom.ip = 4;
    bottom.base = 1;
    bottom.sp = 3;
    save::TSavedFrame& top = save::SavedFrames[1];
    top = {};
    std::snprintf(top.object, sizeof top.object, "OTHER.KVO");
    top.ip = save_point_offset;
    top.base = 3;
    top.sp = 5;
    top.decide_handler = 2;
    for (auto& table : save::SnapshotTables) engine::InitVariableTable(table, 16);
    auto& stack = save::SnapshotTables[save::kSnapshotStack];
    for (int i = 0; i < 4; ++i) stack.entries[stack.count++] = engine::MakeInt(i);
    stack.entries[stack.count++] = engine::MakeString("title");
    auto& globals = save::SnapshotTables[save::kSnapshotGlobals];
    globals.entries[globals.count] = engine::MakeString("global", 77);
    globals.entries[globals.count++].scope = engine::kScopeGlobal;
}

}  // namespace fuzzsupport
