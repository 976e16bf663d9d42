// The main thread's message queue: posted messages (any thread), input,
// the quit request, paint and timers, taken in Windows' order.
#include "platform/message.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/core.h"
#include "platform/movie_area.h"
#include "platform/paint.h"
#include "platform/signals.h"
#include "platform/window.h"

namespace platform {

namespace {

// A thread message below the registered range, so the pump dispatches it.
constexpr UINT kTaskMessage = 0xBFFF;

// Starts as the thread that runs static initialisation; MarkMainThread replaces it. It has no
// lock, so it must be settled before other threads ask IsMainThread.
std::thread::id g_mainThread = std::this_thread::get_id();

std::mutex g_postLock;  // guards g_posted and g_tasks
std::condition_variable g_postSignal;  // a message was posted
std::deque<MSG> g_posted;
// Each task goes in together with one kTaskMessage in g_posted, under one lock, so tasks run in
// the order they were handed over and in turn with ordinary posted messages.
std::deque<std::function<void()>> g_tasks;

struct InputItem {
    MSG msg;
    std::function<void()> action;
};
// Not covered by g_postLock, so it belongs to the main thread alone. An item with an action is a
// callback to run; one without is a plain message.
std::deque<InputItem> g_input;

bool g_quitPending = false;
int g_quitCode = 0;
DWORD g_messageTime = 0;

// A timer never puts anything into a queue. Its WM_TIMER is made up when the pump finds it due,
// which is why at most one can be pending.
struct Timer {
    Window* hwnd;
    uintptr_t id;
    UINT elapse;
    // A timeGetTime tick, which wraps around at 32 bits; compare it through TimeDiff, not with <
    // or >.
    uint32_t due;
};
std::vector<Timer> g_timers;
uintptr_t g_nextThreadTimer = 0x7F00;

std::map<std::string, UINT, std::less<>> g_registered;

// A window filter also accepts messages for its descendants, found by walking up the parents. A
// message without a window fails any non-null filter.
bool Matches(const MSG& m, HWND hwnd, UINT min, UINT max) {
    if (hwnd && m.hwnd != hwnd) {
        HWND p = m.hwnd ? GetParent(m.hwnd) : nullptr;
        while (p && p != hwnd) p = GetParent(p);
        if (!p) return false;
    }
    if (min == 0 && max == 0) return true;
    return m.message >= min && m.message <= max;
}

void Stamp(MSG& m) {
    m.time = timeGetTime();
    POINT pt;
    if (core::CursorPos(&pt)) m.pt = pt;
}

}  // namespace

void WaitForPostedMessage(uint32_t ms) {
    std::unique_lock lock(g_postLock);
    // The predicate makes this return at once when something is already queued and sleep on after
    // a spurious wake-up. Nothing is taken from the queue here.
    g_postSignal.wait_for(lock, std::chrono::milliseconds(ms), [] { return !g_posted.empty(); });
}

bool IsMainThread() { return std::this_thread::get_id() == g_mainThread; }

namespace core {

void MarkMainThread() { g_mainThread = std::this_thread::get_id(); }

void QueueInput(const MSG& msg) {
    MSG m = msg;
    // Time and pointer position are those of the arrival, not of the later retrieval. When the
    // pointer position is unavailable, the caller's pt stays.
    Stamp(m);
    g_input.push_back(InputItem{m, nullptr});
}

void QueueInputAction(std::function<void()> action) {
    g_input.push_back(InputItem{MSG{}, std::move(action)});
}

// Queued entries hold raw window pointers, so leftovers could be taken for a new window at the
// same address. Input actions stay, since they name no window here.
void ForgetWindowMessages(Window* w) {
    {
        std::lock_guard lock(g_postLock);
        std::erase_if(g_posted, [&](const MSG& m) { return m.hwnd == w; });
    }
    std::erase_if(g_input, [&](const InputItem& i) { return !i.action && i.msg.hwnd == w; });
    std::erase_if(g_timers, [&](const Timer& t) { return t.hwnd == w; });
}

void ResetQueue() {
    {
        std::lock_guard lock(g_postLock);
        g_posted.clear();
        g_tasks.clear();
    }
    g_input.clear();
    g_timers.clear();
    g_quitPending = false;
    g_quitCode = 0;
    // Numbering starts over after this, so an id handed out earlier may come to stand for a
    // different name.
    g_registered.clear();
}

// One pass of a nested loop: posted messages, then paint, then timers. Input stays in g_input
// untouched, and false tells the caller to leave because a quit is waiting.
bool ModalLoopTurn() {
    UpdateMovieAreas();
    if (auto fn = CurrentBackend().pollEvents) fn();
    DeliverTerminationRequest();
    for (;;) {
        MSG m;
        {
            // The lock is dropped before the dispatch, because a window procedure that posts would
            // otherwise lock the same mutex twice. Messages posted by handlers are handled in this
            // same loop.
            std::lock_guard lock(g_postLock);
            if (g_posted.empty()) break;
            m = g_posted.front();
            g_posted.pop_front();
        }
        if (m.message == WM_QUIT) {
            // Windows' modal loops end on a quit and leave it for the outer loop.
            std::lock_guard lock(g_postLock);
            g_posted.push_front(m);
            return false;
        }
        DispatchMessage(&m);
    }
    if (g_quitPending) return false;
    // Collected first because a paint handler may create or destroy windows while the list is
    // walked. SendMessage checks each window again, so one destroyed meanwhile is skipped.
    std::vector<Window*> dirty;
    for (auto& w : Windows())
        if (w->updatePending && w->visible && !w->minimized) dirty.push_back(w.get());
    for (Window* w : dirty) SendMessage(w, WM_PAINT, 0, 0);
    uint32_t now = timeGetTime();
    // Collected first for the same reason: a handler may call SetTimer or KillTimer and so change
    // g_timers.
    std::vector<MSG> due;
    for (auto& t : g_timers)
        if (TimeDiff(t.due, now) >= 0) {
            due.push_back(MSG{t.hwnd, WM_TIMER, t.id, 0, now, {}});
            // Counted from now, not from the missed due time, so a late timer does not fire in a
            // burst: one of 100 ms due at 1000 but reached at 1350 is next due at 1450.
            t.due = now + t.elapse;
        }
    for (auto& m : due) DispatchMessage(&m);
    return !g_quitPending;
}

bool TakeInputMessage(MSG* out) {
    for (auto it = g_input.begin(); it != g_input.end(); ++it) {
        // Actions are passed over and keep their place until PeekMessage runs them.
        if (it->action) continue;
        *out = it->msg;
        g_input.erase(it);
        NoteKeyTaken(*out);
        return true;
    }
    return false;
}

std::optional<uint32_t> NextTimerDue() {
    std::optional<uint32_t> best;
    uint32_t now = timeGetTime();
    for (auto& t : g_timers)
        if (!best || TimeDiff(t.due, *best) > 0) best = t.due;
    // An overdue timer is reported as due now, so the result never lies in the past.
    if (best && TimeDiff(now, *best) < 0) best = now;
    return best;
}

}  // namespace core

bool PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The window is checked only on the main thread; for other threads' posts the check happens in
    // DispatchMessage.
    if (hwnd && IsMainThread() && !IsWindow(hwnd)) return false;
    MSG m{hwnd, message, wParam, lParam, 0, {}};
    m.time = timeGetTime();
    {
        std::lock_guard lock(g_postLock);
        g_posted.push_back(m);
    }
    g_postSignal.notify_all();
    // The main thread may be asleep in the backend's waitEvents, which the condition variable does
    // not reach. A post from the main thread itself needs no wake.
    if (!IsMainThread())
        if (auto fn = core::CurrentBackend().wake) fn();
    return true;
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!IsMainThread()) {
        // A worker never waits for the user interface: the message is posted.
        PostMessage(hwnd, message, wParam, lParam);
        return 0;
    }
    if (!IsWindow(hwnd) || !hwnd->proc) return 0;
    return hwnd->proc(hwnd, message, wParam, lParam);
}

