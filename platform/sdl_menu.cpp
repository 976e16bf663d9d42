// The menu band and its open popups, drawn with ImGui's draw lists over the
// SDL window, and the mouse on them: hits are tested against what the last
// frame drew, and go to the menu loop (platform/menu_loop.cpp).
#include <imgui.h>

#include <algorithm>
#include <utility>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/sdl_internal.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace platform::sdl {

namespace {

// The rectangle of one drawn entry. Depth 0 is the bar and 1 upwards the popups; index is the
// entry's place in its own list, separators counted, as in the menu loop's selection.
struct Hit {
    int depth, index;
    float x0, y0, x1, y1;
    bool popup;
};
// Filled by DrawMenu in drawing order and searched backwards by MenuMouse. Pointers into it last
// until the next DrawMenu clears it.
std::vector<Hit> g_hits;
int g_frames = 0;  // frames still to draw after a mouse change over the menu

constexpr ImU32 kFace = IM_COL32(240, 240, 240, 255);
constexpr ImU32 kText = IM_COL32(0, 0, 0, 255);
constexpr ImU32 kGrey = IM_COL32(150, 150, 150, 255);
constexpr ImU32 kSelect = IM_COL32(0, 120, 215, 255);
constexpr ImU32 kSelectText = IM_COL32(255, 255, 255, 255);
constexpr ImU32 kBorder = IM_COL32(130, 130, 130, 255);

// The label with its mnemonic underlined.
void Label(ImDrawList* dl, float x, float y, std::string_view text, ImU32 colour) {
    std::string label = Cp932ToUtf8(MenuLabel(text));
    dl->AddText(ImVec2(x, y), colour, label.c_str());
    // What follows the tab is the shortcut, which has no mnemonic.
    std::string_view raw = text.substr(0, text.find('\t'));
    for (size_t i = 0; i < raw.size(); i += CharLength(raw, i)) {
        // A lone & at the very end marks nothing.
        if (raw[i] != '&' || i + 1 >= raw.size()) continue;
        // A doubled & is no mnemonic: this step and the loop's own pass over both.
        if (raw[i + 1] == '&') {
            ++i;
            continue;
        }
        // The line's start is measured on the text before the mark, put through MenuLabel as the
        // drawn label was. For "E&xit" that is "E", so the line lies under the x.
        std::string before = Cp932ToUtf8(MenuLabel(raw.substr(0, i)));
        std::string ch = Cp932ToUtf8(raw.substr(i + 1, CharLength(raw, i + 1)));
        float x0 = x + ImGui::CalcTextSize(before.c_str()).x;
        float x1 = x0 + ImGui::CalcTextSize(ch.c_str()).x;
        float base = y + ImGui::GetFontSize();
        dl->AddLine(ImVec2(x0, base), ImVec2(x1, base), colour);
        // The first mnemonic alone is underlined.
        return;
    }
}

float Width(std::string_view cp932) {
    std::string s = Cp932ToUtf8(cp932);
    return ImGui::CalcTextSize(s.c_str()).x;
}

}  // namespace

