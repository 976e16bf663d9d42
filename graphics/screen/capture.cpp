/*
 * Saves what the window shows of the front page as a BMP file, and asks the user for the paths of
 * captures and text files. CaptureScreen builds a proposed name, gets a path from AskForSavePath,
 * has WriteCaptureBmp write the pixels and then stores the folder for the next capture. Names and
 * chosen paths are handled in CP932 and converted to UTF-8 just before they leave as disk paths.
 * The input reset hook and the write limit are file-wide state set from outside.
 */
#include "graphics/screen/capture.h"

#include <cstdio>
#include <ctime>
#include <vector>

#include "engine/config/deffile.h"
#include "engine/config/registry.h"
#include "engine/config/settings.h"
#include "engine/files/archive.h"
#include "engine/files/atomic_file.h"
#include "engine/system/mainwindow.h"
#include "engine/system/msgbox.h"
#include "engine/system/sysinfo.h"
#include "engine/system/windowutil.h"
#include "graphics/pages/page.h"
#include "graphics/screen/present.h"
#include "platform/clock.h"
#include "platform/file_dialog.h"
#include "platform/sjis.h"

namespace graphics {

namespace {

// "画面の保存(キャプチャ)"
constexpr const char* kCaptureTitle = "\x89\xE6\x96\xCA\x82\xCC\x95\xDB\x91\xB6(\x83L\x83\x83\x83v\x83`\x83\x83)";
// "テキストの保存"
constexpr const char* kTextTitle = "\x83" "e\x83L\x83X\x83g\x82\xCC\x95\xDB\x91\xB6";
// "ファイル名が長すぎます"
constexpr const char* kNameTooLong = "\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xAA\x92\xB7\x82\xB7\x82\xAC\x82\xDC\x82\xB7";
// "エラーです"
constexpr const char* kError = "\x83G\x83\x89\x81[\x82\xC5\x82\xB7";
// "%s(%s年%s月%s日 %s時%s分%s秒).bmp"
constexpr const char* kProposal = "%s(%s\x94N%s\x8C\x8E%s\x93\xFA %s\x8E\x9E%s\x95\xAA%s\x95" "b).bmp";

// The dialog's path buffer held 260 characters, and a path of 192 or more
// was refused.
constexpr size_t kPathLimit = 192;
constexpr size_t kPathBuffer = 260;

void (*ResetInputHook)() = nullptr;
// A negative value switches the limit off; 0 already fails the first write, the 54-byte header.
int64_t WriteLimit = -1;

// Low byte first, whatever the machine's own byte order, because BMP fields are little-endian.
// PutU32 builds on this with the low half first: 0x12345678 becomes 78 56 34 12.
void PutU16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    PutU16(out, v & 0xFFFF);
    PutU16(out, v >> 16);
}

// Pads but never cuts: 7 gives "07" and 123 gives "123", so a caller reduces the year first.
std::string TwoDigits(int v) {
    char b[16];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// The common part of both dialogs: IME on and the pre-dialog hook before,
// the refusals after, IME off and the input reset whatever happened.
// Answers the chosen host path in CP932, or "" (a box said why when it
// was an error).
std::string AskForSavePath(const platform::TSaveFileRequest& request) {
    engine::EnableIme();
    engine::RunPreDialogHook();
    platform::TSaveFileResult result = platform::GetSaveFileName(engine::GetMainWindow(), request);
    std::string path;
    if (result.outcome == platform::TSaveFileOutcome::kChosen) {
        // The larger limit must be tested first, or the branch for 192 would catch it. A path of
        // 192 to 259 bytes is reported as too long; 260 and more, or an empty one, gets the
        // general error. Sizes are CP932 bytes, so a double-byte character counts as two.
        if (result.path.size() >= kPathBuffer || result.path.empty()) {
            engine::ShowErrorBox("%s", kError);
        } else if (result.path.size() >= kPathLimit) {
            engine::ShowErrorBox("%s", kNameTooLong);
        } else {
            path = result.path;
        }
    } else if (result.outcome == platform::TSaveFileOutcome::kError) {
        engine::ShowErrorBox("%s", kError);
    }
    engine::DisableIme();
    if (ResetInputHook) ResetInputHook();
    return path;
}

}  // namespace

std::string CaptureFileName(const std::string& base, int64_t localTime) {
    const std::time_t t = static_cast<std::time_t>(localTime);
    std::tm tm{};
    localtime_r(&t, &tm);
    char name[512];
    // tm_year counts from 1900 and tm_mon from 0: in March 2024 they are 124 and 2, which print as
    // "24" and "03".
    std::snprintf(name, sizeof name, kProposal, base.c_str(), TwoDigits(tm.tm_year % 100).c_str(),
                  TwoDigits(tm.tm_mon + 1).c_str(), TwoDigits(tm.tm_mday).c_str(), TwoDigits(tm.tm_hour).c_str(),
                  TwoDigits(tm.tm_min).c_str(), TwoDigits(tm.tm_sec).c_str());
    std::string out = name;
    // A title may hold separators; the proposal is one file name. Whole
    // characters: ソ keeps its trail byte 0x5C.
    for (size_t i = 0; i < out.size(); i += platform::CharLength(out, i))
        if (out[i] == '/' || out[i] == '\\') out[i] = '_';
    return out;
}

int WriteCaptureBmp(const std::string& path) {
    TPage* page = GetFrontPage();
    if (!page || page->is8bit) return 1;
    TRect r;
    GetVisiblePageRect(&r);
    // Clipped to the page: a shake or origin beyond it leaves nothing.
    int x0 = r.x < 0 ? 0 : r.x, y0 = r.y < 0 ? 0 : r.y;
    int x1 = r.x + r.w > page->width ? page->width : r.x + r.w;
    int y1 = r.y + r.h > page->height ? page->height : r.y + r.h;
    // With an 800 pixel wide page and a shake of -20, the visible rect starts at 20 and is 780
    // wide, so x1 is 800 and 780 columns are saved. This test also keeps the unsigned sizes below
    // from being made of a negative difference.
    if (x1 <= x0 || y1 <= y0) return 1;
    const uint32_t w = static_cast<uint32_t>(x1 - x0), h = static_cast<uint32_t>(y1 - y0);
    // BMP rows are padded to a multiple of 4 bytes: 781 pixels need 2343 bytes and take 2344.
    const uint32_t row = (3 * w + 3) & ~3u;

    std::vector<uint8_t> header;
    header.reserve(54);
    header.push_back('B');
    header.push_back('M');
    // The whole file size: 14 bytes of file header, 40 of info header, the rows, and the two zero
    // bytes written after them. It has to agree with what is written below.
    PutU32(header, 54 + h * row + 2);
    PutU32(header, 0);
    PutU32(header, 54);
    PutU32(header, 40);
    PutU32(header, w);
    PutU32(header, h);  // positive: rows bottom-up
    PutU16(header, 1);
    PutU16(header, 24);
    for (int i = 0; i < 6; ++i) PutU32(header, 0);  // compression .. important colours

    engine::TAtomicFile file;
    if (!engine::BeginAtomicFile(file, path)) return 1;
    int64_t written = 0;
    // Every byte of the capture goes through here, so the limit sees the running total. A write
    // that would cross it is refused whole and marks the file as failed.
    auto write = [&](const void* data, size_t size) {
        if (WriteLimit >= 0 && written + static_cast<int64_t>(size) > WriteLimit) {
            file.failed = true;
            return false;
        }
        written += static_cast<int64_t>(size);
        return engine::WriteAtomicFile(file, data, size);
    };
    bool ok = write(header.data(), header.size());
    // One buffer serves all rows. The copy touches only the first 3 * w bytes, so the padding
    // stays zero.
    std::vector<uint8_t> line(row, 0);
    for (int y = y1 - 1; ok && y >= y0; --y) {
        const uint8_t* src = page->Row(y) + 3 * x0;
        std::copy(src, src + 3 * w, line.begin());
        ok = write(line.data(), line.size());
    }
    const uint8_t tail[2] = {0, 0};
    ok = ok && write(tail, sizeof tail);
    // The commit is reached only after every write succeeded; until then the new content has not
    // replaced a file already at that path.
    if (!ok || !engine::CommitAtomicFile(file)) return 1;
    return 0;
}

int CaptureScreen() {
    char folder[512];
    const std::string fallback = platform::CurrentFolderCp932() + "/savedata";
    engine::ReadRegString(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "CapFolder", fallback.c_str(), folder,
                          sizeof folder);
    TPage* page = GetFrontPage();
    int result = -1;
    std::string chosen;
    if (page && !page->is8bit) {
        // Read at the first capture and kept for the rest of the run, so a later change of the
        // setting has no effect.
        static const std::string captureName = [] {
            char text[260];
            return std::string(engine::GetDefString("CAPTURE_NAME", text, sizeof text, "Capture_"));
        }();
        const std::string base = engine::GetReleaseMode() == 1 ? captureName : engine::GetMainWindowCaption();
        platform::TSaveFileRequest request;
        request.title = kCaptureTitle;
        request.filter_name = "BMP Files (*.BMP)";
        request.filter_pattern = "*.bmp";
        request.default_ext = "bmp";
        request.folder = folder;
        request.file_name = CaptureFileName(base, platform::GetWallClock());
        chosen = AskForSavePath(request);
        // An empty path needs no box here: AskForSavePath has already reported an error, and a
        // cancel is silent.
        if (!chosen.empty()) {
            // The strict conversion may give nothing; then no file is touched and the capture
            // counts as failed.
            auto disk = platform::Cp932ToUtf8Strict(chosen);
            result = disk && WriteCaptureBmp(*disk) == 0 ? 0 : -1;
            // A capture that was not written would look saved without a word.
            if (result != 0) engine::ShowErrorBox("%s", kError);
        }
    } else {
        // Without a 24-bit page no dialog runs, yet the IME and the input state end up as they do
        // after one.
        engine::DisableIme();
        if (ResetInputHook) ResetInputHook();
    }
    if (result == 0) {
        // Stored only after a written capture, so a cancel or a failure leaves the next dialog
        // starting in the old folder.
        engine::WriteRegString(engine::GetRegGlobalKey(), engine::GetRegLocalKey(), "CapFolder",
                               platform::FolderOfChosenPath(chosen).c_str());
    }
    return result;
}

std::string ChooseTextSavePath(const std::string& defaultName) {
    char desktop[260] = {};
    std::string start = engine::GetShellFolderPath(nullptr, engine::kFolderDesktop, desktop)
                            ? std::string(desktop)
                            : platform::CurrentFolderCp932();
    // Only the name's last component is proposed.
    std::string name = defaultName;
    // The walk goes by whole characters, so a trail byte 0x5C is not taken for a separator.
    // "dir\log.txt" sets cut to 4 and leaves "log.txt"; a name ending in a separator leaves an
    // empty proposal.
    size_t cut = 0;
    for (size_t i = 0; i < name.size(); i += platform::CharLength(name, i))
        if (name[i] == '/' || name[i] == '\\') cut = i + 1;
    name = name.substr(cut);
    platform::TSaveFileRequest request;
    request.title = kTextTitle;
    request.filter_name = "TXT Files (*.TXT)";
    request.filter_pattern = "*.txt";
    request.default_ext = "txt";
    request.folder = start;
    request.file_name = name;
    std::string chosen = AskForSavePath(request);
    if (chosen.empty()) return std::string();
    // A path that cannot be converted comes back as "", which the caller cannot tell from a
    // cancel.
    return platform::Cp932ToUtf8Strict(chosen).value_or(std::string());
}

void SetCaptureResetInputHook(void (*hook)()) { ResetInputHook = hook; }
void SetCaptureWriteLimitForTests(int64_t bytes) { WriteLimit = bytes; }

}  // namespace graphics
