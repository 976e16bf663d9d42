// The message window's control codes: built from the 0x842 opcode's operand
// and the values on the stack, or given by a command, then run.
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/config/settings.h"
#include "engine/debug/devtools.h"
#include "engine/library/args.h"
#include "engine/vm/engine_commands.h"
#include "engine/vm/hooks.h"
#include "engine/vm/thread.h"
#include "engine/vm/value.h"
#include "engine/vm/vm_clock.h"
#include "graphics/text/console.h"
#include "graphics/text/text_render.h"
#include "platform/sjis.h"

namespace graphics {

namespace {

// Gives no value for a character that is not a hexadecimal digit, which makes the whole field
// malformed.
std::optional<int32_t> Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return std::nullopt;
}

// Numeric field k ("0x" and eight hexadecimal digits at offset 1 + 10k).
std::optional<int32_t> Field(std::string_view code, int k) {
    // Field 0 starts at offset 1, field 1 at 11, field 3 at 31. Eight digits fill the 32 bits
    // exactly, so 0xffffffff reads back as -1.
    const size_t at = 1 + 10 * static_cast<size_t>(k);
    if (code.size() < at + 10 || code[at] != '0' || (code[at + 1] != 'x' && code[at + 1] != 'X')) return std::nullopt;
    uint32_t v = 0;
    for (size_t i = at + 2; i < at + 10; ++i) {
        auto d = Hex(code[i]);
        if (!d) return std::nullopt;
        v = (v << 4) | static_cast<uint32_t>(*d);
    }
    return static_cast<int32_t>(v);
}

// Fields 0..n-1, or nothing when any is missing or malformed (a damaged
// control, say from a save's backlog, is ignored).
std::optional<std::vector<int32_t>> Fields(std::string_view code, int n) {
    // All or nothing, so a control never changes half of its values. Text after the last field is
    // not looked at; the font control keeps its face name there.
    std::vector<int32_t> out;
    for (int k = 0; k < n; ++k) {
        auto f = Field(code, k);
        if (!f) return std::nullopt;
        out.push_back(*f);
    }
    return out;
}

}  // namespace

// The caller gives its values away: with a test hook they are released here after the call,
// otherwise they go onto the VM stack for the event. Do not release or use them afterwards.
void FireMessageEvent(uint32_t key, const std::vector<engine::TScriptValue>& args) {
    if (MessageHooks().fire_event) {
        MessageHooks().fire_event(key, args);
        for (auto v : args) engine::ReleaseValue(v);
        return;
    }
    // First argument on top: pushed last.
    for (auto it = args.rbegin(); it != args.rend(); ++it) engine::PushValue(*it);
    engine::FireHook(key, static_cast<int32_t>(args.size()), 0);
}