void DrawMenu(SdlWindow* sw) {
    // Cleared before the early return, so a window without a visible band leaves no old rectangles
    // to click on.
    g_hits.clear();
    Window* w = sw->record;
    int band = MenuBand(w);
    const std::vector<TMenuItem>* bar = GetMenuItems(GetMenu(w));
    if (band <= 0 || !bar) return;
    const TMenuLoopView& view = MenuLoopView();
    // The loop serves one window at a time; another window's bar is drawn without a selection or
    // popups.
    bool active = view.active && view.hwnd == w;
    ImDrawList* dl = ImGui::GetForegroundDrawList();
    float font = ImGui::GetFontSize();
    dl->AddRectFilled(ImVec2(0, 0), ImVec2(static_cast<float>(w->clientWidth), static_cast<float>(band)), kFace);
    float x = 2;
    float textY = (band - font) / 2;
    // The left edges of the bar's entries, needed later to place the first popup.
    std::vector<float> barX;
    for (size_t i = 0; i < bar->size(); ++i) {
        const TMenuItem& item = (*bar)[i];
        // The 14 pixels are 7 on either side of the label, matching the x + 7 it is drawn at.
        float width = Width(MenuLabel(item.text)) + 14;
        bool selected = active && view.sel[0] == static_cast<int>(i);
        if (selected) dl->AddRectFilled(ImVec2(x, 0), ImVec2(x + width, static_cast<float>(band)), kSelect);
        Label(dl, x + 7, textY, item.text, selected ? kSelectText : item.greyed ? kGrey : kText);
        // Greyed entries are recorded too; what a click on them does is left to the menu loop.
        g_hits.push_back({0, static_cast<int>(i), x, 0, x + width, static_cast<float>(band), item.popup});
        barX.push_back(x);
        x += width;
    }
    if (!active) return;
    // The open popups, each beside the entry that opened it.
    const std::vector<TMenuItem>* items = bar;
    // Where the next popup goes: first below the band, then as set at the end of each pass.
    float px = 0, py = static_cast<float>(band);
    // Follows the selection down: sel[depth - 1] is the entry whose popup is drawn at this depth,
    // and sel[depth] the one highlighted in it.
    for (size_t depth = 1; depth < view.sel.size(); ++depth) {
        int parent = view.sel[depth - 1];
        // No selection, an index outside the list or an entry without a popup ends the chain.
        if (parent < 0 || parent >= static_cast<int>(items->size()) || !(*items)[parent].popup) break;
        if (depth == 1) px = barX[parent];
        items = &(*items)[parent].items;
        float labelW = 0, shortW = 0;
        for (const auto& it : *items) {
            labelW = std::max(labelW, Width(MenuLabel(it.text)));
            shortW = std::max(shortW, Width(MenuShortcut(it.text)));
        }
        float rowH = font + 6, sepH = 7;
        // 24 pixels for the check mark, the label, a 24-pixel gap and the shortcut if any row has
        // one, then 24 for the arrow. A label of 100 and a shortcut of 40 make 212; without
        // shortcuts it is 148.
        float width = 24 + labelW + (shortW > 0 ? 24 + shortW : 0) + 24;
        float height = 4;
        for (const auto& it : *items) height += it.separator ? sepH : rowH;
        // Moved up when it would run off the bottom: 300 high at 400 on a display of 600 starts at
        // 300. One taller than the display starts at 0.
        float top = std::min(py, std::max(0.0f, ImGui::GetIO().DisplaySize.y - height));
        dl->AddRectFilled(ImVec2(px, top), ImVec2(px + width, top + height), kFace);
        dl->AddRect(ImVec2(px, top), ImVec2(px + width, top + height), kBorder);
        float y = top + 2;
        // The next popup overlaps this one by 2 pixels and starts level with the selected row,
        // once that row is reached below.
        float nextX = px + width - 2, nextY = top;
        for (size_t i = 0; i < items->size(); ++i) {
            const TMenuItem& it = (*items)[i];
            // A separator takes up an index but gets no rectangle, so it can be neither hovered
            // nor clicked.
            if (it.separator) {
                dl->AddLine(ImVec2(px + 4, y + sepH / 2), ImVec2(px + width - 4, y + sepH / 2), kBorder);
                y += sepH;
                continue;
            }
            bool selected = view.sel[depth] == static_cast<int>(i);
            if (selected) {
                dl->AddRectFilled(ImVec2(px + 2, y), ImVec2(px + width - 2, y + rowH), kSelect);
                if (it.popup) nextY = y;
            }
            ImU32 colour = selected ? kSelectText : it.greyed ? kGrey : kText;
            if (it.checked) {
                float cx = px + 8, cy = y + rowH / 2;
                dl->AddLine(ImVec2(cx, cy), ImVec2(cx + 3, cy + 4), colour, 2);
                dl->AddLine(ImVec2(cx + 3, cy + 4), ImVec2(cx + 10, cy - 4), colour, 2);
            }
            Label(dl, px + 24, y + 3, it.text, colour);
            std::string shortcut = MenuShortcut(it.text);
            if (!shortcut.empty()) {
                std::string s = Cp932ToUtf8(shortcut);
                dl->AddText(ImVec2(px + 24 + labelW + 24, y + 3), colour, s.c_str());
            }
            if (it.popup) dl->AddText(ImVec2(px + width - 16, y + 3), colour, ">");
            g_hits.push_back({static_cast<int>(depth), static_cast<int>(i), px, y, px + width, y + rowH, it.popup});
            y += rowH;
        }
        px = nextX;
        py = nextY;
    }
}

