// The "message window" family: where the window is, its font and colours,
// the cursor, no-wait, opening, closing and clearing, the next voice, and
// the text shown so far. Commands that change what the window shows run the
// matching control, so the backlog records them and a replay repeats them.
#include <cstdio>
#include <string>

#include "engine/config/settings.h"
#include "engine/debug/error.h"
#include "engine/vm/builtin.h"
#include "engine/vm/hooks.h"
#include "engine/vm/thread.h"
#include "graphics/pages/command_args.h"
#include "graphics/pages/page_texts.h"
#include "graphics/screen/present.h"
#include "graphics/text/console.h"

namespace graphics {

namespace {

TTextStyle& S() { return Console().style; }

// Gives ten characters for every value, so a control can join several numbers without separators:
// 255 becomes 0x000000ff and -1 becomes 0xffffffff. The buffer of 16 holds those ten and the NUL.
std::string Hex(int32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08x", static_cast<uint32_t>(v));
    return b;
}

int ConsoleSet(int32_t argc, int) {
    TCommandArgs a{argc};
    TPage* page = a.Page(1);
    if (!page) {
        engine::ReportScriptError("console_set : " PAGE_TEXT_NO_PAGE);
        page = GetFrontPage();
    }
    // The style keeps a handle rather than the page pointer. The cursor is put on the new origin
    // in the same step, and no control string is run for any of this.
    S().page = PageHandle(page);
    S().origin_x = S().cursor_x = a.Int(2);
    S().origin_y = S().cursor_y = a.Int(3);
    S().limit_w = a.Int(4);
    S().limit_h = a.Int(5);
    return Result(0);
}

int ConsoleColor(int32_t argc, int) {
    TCommandArgs a{argc};
    // A missing shadow argument counts as -1. Colour 0x00ff8040 without a shadow gives the control
    // c0x00ff80400xffffffff.
    const int32_t colour = a.Int(1), shadow = a.Int(2, -1);
    RunTextControl("c" + Hex(colour) + Hex(shadow), 1);
    // Set directly as well, so a replay changes them too.
    S().colour = colour;
    S().shadow = shadow;
    return Result(0);
}

// The face is the first argument but goes last in the control, because its length varies: after
// the letter and four ten-character numbers it starts at offset 41. Missing numbers are sent as
// -1, except the fifth argument, which is sent as 0.
int ConsoleFont(int32_t argc, int) {
    TCommandArgs a{argc};
    // The "@" goes on here, once; the control takes its face as it is.
    const std::string control =
        "f" + Hex(a.Int(2, -1)) + Hex(a.Int(3, -1)) + Hex(a.Int(4, -1)) + Hex(a.Int(5, 0)) + WritingFace(a.Text(1));
    RunTextControl(control, 1);
    return Result(0);
}

int ConsoleLocate(int32_t argc, int) {
    TCommandArgs a{argc};
    RunTextControl("l" + Hex(a.Int(1)) + Hex(a.Int(2)), 1);
    return Result(0);
}

// Writes the cursor straight into the style, in the same absolute coordinates that GetAbsX and
// GetAbsY return. Unlike ConsoleLocate it runs no control, so the replay and recording rules of
// RunTextControl do not apply to it.
int ConsoleSetPos(int32_t argc, int) {
    TCommandArgs a{argc};
    S().cursor_x = a.Int(1);
    S().cursor_y = a.Int(2);
    return Result(0);
}

// The three that raise events finish their own call first, so the event's
// handlers run after the command.
void FinishFirst(int32_t argc, int discard) {
    engine::TCallFrame* f = engine::CurrentFrame();
    // The call's arguments are the top argc values of the stack, so base is where they begin. It
    // has to be worked out before the result 0 is pushed, while sp is read again afterwards so
    // that the result is included.
    const int32_t base = f->sp - argc;
    engine::PushInt(0);
    engine::FinishBuiltinCall(base, engine::CurrentFrame()->sp, discard);
}

int ConsoleClear(int32_t argc, int discard) {
    // The handler has finished its own call here, so it returns a plain 0 below instead of going
    // through Result.
    FinishFirst(argc, discard);
    RunTextControl("w", 1);
    return 0;
}

int OpenOrClose(int32_t argc, int discard, bool open) {
    TCommandArgs a{argc};
    // The arguments must be read before FinishFirst, which ends the call whose stack values they
    // are.
    const int32_t first = a.Int(1, 0), second = a.Int(2, 0);
    FinishFirst(argc, discard);
    TConsoleState& c = Console();
    // The event is raised only on a real change, so opening an open window raises nothing, and a
    // replay raises nothing either. The flag is set in every case, but only after the event, so
    // FireMessageEvent is called while console_open still has its old value.
    if ((c.console_open != 0) != open && !c.replay_mode) {
        FireMessageEvent(open ? kEventWindowOpen : kEventWindowClose, {engine::MakeInt(first), engine::MakeInt(second)});
    }
    c.console_open = open ? 1 : 0;
    return 0;
}
int ConsoleOpen(int32_t argc, int discard) { return OpenOrClose(argc, discard, true); }
int ConsoleClose(int32_t argc, int discard) { return OpenOrClose(argc, discard, false); }

int NoWaitOn(int32_t, int) { S().no_wait = 1; return Result(0); }
int NoWaitOff(int32_t, int) { S().no_wait = 0; return Result(0); }
// The position relative to the window's origin: with origin x 100 and cursor x 130 the script gets
// 30. The subtraction is done in 64 bits because two 32-bit values can differ by more than an int
// holds.
int GetX(int32_t, int) { return Result(static_cast<int32_t>(static_cast<int64_t>(S().cursor_x) - S().origin_x)); }
int GetY(int32_t, int) { return Result(static_cast<int32_t>(static_cast<int64_t>(S().cursor_y) - S().origin_y)); }
int GetAbsX(int32_t, int) { return Result(S().cursor_x); }
int GetAbsY(int32_t, int) { return Result(S().cursor_y); }
int IsOpen(int32_t, int) { return Result(Console().console_open); }
int GetFontSize(int32_t, int) { return Result(S().height); }
// Raises the flag only; this command moves no cursor. ResetTextLayer lowers it again.
int SkipTopNewline(int32_t, int) { Console().skip_top_newline = 1; return Result(0); }
// Pushes its string result itself, so it returns 0 without Result, which would add a second value.
int WindowText(int32_t, int) { engine::PushString(Console().window_text); return 0; }
int LineText(int32_t, int) { engine::PushString(Console().line_text); return 0; }
int VoiceNextMale(int32_t, int) { Console().next_voice_male = 1; return Result(0); }
// ResetTextLayer replaces this flag with the configured default rather than with 0.
int VoiceNextSkip(int32_t, int) { Console().next_voice_mute = 1; return Result(0); }

}  // namespace

void RegisterMessageWindowCommands() {
    constexpr auto O = engine::TBuiltinKind::kOrdinary;
    // The kind must fit how the handler treats the stack. Clear, open and close go through
    // FinishFirst and end their own call, so they are stack managing; the other handlers just push
    // one result. A new command that raises events in the same way needs this kind too.
    constexpr auto M = engine::TBuiltinKind::kStackManaging;
    static const engine::TBuiltinRow kRows[] = {
        {0x403960f8, "console_set", O, ConsoleSet},
        {0x5fdcccee, "console_color", O, ConsoleColor},
        {0x06b3c8ac, "console_font", O, ConsoleFont},
        {0xba81ef8d, "console_locate", O, ConsoleLocate},
        {0xf1f8a206, "console_set_pos", O, ConsoleSetPos},
        {0xb5a1e3c9, "console_clear", M, ConsoleClear},
        {0xa2743878, "console_open", M, ConsoleOpen},
        {0x979d1f16, "console_close", M, ConsoleClose},
        {0x30fa2a29, "console_nowait_on", O, NoWaitOn},
        {0x5c9ed743, "console_nowait_off", O, NoWaitOff},
        {0x5131e234, "console_get_x", O, GetX},
        {0xcc3e0342, "console_get_y", O, GetY},
        {0x0e42730d, "console_get_abs_x", O, GetAbsX},
        {0x934d927b, "console_get_abs_y", O, GetAbsY},
        {0x5b87a41d, "console_is_open", O, IsOpen},
        {0x82fd765b, "console_get_font_size", O, GetFontSize},
        {0x0542e1b7, "console_skip_top_newline", O, SkipTopNewline},
        {0x05ea6e4d, "message_get_window_text", O, WindowText},
        {0x8cfc4573, "message_get_line_text", O, LineText},
        {0xdf9f7749, "voice_next_male", O, VoiceNextMale},
        {0xaccf4004, "voice_next_skip", O, VoiceNextSkip},
    };
    engine::RegisterBuiltinRows(kRows);
}

}  // namespace graphics
