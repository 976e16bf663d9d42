// Dialogs of the SDL2 backend: a modal dialog is an ImGui modal in the
// nested loop of the boxes, its controls drawn where the template's layout
// put them; every user action goes through the shared actions of
// dialog_internal.h, so the procedure gets the system's messages.
#include <imgui.h>

#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/dialog_internal.h"
#include "platform/sdl_internal.h"
#include "platform/sjis.h"
#include "platform/textinput.h"
#include "platform/window.h"

namespace platform::sdl {

namespace {

using dialogs::Control;
using dialogs::Dialog;

// Cache of one dialog's picture textures, reused from frame to frame and shared with the pages
// drawn inside it. It owns what it holds, so it is passed by reference: a copy would destroy the
// same textures twice.
struct Textures {
    SDL_Renderer* renderer = nullptr;
    // An entry is null from its first lookup until its texture has been created.
    std::map<HWND, SDL_Texture*> byControl;
    // The edit that was given the keyboard for the dialog's focus, once.
    HWND keyboardGiven = nullptr;
    // This has to run while the renderer still exists, as SDL textures do not outlive the renderer
    // that made them.
    ~Textures() {
        for (auto& [_, t] : byControl) SDL_DestroyTexture(t);
    }
};

// The control's paint hook into its surface, shown as an image.
void DrawPainted(Dialog& d, Control& c, Textures& tex) {
    auto s = PaintDlgItem(d.hwnd, c.tmpl.id);
    if (!s || s->width <= 0 || s->height <= 0) return;
    // A reference into the map, so the texture created below is stored by plain assignment.
    SDL_Texture*& t = tex.byControl[c.hwnd];
    int tw = 0, th = 0;
    if (t) SDL_QueryTexture(t, nullptr, nullptr, &tw, &th);
    // The texture is kept while the size matches and only its pixels are refreshed. If a picture
    // goes from 32x32 to 48x32, the old texture is destroyed and a new one made.
    if (!t || tw != s->width || th != s->height) {
        if (t) SDL_DestroyTexture(t);
        t = SDL_CreateTexture(tex.renderer, SDL_PIXELFORMAT_BGR24, SDL_TEXTUREACCESS_STREAMING, s->width, s->height);
    }
    // After a failed creation the entry stays null, so the next frame tries again.
    if (!t) return;
    // The surface's stride is the pitch, so its rows may be longer than width * 3 bytes.
    SDL_UpdateTexture(t, nullptr, s->pixels.data(), s->stride);
    ImGui::Image(reinterpret_cast<ImTextureID>(t), ImVec2(static_cast<float>(s->width), static_cast<float>(s->height)));
}

// Draws the text line by line because ImGui has no centred text. Both left and the cursor are in
// window coordinates.
void CentredLines(const std::string& utf8, float left, float width) {
    // Lines as close as in one text, as the layout counts them.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    size_t pos = 0;
    // The <= lets the empty piece after a final newline count as a line: "a\n" gives "a" and then
    // "" at position 2, and an empty text gives one empty line.
    while (pos <= utf8.size()) {
        size_t end = utf8.find('\n', pos);
        if (end == std::string::npos) end = utf8.size();
        std::string line = utf8.substr(pos, end - pos);
        float tw = ImGui::CalcTextSize(line.c_str()).x;
        ImGui::SetCursorPosX(left + (width > tw ? (width - tw) / 2 : 0));
        ImGui::TextUnformatted(line.c_str());
        pos = end + 1;
    }
    ImGui::PopStyleVar();
}

// A list view: a table with its columns' widths, whole rows selectable; a
// double click activates a row, a right click is the list's.
void DrawList(Control& c, float w, float h, const std::function<void(std::function<void(Dialog&)>)>& later) {
    const int id = c.tmpl.id;
    // A table needs at least one column, so a list without any gets a single unnamed one of the
    // full width, which shows the first cell of each row.
    const int columns = static_cast<int>(std::max<size_t>(c.items.size(), 1));
    const ImGuiTableFlags flags = ImGuiTableFlags_Borders | ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY |
                                  ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingFixedFit;
    // EndTable may only be called when BeginTable answered true, hence the early return.
    if (!ImGui::BeginTable("##list", columns, flags, ImVec2(w, h))) return;
    // Keeps the header row in place while the rows scroll under it.
    ImGui::TableSetupScrollFreeze(0, 1);
    for (int k = 0; k < columns; ++k) {
        const bool has = static_cast<size_t>(k) < c.items.size();
        ImGui::TableSetupColumn(has ? Cp932ToUtf8(c.items[k].first).c_str() : "", ImGuiTableColumnFlags_WidthFixed,
                                has ? static_cast<float>(c.items[k].second) : w);
    }
    ImGui::TableHeadersRow();
    for (size_t r = 0; r < c.rows.size(); ++r) {
        ImGui::TableNextRow();
        for (int k = 0; k < columns; ++k) {
            ImGui::TableSetColumnIndex(k);
            // A row with fewer cells than there are columns shows blanks for the rest.
            const std::string cell = static_cast<size_t>(k) < c.rows[r].size() ? Cp932ToUtf8(c.rows[r][k]) : "";
            if (k == 0) {
                const int row = static_cast<int>(r);
                // ImGui shows only what stands before "##" but uses the whole string as the ID, so
                // two rows that both begin with "abc" stay apart as "abc##row0" and "abc##row1".
                const std::string label = cell + "##row" + std::to_string(r);
                // Only the first column holds a Selectable; it spans all the columns, so a click
                // on any cell of the row arrives here.
                if (ImGui::Selectable(label.c_str(), row == c.selection,
                                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowDoubleClick)) {
                    if (ImGui::IsMouseDoubleClicked(0)) later([id, row](Dialog& l) { dialogs::UserActivateRow(l, id, row); });
                    else later([id, row](Dialog& l) { dialogs::UserSelectRow(l, id, row); });
                }
                // Asks about the item submitted last, so it has to follow the Selectable directly.
                // The row under the mouse is not passed on.
                if (ImGui::IsItemClicked(1)) later([id](Dialog& l) { dialogs::UserRightClickList(l, id); });
            } else {
                ImGui::TextUnformatted(cell.c_str());
            }
        }
    }
    ImGui::EndTable();
}

// Draws the dialog's controls at base (and its visible pages inside it);
// the user's one action of this frame goes into *act.
void DrawControls(Dialog& d, ImVec2 base, Textures& tex, std::function<void()>* act) {
    // The actions keep this handle and not the reference d, which may be gone by the time they
    // run.
    HWND dialog = d.hwnd;
    for (size_t i = 0; i < d.controls.size(); ++i) {
        Control& c = d.controls[i];
        // A skipped control still uses up its index, so the ImGui IDs of the others do not shift
        // when one is hidden or shown.
        if (!IsWindow(c.hwnd) || !IsWindowVisible(c.hwnd)) continue;
        const int id = c.tmpl.id;
        const float x = base.x + static_cast<float>(c.rect.left), y = base.y + static_cast<float>(c.rect.top);
        const float w = static_cast<float>(c.rect.Width()), h = static_cast<float>(c.rect.Height());
        // The index is part of each ID below, so fixed labels such as "##e" or "##list" can repeat
        // within one dialog.
        ImGui::PushID(static_cast<int>(i));
        ImGui::SetCursorPos(ImVec2(x, y));
        // Kept in a local so that BeginDisabled and EndDisabled always pair up.
        bool disabled = !IsWindowEnabled(c.hwnd);
        if (disabled) ImGui::BeginDisabled();
        std::string label = Cp932ToUtf8(GetWindowText(c.hwnd));
        // Wraps an action so that it finds the dialog again when it runs, and does nothing if the
        // dialog is gone. There is one slot: when two controls report in the same frame, the one
        // drawn later replaces the earlier.
        auto later = [&](std::function<void(Dialog&)> f) {
            *act = [dialog, f] {
                if (Dialog* live = dialogs::Find(dialog)) f(*live);
            };
        };
        // A control with a paint hook is shown as its picture whatever its kind, and a left click
        // on it counts as a click on the control. Tabs are excepted and go through the switch.
        if (c.paint && c.tmpl.kind != DialogControlKind::kTab) {
            DrawPainted(d, c, tex);
            if (ImGui::IsItemClicked(0)) later([id](Dialog& l) { dialogs::UserClick(l, id); });
        } else {
            switch (c.tmpl.kind) {
                case DialogControlKind::kButton:
                    // The suffix keeps the ID from being empty when the button has no text.
                    if (ImGui::Button((label + "##b").c_str(), ImVec2(w, h)))
                        later([id](Dialog& l) { dialogs::UserClick(l, id); });
                    break;
                case DialogControlKind::kCheck: {
                    // ImGui toggles only this local copy. The mark shown is read again from
                    // c.check in the next frame, so it changes only if the click action changed it
                    // there.
                    bool v = c.check == BST_CHECKED;
                    if (ImGui::Checkbox((label + "##c").c_str(), &v))
                        later([id](Dialog& l) { dialogs::UserClick(l, id); });
                    break;
                }
                case DialogControlKind::kRadio:
                    if (ImGui::RadioButton((label + "##r").c_str(), c.check == BST_CHECKED))
                        later([id](Dialog& l) { dialogs::UserClick(l, id); });
                    break;
                case DialogControlKind::kText:
                    if (c.tmpl.center) {
                        CentredLines(label, x, w);
                    } else {
                        // The wrap position is the right edge in window coordinates, not a width:
                        // x = 10 and w = 100 wrap at 110.
                        ImGui::PushTextWrapPos(x + w);
                        ImGui::TextUnformatted(label.c_str());
                        ImGui::PopTextWrapPos();
                    }
                    break;
                case DialogControlKind::kIcon: {
                    ImVec2 p = ImGui::GetCursorScreenPos();
                    ImDrawList* dl = ImGui::GetWindowDrawList();
                    dl->AddRectFilled(p, ImVec2(p.x + w, p.y + h), IM_COL32(40, 90, 170, 255), 6.0f);
                    dl->AddRectFilled(ImVec2(p.x + w * 0.3f, p.y + h * 0.3f), ImVec2(p.x + w * 0.7f, p.y + h * 0.7f),
                                      IM_COL32(250, 250, 250, 255), 3.0f);
                    // Draw list calls take up no room in the layout; the Dummy claims the icon's
                    // area.
                    ImGui::Dummy(ImVec2(w, h));
                    break;
                }
                case DialogControlKind::kLink: {
                    // One line, centred, blue and underlined.
                    float tw = ImGui::CalcTextSize(label.c_str()).x;
                    // Text wider than the control starts at its left edge instead of being
                    // centred.
                    float left = x + (w > tw ? (w - tw) / 2 : 0);
                    ImGui::SetCursorPosX(left);
                    ImVec2 p = ImGui::GetCursorScreenPos();
                    ImGui::TextColored(ImVec4(0, 0, 1, 1), "%s", label.c_str());
                    float lineH = ImGui::GetTextLineHeight();
                    if (!label.empty())
                        ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y + lineH), ImVec2(p.x + tw, p.y + lineH),
                                                            IM_COL32(0, 0, 255, 255));
                    // The underline is no ImGui item, so this click test and the hover test below
                    // still refer to the text.
                    if (ImGui::IsItemClicked(0)) later([id](Dialog& l) { dialogs::UserClick(l, id); });
                    if (ImGui::IsItemHovered()) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
                    break;
                }
                case DialogControlKind::kGroup: {
                    ImGui::TextUnformatted(label.c_str());
                    // Taken after the caption, so the cursor is already below it and the rule runs
                    // under the text across the control's width.
                    ImVec2 p = ImGui::GetCursorScreenPos();
                    ImGui::GetWindowDrawList()->AddLine(ImVec2(p.x, p.y), ImVec2(p.x + w, p.y),
                                                        IM_COL32(150, 150, 150, 255));
                    break;
                }
                case DialogControlKind::kEdit: {
                    std::string utf8 = Cp932ToUtf8(label);
                    // Room for three UTF-8 bytes per character and the final zero: a limit of 10
                    // gives 31 bytes, no limit gives 4096 * 3 + 1 = 12289.
                    size_t room = (c.limit ? c.limit : 4096) * 3 + 1;
                    // A text already longer than that still fits, since the copy below does no
                    // check of its own. InputText edits this buffer in place and cannot grow it.
                    std::vector<char> buf(std::max(room, utf8.size() + 1), '\0');
                    std::copy(utf8.begin(), utf8.end(), buf.begin());
                    ImGui::SetNextItemWidth(w);
                    // The field with the dialog's focus is ready for typing
                    // as the dialog opens, as a Windows dialog's is.
                    if (GetFocus() == c.hwnd && tex.keyboardGiven != c.hwnd) {
                        // Applies to the next item submitted, so it must come before InputText.
                        ImGui::SetKeyboardFocusHere();
                        // Without this the field would take the keyboard back in every frame and
                        // the user could not move to another one.
                        tex.keyboardGiven = c.hwnd;
                    }
                    // True in each frame in which the text was edited. The whole text is sent,
                    // copied into a string because buf is gone when the action runs.
                    if (ImGui::InputText("##e", buf.data(), buf.size())) {
                        std::string typed = Utf8ToCp932(buf.data());
                        later([id, typed](Dialog& l) { dialogs::UserSetText(l, id, typed); });
                    }
                    break;
                }
                case DialogControlKind::kCombo: {
                    // With no valid selection, such as -1, the closed box is blank.
                    std::string preview =
                        c.selection >= 0 && static_cast<size_t>(c.selection) < c.items.size()
                            ? Cp932ToUtf8(c.items[c.selection].first)
                            : std::string();
                    ImGui::SetNextItemWidth(w);
                    if (ImGui::BeginCombo("##cb", preview.c_str())) {
                        for (size_t k = 0; k < c.items.size(); ++k) {
                            // The index after "##" keeps entries with equal texts apart.
                            std::string item = Cp932ToUtf8(c.items[k].first) + "##" + std::to_string(k);
                            if (ImGui::Selectable(item.c_str(), static_cast<int>(k) == c.selection)) {
                                int index = static_cast<int>(k);
                                later([id, index](Dialog& l) { dialogs::UserSelect(l, id, index); });
                            }
                        }
                        ImGui::EndCombo();
                    }
                    break;
                }
                case DialogControlKind::kSlider: {
                    int v = c.position;
                    ImGui::SetNextItemWidth(w);
                    // v starts from the stored position in every frame, so a drag goes on properly
                    // only if the action stores the new value.
                    bool moved = ImGui::SliderInt("##s", &v, c.rangeMin, c.rangeMax);
                    // Letting go can come in a frame without movement, so it is tested separately.
                    // The flag tells the action whether the drag is over.
                    bool released = ImGui::IsItemDeactivatedAfterEdit();
                    if (moved || released)
                        later([id, v, released](Dialog& l) { dialogs::UserSlide(l, id, v, released); });
                    break;
                }
                case DialogControlKind::kTab: {
                    // Tabs that do not fit go on to a further row, as the
                    // system's multi-line tab control puts them.
                    float rowLeft = x;
                    for (size_t k = 0; k < c.items.size(); ++k) {
                        const std::string text = Cp932ToUtf8(c.items[k].first);
                        const float tw = ImGui::CalcTextSize(text.c_str()).x + 2 * ImGui::GetStyle().FramePadding.x;
                        // With x = 0, w = 200, tabs 90 wide and a spacing of 8, the second tab
                        // ends at 98 + 90 = 188 and stays on the row; the third would end at 196 +
                        // 90 = 286 and starts a new one.
                        if (k && rowLeft + tw <= x + w) {
                            ImGui::SameLine();
                        } else if (k) {
                            ImGui::SetCursorPosX(x);
                            rowLeft = x;
                        }
                        rowLeft += tw + ImGui::GetStyle().ItemSpacing.x;
                        bool selected = static_cast<int>(k) == c.selection;
                        // The selected tab wears the pressed button's colour. The selection cannot
                        // change before the matching pop, because a click only stores an action.
                        if (selected) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
                        std::string item = Cp932ToUtf8(c.items[k].first) + "##t" + std::to_string(k);
                        if (ImGui::Button(item.c_str())) {
                            int index = static_cast<int>(k);
                            later([id, index](Dialog& l) { dialogs::UserSelectTab(l, id, index); });
                        }
                        if (selected) ImGui::PopStyleColor();
                    }
                    // Draw lists work in screen coordinates while x and y are window ones, so the
                    // window's position is added and its scrolling taken off. The frame's top edge
                    // lies 24 below the control's top.
                    ImVec2 wp = ImGui::GetWindowPos();
                    ImGui::GetWindowDrawList()->AddRect(
                        ImVec2(wp.x + x, wp.y + y + 24 - ImGui::GetScrollY()),
                        ImVec2(wp.x + x + w, wp.y + y + h - ImGui::GetScrollY()), IM_COL32(150, 150, 150, 255));
                    break;
                }
                // Without a paint hook there is nothing to show; only the space is reserved.
                case DialogControlKind::kOwner: ImGui::Dummy(ImVec2(w, h)); break;
                case DialogControlKind::kList: DrawList(c, w, h, later); break;
            }
        }
        if (disabled) ImGui::EndDisabled();
        ImGui::PopID();
    }
    // Pages of this dialog (a tab control's), drawn where they were placed.
    for (Dialog* page : dialogs::AllDialogs()) {
        if (!page->page || page->owner != dialog || !IsWindowVisible(page->hwnd)) continue;
        RECT r;
        GetWindowRect(page->hwnd, &r);
        // A page numbers its controls from 0 as its owner does, so the page's own ID keeps the two
        // sets apart.
        ImGui::PushID(page);
        // The page shares the owner's action slot, but its actions carry the page's handle and so
        // reach the page's procedure. The recursion covers pages within pages too.
        DrawControls(*page, ImVec2(base.x + static_cast<float>(r.left), base.y + static_cast<float>(r.top)), tex, act);
        ImGui::PopID();
    }
}

