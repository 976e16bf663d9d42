// The ImGui layer of the main window: a Japanese font found through
// fontconfig with every CP932 character in its glyph range, and message
// boxes drawn as modals in a nested loop.
#include <fontconfig/fontconfig.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>
#include <imgui_impl_sdlrenderer.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <string>
#include <vector>

#include "platform/menu.h"
#include "platform/message_box.h"
#include "platform/sdl_internal.h"
#include "platform/sdl_test.h"
#include "platform/sjis.h"

namespace platform::sdl {

namespace {

bool g_active = false;
bool g_fontLoaded = false;
// The font's glyph atlas is built on a worker the first time the menu band
// needs it, so the first frames of a game are not held up; a box waits for it.
std::thread g_fontThread;
std::atomic<bool> g_fontReady{false};
SdlWindow* g_owner = nullptr;
ImVector<ImWchar> g_ranges;
std::function<void(int)> g_boxLoopHook;

struct OpenBox {
    std::string text, caption, id;
    UINT flags;
    int answer = -1;
    // A modal of another kind (a file dialog): draws its body inside the
    // popup and answers -1 while it stays open.
    std::function<int()> body;
    std::function<void()> onClose;
};
std::vector<OpenBox*> g_boxes;
std::vector<SDL_Scancode> g_downThisFrame;
std::vector<SDL_Event> g_heldUps;
int g_boxSerial = 0;

const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

// Every character CP932 has, as Unicode code points, for the glyph range.
void BuildCp932Ranges() {
    std::string all;
    for (int c = 0x20; c < 0x7F; ++c) all.push_back(static_cast<char>(c));
    for (int c = 0xA1; c <= 0xDF; ++c) all.push_back(static_cast<char>(c));
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
        if (lead > 0x9F && lead < 0xE0) continue;
        for (int trail = 0x40; trail <= 0xFC; ++trail) {
            if (trail == 0x7F) continue;
            all.push_back(static_cast<char>(lead));
            all.push_back(static_cast<char>(trail));
        }
    }
    std::string utf8 = Cp932ToUtf8(all);
    ImFontGlyphRangesBuilder builder;
    builder.AddText(utf8.c_str(), utf8.c_str() + utf8.size());
    builder.AddChar(0x30FB);  // the middle dot the boxes may use
    builder.BuildRanges(&g_ranges);
}

std::string FindJapaneseFont(int* index) {
    std::string path;
    *index = 0;
    // A configuration of our own, so the process-wide one (which the text
    // renderer may use) is left alone and ours is freed afterwards.
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return path;
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("sans-serif:lang=ja"));
    if (!pattern) {
        FcConfigDestroy(config);
        return path;
    }
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    if (match) {
        FcChar8* file = nullptr;
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
            path = reinterpret_cast<const char*>(file);
        int i = 0;
        if (FcPatternGetInteger(match, FC_INDEX, 0, &i) == FcResultMatch) *index = i;
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return path;
}

// The font is loaded the first time ImGui draws, not at start-up: most runs
// never open a box.
void LoadFontNow();

void StartFontLoad() {
    if (g_fontLoaded) return;
    g_fontLoaded = true;
    // Nothing on the main thread touches the atlas until g_fontReady.
    g_fontThread = std::thread([] {
        LoadFontNow();
        ImGui::GetIO().Fonts->Build();
        g_fontReady = true;
    });
}

void LoadFont() {
    StartFontLoad();
    if (g_fontThread.joinable()) g_fontThread.join();
}

void LoadFontNow() {
    ImGuiIO& io = ImGui::GetIO();
    int index = 0;
    std::string file = FindJapaneseFont(&index);
    if (!file.empty()) {
        BuildCp932Ranges();
        ImFontConfig config;
        config.FontNo = index;
        config.OversampleH = 1;
        config.OversampleV = 1;
        io.Fonts->TexDesiredWidth = 4096;
        if (!io.Fonts->AddFontFromFileTTF(file.c_str(), 16.0f, &config, g_ranges.Data)) file.clear();
    }
    if (file.empty()) {
        std::fprintf(stderr, "no Japanese font found through fontconfig; boxes use ImGui's own font\n");
        io.Fonts->AddFontDefault();
    }
}

void Buttons(UINT flags, std::vector<std::pair<int, const char*>>* out) {
    switch (flags & MB_TYPEMASK) {
        case MB_OKCANCEL: *out = {{IDOK, "OK"}, {IDCANCEL, U8(u8"キャンセル")}}; break;
        case MB_YESNO: *out = {{IDYES, U8(u8"はい(Y)")}, {IDNO, U8(u8"いいえ(N)")}}; break;
        case MB_YESNOCANCEL: *out = {{IDYES, U8(u8"はい(Y)")}, {IDNO, U8(u8"いいえ(N)")}, {IDCANCEL, U8(u8"キャンセル")}}; break;
        case MB_RETRYCANCEL: *out = {{IDRETRY, U8(u8"再試行(R)")}, {IDCANCEL, U8(u8"キャンセル")}}; break;
        case MB_ABORTRETRYIGNORE: *out = {{IDABORT, U8(u8"中止(A)")}, {IDRETRY, U8(u8"再試行(R)")}, {IDIGNORE, U8(u8"無視(I)")}}; break;
        default: *out = {{IDOK, "OK"}}; break;
    }
}

void DrawBox(OpenBox& box) {
    if (!ImGui::IsPopupOpen(box.id.c_str())) ImGui::OpenPopup(box.id.c_str());
    ImGuiIO& io = ImGui::GetIO();
    ImGui::SetNextWindowPos(ImVec2(io.DisplaySize.x * 0.5f, io.DisplaySize.y * 0.5f), ImGuiCond_Always,
                            ImVec2(0.5f, 0.5f));
    // A box keeps a margin; a dialog (a body of its own) may use the whole
    // height of a small game's window.
    const float room = box.body ? 1.0f : 0.9f;
    ImGui::SetNextWindowSizeConstraints(ImVec2(200, 0), ImVec2(io.DisplaySize.x * room, io.DisplaySize.y * room));
    bool open = true;
    if (!ImGui::BeginPopupModal(box.id.c_str(), box.onClose ? &open : nullptr,
                                ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings)) {
        // The close box closed the popup: it opens again next frame unless
        // the owner of the modal ends it.
        if (!open && box.onClose) box.onClose();
        return;
    }
    if (box.body) {
        box.answer = box.body();
        if (box.answer >= 0) ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
        return;
    }
    ImGui::PushTextWrapPos(io.DisplaySize.x * 0.8f);
    ImGui::TextUnformatted(box.text.c_str());
    ImGui::PopTextWrapPos();
    ImGui::Separator();
    std::vector<std::pair<int, const char*>> buttons;
    Buttons(box.flags, &buttons);
    for (size_t i = 0; i < buttons.size(); ++i) {
        if (i) ImGui::SameLine();
        std::string label = std::string(buttons[i].second) + "##" + std::to_string(buttons[i].first);
        if (ImGui::Button(label.c_str(), ImVec2(100, 0))) box.answer = buttons[i].first;
    }
    // Enter takes the default button, Esc the answer that backs out.
    size_t def = (box.flags & MB_DEFBUTTON2) && buttons.size() > 1 ? 1 : 0;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Enter), false) ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_KeyPadEnter), false))
        box.answer = buttons[def].first;
    if (ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        int back = DefaultBoxAnswer(box.flags);
        for (auto& b : buttons)
            if (b.first == back) box.answer = back;
    }
    if (box.answer >= 0) ImGui::CloseCurrentPopup();
    ImGui::EndPopup();
}

}  // namespace