void PostQuitMessage(int exitCode) {
    // A flag rather than a queued message, so posted messages and input already waiting are still
    // taken before the quit.
    g_quitPending = true;
    g_quitCode = exitCode;
}

bool PeekMessage(MSG* msg, HWND hwnd, UINT min, UINT max, UINT remove) {
    if (!msg) return false;
    UpdateMovieAreas();
    if (auto fn = core::CurrentBackend().pollEvents) fn();
    core::DeliverTerminationRequest();
    bool take = (remove & PM_REMOVE) != 0;
    {
        std::unique_lock lock(g_postLock);
        for (auto it = g_posted.begin(); it != g_posted.end(); ++it) {
            if (!Matches(*it, hwnd, min, max)) continue;
            *msg = *it;
            if (take) g_posted.erase(it);
            // Set even when the message is only looked at and stays queued.
            g_messageTime = msg->time;
            return true;
        }
    }
    for (auto it = g_input.begin(); it != g_input.end();) {
        if (it->action) {
            // Sent messages of a user action are delivered whatever the filter.
            auto action = std::move(it->action);
            // Removed before it runs, since the action may queue input, which would invalidate the
            // iterator, or pump messages itself and meet the same item again. This happens even
            // without PM_REMOVE.
            g_input.erase(it);
            action();
            // What the action posted comes before the input behind it, as in
            // Windows' order (a menu's command before the next key).
            return PeekMessage(msg, hwnd, min, max, remove);
        }
        if (!Matches(it->msg, hwnd, min, max)) {
            ++it;
            continue;
        }
        *msg = it->msg;
        if (take) {
            g_input.erase(it);
            core::NoteKeyTaken(*msg);
        }
        g_messageTime = msg->time;
        return true;
    }
    // The window filter is not consulted, only the number range. The exit code is sign-extended,
    // so -1 fills the whole wParam with ones.
    if (g_quitPending && (min == 0 && max == 0 ? true : (WM_QUIT >= min && WM_QUIT <= max))) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<intptr_t>(g_quitCode)), 0, timeGetTime(), {}};
        if (take) g_quitPending = false;
        return true;
    }
    for (auto& w : core::Windows()) {
        if (!w->updatePending || !w->visible || w->minimized) continue;
        MSG m{w.get(), WM_PAINT, 0, 0, timeGetTime(), {}};
        if (!Matches(m, hwnd, min, max)) continue;
        *msg = m;  // stays until the window is validated
        return true;
    }
    uint32_t now = timeGetTime();
    for (auto& t : g_timers) {
        if (TimeDiff(t.due, now) < 0) continue;
        MSG m{t.hwnd, WM_TIMER, t.id, 0, now, {}};
        if (!Matches(m, hwnd, min, max)) continue;
        *msg = m;
        // Without PM_REMOVE the timer stays due, and the next peek reports it again.
        if (take) t.due = now + t.elapse;
        return true;
    }
    return false;
}

