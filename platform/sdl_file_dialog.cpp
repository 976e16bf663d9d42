// The save-file and open-file dialog of the SDL2 backend: an ImGui modal in
// the nested loop of the boxes, with the folder's subfolders and matching
// files, a name field and, when saving, an overwrite question.
#include <imgui.h>

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "platform/message_box.h"
#include "platform/sdl_internal.h"
#include "platform/sjis.h"

namespace platform::sdl {

namespace {

const char* U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }

struct Listing {
    std::vector<std::string> folders, files;  // UTF-8 names
};

// "*.bmp": the part after the last "." of the pattern, compared without
// regard to ASCII case.
bool MatchesPattern(const std::string& name, const std::string& pattern) {
    size_t dot = pattern.rfind('.');
    if (pattern == "*" || pattern == "*.*" || dot == std::string::npos) return true;
    std::string ext = pattern.substr(dot);
    return name.size() >= ext.size() && EqualNoCase(name.substr(name.size() - ext.size()), ext);
}

Listing ListFolder(const std::string& folder, const std::string& pattern) {
    Listing l;
    DIR* d = opendir(folder.c_str());
    if (!d) return l;
    while (dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name[0] == '.') continue;
        struct stat st;
        if (stat((folder + "/" + name).c_str(), &st) != 0) continue;
        if (S_ISDIR(st.st_mode)) l.folders.push_back(name);
        else if (MatchesPattern(name, pattern)) l.files.push_back(name);
    }
    closedir(d);
    std::sort(l.folders.begin(), l.folders.end());
    std::sort(l.files.begin(), l.files.end());
    return l;
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder == "/" ? "/" + name : folder + "/" + name;
}

struct DialogState {
    std::string folder;  // UTF-8, existing
    char name[1024] = {};
    Listing listing;
    std::string chosen;  // UTF-8 path once accepted
    bool focusName = true;
};

// Answers 1 when the path is accepted, 2 when cancelled, -1 while open.
int DrawDialog(DialogState& s, const TSaveFileRequest& r, SdlWindow* sw) {
    ImGui::TextUnformatted(s.folder.c_str());
    ImGui::Separator();
    ImGui::BeginChild("##files", ImVec2(460, 220), true);
    if (s.folder != "/" && ImGui::Selectable("..")) {
        size_t slash = s.folder.rfind('/');
        s.folder = slash == 0 ? "/" : s.folder.substr(0, slash);
        s.listing = ListFolder(s.folder, r.filter_pattern);
    }
    std::string enter;
    for (const auto& f : s.listing.folders)
        if (ImGui::Selectable((f + "/").c_str())) enter = f;
    for (const auto& f : s.listing.files)
        if (ImGui::Selectable(f.c_str())) {
            std::strncpy(s.name, f.c_str(), sizeof s.name - 1);
        }
    ImGui::EndChild();
    if (!enter.empty()) {
        s.folder = Join(s.folder, enter);
        s.listing = ListFolder(s.folder, r.filter_pattern);
    }
    ImGui::TextUnformatted(U8(u8"ファイル名:"));
    ImGui::SameLine();
    if (s.focusName) {
        ImGui::SetKeyboardFocusHere();
        s.focusName = false;
    }
    bool entered = ImGui::InputText("##name", s.name, sizeof s.name, ImGuiInputTextFlags_EnterReturnsTrue);
    ImGui::TextUnformatted(Cp932ToUtf8(r.filter_name).c_str());
    ImGui::Separator();
    bool ok = ImGui::Button(r.open ? U8(u8"開く(O)") : U8(u8"保存(S)"), ImVec2(100, 0)) || entered;
    ImGui::SameLine();
    if (ImGui::Button(U8(u8"キャンセル"), ImVec2(100, 0)) ||
        ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false)) {
        return 2;
    }
    if (!ok || s.name[0] == '\0') return -1;
    std::string name = s.name;
    // The default extension goes on a name that has none.
    if (!r.default_ext.empty() && name.find('.') == std::string::npos) name += "." + r.default_ext;
    std::string path = name[0] == '/' ? name : Join(s.folder, name);
    struct stat st;
    if (!r.open && stat(path.c_str(), &st) == 0) {
        std::string question = Utf8ToCp932(path + U8(u8" は既に存在します。\n上書きしますか？"));
        if (ImGuiMessageBox(sw, question, r.title, MB_YESNO | MB_ICONEXCLAMATION) != IDYES) return -1;
    }
    s.chosen = path;
    return 1;
}

}  // namespace

TSaveFileResult SaveFileDialog(SdlWindow* sw, const TSaveFileRequest& request) {
    DialogState s;
    s.folder = NearestExistingFolder(request.folder);
    std::string proposal = Cp932ToUtf8(request.file_name);
    std::strncpy(s.name, proposal.c_str(), sizeof s.name - 1);
    s.listing = ListFolder(s.folder, request.filter_pattern);
    int answer = ImGuiModal(sw, Cp932ToUtf8(request.title), [&] { return DrawDialog(s, request, sw); });
    if (answer != 1) return {TSaveFileOutcome::kCancelled, {}};
    // The caller gets CP932; a name that has no CP932 form cannot be used.
    auto cp932 = Utf8ToCp932Strict(s.chosen);
    if (!cp932) return {TSaveFileOutcome::kError, {}};
    return {TSaveFileOutcome::kChosen, *cp932};
}

}  // namespace platform::sdl