// Each call that returns true from the countdown uses up one frame, so asking more than once per
// frame shortens it.
bool MenuNeedsFrames() {
    if (MenuLoopActive()) return true;
    static bool loading = false;
    // One more frame when the font arrives, so the labels appear.
    if (FontLoading()) {
        loading = true;
        return false;
    }
    // True once after loading ends, then the flag is down again.
    if (std::exchange(loading, false)) return true;
    if (g_frames > 0) {
        --g_frames;
        return true;
    }
    return false;
}

// Returns true when the menu has taken the event and the window should not see it. While this
// window's menu is open, that includes events other than the mouse's.
bool MenuMouse(SdlWindow* sw, const SDL_Event& e) {
    Window* w = sw->record;
    int band = MenuBand(w);
    bool active = MenuLoopActive() && MenuLoopView().hwnd == w;
    float mx = 0, my = 0;
    if (e.type == SDL_MOUSEMOTION) mx = static_cast<float>(e.motion.x), my = static_cast<float>(e.motion.y);
    else if (e.type == SDL_MOUSEBUTTONDOWN || e.type == SDL_MOUSEBUTTONUP)
        mx = static_cast<float>(e.button.x), my = static_cast<float>(e.button.y);
    else return active;
    // Shown as a display (full screen) the band is the display manager's.
    if (!active && (band <= 0 || my >= band || MainShownAsDisplay(sw))) return false;
    // Every such event restarts the count, so the drawing outlasts the last one by a few frames.
    g_frames = 3;
    // The pointer's moves still reach the window (its position is tracked).
    if (!active && e.type == SDL_MOUSEMOTION) return false;
    const Hit* hit = nullptr;
    // The deepest popup lies on top.
    for (auto it = g_hits.rbegin(); it != g_hits.rend(); ++it)
        if (mx >= it->x0 && mx < it->x1 && my >= it->y0 && my < it->y1) {
            hit = &*it;
            break;
        }
    if (e.type == SDL_MOUSEMOTION) {
        // Between entries the selection stays as it was.
        if (active && hit) MenuLoopHover(hit->depth, hit->index);
        return true;
    }
    // Releases and the other buttons are swallowed, so the window gets no release for a press it
    // never saw.
    if (e.type != SDL_MOUSEBUTTONDOWN || e.button.button != SDL_BUTTON_LEFT) return true;
    if (!active) {
        if (hit && hit->depth == 0) {
            // Copied out because the queued action runs later, when g_hits may have been rebuilt
            // and hit would dangle.
            int index = hit->index;
            bool popup = hit->popup;
            core::QueueInputAction([w, index, popup] {
                // The window may have been destroyed while the action waited.
                if (!IsWindow(w)) return;
                if (popup) TrackMenuBar(w, index, true);
                else ChooseBarItem(w, index);  // an item on the bar is chosen by this click
            });
        }
        return true;
    }
    // A click on no rectangle, outside the menu for instance, closes it.
    if (hit) MenuLoopClick(hit->depth, hit->index);
    else MenuLoopCancel();
    return true;
}

}  // namespace platform::sdl
