// Fuzz target: the backlog walkers and a replay over an arbitrary buffer, as
// a damaged save would bring it. The first byte picks the replay's start
// (0: the last window, 1: the last page, else the u16 that follows); the
// rest fills the end of the 40,000-byte buffer. Every walk must land inside
// the buffer or give back its position, the cut must stay inside it, and the
// replay must finish.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "engine/files/archive.h"
#include "engine/vm/thread.h"
#include "engine/vm/value.h"
#include "graphics/text/backlog.h"
#include "graphics/text/backlog_buffer.h"
#include "graphics/text/console.h"
#include "graphics/text/message.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

int Width(void*, std::string_view ch) { return ch.size() == 2 ? 16 : 8; }
int64_t Render(const graphics::TTextStyle&, graphics::TPage*, std::string_view text, graphics::TRect* out) {
    *out = graphics::TRect{0, 0, static_cast<int32_t>(text.size() * 8), 16};
    return static_cast<int64_t>(text.size()) * 8;
}

void SetUpOnce() {
    // As a released game (an archive mounted): a replayed line that overflows
    // the window is reported silently, not in a box whose answer would end
    // the process.
    engine::SetReleaseMode(2);
    engine::SelectThread(engine::CreateScriptThread(0));
    graphics::InstallBacklog();
    graphics::TMessageHooks hooks = graphics::MessageHooks();
    hooks.fire_event = [](uint32_t, std::span<const engine::TScriptValue>) {};
    hooks.start_voice = [](const char*, int, int, int, int) {};
    graphics::SetMessageHooks(hooks);
    graphics::SetMessageLayoutHooks({Width, Render});
}

bool Landed(int32_t result, int32_t from) { return result == from || (result >= 0 && result <= graphics::kBacklogEnd); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = (SetUpOnce(), true);
    (void)ready;
    if (size == 0) return 0;
    int32_t start = data[0] == 0 ? graphics::kBacklogLastWindow : data[0] == 1 ? graphics::kBacklogLastPage : 0;
    size_t at = 1;
    if (data[0] > 1 && size >= 3) {
        start = data[1] | (data[2] << 8);
        at = 3;
    }
    uint8_t* buf = graphics::GetBacklogBuffer();
    std::memset(buf, 0, graphics::kBacklogBufferBytes);
    const size_t n = std::min(size - at, graphics::kBacklogBufferBytes);
    std::memcpy(buf + graphics::kBacklogBufferBytes - n, data + at, n);

    for (bool window : {true, false}) {
        Check(graphics::CountBacklogPages(buf, window) >= 1);
        for (int32_t p : {-2, -1, 0, 1, 2, 3, start, 39995, 39997, 39998, 39999, graphics::kBacklogEnd}) {
            Check(Landed(graphics::FindBacklogPageStart(buf, p, window), p));
            Check(Landed(graphics::FindBacklogNextPage(buf, p, window), p));
            graphics::IsBacklogBoundary(buf, p, window);
        }
    }
    Check(Landed(graphics::FindBacklogPagePos(buf, 1000), 0));

    // The replay, in a window that fits most text.
    graphics::ResetConsoleForTests();
    graphics::TTextStyle& st = graphics::Console().style;
    st.origin_x = st.cursor_x = 0, st.origin_y = st.cursor_y = 0;
    st.limit_w = 640, st.limit_h = 480, st.height = 16, st.width = 8, st.pitch = 20;
    std::vector<uint8_t> before(buf, buf + graphics::kBacklogBufferBytes);
    engine::TCallFrame* f = engine::CurrentFrame();
    int runs = 0;
    for (;; ++runs) {
        Check(runs < 400000);
        f->wake_time = 0;  // a replayed "t" sleeps no longer than a run
        if (!graphics::RunBacklogReplay(start, 8)) break;
    }
    Check(graphics::Console().replay_mode == 0 && f->wait_counter == 0);
    Check(std::memcmp(before.data(), buf, before.size()) == 0);

    graphics::CutBacklog(buf);
    Check(graphics::CountBacklogPages(buf, true) >= 1);
    return 0;
}