namespace {

void Fire(uint32_t key, const std::vector<engine::TScriptValue>& args) { FireMessageEvent(key, args); }

// UsesGlyphCache answers false at once while the flag is 0, so the flag has to be raised before
// face and size can be compared. The answer holds for the text scale of this moment; at scale 1 it
// is 0.
void RecomputeCacheMatch(TTextStyle* s) {
    s->cache_match = 1;
    s->cache_match = UsesGlyphCache(*s, TextScale()) ? 1 : 0;
}

// The window state is reset before the event is raised, so a handler already sees an empty window
// with the cursor at home.
void ClearWindow() {
    TConsoleState& c = Console();
    TTextStyle& s = c.style;
    for (auto& e : c.voice_log) e = TVoiceLogEntry();
    c.voice_log_count = 0;
    s.no_wait = 0;
    s.speed = -1;
    s.indent = 0;
    CursorToHome(&s);
    c.offset_mode = 0;
    c.line_text.clear();
    c.window_text.clear();
    Fire(kEventClear, {});
    engine::SetErrorPosText();
}

// The code is "v", a loop digit, then the name: "v2abc" plays "abc" with 2 loops, and anything but
// a digit there counts as 0. The next_voice values serve one voice control and are reset even when
// it was muted or too short.
void PlayVoice(std::string_view code, int from_script) {
    TConsoleState& c = Console();
    if (code.size() >= 2) {
        const int loops = (code[1] >= '0' && code[1] <= '9') ? code[1] - '0' : 0;
        const std::string name(code.substr(2));
        if (!c.next_voice_mute && MessageHooks().start_voice)
            MessageHooks().start_voice(name.c_str(), loops, from_script, c.next_voice_male, c.next_voice_mute);
    }
    c.next_voice_male = 0;
    c.next_voice_mute = engine::GetVoiceSkipDef();
}

// Runs one control by its first letter, so code must not be empty. A control with damaged fields
// changes nothing, and an unknown letter is ignored.
void Act(std::string_view code, int from_script) {
    TConsoleState& c = Console();
    TTextStyle& s = c.style;
    switch (code[0]) {
        case 'c':
            if (auto f = Fields(code, 2)) s.colour = (*f)[0], s.shadow = (*f)[1];
            break;
        case 'f': {
            auto f = Fields(code, 4);
            if (!f) break;
            // A field of -1 keeps the current value, except for the width, where it means half the
            // height. The height is therefore set first: 24 with width -1 gives 12.
            if ((*f)[0] != -1) s.height = (*f)[0];
            s.width = (*f)[1] != -1 ? (*f)[1] : s.height / 2;
            if ((*f)[2] != -1) s.pitch = (*f)[2];
            if ((*f)[3] != -1) s.proportional = (*f)[3];
            // One letter and four fields of ten make 41 characters. Fields has succeeded, so the
            // code is at least that long and the face may be empty, which keeps the current one.
            std::string_view face = code.substr(41);
            if (!face.empty()) {
                SetStyleFace(&s, face);
                s.serif = IsSerifFace(s.face);
            }
            // Comes last because the match depends on the face, width and height set above.
            RecomputeCacheMatch(&s);
            break;
        }
        case 'g': {
            auto f = Fields(code, 6);
            if (!f) break;
            std::vector<engine::TScriptValue> args;
            // Fields of -99 are left out and the later ones move up, so the number of event
            // arguments varies from 0 to 6.
            for (int32_t v : *f)
                if (v != -99) args.push_back(engine::MakeInt(v));
            Fire(kEventValues, args);
            break;
        }
        case 'l':
            if (auto f = Fields(code, 2)) s.cursor_x = (*f)[0], s.cursor_y = (*f)[1];
            break;
        case 'n':
        case 'N':
            // Both letters move the cursor and raise the event; "N" keeps the collected line text,
            // so the text goes on as one line.
            ConsoleNewLine();
            if (code[0] == 'n') c.line_text.clear();
            Fire(kEventNewLine, {});
            engine::AppendErrorPosText("\r\n");
            break;
        case 'o':
            if (auto f = Fields(code, 2)) {
                // The whole style is saved before the cursor moves, so "r" also undoes colour and
                // font changes made in between. There is one saved copy: a second "o" replaces it.
                c.saved = s;
                c.offset_mode = 1;
                s.cursor_x = static_cast<int32_t>(static_cast<int64_t>(s.cursor_x) + (*f)[0]);
                s.cursor_y = static_cast<int32_t>(static_cast<int64_t>(s.cursor_y) + (*f)[1]);
            }
            break;
        case 'p':
        case 'P':
            s.no_wait = 0;
            s.speed = -1;
            if (code[0] == 'p') engine::ShowScriptPosInTitle();
            Fire(code[0] == 'p' ? kEventPage : kEventPageNoTitle, {});
            break;
        case 'r':
            s = c.saved;
            // The restored flag was worked out when the style was saved, and the scale may have
            // changed since.
            RecomputeCacheMatch(&s);
            c.offset_mode = 0;
            break;
        case 's':
            if (auto f = Fields(code, 1)) s.speed = (*f)[0];
            break;
        case 't':
            // The wait is put on the current call frame as a wake time, and is passed over while
            // no_wait is set. "z" sets that; a page or clear control resets it.
            if (auto f = Fields(code, 1); f && !s.no_wait)
                if (engine::TCallFrame* frame = engine::CurrentFrame())
                    frame->wake_time = engine::AsDeadline(engine::GetVmTick() + static_cast<uint32_t>((*f)[0]));
            break;
        case 'v':
            PlayVoice(code, from_script);
            break;
        case 'w':
            ClearWindow();
            break;
        case 'x':
            Fire(kEventText, {engine::MakeString(std::string(code.substr(1)))});
            break;
        case 'z':
            s.no_wait = 1;
            break;
        default:
            break;
    }
}

// Writes just the ten characters that Field reads, so any 32-bit value survives the round trip; -1
// becomes 0xffffffff.
std::string HexField(int32_t v) {
    char b[16];
    std::snprintf(b, sizeof b, "0x%08x", static_cast<uint32_t>(v));
    return b;
}

// The value k cells below the top of the current frame (1 = top); an int 0
// below the frame's base.
engine::TScriptValue StackValue(int k) { return engine::library::Arg(k); }
int32_t StackInt(int k) { return engine::library::ArgInt(k); }

// Floats get six decimals, so 1.5 gives "1.500000"; the largest has 39 digits before the point,
// which fits the buffer. Types other than int, float and string give empty text.
std::string ValueText(const engine::TScriptValue& v) {
    char b[64];
    switch (v.type) {
        case engine::kTypeInt: std::snprintf(b, sizeof b, "%d", v.i); return b;
        case engine::kTypeFloat: std::snprintf(b, sizeof b, "%f", static_cast<double>(engine::BitsToFloat(v.bits))); return b;
        case engine::kTypeString: return std::string(engine::StringView(v.str));
        default: return "";
    }
}

// Pops values of the current frame only; a short stack at the frame's base
// gave int 0s and leaves the caller's cells alone.
void PopValues(int n) {
    engine::TCallFrame* f = engine::CurrentFrame();
    while (n-- > 0 && f && f->sp > f->base) engine::PopValue();
}

}  // namespace