// Answers -1 while the dialog stays open. Keys go to it only when it has
// the keyboard (a modal one always does).
int DrawDialog(HWND dialog, Textures& tex, bool keys = true) {
    // A dialog that is gone or has ended is not drawn at all; the answer 1 reports it as finished.
    Dialog* d = dialogs::Find(dialog);
    if (!d || d->ended) return 1;
    // Taken before the Dummy, which moves the cursor. The Dummy gives the ImGui window the size of
    // the client area, and the controls are then placed over it from this base.
    ImVec2 base = ImGui::GetCursorPos();
    RECT client;
    GetClientRect(dialog, &client);
    ImGui::Dummy(ImVec2(static_cast<float>(client.right), static_cast<float>(client.bottom)));
    std::function<void()> act;
    // Frames get a border: the light style's white fields vanish on the
    // popup's white otherwise.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 1.0f);
    DrawControls(*d, base, tex, &act);
    ImGui::PopStyleVar();
    // The input method is shared with the rest of the program, so it is stopped only when
    // IsTextInputEnabled() does not ask for it.
    ImGuiIO& io = ImGui::GetIO();
    // The edit fields take text from the input method while focused.
    if (io.WantTextInput) SDL_StartTextInput();
    else if (!IsTextInputEnabled()) SDL_StopTextInput();
    // A control's action goes first: Enter, Escape or a right click in the same frame is then
    // dropped. Of these three the first match wins, and a key held down does not repeat.
    if (!act) {
        // Without the keyboard, the right click on the dialog is left out as well.
        if (!keys) {
        } else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
            ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false))
            act = [dialog] {
                if (Dialog* l = dialogs::Find(dialog)) dialogs::UserKey(*l, VK_RETURN);
            };
        else if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false))
            act = [dialog] {
                if (Dialog* l = dialogs::Find(dialog)) dialogs::UserKey(*l, VK_ESCAPE);
            };
        else if (ImGui::IsMouseClicked(1) && ImGui::IsWindowHovered(ImGuiHoveredFlags_ChildWindows)) {
            ImVec2 m = ImGui::GetMousePos(), wp = ImGui::GetWindowPos();
            // From screen to dialog coordinates: a mouse at 350 in a window at 200 with a base of
            // 8 gives 142.
            int mx = static_cast<int>(m.x - wp.x - base.x), my = static_cast<int>(m.y - wp.y - base.y);
            act = [dialog, mx, my] {
                if (Dialog* l = dialogs::Find(dialog)) dialogs::UserRightClick(*l, mx, my);
            };
        }
    }
    // The action runs after the drawing: it may change or end the dialog.
    if (act) act();
    // The action may have destroyed the dialog, so the old pointer must not be used any more.
    d = dialogs::Find(dialog);
    return !d || d->ended ? 1 : -1;
}

