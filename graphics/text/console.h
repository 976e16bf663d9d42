// The message window's state: its style, the pending text chunk the text
// opcodes fill, the control codes that change the window, the voice log,
// and the events the window raises for the scripts to pace and decorate
// text. Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/vm/value.h"
#include "graphics/text/text_style.h"

namespace graphics {

constexpr size_t kChunkSize = 1024;  // 1023 bytes of text and a NUL
constexpr size_t kMessageTextLimit = 2047;
constexpr int kVoiceLogSize = 20;

// Event keys of the message window.
enum : uint32_t {
    kEventWindowOpen = 0xf7a4c8d8,
    kEventWindowClose = 0x0d9b7f0e,
    kEventSpeakerName = 0x44a4ff72,
    kEventTextDrawn = 0x47bb540c,
    kEventNewLine = 0x04ae36bd,
    kEventPage = 0x20ce505d,
    kEventPageNoTitle = 0x7ee67053,
    kEventClear = 0x93b38a0b,
    kEventValues = 0xd3ca70e5,
    kEventText = 0xec771b85,
    kEventUnreadSkipped = 0x1a95282e,
};

struct TTextChunk {
    char text[kChunkSize] = {};
    int in_use = 0;
};

struct TVoiceLogEntry {
    int32_t top_y = 0;
    int32_t height = 0;
    int32_t open = 0;
    char voice[260] = {};
    char voice2[260] = {};
};

// The message window's style starts all zero (no shadow kind 0 is drawn
// until a script sets one, speed 0) unlike DefaultTextStyle.
inline TTextStyle ZeroTextStyle() {
    TTextStyle s;
    s.shadow = 0;
    s.speed = 0;
    return s;
}

struct TConsoleState {
    TTextStyle style = ZeroTextStyle();  // ConsoleStyle
    TTextStyle saved = ZeroTextStyle();  // the copy "o" keeps for "r"
    TTextChunk chunks[4];
    TTextChunk* pending = nullptr;
    int console_open = 0;
    int replay_mode = 0;
    int backlog_suppress = 0;
    int speech_mode = 0;
    int offset_mode = 0;
    int skip_top_newline = 0;
    int next_voice_male = 0;
    int next_voice_mute = 0;
    uint32_t text_op_memo = 0;  // code position, 0 none
    std::string line_text;      // MessageLineText
    std::string window_text;    // MessageWindowText
    TVoiceLogEntry voice_log[kVoiceLogSize];
    int voice_log_count = 0;
};
TConsoleState& Console();
// Back to the program's start (tests): style zeroed, nothing pending.
void ResetConsoleForTests();

// The calls the window makes into higher layers; every one defaults to
// doing nothing.
struct TMessageHooks {
    // Part of the script audio: plays a voice (loops, forced: switches not
    // consulted, male: the male-voice switch governs it, mute: play nothing).
    void (*start_voice)(const char* name, int loops, int forced, int male, int mute) = nullptr;
    // The backlog: a text entry and a control entry.
    void (*record_text)(std::string_view text) = nullptr;
    void (*record_control)(std::string_view control) = nullptr;
    // Tests: sees every event instead of the script hooks.
    void (*fire_event)(uint32_t key, std::span<const engine::TScriptValue> args) = nullptr;
};
void SetMessageHooks(const TMessageHooks& hooks);
const TMessageHooks& MessageHooks();

// Opcode 0x840: appends literal text to the pending chunk (a new one when
// none), cut at a character boundary when the chunk is full.
void AppendTextChunk(std::string_view text);
void FreePendingChunk();
std::string_view PendingText();

// New line: cursor x := origin x + indent, cursor y += line pitch; in
// vertical writing the columns run right to left: cursor x -= line pitch,
// cursor y := origin y + indent.
void ConsoleNewLine();
// Where a cleared window's text starts: the origin, or in vertical writing
// its top-right corner (origin x + limit w, origin y).
void CursorToHome(TTextStyle* style);
bool CursorAtHome(const TTextStyle& style);

// Raises a window event with its arguments (first argument first).
void FireMessageEvent(uint32_t key, const std::vector<engine::TScriptValue>& args);

// Runs one control string (after the replay, top-newline and recording
// rules); from_script: it came from an opcode or a command.
void RunTextControl(std::string_view control, int from_script);
// The voice_text command's "v<digit><name>": run as a control not from a
// script (so the user's voice switches govern it) and recorded, but
// ignored while a replay runs.
void RunVoiceTextControl(const char* control);
// Opcode 0x842: the control from its operand and the values on the stack.
void BuildTextControl(std::span<const uint8_t> operand);
// The text opcodes for RunHooks.text_opcode; 0x841 goes to `message`
// (SetMessageOpcode), answering 0 until it is set.
int TextOpcodeHook(uint16_t opcode, std::span<const uint8_t> operand);
void SetMessageOpcode(int (*message)(int rewind));

// Game reset: the pending chunk and the glyph page freed, SkipTopNewline,
// ConsoleOpen, BacklogSuppress and ReplayMode 0, NextVoiceMute from
// VOICESKIPDEF.
void ResetTextLayer();
int IsConsoleOpen();
int GetTextSpeedOverride();

// "message window": console_set ... voice_next_skip.
void RegisterMessageWindowCommands();

}  // namespace graphics
