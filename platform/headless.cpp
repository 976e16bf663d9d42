// The headless backend: no display; a fake clock, injected input, scripted
// message boxes and read-back of the painted surface, for tests and for
// running the whole program without a desktop.
#include "platform/headless.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/clock.h"
#include "platform/core.h"
#include "platform/dialog_internal.h"
#include "platform/cursor_file.h"
#include "platform/message.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/sjis.h"
#include "platform/window.h"

namespace platform {

namespace sound {
void AdvanceTestOutput(uint32_t ms);  // sound_output.cpp
void ResetForTests();
}  // namespace sound

namespace {

// Only the thread that started the backend (the program's main thread)
// moves the fake clock: a worker that sleeps waits for the main thread's
// time to pass its deadline, so the order of events never depends on how
// the threads were scheduled.
std::mutex g_timeLock;
std::condition_variable g_timeMoved;
uint32_t g_time = headless::kClockStart;
uint32_t g_clockResets = 0;  // a reset of the clock ends every worker's sleep
int g_sleepers = 0;
std::thread::id g_clockThread;

struct Frame {
    Surface surface;
    int count = 0;
};
std::map<Window*, Frame> g_frames;

std::deque<headless::ExpectedBox> g_expected;
std::vector<headless::ShownBox> g_shown;
std::function<void(const headless::ShownBox&)> g_unexpected;
std::deque<headless::ExpectedSaveDialog> g_expectedSave;
std::vector<headless::ShownSaveDialog> g_shownSave;
std::function<void()> g_boxLoopHook;
std::optional<std::string> g_clipboard;
int g_screenW = 1920, g_screenH = 1080;
uint32_t g_nextCursor = 1;
// Live cursors and their image sizes, for the tests.
std::map<uint32_t, std::pair<int, int>> g_cursorSizes;

uint32_t MakeCursorOf(const CursorImage& image) {
    const uint32_t id = g_nextCursor++;
    g_cursorSizes[id] = {image.width, image.height};
    return id;
}
std::optional<JOYINFO> g_joysticks[2];
int g_joystickReads[2] = {0, 0};

uint32_t FakeNow() {
    std::lock_guard lock(g_timeLock);
    return g_time;
}

// The threads sleeping on the fake clock. The clock's move that wakes one
// counts it in g_awake until that thread sleeps again (or leaves the clock),
// so the clock thread can wait for it; a reset of the clock forgets them.
struct Sleeper {
    uint32_t deadline = 0;
    bool due = false;
};
std::vector<Sleeper*> g_sleeping;
int g_awake = 0;
uint32_t g_awakeGeneration = 0;
thread_local bool t_owesSleep = false;
thread_local uint32_t t_owedGeneration = 0;

// SORVEK_HEADLESS_SECONDS: a whole headless run ends, as if stopped from
// outside, once its clock has run that long, however slowly a loaded
// machine gets it there.
std::optional<uint32_t> g_endTime;

void EndRunIfDue() {
    if (!g_endTime || TimeDiff(*g_endTime, FakeNow()) < 0) return;
    std::fflush(nullptr);
    std::_Exit(0);
}

// Moves the clock (lock held) and wakes whoever is due.
void MoveClockLocked(uint32_t to) {
    g_time = to;
    for (Sleeper* s : g_sleeping)
        if (!s->due && TimeDiff(s->deadline, g_time) >= 0) {
            s->due = true;
            ++g_awake;
        }
    g_timeMoved.notify_all();
}

void PayOwedSleepLocked() {
    if (!t_owesSleep) return;
    t_owesSleep = false;
    if (t_owedGeneration == g_awakeGeneration && g_awake > 0) --g_awake;
    g_timeMoved.notify_all();
}

// The earliest wake time in (now, target], if any.
std::optional<uint32_t> NextWakeBefore(uint32_t target) {
    std::optional<uint32_t> best;
    for (const Sleeper* s : g_sleeping) {
        if (s->due || TimeDiff(g_time, s->deadline) <= 0 || TimeDiff(s->deadline, target) < 0) continue;
        if (!best || TimeDiff(s->deadline, *best) > 0) best = s->deadline;
    }
    return best;
}

void FakeSleep(uint32_t ms) {
    std::unique_lock lock(g_timeLock);
    if (std::this_thread::get_id() == g_clockThread) {
        // The clock stops at each sleeper's wake time until that thread
        // sleeps again, so a worker keeps pace with the time it sleeps on
        // (a bounded wait, should it block on something instead).
        const uint32_t target = g_time + ms;
        for (;;) {
            std::optional<uint32_t> wake = NextWakeBefore(target);
            const uint32_t to = wake ? *wake : target;
            const uint32_t moved = static_cast<uint32_t>(TimeDiff(g_time, to));
            MoveClockLocked(to);
            lock.unlock();
            sound::AdvanceTestOutput(moved);
            EndRunIfDue();
            lock.lock();
            if (!wake) break;
            g_timeMoved.wait_for(lock, std::chrono::seconds(2), [] { return g_awake == 0; });
        }
        return;
    }
    PayOwedSleepLocked();
    Sleeper me;
    me.deadline = g_time + ms;
    const uint32_t resets = g_clockResets;
    ++g_sleepers;
    g_sleeping.push_back(&me);
    if (ms == 0) {
        me.due = true;
        ++g_awake;
    }
    g_timeMoved.wait(lock, [&] { return me.due || g_clockResets != resets; });
    g_sleeping.erase(std::find(g_sleeping.begin(), g_sleeping.end(), &me));
    --g_sleepers;
    if (me.due && g_clockResets == resets) {
        t_owesSleep = true;
        t_owedGeneration = g_awakeGeneration;
    }
}

void Present(Window* w, const RECT&) {
    Frame& f = g_frames[w];
    f.surface = w->surface;
    ++f.count;
}

void Forget(Window* w) { g_frames.erase(w); }

std::optional<Surface> ReadBack(Window* w) {
    auto it = g_frames.find(w);
    if (it == g_frames.end()) return std::nullopt;
    // The movie areas lie over the painted surface, as child windows would.
    Surface s = it->second.surface;
    core::CompositeMovieAreas(w, s);
    return s;
}

void WaitEvents(uint32_t timeoutMs) {
    // Nothing arrives by itself here: waiting means the time passes up to
    // the next timer. Without one there is nothing to wait for.
    if (timeoutMs != 0xFFFFFFFFu) FakeSleep(timeoutMs);
}

bool SetClip(const std::string& utf8) {
    g_clipboard = utf8;
    return true;
}
std::optional<std::string> GetClip() { return g_clipboard; }

bool Matches(const headless::ExpectedBox& e, const headless::ShownBox& b) {
    if (!e.text.empty() && e.text != b.text) return false;
    if (!e.caption.empty() && e.caption != b.caption) return false;
    if (e.flags >= 0 && static_cast<UINT>(e.flags) != b.flags) return false;
    return true;
}

int Box(HWND owner, const std::string& text, const std::string& caption, UINT flags) {
    // A box's nested loop keeps posted messages, paint and timers going.
    core::ModalLoopTurn();
    if (g_boxLoopHook) g_boxLoopHook();
    headless::ShownBox b{owner, text, caption, flags, DefaultBoxAnswer(flags), false};
    if (!g_expected.empty() && Matches(g_expected.front(), b)) {
        b.answer = g_expected.front().answer;
        b.expected = true;
        g_expected.pop_front();
    }
    g_shown.push_back(b);
    if (!b.expected) {
        // Unanswered boxes also go to stderr, so a run that ends on one (a
        // Cancel that ends the program) says why.
        std::fprintf(stderr, "box [%s]: %s\n", Cp932ToUtf8(caption).c_str(), Cp932ToUtf8(text).c_str());
        if (g_unexpected) g_unexpected(b);
    }
    return b.answer;
}

// The save dialog answers as the test asked; one nobody expected is
// cancelled and reported like an unexpected box.
TSaveFileResult SaveDialog(HWND owner, const TSaveFileRequest& request) {
    core::ModalLoopTurn();
    headless::ShownSaveDialog shown{request, {TSaveFileOutcome::kCancelled, {}}, false};
    if (!g_expectedSave.empty()) {
        shown.result = {g_expectedSave.front().outcome, g_expectedSave.front().path};
        shown.expected = true;
        g_expectedSave.pop_front();
    }
    g_shownSave.push_back(shown);
    if (!shown.expected) {
        std::fprintf(stderr, "save dialog [%s]: %s\n", Cp932ToUtf8(request.title).c_str(),
                     Cp932ToUtf8(request.file_name).c_str());
        if (g_unexpected) g_unexpected(headless::ShownBox{owner, request.file_name, request.title, 0, IDCANCEL, false});
    }
    return shown.result;
}

void ScreenSize(int* w, int* h) {
    *w = g_screenW;
    *h = g_screenH;
}

uint32_t LoadCursorFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    auto image = DecodeCursorFile(bytes);
    return image ? MakeCursorOf(*image) : 0;
}

bool ReadJoystick(UINT id, JOYINFO* info) {
    if (id > 1) return false;
    ++g_joystickReads[id];
    if (!g_joysticks[id]) return false;
    *info = *g_joysticks[id];
    return true;
}

Window* Target(HWND hwnd) { return hwnd ? hwnd : core::FirstTopLevel(); }

// A modal dialog's nested loop: one turn, then its driver plays the user.
void DialogLoop(HWND dialog) {
    core::ModalLoopTurn();
    if (g_boxLoopHook) g_boxLoopHook();
    dialogs::RunHeadlessDialog(dialog, [](HWND owner, const std::string& name) {
        if (g_unexpected) g_unexpected(headless::ShownBox{owner, "", name, 0, IDCANCEL, false});
    });
}

}  // namespace