// Climbs from the dialog through its parents to the nearest window that has ImGui, and falls back
// on the main window. The result may be null, which RunDialog checks.
SdlWindow* HostOf(HWND dialog) {
    for (HWND w = dialog; w; w = GetParent(w))
        if (SdlWindow* sw = Find(w); sw && sw->ownsImGui) return sw;
    return MainSdlWindow();
}

// Pages are left out because DrawControls draws them inside their owner.
bool ShownModeless(const Dialog* d) { return !d->modal && !d->page && IsWindowVisible(d->hwnd); }

// Outlives the frames so that modeless dialogs keep their textures; DrawModelessDialogs drops the
// entries of dialogs that no longer exist.
std::map<HWND, std::unique_ptr<Textures>> g_modelessTextures;

}  // namespace

bool AnyModelessDialog() {
    for (Dialog* d : dialogs::AllDialogs())
        if (ShownModeless(d)) return true;
    return false;
}

// Uses the same test as DrawModelessDialogs, so it is true exactly when that function would find
// something to draw for this window.
bool HasModelessDialogs(SdlWindow* sw) {
    for (Dialog* d : dialogs::AllDialogs())
        if (ShownModeless(d) && HostOf(d->hwnd) == sw) return true;
    return false;
}

// Runs within an ImGui frame of sw. Drawing a dialog also runs the user's action for it, so the
// set of dialogs can change during the loop.
void DrawModelessDialogs(SdlWindow* sw) {
    // Textures of dialogs that are gone go first.
    for (auto it = g_modelessTextures.begin(); it != g_modelessTextures.end();)
        it = dialogs::Find(it->first) ? std::next(it) : g_modelessTextures.erase(it);
    // Each is looked up again: a procedure may close another on the way.
    std::vector<HWND> shown;
    for (Dialog* d : dialogs::AllDialogs())
        if (ShownModeless(d) && HostOf(d->hwnd) == sw) shown.push_back(d->hwnd);
    for (HWND dialog : shown) {
        if (!dialogs::Find(dialog) || !IsWindowVisible(dialog)) continue;
        // The lookup creates an empty slot for a new dialog; the renderer is set once, when the
        // slot is filled.
        auto& tex = g_modelessTextures[dialog];
        if (!tex) {
            tex = std::make_unique<Textures>();
            tex->renderer = sw->renderer;
        }
        ImGuiIO& io = ImGui::GetIO();
        // The handle in the ID keeps two dialogs with the same caption from sharing one ImGui
        // window.
        std::string id = Cp932ToUtf8(GetWindowText(dialog)) + "##dlg" + std::to_string(reinterpret_cast<uintptr_t>(dialog));
        ImGuiWindowFlags flags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_AlwaysAutoResize;
        if (sw->record == dialog) {
            // Its own window: the native caption is its title.
            ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_Always);
            ImGui::SetNextWindowSize(io.DisplaySize, ImGuiCond_Always);
            flags = ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove;
        } else {
            // Centred by its middle point, and only when it appears, so the user can move it
            // afterwards.
            ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Appearing,
                                    ImVec2(0.5f, 0.5f));
        }
        // ImGui clears this when the title bar's close button is pressed. A dialog in its own
        // window has no such button and passes null instead.
        bool open = true;
        // Begin answers false when nothing of the window shows, for example when it is collapsed,
        // but End is due either way. DrawDialog's answer is not needed here: a destroyed dialog is
        // noticed by the lookups.
        if (ImGui::Begin(id.c_str(), sw->record == dialog ? nullptr : &open, flags))
            DrawDialog(dialog, *tex, ImGui::IsWindowFocused(ImGuiFocusedFlags_RootAndChildWindows));
        ImGui::End();
        // Handled after End, since closing may destroy the dialog, and looked up again because its
        // own action may have done so already.
        if (!open)
            if (Dialog* l = dialogs::Find(dialog)) dialogs::UserClose(*l);
    }
}