bool StartImGui(SdlWindow* sw) {
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;  // nothing of ImGui's is written to the game folder
    io.LogFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsLight();
    if (!ImGui_ImplSDL2_InitForSDLRenderer(sw->window) || !ImGui_ImplSDLRenderer_Init(sw->renderer)) {
        ImGui::DestroyContext();
        return false;
    }
    g_active = true;
    g_owner = sw;
    return true;
}

void StopImGui() {
    if (g_fontThread.joinable()) g_fontThread.join();
    if (!g_active) return;
    ImGui_ImplSDLRenderer_Shutdown();
    ImGui_ImplSDL2_Shutdown();
    ImGui::DestroyContext();
    g_active = false;
    g_fontLoaded = false;
    g_fontReady = false;
    g_owner = nullptr;
    g_boxes.clear();
}

bool ImGuiActive() { return g_active; }

void ImGuiEvent(const SDL_Event& e) {
    // Only while ImGui draws something that takes input.
    if (!g_active || (g_boxes.empty() && !AnyModelessDialog())) return;
    // This ImGui reads keys as held or not at each frame: a release that
    // follows its press before the next frame waits for that frame, so a
    // quick tap is not lost.
    if (e.type == SDL_KEYDOWN) g_downThisFrame.push_back(e.key.keysym.scancode);
    if (e.type == SDL_KEYUP) {
        for (SDL_Scancode sc : g_downThisFrame)
            if (sc == e.key.keysym.scancode) {
                g_heldUps.push_back(e);
                return;
            }
    }
    ImGui_ImplSDL2_ProcessEvent(&e);
}