bool StartHeadlessBackend() {
    Backend b;
    b.name = "headless";
    b.waitEvents = WaitEvents;
    b.windowDestroyed = Forget;
    b.present = Present;
    b.setClipboard = SetClip;
    b.getClipboard = GetClip;
    b.messageBox = Box;
    b.saveFileDialog = SaveDialog;
    b.runDialog = DialogLoop;
    b.screenSize = ScreenSize;
    b.loadCursor = LoadCursorFile;
    b.makeCursor = MakeCursorOf;
    b.destroyCursor = [](uint32_t id) { g_cursorSizes.erase(id); };
    b.readBack = ReadBack;
    b.readJoystick = ReadJoystick;
    b.listDisplayModes = core::HeadlessDisplayModes;
    core::SetBackend(b);
    {
        std::lock_guard lock(g_timeLock);
        g_clockThread = std::this_thread::get_id();
    }
    SetClockSource(FakeNow, FakeSleep);
    headless::Reset();
    if (const char* text = std::getenv("SORVEK_HEADLESS_SECONDS")) {
        const long seconds = std::strtol(text, nullptr, 10);
        if (seconds > 0) g_endTime = headless::kClockStart + static_cast<uint32_t>(std::min(seconds, 1000000L)) * 1000u;
    }
    return true;
}

