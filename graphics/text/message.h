// Opcode 0x841: shows the pending chunk one line piece per run, raising an
// event after each so the script paces the text.
#pragma once

#include <string_view>

#include "graphics/pages/page.h"
#include "graphics/text/text_style.h"

namespace graphics {

// Runs one step of showing the pending chunk; rewind is the size of the
// instruction that runs it (2 for the opcode). Answers 1 and moves the
// current frame's code position back by rewind, before any event, while
// there is work left; 0 when nothing is pending.
int Message(int rewind);

// Tests: widths and drawing without fonts.
struct TMessageLayoutHooks {
    int (*width)(void* ctx, std::string_view ch) = nullptr;
    int64_t (*render)(const TTextStyle& style, TPage* page, std::string_view text, TRect* out) = nullptr;
};
void SetMessageLayoutHooks(const TMessageLayoutHooks& hooks);

// The speech markers of the current chunk (tests).
struct TMessageMarkers {
    bool opened = false;
    bool closed = false;
    bool bracket_tracking = false;
};
const TMessageMarkers& CurrentMessageMarkers();

// Sets Message as the 0x841 handler.
void InstallMessageOpcode();

}  // namespace graphics