// The gate that controls pass on their way to Act. During a replay those coming from the script
// are dropped, since the replay supplies its own.
void RunTextControl(std::string_view code, int from_script) {
    TConsoleState& c = Console();
    if (code.empty()) return;
    if (c.replay_mode && from_script) return;
    // The top of the window: the origin, or the top-right corner in
    // vertical writing, where a cleared window starts.
    const bool atOrigin = CursorAtHome(c.style);
    const bool skip = code[0] == 'n' && c.skip_top_newline && atOrigin;
    // Cleared by whichever control gets this far, so the flag can swallow only a newline that is
    // the very next control. A swallowed newline is not recorded.
    c.skip_top_newline = 0;
    if (skip) return;
    // Recorded before it runs, so whatever its events record comes after it.
    if (!c.replay_mode && !c.backlog_suppress && MessageHooks().record_control) MessageHooks().record_control(code);
    Act(code, from_script);
}

void RunVoiceTextControl(const char* control) {
    // A replay plays its voices from the recorded controls; a command met
    // while one runs would play and record the voice a second time.
    if (!control || Console().replay_mode) return;
    const std::string_view code(control);
    if (code.empty() || code[0] != 'v') return;
    RunTextControl(code, 0);
}

// Reads the operand up to its first zero byte. The letter decides how many stack values are turned
// into fields; the code is built completely before they are popped.
void BuildTextControl(std::span<const uint8_t> operand) {
    std::string_view op(reinterpret_cast<const char*>(operand.data()), operand.size());
    op = op.substr(0, op.find('\0'));
    if (op.empty()) return;
    std::string code;
    int pops = 0;
    switch (op[0]) {
        case 'c':
            code = "c" + HexField(StackInt(2)) + HexField(StackInt(1));
            pops = 2;
            break;
        case 'd': {
            // Text goes to the pending chunk instead of being run as a control. It is copied out
            // of the cell before the pop.
            std::string text = ValueText(StackValue(1));
            PopValues(1);
            AppendTextChunk(text);
            return;
        }
        case 'f': {
            // The face lies second from the top of the stack but goes last in the code, because
            // its length varies and the fields need fixed offsets.
            const std::string face = WritingFace(engine::library::ArgText(2));
            code = "f" + HexField(StackInt(5)) + HexField(StackInt(4)) + HexField(StackInt(3)) + HexField(StackInt(1)) +
                   face;
            pops = 5;
            break;
        }
        case 'g':
            code = "g";
            // From the deepest value to the top, so the value pushed first becomes field 0.
            for (int k = 6; k >= 1; --k) code += HexField(StackInt(k));
            pops = 6;
            break;
        case 'l':
        case 'o':
            code = std::string(1, op[0]) + HexField(StackInt(2)) + HexField(StackInt(1));
            pops = 2;
            break;
        case 's':
        case 't':
            code = std::string(1, op[0]) + HexField(StackInt(1));
            pops = 1;
            break;
        case 'x':
            code = "x" + std::string(engine::library::ArgText(1));
            pops = 1;
            break;
        case 'n':
            code = Console().speech_mode ? "N" : "n";
            break;
        default:
            // Other controls take nothing from the stack: all they need is in the operand, such as
            // the loop digit and name of a voice.
            code = std::string(op);
            break;
    }
    // The operands have to be gone before the control runs, because its events push their own
    // arguments onto the same stack.
    PopValues(pops);
    RunTextControl(code, 1);
}

}  // namespace graphics