namespace headless {

std::optional<std::pair<int, int>> CursorSize(uint32_t cursor) {
    auto it = g_cursorSizes.find(cursor);
    if (it == g_cursorSizes.end()) return std::nullopt;
    return it->second;
}

size_t LiveCursorCount() { return g_cursorSizes.size(); }

void Reset() {
    dialogs::ResetHeadlessDialogs();
    core::ForgetAllWindows();
    core::ResetQueue();
    core::ResetInputState();
    core::ResetCursorState();
    g_cursorSizes.clear();
    core::ResetPaintState();
    core::ResetDisplayState();
    core::ForgetAllMenus();
    core::ForgetAllMovieAreas();
    ResetExitHandlersForTests();
    sound::ResetForTests();
    g_frames.clear();
    g_expected.clear();
    g_shown.clear();
    g_expectedSave.clear();
    g_shownSave.clear();
    g_unexpected = nullptr;
    g_boxLoopHook = nullptr;
    g_clipboard.reset();
    g_screenW = 1920;
    g_screenH = 1080;
    for (auto& j : g_joysticks) j.reset();
    g_joystickReads[0] = g_joystickReads[1] = 0;
    SetTime(kClockStart);
}

void SetTime(uint32_t ms) {
    int32_t moved;
    {
        std::lock_guard lock(g_timeLock);
        moved = TimeDiff(g_time, ms);
        g_time = ms;
        ++g_clockResets;
        g_awake = 0;
        ++g_awakeGeneration;
        g_timeMoved.notify_all();
    }
    // Setting the clock back plays nothing.
    if (moved > 0) sound::AdvanceTestOutput(static_cast<uint32_t>(moved));
}
void AdvanceTime(uint32_t ms) {
    {
        std::lock_guard lock(g_timeLock);
        MoveClockLocked(g_time + ms);
    }
    sound::AdvanceTestOutput(ms);
}
uint32_t Now() { return FakeNow(); }
void LeaveClock() {
    std::lock_guard lock(g_timeLock);
    PayOwedSleepLocked();
}
int SleepingThreads() {
    std::lock_guard lock(g_timeLock);
    return g_sleepers;
}

void KeyDown(UINT vk) { core::QueueKey(vk, true); }
void KeyUp(UINT vk) { core::QueueKey(vk, false); }
void KeyPress(UINT vk) {
    KeyDown(vk);
    KeyUp(vk);
}
void Chord(std::vector<UINT> modifiers, UINT vk) {
    for (UINT m : modifiers) KeyDown(m);
    KeyPress(vk);
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) KeyUp(*it);
}

void SetKeyToggled(UINT vk, bool on) { core::SetKeyToggled(vk, on); }