void WaitMessage(uint32_t timeoutMs) {
    uint32_t limit = timeoutMs;
    // Sleeps no longer than the nearest timer: with 120 ms left, a timeout of 500 becomes 120 and
    // one of 50 stays 50. It may return with no message there, so callers must peek again, as
    // GetMessage does.
    if (auto due = core::NextTimerDue()) {
        int32_t left = std::max(0, TimeDiff(timeGetTime(), *due));
        limit = std::min<uint32_t>(limit, static_cast<uint32_t>(left));
    }
    if (auto fn = core::CurrentBackend().waitEvents) fn(limit);
}

bool GetMessage(MSG* msg, HWND hwnd, UINT min, UINT max) {
    while (!PeekMessage(msg, hwnd, min, max, PM_REMOVE)) WaitMessage();
    return msg->message != WM_QUIT;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg) return 0;
    if (!msg->hwnd) {
        if (msg->message == kTaskMessage) {
            std::function<void()> task;
            {
                std::lock_guard lock(g_postLock);
                if (g_tasks.empty()) return 0;
                // Moved out so the task runs without the lock and may itself post or hand over
                // more tasks.
                task = std::move(g_tasks.front());
                g_tasks.pop_front();
            }
            task();
        }
        // Other messages without a window, such as those of windowless timers, have no procedure
        // to go to; the code that took them must act on them.
        return 0;
    }
    if (!IsWindow(msg->hwnd) || !msg->hwnd->proc) return 0;
    g_messageTime = msg->time;
    return msg->hwnd->proc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