void RunDialog(HWND dialog) {
    Dialog* d = dialogs::Find(dialog);
    if (!d) return;
    SdlWindow* sw = HostOf(dialog);
    // Each of these means that the modal could not be seen or answered, and waiting for it would
    // block the caller.
    if (!sw || !ImGuiActive() || !sw->ownsImGui || !sw->record->visible || sw->record->minimized) {
        // Nowhere to draw it: it ends as nobody's answer would.
        std::fprintf(stderr, "dialog %s: no window to show it in; cancelled\n", d->tmpl->name.c_str());
        dialogs::Cancel(*d);
        return;
    }
    // Lives on the stack for the whole modal; the drawing lambda refers to it, so it must stay
    // until ImGuiModal returns.
    Textures tex;
    tex.renderer = sw->renderer;
    // Read once, so a caption changed while the dialog is open does not reach the modal's title.
    std::string caption = Cp932ToUtf8(GetWindowText(dialog));
    ImGuiModal(
        sw, caption, [&] { return DrawDialog(dialog, tex); },
        [dialog] {
            if (Dialog* l = dialogs::Find(dialog)) dialogs::UserClose(*l);
        });
    // An edit field may have had the keyboard in the last frame, and no further DrawDialog call
    // comes to switch text input off.
    if (!IsTextInputEnabled()) SDL_StopTextInput();
}

}  // namespace platform::sdl
