// How a piece of text is drawn: face, size, colours, shadow kind, the page
// and cursor, and for the message window its box. The free-text commands
// keep a stack of these per script thread; its top is the thread's style.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/vm/thread.h"

namespace graphics {

constexpr int kTextFaceSize = 32;

struct TTextStyle {
    char face[kTextFaceSize] = {};  // CP932, NUL-terminated
    int32_t proportional = 0;
    int32_t serif = 0;          // the face holds "明朝": drawn thickened
    int32_t height = 0;
    int32_t width = 0;          // width of a half-width character
    int32_t pitch = 0;          // line pitch
    int32_t colour = 0;         // 0x00BBGGRR
    int32_t shadow = -1;        // colour in bits 0-23, kind in bits 24-30; -1 none
    int32_t no_wait = 0;
    int32_t speed = -1;
    uint32_t page = 0;          // page handle (PageFromHandle)
    int32_t cursor_x = 0, cursor_y = 0;
    int32_t origin_x = 0, origin_y = 0;
    int32_t limit_w = 0, limit_h = 0;
    int32_t indent = 0;
    int32_t cache_match = 0;
    TTextStyle* next = nullptr;  // the style below on the thread's stack
};

// "ＭＳ ゴシック", 20 x 10, pitch 25, white, no shadow, 640 x 480.
TTextStyle DefaultTextStyle();

// Copies a face into the style's field, cut at a character boundary so a
// double-byte character is never split.
void SetStyleFace(TTextStyle* style, std::string_view face);
// 1 when the face holds "明朝" (whole characters).
int IsSerifFace(std::string_view face);

// Vertical writing (the definition key TATEGAKI set): text runs down the
// page in columns from right to left, with the faces' "@" variants.
bool IsVerticalWriting();
// A face as a style or cache is named in the current writing direction:
// in vertical writing "@" + face, added once, so an empty face (keep the
// face) and one that already begins with "@" stay as they are.
std::string WritingFace(std::string_view face);

// The thread's style: its stack's top, after pushing a default style on the
// front page when the stack is empty.
TTextStyle* ThreadTextStyle(engine::TScriptThread* thread);
void PushThreadTextStyle(engine::TScriptThread* thread);
void PopThreadTextStyle(engine::TScriptThread* thread);
int CountThreadTextStyles(const engine::TScriptThread* thread);
// Frees the stack; registered as a thread-reset hook.
void FreeThreadTextStyles(engine::TScriptThread* thread);
// Registers the reset hook once.
void InstallTextStyleHooks();

}  // namespace graphics