// The status strip along the bottom of the client area.
void DrawStatusStrip(SdlWindow* sw) {
    Window* w = sw->record;
    int band = MenuBand(w);
    float top = static_cast<float>(band + w->clientHeight - w->statusStrip);
    ImGui::SetNextWindowPos(ImVec2(0, top), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(static_cast<float>(w->clientWidth), static_cast<float>(w->statusStrip)),
                             ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(4, 2));
    ImGui::Begin("##statusstrip", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoBringToFrontOnFocus);
    std::string text = Cp932ToUtf8(w->statusText);
    ImGui::TextUnformatted(text.c_str());
    ImGui::End();
    ImGui::PopStyleVar(2);
}

void DrawImGui(SdlWindow* sw) {
    if (!g_active || sw != g_owner) return;
    bool strip = sw->record->statusStrip > 0;
    // Shown as a display (full screen) the revealed band keeps its plain face:
    // ImGui's frame does not follow the display's scaling.
    bool menu = sw->record->hasMenu && GetMenu(sw->record) && !MainShownAsDisplay(sw);
    bool dialogs = HasModelessDialogs(sw);
    if (g_boxes.empty() && !strip && !menu && !dialogs) return;
    if (g_boxes.empty() && !strip && !dialogs) {
        // The band alone: its plain face until the font is there.
        StartFontLoad();
        if (!g_fontReady) return;
    }
    LoadFont();
    ImGui_ImplSDLRenderer_NewFrame();
    ImGui_ImplSDL2_NewFrame();
    ImGui::NewFrame();
    if (strip) DrawStatusStrip(sw);
    if (menu) DrawMenu(sw);
    if (dialogs) DrawModelessDialogs(sw);
    if (!g_boxes.empty()) DrawBox(*g_boxes.back());  // only the newest box takes answers
    ImGui::Render();
    ImGui_ImplSDLRenderer_RenderDrawData(ImGui::GetDrawData());
    g_downThisFrame.clear();
    auto ups = std::move(g_heldUps);
    g_heldUps.clear();
    for (auto& e : ups) ImGui_ImplSDL2_ProcessEvent(&e);
}

bool BoxOpen() { return !g_boxes.empty(); }

bool FontLoading() { return g_fontLoaded && !g_fontReady && g_fontThread.joinable(); }

namespace {

int RunModal(SdlWindow* sw, OpenBox& box) {
    g_boxes.push_back(&box);
    // The nested loop: posted messages, paint and timers go on; input goes
    // to the box only.
    for (int turn = 0; box.answer < 0; ++turn) {
        if (!core::ModalLoopTurn()) {
            box.answer = DefaultBoxAnswer(box.flags);  // the program is quitting
            break;
        }
        if (g_boxLoopHook) g_boxLoopHook(turn);
        if (!Find(sw->record)) {
            box.answer = DefaultBoxAnswer(box.flags);
            break;
        }
        Render(sw, true);
        if (box.answer < 0) SDL_WaitEventTimeout(nullptr, 10);
    }
    g_boxes.pop_back();
    sw->framePending = true;
    return box.answer;
}

}  // namespace

int ImGuiMessageBox(SdlWindow* sw, const std::string& text, const std::string& caption, UINT flags) {
    OpenBox box;
    box.text = Cp932ToUtf8(text);
    box.caption = Cp932ToUtf8(caption);
    box.id = (box.caption.empty() ? std::string(" ") : box.caption) + "##box" + std::to_string(++g_boxSerial);
    box.flags = flags;
    return RunModal(sw, box);
}

int ImGuiModal(SdlWindow* sw, const std::string& titleUtf8, std::function<int()> body,
               std::function<void()> onClose) {
    OpenBox box;
    box.caption = titleUtf8;
    box.id = (titleUtf8.empty() ? std::string(" ") : titleUtf8) + "##modal" + std::to_string(++g_boxSerial);
    box.flags = MB_OKCANCEL;
    box.body = std::move(body);
    box.onClose = std::move(onClose);
    return RunModal(sw, box);
}

}  // namespace platform::sdl

namespace platform::sdltest {
void SetBoxLoopHook(std::function<void(int)> hook) { sdl::g_boxLoopHook = std::move(hook); }
bool BoxOpen() { return sdl::BoxOpen(); }
}  // namespace platform::sdltest
