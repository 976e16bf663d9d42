/*
 * Restores a saved game in two phases, so that a bad file leaves the running state alone.
 * LoadSaveFile reads and parses the file, and CheckSavedFrames opens the script object of every
 * frame and tests every offset and stack bound that will later become a pointer or an index. After
 * that nothing is refused: the header and frames are copied to the shared save state, FillThread
 * rebuilds the main thread, FillGlobals the global table, and the backlog is copied last. The
 * audio and the console flag are read later from the SaveHeader left behind, so their functions
 * belong after a load.
 */
#include "save/load_save.h"

#include <cstring>

#include "engine/system/msgbox.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/opcodes.h"
#include "engine/vm/thread.h"
#include "engine/vm/variables.h"
#include "engine/vm/vm_memory.h"
#include "graphics/text/backlog_buffer.h"
#include "platform/sjis.h"
#include "save/byte_codec.h"
#include "save/save_paths.h"
#include "save/save_state.h"

namespace save {

// LoadSaveFile copies this many bytes from the header into the live backlog, so a size that
// differed would overrun one buffer or leave part of the other stale.
static_assert(kBacklogBufferSize == graphics::kBacklogBufferBytes, "a save carries the whole backlog");

namespace {

// Returns false in every case, so a check can store its reason and leave in one statement; a null
// why drops the reason.
bool Refuse(std::string* why, const char* text) {
    if (why) *why = text;
    return false;
}

// An offset equal to size is outside. With 100 bytes of code, 99 passes while 100 and -1 fail;
// with empty code every offset fails. The sign is tested first, because a negative value cast to
// unsigned would turn into a huge one.
bool Inside(int64_t offset, size_t size) { return offset >= 0 && static_cast<uint64_t>(offset) < size; }

// The code address of a saved offset; handlers count from 1, resume and exit
// points from any nonzero offset.
engine::CodeAddress At(const engine::TScriptObject* o, int32_t offset) { return o->code.data() + offset; }

// Relies on CheckSavedFrames having passed: the offsets become raw code addresses here without
// another test, and objects[i] must belong to frames[i].
void FillThread(engine::TScriptThread* thread, const TSaveImage& image,
                const std::vector<engine::TScriptObject*>& objects, TSavedBlob& blob) {
    const TSaveHeader& h = image.header;
    engine::ResetThread(thread);
    // Sized for the saved variables plus the usual initial room, so the restored script can add
    // more before the table has to grow.
    engine::InitVariableTable(thread->variables, h.thread_count + engine::kInitialTableCapacity);
    // The stack that ResetThread leaves is replaced by one large enough for the saved cells; the
    // old block has to be freed before its pointer is overwritten.
    engine::VmFree(thread->stack);
    thread->stack_capacity = h.stack_count + engine::kInitialTableCapacity;
    thread->stack = static_cast<engine::TScriptValue*>(
        engine::VmAlloc(sizeof(engine::TScriptValue) * static_cast<size_t>(thread->stack_capacity)));
    thread->depth = h.depth;
    // depth is the index of the top frame, not a count: depth 2 restores frames 0, 1 and 2.
    for (int32_t i = 0; i <= h.depth; ++i) {
        const TSavedFrame& s = image.frames[static_cast<size_t>(i)];
        const engine::TScriptObject* o = objects[static_cast<size_t>(i)];
        engine::TCallFrame& f = thread->frames[i];
        f.ip = At(o, s.ip);
        f.line = s.line;
        f.base = s.base;
        f.sp = s.sp;
        f.discard_result = s.discard_result;
        // A handler of 0 or below means none, and the field then stays as ResetThread left it.
        // Resume and exit points use != 0 instead, which is sound because the check has already
        // refused negative ones.
        if (s.decide_handler > 0) f.decide_handler = At(o, s.decide_handler);
        if (s.cancel_handler > 0) f.cancel_handler = At(o, s.cancel_handler);
        if (s.skip_handler > 0) f.skip_handler = At(o, s.skip_handler);
        if (s.resume_point != 0) f.resume_point = At(o, s.resume_point);
        if (s.exit_point != 0) f.exit_point = At(o, s.exit_point);
    }
    const auto& vars = image.records[kSnapshotThread];
    for (const TSavedValue& r : vars)
        ReadSavedValue(thread->variables.entries[thread->variables.count++], r, blob, engine::kScopeThread);
    const auto& cells = image.records[kSnapshotStack];
    // Cells go back to the same indexes, so the base and sp values of the frames still point at
    // their own cells.
    for (size_t i = 0; i < cells.size(); ++i) ReadSavedValue(thread->stack[i], cells[i], blob, engine::kScopeLocal);
}

// The same blob object that served the thread's values is passed on here for the values of the
// globals.
void FillGlobals(const TSaveImage& image, TSavedBlob& blob) {
    engine::TVariableTable& g = engine::GlobalVariables;
    const int32_t count = image.header.global_count;
    // The table keeps its headroom: the original grew it only when the
    // capacity was not above G - 8, which left up to 8 entries written past
    // its end.
    if (g.capacity - engine::kTableHeadroom <= count) {
        // Both branches leave an empty table, so the loop below can append from entry 0; this one
        // also replaces the storage, the other keeps it.
        engine::InitVariableTable(g, count + engine::kInitialTableCapacity);
    } else {
        engine::ClearVariableTable(g);
    }
    for (const TSavedValue& r : image.records[kSnapshotGlobals])
        ReadSavedValue(g.entries[g.count++], r, blob, engine::kScopeGlobal);
}

// The detailed reason goes to stderr, while the player sees one fixed message, converted to CP932
// for the box. Its constant false lets the caller write return Fail(...).
bool Fail(const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", LoadPath.c_str(), why.c_str());
    JustLoaded = 0;
    engine::ShowInfoBox("%s", platform::Utf8ToCp932("ロードに失敗しました").c_str());
    return false;
}

}  // namespace

// Needs exactly depth + 1 frames in the image, because the last object opened is taken as that of
// the top frame. On success objects runs parallel to the frames; after a refusal it may be partly
// filled and must not be used. Objects opened before a refusal are not closed here.
bool CheckSavedFrames(const TSaveImage& image, std::vector<engine::TScriptObject*>& objects, std::string* why) {
    const TSaveHeader& h = image.header;
    const TSavedFrame& top = image.frames.at(static_cast<size_t>(h.depth));
    if (top.sp != h.stack_count) return Refuse(why, "the stack does not end at the top frame");
    objects.clear();
    for (const TSavedFrame& f : image.frames) {
        // The name comes from a fixed-size field of the file, so a terminator must be found inside
        // it before it is used as a C string.
        if (!std::memchr(f.object, 0, sizeof f.object) || f.object[0] == '\0')
            return Refuse(why, "a frame names no script object");
        engine::TScriptObject* o = engine::OpenScriptObject(f.object);
        if (!o) return Refuse(why, "a frame's script object cannot be opened");
        const size_t size = o->code.size();
        if (!Inside(f.ip, size)) return Refuse(why, "an instruction offset outside its object's code");
        for (int32_t handler : {f.decide_handler, f.cancel_handler, f.skip_handler})
            if (handler > 0 && !Inside(handler, size)) return Refuse(why, "an event handler outside its object's code");
        for (int32_t point : {f.resume_point, f.exit_point})
            if (point != 0 && !Inside(point, size)) return Refuse(why, "a resume or exit point outside its object's code");
        // Frames may not start at cell 0, and an empty frame has base equal to sp.
        if (f.base < 1 || f.base > f.sp || f.sp > h.stack_count) return Refuse(why, "a frame's stack out of range");
        objects.push_back(o);
    }
    // The restored thread runs the save_point call again first: it must be
    // one, whole, with its arguments on the top frame's part of the stack.
    const std::vector<uint8_t>& code = objects.back()->code;
    // Widened to 64 bits so that the sum cannot wrap. The earlier test proved that the first byte
    // lies inside the code; this one proves it for the whole instruction before its fields are
    // read.
    if (static_cast<uint64_t>(top.ip) + engine::kBuiltinInstructionSize > code.size())
        return Refuse(why, "the top frame is at no save_point call");
    const uint8_t* p = code.data() + top.ip;
    // The instruction is little-endian: opcode in bytes 0 and 1, command id in bytes 2 to 5,
    // signed argument count in bytes 6 and 7.
    const uint16_t op = static_cast<uint16_t>(p[0] | p[1] << 8);
    const uint32_t id = LoadU32(p + 2);
    const int16_t argc = static_cast<int16_t>(p[6] | p[7] << 8);
    if ((op != engine::kOpBuiltin && op != engine::kOpBuiltinDiscard) || id != kSavePointCommandId)
        return Refuse(why, "the top frame is at no save_point call");
    // With sp 5 and base 3, two arguments fit (5 - 2 = 3), but three would reach cell 2, which
    // belongs to the caller.
    if (argc < 0 || top.sp - argc < top.base) return Refuse(why, "the save_point call's arguments are not on the stack");
    return true;
}

bool LoadSaveFile() {
    std::vector<uint8_t> bytes;
    if (LoadPath.empty() || ReadWholeFile(LoadPath, bytes) != TFileRead::kRead) return Fail("the file cannot be read");
    std::string why;
    auto image = ParseSaveFile(bytes, &why);
    if (!image) return Fail(why);
    std::vector<engine::TScriptObject*> objects;
    if (!CheckSavedFrames(*image, objects, &why)) return Fail(why);
    // Looked up before anything is changed, so a missing main thread is still an ordinary failure.
    engine::TScriptThread* thread = engine::FindThreadById(0);
    if (!thread) return Fail("there is no main thread");

    // Every check passed: from here on the file is applied whole.
    if (image->header.thumbnail_width != 0) ThumbnailPixels.assign(image->thumbnail.begin(), image->thumbnail.end());
    SaveHeader = image->header;
    for (size_t i = 0; i < image->frames.size(); ++i) SavedFrames[i] = image->frames[i];
    TSavedBlob blob(image->blob);
    // The main thread stays selected after the load; the thread selected before is deliberately
    // not restored.
    engine::TScriptThread* previous = engine::SelectThread(thread);
    (void)previous;
    FillThread(thread, *image, objects, blob);
    FillGlobals(*image, blob);
    engine::SetThreadDepth(thread, SaveHeader.depth);
    engine::MarkLineRead();
    // These are the counts of the snapshot. The fill functions worked from image->header, a
    // separate copy, so clearing them here loses nothing.
    SaveHeader.global_count = SaveHeader.thread_count = SaveHeader.stack_count = 0;
    SaveAllowed = 1;
    SavePointsEnabled = 1;
    std::memcpy(graphics::GetBacklogBuffer(), SaveHeader.backlog, kBacklogBufferSize);
    // The hook is optional and runs last, when the menu can see the restored state and the save
    // switches set above.
    if (engine::EngineCommandHooks.refresh_menu) engine::EngineCommandHooks.refresh_menu();
    return true;
}

void RestoreSavedSound() { RestoreAudioState(SaveHeader.audio); }

int GetSavedConsoleOpen() { return SaveHeader.console_open; }

}  // namespace save
