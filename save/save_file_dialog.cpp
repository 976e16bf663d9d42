/*
 * Lets the player pick a save file through the platform's dialog and hands the path to the slot
 * code through two installed hooks. Text for the dialog and the chosen path are CP932; the path
 * returned to callers is converted to UTF-8 for the file functions. The folder of the last
 * accepted choice is kept between calls, shared by saving and loading. The wrappers turn a cancel
 * or an error alike into an empty string.
 */
#include "save/save_file_dialog.h"

#include <cstdio>
#include <ctime>

#include "engine/system/mainwindow.h"
#include "engine/system/msgbox.h"
#include "engine/system/windowutil.h"
#include "platform/clock.h"
#include "platform/file_dialog.h"
#include "platform/sjis.h"
#include "save/slot_hooks.h"

namespace save {

namespace {

// The name field holds 259 characters; a chosen path of 192 or more is
// refused (both counted in CP932 bytes).
constexpr size_t kNameBuffer = 259;
constexpr size_t kPathLimit = 192;

std::string Sjis(const char8_t* text) { return platform::Utf8ToCp932(reinterpret_cast<const char*>(text)); }

struct TReplacement {
    char ascii;
    char lead, trail;
};
// Characters a file name cannot hold (or that read badly in one) and their
// full-width forms.
constexpr TReplacement kReplacements[] = {
    {'\\', '\x81', '\x8F'}, {'/', '\x81', '\x5E'}, {':', '\x81', '\x46'}, {',', '\x81', '\x43'},
    {';', '\x81', '\x47'},  {'*', '\x81', '\x96'}, {'?', '\x81', '\x48'}, {'\'', '\x81', '\x68'},
    {'<', '\x81', '\x83'},  {'>', '\x81', '\x84'}, {'|', '\x81', '\x62'},
};

std::string g_folder;
void (*g_resetInput)() = nullptr;

std::string TwoDigits(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// Cuts text to at most `limit` bytes, never inside a character.
void CutAt(std::string& text, size_t limit) {
    size_t end = 0;
    while (end < text.size()) {
        const size_t next = end + platform::CharLength(text, end);
        // With limit 259 and only two-byte characters, the 130th would end at byte 260, so the
        // text is cut to 258.
        if (next > limit) break;
        end = next;
    }
    text.resize(end);
}

std::string ChooseSave(const std::string& title) {
    std::string out;
    return RunSaveFileDialog(out, 1, title) == 0 ? out : std::string();
}

std::string ChooseOpen() {
    std::string out;
    return RunSaveFileDialog(out, 0, std::string()) == 0 ? out : std::string();
}

}  // namespace

std::string SaveDefaultName(const std::string& title, int64_t localTime) {
    std::string head;
    for (size_t i = 0; i < title.size();) {
        const size_t n = platform::CharLength(title, i);
        if (n == 2 && title.compare(i, 2, "\x87\x86") == 0) break;
        head.append(title, i, n);
        i += n;
    }
    const std::time_t t = static_cast<std::time_t>(localTime);
    std::tm tm{};
    localtime_r(&t, &tm);
    // tm_year counts from 1900 and tm_mon from 0: 5 March 2024, 09:07 has 124 and 2, and gives
    // （24年03月05日 09時07分）.sav after the head.
    const std::string name = head + Sjis(u8"（") + TwoDigits(tm.tm_year % 100) + Sjis(u8"年") +
                             TwoDigits(tm.tm_mon + 1) + Sjis(u8"月") + TwoDigits(tm.tm_mday) + Sjis(u8"日 ") +
                             TwoDigits(tm.tm_hour) + Sjis(u8"時") + TwoDigits(tm.tm_min) + Sjis(u8"分）.sav");
    std::string out;
    // Enough for the worst case, where each single byte becomes a two-byte character.
    out.reserve(name.size() * 2);
    for (size_t i = 0; i < name.size();) {
        const size_t n = platform::CharLength(name, i);
        bool replaced = false;
        // Only single-byte characters are looked up: a trail byte can equal a backslash, as in 表
        // (95 5C), and replacing it would break the character.
        if (n == 1) {
            for (const TReplacement& r : kReplacements)
                if (name[i] == r.ascii) {
                    out += r.lead;
                    out += r.trail;
                    replaced = true;
                    break;
                }
        }
        if (!replaced) out.append(name, i, n);
        i += n;
    }
    // Cut last, because the replacements can make the name longer.
    CutAt(out, kNameBuffer);
    return out;
}

int RunSaveFileDialog(std::string& out, int save, const std::string& title) {
    // Filled in only while empty, so later dialogs open in the folder chosen before.
    if (g_folder.empty()) g_folder = platform::CurrentFolderCp932() + "/savedata";
    engine::RunPreDialogHook();
    engine::EnableIme();
    platform::TSaveFileRequest request;
    request.title = save ? Sjis(u8"データに名前を指定してセーブ") : Sjis(u8"データの名前を指定してロード");
    request.filter_name = Sjis(u8"ゲームデータ (*.sav)");
    request.filter_pattern = "*.sav";
    request.default_ext = "sav";
    request.folder = g_folder;
    if (save) request.file_name = SaveDefaultName(title, platform::GetWallClock());
    const platform::TSaveFileResult result = save ? platform::GetSaveFileName(engine::GetMainWindow(), request)
                                                  : platform::GetOpenFileName(engine::GetMainWindow(), request);
    // Undoes EnableIme before the outcome is looked at, so each return below leaves the IME off
    // and the input reset.
    engine::DisableIme();
    if (g_resetInput) g_resetInput();
    if (result.outcome == platform::TSaveFileOutcome::kError) {
        engine::ShowErrorBox("%s", Sjis(u8"エラーです").c_str());
        return 1;
    }
    // A cancel answers 1 like an error but shows no box. `out` is untouched unless the answer is
    // 0.
    if (result.outcome != platform::TSaveFileOutcome::kChosen || result.path.empty()) return 1;
    // Measured before the conversion, since the same path is often longer in UTF-8: 191 CP932
    // bytes pass, 192 do not.
    if (result.path.size() >= kPathLimit) {
        engine::ShowErrorBox("%s", Sjis(u8"ファイル名が長すぎます").c_str());
        return 1;
    }
    // The path is for the file functions: its on-disk form.
    auto disk = platform::Cp932ToUtf8Strict(result.path);
    if (!disk) {
        engine::ShowErrorBox("%s", Sjis(u8"エラーです").c_str());
        return 1;
    }
    // Remembered only once the path has passed the checks, and kept in CP932, the form the next
    // request takes.
    g_folder = platform::FolderOfChosenPath(result.path);
    out = *disk;
    return 0;
}

// Empty until a dialog has been run; the reference follows later changes of the folder.
const std::string& SaveDialogFolder() { return g_folder; }

// Null removes the hook; the dialog then skips that step.
void SetSaveDialogResetInputHook(void (*hook)()) { g_resetInput = hook; }

void InstallSaveFileDialogs() {
    SlotHooks().run_save_file_dialog = ChooseSave;
    SlotHooks().run_open_file_dialog = ChooseOpen;
}

// With the folder empty, the next dialog starts in "savedata" under the current folder again.
void ResetSaveFileDialogsForTests() { g_folder.clear(); }

}  // namespace save
