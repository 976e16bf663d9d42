/*
 * Builds default styles and keeps each script thread's styles as a linked stack of heap nodes,
 * with the head stored in the thread's text_styles. A push links a new node in front, a pop
 * unlinks and deletes one, and the thread-reset hook pops until the stack is empty. The face
 * helpers step through CP932 text by whole characters.
 */
#include "graphics/text/text_style.h"

#include <cstring>

#include "engine/config/settings.h"
#include "graphics/screen/present.h"
#include "platform/sjis.h"

namespace graphics {

namespace {

// ＭＳ ゴシック
constexpr const char kDefaultFace[] = "\x82\x6c\x82\x72\x20\x83\x53\x83\x56\x83\x62\x83\x4e";
// 明朝
constexpr const char kSerifWord[] = "\x96\xbe\x92\xa9";

TTextStyle* Top(const engine::TScriptThread* thread) { return static_cast<TTextStyle*>(thread->text_styles); }

}  // namespace

TTextStyle DefaultTextStyle() {
    TTextStyle s;
    SetStyleFace(&s, kDefaultFace);
    s.height = 20;
    s.width = 10;
    s.pitch = 25;
    s.colour = 0x00FFFFFF;
    s.shadow = -1;
    s.speed = -1;
    s.limit_w = 640;
    s.limit_h = 480;
    return s;
}

void SetStyleFace(TTextStyle* style, std::string_view face) {
    size_t n = 0;
    while (n < face.size()) {
        size_t len = platform::CharLength(face, n);
        // The last byte is kept for the NUL, so 31 bytes can be used: after fifteen double-byte
        // characters n is 30 and a sixteenth would end at 32, so it is dropped. A NUL inside the
        // input also ends the copy.
        if (n + len > kTextFaceSize - 1 || face[n] == 0) break;
        n += len;
    }
    std::memset(style->face, 0, sizeof style->face);
    std::memcpy(style->face, face.data(), n);
}

int IsSerifFace(std::string_view face) {
    return platform::FindText(face, kSerifWord) != std::string_view::npos ? 1 : 0;
}

bool IsVerticalWriting() { return engine::GetTategaki() != 0; }

std::string WritingFace(std::string_view face) {
    if (!IsVerticalWriting() || face.empty() || face[0] == '@') return std::string(face);
    return "@" + std::string(face);
}

void PushThreadTextStyle(engine::TScriptThread* thread) {
    auto* s = new TTextStyle(DefaultTextStyle());
    // The default style leaves page at 0, so a pushed style gets its target here.
    s->page = PageHandle(GetFrontPage());
    s->next = Top(thread);
    thread->text_styles = s;
}

TTextStyle* ThreadTextStyle(engine::TScriptThread* thread) {
    if (!thread) return nullptr;
    if (!thread->text_styles) PushThreadTextStyle(thread);
    return Top(thread);
}

void PopThreadTextStyle(engine::TScriptThread* thread) {
    TTextStyle* top = Top(thread);
    if (!top) return;
    // The link is read before the delete because it lives in the node being freed.
    thread->text_styles = top->next;
    delete top;
}

int CountThreadTextStyles(const engine::TScriptThread* thread) {
    int n = 0;
    for (const TTextStyle* s = Top(thread); s; s = s->next) ++n;
    return n;
}

void FreeThreadTextStyles(engine::TScriptThread* thread) {
    while (thread->text_styles) PopThreadTextStyle(thread);
}

void InstallTextStyleHooks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    engine::AddThreadResetHook(FreeThreadTextStyles);
}

}  // namespace graphics
