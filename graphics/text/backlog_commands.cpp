// The "backlog" family: replay, counting and navigation of windows and
// pages, the cut, suspending and resuming the recording, clearing, and the
// voice log of the replayed window.
#include <cstring>
#include <string>

#include "engine/vm/builtin.h"
#include "engine/vm/interpreter.h"
#include "engine/vm/opcodes.h"
#include "engine/vm/thread.h"
#include "graphics/pages/command_args.h"
#include "graphics/text/backlog.h"
#include "graphics/text/backlog_buffer.h"
#include "graphics/text/console.h"

namespace graphics {

namespace {

uint8_t* Buf() { return GetBacklogBuffer(); }

// One execution does one step of the replay. While RunBacklogReplay answers 1 the frame stands
// back on this instruction, so the command runs again with the same arguments; at 0 the call is
// completed with the result 0.
int Replay(int32_t argc, int discard) {
    TCommandArgs a{argc};
    const int32_t base = engine::CurrentFrame()->sp - argc;
    if (RunBacklogReplay(a.Int(1), static_cast<int>(engine::kBuiltinInstructionSize))) {
        // Arguments stay for the next run; a handler an event pushed runs first.
        if (engine::VmState == engine::kVmRunOn) engine::VmState = engine::kVmWait;
        return 0;
    }
    // The result goes on before sp is read again, so FinishBuiltinCall is given a top that
    // includes it.
    engine::PushInt(0);
    engine::FinishBuiltinCall(base, engine::CurrentFrame()->sp, discard);
    return 0;
}

int ReplayNoWait(int32_t argc, int discard) {
    // Set again on each repeated run; the replay's Finish clears it at the end. While it is set, a
    // voice control is logged but not run.
    Console().style.no_wait = 1;
    return Replay(argc, discard);
}

int WindowCount(int32_t, int) { return Result(CountBacklogPages(Buf(), true)); }
int PageCount(int32_t, int) { return Result(CountBacklogPages(Buf(), false)); }
int PagePos(int32_t argc, int) { return Result(FindBacklogPagePos(Buf(), TCommandArgs{argc}.Int(1))); }
// A position of -1 still searches by windows here, since FindBacklogPageStart lets -1 and -2
// override the flag. For other positions, getting the same one back means there is no earlier
// start.
int PrevPage(int32_t argc, int) { return Result(FindBacklogPageStart(Buf(), TCommandArgs{argc}.Int(1), false)); }
int NextPage(int32_t argc, int) { return Result(FindBacklogNextPage(Buf(), TCommandArgs{argc}.Int(1), false)); }
int PrevWindow(int32_t argc, int) { return Result(FindBacklogPageStart(Buf(), TCommandArgs{argc}.Int(1), true)); }
int NextWindow(int32_t argc, int) { return Result(FindBacklogNextPage(Buf(), TCommandArgs{argc}.Int(1), true)); }

int Cut(int32_t, int) {
    // A cut that drops anything moves the kept bytes to the buffer's end, so positions a script
    // took before it no longer fit.
    CutBacklog(Buf());
    return Result(0);
}

int Suspend(int32_t, int) {
    // This is a count, so two suspends need two resumes.
    ++Console().backlog_suppress;
    return Result(0);
}

// Stops at 0: one resume too many must not leave the recording off.
int Resume(int32_t, int) {
    if (Console().backlog_suppress > 0) --Console().backlog_suppress;
    return Result(0);
}

int Clear(int32_t, int) {
    // A size of 0 at the end stops PreviousEntry at once, so the walkers find an empty backlog.
    std::memset(Buf(), 0, kBacklogBufferBytes);
    return Result(0);
}

// Entry n of the voice log, or null outside the committed ones.
const TVoiceLogEntry* VoiceEntry(int32_t argc) {
    const int32_t n = TCommandArgs{argc}.Int(1);
    const TConsoleState& c = Console();
    // LogVoice may already have written names into the slot at voice_log_count; it stays out of
    // reach until its speech is committed.
    return n >= 0 && n < c.voice_log_count ? &c.voice_log[n] : nullptr;
}

int VoiceCount(int32_t, int) { return Result(Console().voice_log_count); }
int VoiceName(int32_t argc, int) {
    const TVoiceLogEntry* e = VoiceEntry(argc);
    engine::PushString(e ? std::string_view(e->voice, strnlen(e->voice, sizeof e->voice)) : std::string_view());
    return 0;
}
int VoiceName2(int32_t argc, int) {
    const TVoiceLogEntry* e = VoiceEntry(argc);
    // With three voices a, b and c in one speech, voice holds "a" and voice2 holds "b,c".
    engine::PushString(e ? std::string_view(e->voice2, strnlen(e->voice2, sizeof e->voice2)) : std::string_view());
    return 0;
}
int VoiceY(int32_t argc, int) {
    const TVoiceLogEntry* e = VoiceEntry(argc);
    return Result(e ? e->top_y : 0);
}
int VoiceHeight(int32_t argc, int) {
    const TVoiceLogEntry* e = VoiceEntry(argc);
    // Finish fills in a last height still at 0: cursor_y 120, pitch 30 and top_y 90 give 60.
    return Result(e ? e->height : 0);
}

}  // namespace

void InstallBacklog() {
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    // Replay leaves its arguments in place between runs and ends the call itself, hence the
    // separate kind.
    constexpr auto M = engine::TBuiltinKind::kStackManaging;
    static const engine::TBuiltinRow kRows[] = {
        {0x59180bbb, "backlog_replay", M, Replay},
        {0x307f28bc, "backlog_replay_nowait", M, ReplayNoWait},
        {0x88b4b26c, "backlog_window_count", O, WindowCount},
        {0x3f401bbd, "backlog_page_count", O, PageCount},
        {0x2cb1bc41, "backlog_page_pos", O, PagePos},
        {0x6621f84d, "backlog_prev_page", O, PrevPage},
        {0x728876a3, "backlog_next_page", O, NextPage},
        {0x0c6d0129, "backlog_prev_window", O, PrevWindow},
        {0x6e080825, "backlog_next_window", O, NextWindow},
        {0x8d8d8817, "backlog_cut", O, Cut},
        {0xd4066e31, "backlog_suspend", O, Suspend},
        {0x4133d7a9, "backlog_resume", O, Resume},
        {0xe6a97e70, "backlog_clear", O, Clear},
        {0xb0ce081a, "voicelog_count", O, VoiceCount},
        {0x25d92502, "voicelog_get_name", O, VoiceName},
        {0xbbf35806, "voicelog_get_name2", O, VoiceName2},
        {0x507f22c6, "voicelog_get_y", O, VoiceY},
        {0x824d124f, "voicelog_get_height", O, VoiceHeight},
    };
    engine::RegisterBuiltinRows(kRows);
    // The present hooks are read first so that the others survive the write-back.
    TMessageHooks hooks = MessageHooks();
    hooks.record_text = RecordBacklogText;
    hooks.record_control = RecordBacklogControl;
    SetMessageHooks(hooks);
}

}  // namespace graphics