bool TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN)) return false;
    UINT vk = static_cast<UINT>(msg->wParam);
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    int ch = -1;
    if (vk >= 'A' && vk <= 'Z') {
        // Shift and Caps Lock cancel each other: with both on, 'A' (65) gives 'a' (97). With Ctrl
        // held neither counts, and Ctrl+C gives 67 - 65 + 1 = 3.
        bool upper = shift != ((GetKeyState(VK_CAPITAL) & 1) != 0);
        ch = ctrl ? static_cast<int>(vk - 'A' + 1) : static_cast<int>(upper ? vk : vk + 32);
    } else if (vk >= '0' && vk <= '9' && !shift && !ctrl) {
        ch = static_cast<int>(vk);
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        ch = static_cast<int>('0' + vk - VK_NUMPAD0);
    } else if (vk == VK_SPACE || vk == VK_RETURN || vk == VK_BACK || vk == VK_TAB || vk == VK_ESCAPE) {
        ch = static_cast<int>(vk);
    }
    // Keys without a character here, including digits with Shift or Ctrl held, post nothing.
    if (ch < 0) return false;
    MSG m{msg->hwnd, msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR, static_cast<WPARAM>(ch), msg->lParam,
          msg->time, msg->pt};
    std::lock_guard lock(g_postLock);
    // Posted messages are taken before input, so the character arrives ahead of the next key
    // already waiting in g_input.
    g_posted.push_back(m);
    return true;
}

UINT RegisterWindowMessage(std::string_view name) {
    auto it = g_registered.find(name);
    if (it != g_registered.end()) return it->second;
    // The count of known names is the offset: the first name gets kFirstRegisteredMessage, the
    // second one more. This stays unique because names are never removed singly.
    UINT id = kFirstRegisteredMessage + static_cast<UINT>(g_registered.size());
    g_registered.emplace(std::string(name), id);
    return id;
}

DWORD GetMessageTime() { return g_messageTime; }

// Never runs fn at once, even when called on the main thread; it waits for its message to be
// dispatched.
void RunOnMainThread(std::function<void()> fn) {
    {
        std::lock_guard lock(g_postLock);
        g_tasks.push_back(std::move(fn));
        g_posted.push_back(MSG{nullptr, kTaskMessage, 0, 0, 0, {}});
    }
    g_postSignal.notify_all();
    if (auto fn2 = core::CurrentBackend().wake) fn2();
}

uintptr_t SetTimer(HWND hwnd, uintptr_t id, UINT elapseMs) {
    if (hwnd && !IsWindow(hwnd)) return 0;
    // Windows raises intervals below 10 ms to 10 ms.
    UINT elapse = std::max<UINT>(elapseMs, 10);
    // The caller's id is ignored without a window, so each such call makes a new timer and the
    // returned id is the only way to kill it.
    if (!hwnd) id = ++g_nextThreadTimer;
    uint32_t due = timeGetTime() + elapse;
    // Setting an existing timer again changes its interval and restarts it instead of adding a
    // second one.
    for (auto& t : g_timers)
        if (t.hwnd == hwnd && t.id == id) {
            t.elapse = elapse;
            t.due = due;
            return hwnd ? (id ? id : 1) : id;
        }
    g_timers.push_back(Timer{hwnd, id, elapse, due});
    return hwnd ? (id ? id : 1) : id;
}

bool KillTimer(HWND hwnd, uintptr_t id) {
    auto before = g_timers.size();
    // No queue needs clearing, since WM_TIMER is not stored there. False means no such timer
    // existed.
    std::erase_if(g_timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    return g_timers.size() != before;
}

}  // namespace platform
