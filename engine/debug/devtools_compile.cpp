// Recompiling on load: an object whose source is newer is compiled again
// by the outside compiler before the object is opened.
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/debug/debug_log.h"
#include "engine/debug/devtools.h"
#include "engine/debug/error.h"
#include "engine/files/archive.h"
#include "engine/files/ffopen.h"
#include "engine/system/mainwindow.h"
#include "platform/child_process.h"
#include "platform/clock.h"
#include "platform/message.h"
#include "platform/pathmap.h"
#include "platform/platform.h"
#include "platform/sjis.h"

namespace engine {

namespace {

// "LoadObject : ファイル[%s.kvo]が存在しません。"
constexpr const char* kObjectMissing =
    "LoadObject : \x83t\x83@\x83" "C\x83\x8B[%s.kvo]\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81" "B";

// FILETIME units: an object up to this much older than its source is still
// current (file systems keep times at different precisions).
constexpr uint64_t kTimeMargin = 40;

bool CompilerDone = false;

bool IsDevelopment() { return GetReleaseMode() != 1; }

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string StemOf(const std::string& path) {
    size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool FileTimeOf(const std::string& path, uint64_t& time) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    int64_t seconds = static_cast<int64_t>(st.st_mtim.tv_sec) + 11644473600LL;
    time = seconds < 0 ? 0 : static_cast<uint64_t>(seconds) * 10000000ULL + static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100;
    return true;
}

bool CanOpen(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::fclose(f);
    return true;
}

// The compiler's answer reaches the main window as the compiler itself
// would send it; without a window (tests of this part alone) the flag is set
// directly.
void Answer(bool compiled) {
    if (platform::HWND window = GetMainWindow()) {
        platform::PostMessage(window, compiled ? kCompiledMessage : kNotCompiledMessage, 0, 0);
    } else {
        CompilerDone = true;
    }
}

// Starts the compiler for a source; false (logged) when it cannot start.
bool StartCompiler(const std::string& source) {
    const std::string folder = FolderOf(source);
    const std::string line = folder + "/SorvekCompile.exe /f /t /d /txt /s" + source;
    WriteDebugLog(platform::Utf8ToCp932(line));
    auto program = platform::ResolvePlainName(folder, "SorvekCompile.exe");
    int pid = -1;
    if (program) {
        pid = platform::SpawnChild({*program, "/f", "/t", "/d", "/txt", "/s" + source}, folder,
                                   [](int code) { Answer(code == 0); });
    }
    if (pid < 0) {
        WriteDebugLog(platform::Utf8ToCp932("SorvekCompile.exe could not be started in " + folder));
        return false;
    }
    return true;
}

// Waits, pumping the window's messages, until the compiler has answered.
void WaitForCompiler() {
    while (!CompilerDone) {
        PumpMessages();
        if (CompilerDone) break;
        // The headless clock is fake: give the compiler real time.
        if (platform::IsHeadless()) platform::WaitForPostedMessage(10);
        platform::Sleep(10);
    }
    platform::Sleep(100);
    // The compiler wrote files behind the folder cache's back.
    platform::ForgetFolderCache();
}

void MountScenarioFolders() {
    MountArchive("scenario", 0);
    for (int n = 9; n >= 1; --n) MountArchive(("scenario" + std::to_string(n)).c_str(), 0);
}

}  // namespace

void SetCompilerDoneFlag(bool done) { CompilerDone = done; }
bool GetCompilerDoneFlag() { return CompilerDone; }

std::string FindObjectSource(const std::string& objectDiskPath) {
    const std::string above = FolderOf(FolderOf(objectDiskPath));
    const std::string stem = StemOf(objectDiskPath);
    if (auto txt = platform::MatchFolderEntry(above, stem + ".txt"); txt && CanOpen(above + "/" + *txt)) {
        return above + "/" + *txt;
    }
    if (auto kvs = platform::MatchFolderEntry(above, stem + ".kvs")) return above + "/" + *kvs;
    return above + "/" + stem + ".kvs";
}

bool CompileScriptAndWait(const std::string& sourceDiskPath) {
    CompilerDone = false;
    bool started = StartCompiler(sourceDiskPath);
    if (!started) Answer(false);
    WaitForCompiler();
    return started;
}

bool RunScriptCompiler(const std::string& sourceDiskPath) { return StartCompiler(sourceDiskPath); }

void LoadObjectForDevelopment(const char* name) {
    if (!IsDevelopment() || !name) return;
    const std::string plain = platform::FileStem(name);
    for (;;) {
        TNamedFileLocation object;
        if (FindNamedFileLocation((plain + ".kvo").c_str(), object)) {
            // Nothing inside an archive is deleted or compiled.
            if (object.in_archive) return;
            const std::string source = FindObjectSource(object.path);
            uint64_t objectTime = 0, sourceTime = 0;
            if (!FileTimeOf(source, sourceTime) || !CanOpen(source)) return;  // no source: used as it is
            if (FileTimeOf(object.path, objectTime) && CanOpen(object.path) && objectTime + kTimeMargin >= sourceTime) {
                return;
            }
            // Aside until the compiler has started: one that cannot start
            // leaves the old object in use.
            const std::string aside = object.path + ".old";
            if (std::rename(object.path.c_str(), aside.c_str()) != 0) return;
            CompilerDone = false;
            if (!StartCompiler(source)) {
                std::rename(aside.c_str(), object.path.c_str());
                Answer(false);
                WaitForCompiler();
                return;
            }
            unlink(aside.c_str());
            WaitForCompiler();
            return;
        }
        for (const char* ext : {".txt", ".kvs"}) {
            TNamedFileLocation source;
            if (FindNamedFileLocation((plain + ext).c_str(), source) && !source.in_archive) {
                CompileScriptAndWait(source.path);
                MountScenarioFolders();
                return;
            }
        }
        ReportScriptError(kObjectMissing, plain.c_str());
        MountScenarioFolders();
    }
}

}  // namespace engine