void MouseMove(int x, int y, HWND hwnd) { core::QueueMouseMove(Target(hwnd), x, y); }
void MouseButton(int button, bool down, int x, int y, HWND hwnd) {
    core::QueueMouseButton(Target(hwnd), button, down, x, y);
}
void Click(int button, int x, int y, HWND hwnd) {
    MouseButton(button, true, x, y, hwnd);
    MouseButton(button, false, x, y, hwnd);
}
void Wheel(int delta, int x, int y, HWND hwnd) { core::QueueWheel(Target(hwnd), delta, x, y); }
void MouseLeave(HWND hwnd) { core::QueueMouseLeave(Target(hwnd)); }

void Focus(bool gained, HWND hwnd) {
    Window* w = Target(hwnd);
    core::QueueInputAction([w, gained] {
        if (IsWindow(w)) core::NoteActivation(w, gained);
    });
}

void Minimize(HWND hwnd) { RawMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0, hwnd); }
void Maximize(HWND hwnd) { RawMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0, hwnd); }
void Restore(HWND hwnd) { RawMessage(WM_SYSCOMMAND, SC_RESTORE, 0, hwnd); }
void CloseButton(HWND hwnd) { RawMessage(WM_SYSCOMMAND, SC_CLOSE, 0, hwnd); }

void Resize(int clientWidth, int clientHeight, HWND hwnd) {
    Window* w = Target(hwnd);
    core::QueueInputAction([w, clientWidth, clientHeight] {
        if (!IsWindow(w)) return;
        RECT r{0, 0, clientWidth, clientHeight};
        AdjustWindowRectEx(&r, w->style, w->hasMenu, w->exStyle);
        // A drag asks the window for its limits first.
        MINMAXINFO mmi{};
        SendMessage(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        int cx = std::max(r.Width(), static_cast<int>(mmi.ptMinTrackSize.x));
        int cy = std::max(r.Height(), static_cast<int>(mmi.ptMinTrackSize.y));
        if (mmi.ptMaxTrackSize.x > 0) cx = std::min(cx, static_cast<int>(mmi.ptMaxTrackSize.x));
        if (mmi.ptMaxTrackSize.y > 0) cy = std::min(cy, static_cast<int>(mmi.ptMaxTrackSize.y));
        SetWindowPos(w, nullptr, 0, 0, cx, cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    });
}

void DropFiles(std::vector<std::string> utf8Paths, int x, int y, HWND hwnd) {
    std::vector<std::string> cp932;
    // A path the code page cannot carry arrives empty, never cut or mangled.
    for (auto& p : utf8Paths) cp932.push_back(Utf8ToCp932Strict(p).value_or(std::string()));
    core::QueueDrop(Target(hwnd), std::move(cp932), x, y);
}

void RawMessage(UINT message, WPARAM wParam, LPARAM lParam, HWND hwnd) {
    core::QueueInput(MSG{Target(hwnd), message, wParam, lParam, 0, {}});
}

void ExpectBox(ExpectedBox box) { g_expected.push_back(std::move(box)); }
void ExpectSaveDialog(ExpectedSaveDialog answer) { g_expectedSave.push_back(std::move(answer)); }
const std::vector<ShownSaveDialog>& ShownSaveDialogs() { return g_shownSave; }
const std::vector<ShownBox>& ShownBoxes() { return g_shown; }
size_t PendingBoxExpectations() { return g_expected.size(); }
void SetUnexpectedBoxHandler(std::function<void(const ShownBox&)> handler) { g_unexpected = std::move(handler); }
void SetBoxLoopHook(std::function<void()> hook) { g_boxLoopHook = std::move(hook); }

std::optional<Surface> PresentedFrame(HWND hwnd) {
    Window* w = Target(hwnd);
    auto it = g_frames.find(w);
    if (it == g_frames.end()) return std::nullopt;
    Surface s = it->second.surface;
    core::CompositeMovieAreas(w, s);
    return s;
}

int PresentCount(HWND hwnd) {
    auto it = g_frames.find(Target(hwnd));
    return it == g_frames.end() ? 0 : it->second.count;
}

std::optional<std::string> ClipboardUtf8() { return g_clipboard; }
void SetClipboardUtf8(std::optional<std::string> text) { g_clipboard = std::move(text); }

void SetScreenSize(int width, int height) {
    g_screenW = width;
    g_screenH = height;
}

void SetJoystick(UINT id, std::optional<JOYINFO> state) {
    if (id <= 1) g_joysticks[id] = state;
}

int JoystickReads(UINT id) { return id <= 1 ? g_joystickReads[id] : 0; }

}  // namespace headless
}  // namespace platform
