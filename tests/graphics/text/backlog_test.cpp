// The backlog buffer: byte-exact entries, eviction, the walkers and counts
// over hand-built buffers (and damaged ones), the cut, and the commands'
// edges. Buffers are vectors of exactly 40,000 bytes, so a read past the
// end shows under the sanitizer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/text/backlog.h"
#include "graphics/text/backlog_buffer.h"
#include "graphics/text/console.h"
#include "platform/sjis.h"
#include "tests/graphics/page_command_fixture.h"

namespace {

using graphics::kBacklogEnd;
using Bytes = std::vector<uint8_t>;

std::string Sj(const char* utf8) { return platform::Utf8ToCp932(utf8); }

// Entries are packed against the end of the buffer, so the newest one is always the tail. n must
// not exceed the buffer's size.
Bytes Tail(const Bytes& buf, size_t n) { return Bytes(buf.end() - static_cast<std::ptrdiff_t>(n), buf.end()); }
Bytes B(std::initializer_list<int> v) {
    Bytes out;
    for (int x : v) out.push_back(static_cast<uint8_t>(x));
    return out;
}
Bytes Cat(const std::string& s, Bytes rest) {
    Bytes out(s.begin(), s.end());
    out.insert(out.end(), rest.begin(), rest.end());
    return out;
}

// An entry is its text, a NUL and a two-byte size, low byte first, which counts those three bytes
// as well. "あいう" has 6 bytes, so its size is 9.
TEST(BacklogRecording, EntriesByteForByte) {
    struct Row {
        const char* name;
        bool control;
        std::string input;
        Bytes tail;
    };
    // A control gains a backslash in front, so "n" takes 5 bytes. A text's own leading backslash
    // becomes the two-byte 0x81 0x5f, so "\ab" grows to 4 bytes and size 7. The 300 characters
    // give 303, which is 0x012f.
    const Row rows[] = {
        {"three two-byte characters", false, Sj("あいう"), Cat(Sj("あいう"), B({0, 9, 0}))},
        {"control n", true, "n", B({'\\', 'n', 0, 5, 0})},
        {"a text that starts with a backslash", false, "\\ab", B({0x81, 0x5f, 'a', 'b', 0, 7, 0})},
        {"a text stops at its NUL", false, std::string("ab\0cd", 5), B({'a', 'b', 0, 5, 0})},
        {"control with fields", true, "s0x00000021", Cat("\\s0x00000021", B({0, 15, 0}))},
        {"a long text's size spans both bytes", false, std::string(300, 'x'),
         Cat(std::string(300, 'x'), B({0, 0x2f, 0x01}))},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Bytes buf(graphics::kBacklogBufferBytes, 0);
        if (r.control)
            graphics::AppendBacklogControl(buf.data(), r.input);
        else
            graphics::AppendBacklogText(buf.data(), r.input);
        EXPECT_EQ(Tail(buf, r.tail.size()), r.tail);
        // The buffer began as zeros, so a non-zero byte just before the entry would mean that more
        // than this was written.
        EXPECT_EQ(buf[buf.size() - r.tail.size() - 1], 0) << "nothing else was written";
    }
}

TEST(BacklogRecording, EvictionCutsTheOldestEntry) {
    Bytes buf(graphics::kBacklogBufferBytes, 0);
    // 39,997 characters and the three closing bytes make 40,000, or 0x9c40, the largest entry that
    // fits.
    graphics::AppendBacklogText(buf.data(), std::string(kBacklogEnd - 3, 'A'));  // fills the buffer exactly
    EXPECT_EQ(Tail(buf, 2), B({0x40, 0x9c}));
    graphics::AppendBacklogControl(buf.data(), "w");
    graphics::AppendBacklogText(buf.data(), "b");
    // The control takes 5 bytes and the text 4, so the old contents move 9 bytes towards the front
    // and lose as many there.
    EXPECT_EQ(Tail(buf, 9), B({'\\', 'w', 0, 5, 0, 'b', 0, 4, 0}));
    EXPECT_EQ(buf[0], 'A') << "the oldest text lost only its first bytes";
    // The old entry's size still says 40,000 although 9 of its bytes are gone, which is how a
    // walker can tell that it was cut.
    EXPECT_EQ(Bytes(buf.end() - 12, buf.end() - 9), B({0, 0x40, 0x9c})) << "its end moved along";
    // The cut entry's size reaches before the buffer: the walks stop there.
    EXPECT_EQ(graphics::FindBacklogPageStart(buf.data(), -1, true), kBacklogEnd - 9);
    EXPECT_EQ(graphics::CountBacklogPages(buf.data(), true), 1);
    // An entry larger than the whole buffer is not recorded.
    const Bytes before = buf;
    // Both are one byte too large: 39,998 + 3 for the text, and 39,997 + 1 for the backslash + 3
    // for the control, make 40,001.
    graphics::AppendBacklogText(buf.data(), std::string(kBacklogEnd - 2, 'C'));
    graphics::AppendBacklogControl(buf.data(), std::string(kBacklogEnd - 3, 'x'));
    EXPECT_EQ(buf, before);
}

// A buffer built from entries: "w", "n", "p", "v..." are controls, "T:x" is
// the text x. Starts() gives each entry's position.
struct Built {
    Bytes buf = Bytes(graphics::kBacklogBufferBytes, 0);
    std::vector<int32_t> starts;
};
// Records the entries through the real append functions and works out the positions separately
// from their sizes. That holds only while the total fits the buffer, and for texts without a NUL
// or a leading backslash, which would be stored with another length.
Built Build(const std::vector<std::string>& entries) {
    Built b;
    int32_t total = 0;
    std::vector<int32_t> sizes;
    for (const std::string& e : entries) {
        if (e.rfind("T:", 0) == 0) {
            graphics::AppendBacklogText(b.buf.data(), e.substr(2));
            // Without the "T:" prefix, plus the NUL and the two size bytes.
            sizes.push_back(static_cast<int32_t>(e.size() - 2 + 3));
        } else {
            graphics::AppendBacklogControl(b.buf.data(), e);
            // The backslash, the NUL and the two size bytes come on top of the control's name.
            sizes.push_back(static_cast<int32_t>(e.size() + 4));
        }
        total += sizes.back();
    }
    // The last entry ends at the buffer's end, so the first starts the total before it. For w, a,
    // w, b the sizes 5, 4, 5 and 4 add up to 18, and the starts are 39982, 39987, 39991 and 39996.
    int32_t at = kBacklogEnd - total;
    for (int32_t s : sizes) {
        b.starts.push_back(at);
        at += s;
    }
    return b;
}

constexpr int E = -100;  // the end (40,000) in the rows below
constexpr int Same = -101;  // the position given

TEST(BacklogWalk, NavigationAndCounts) {
    struct Row {
        const char* name;
        std::vector<std::string> entries;
        int windows, pages;
        int last_window, last_page;  // entry indexes
        std::vector<int> page_pos;   // backlog_page_pos 1, 2, ...
        std::vector<std::pair<int, int>> next_page, next_window, prev_page;  // from, to
    };
    // The numbers are entry indexes. In the row with p-n and n-n, pages start at entry 0, at 3
    // (the n after p) and at 6 (the second of two n), so positions 1, 2 and 3 give 6, 3 and 0, and
    // 4 stays at 0. An empty buffer still counts as one window and one page.
    const Row rows[] = {
        {"empty", {}, 1, 1, E, E, {E, E}, {}, {}, {}},
        {"one window with a line break", {"w", "T:a", "n", "T:b"}, 1, 1, 0, 0, {0, 0},
         {{0, 0}}, {{0, 0}}, {{0, 0}}},
        {"two windows", {"w", "T:a", "w", "T:b"}, 2, 2, 2, 2, {2, 0, 0},
         {{0, 2}, {2, 2}}, {{0, 2}, {2, 2}}, {{2, 0}}},
        {"pages after p-n and n-n",
         {"w", "T:a", "p", "n", "T:b", "n", "n", "T:c"}, 1, 3, 0, 6, {6, 3, 0, 0},
         {{0, 3}, {3, 6}, {6, 6}}, {{0, 0}}, {{6, 3}, {3, 0}, {0, 0}}},
        {"an n after text starts no page", {"w", "T:a", "n", "T:b", "n"}, 1, 1, 0, 0, {0}, {{0, 0}}, {}, {}},
        {"starts one after another: the last before text", {"T:a", "w", "w", "n", "T:b"}, 1, 1, 2, 2, {2},
         {}, {{0, 2}, {1, 2}}, {}},
        {"a window with nothing shown is passed", {"w", "T:a", "w", "c0x000000000x00000000", "w", "T:b"}, 2, 2, 4,
         4, {4, 0}, {}, {{0, 4}}, {{4, 0}}},
        {"a page holding only p counts", {"w", "T:a", "n", "n", "p", "n", "n"}, 1, 3, 0, 6, {6, 3, 0}, {}, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Built b = Build(r.entries);
        // Turns a row's entry index into a byte position. E is handled first, as it is no index
        // into starts.
        auto pos = [&](int i) { return i == E ? kBacklogEnd : b.starts[static_cast<size_t>(i)]; };
        const uint8_t* buf = b.buf.data();
        EXPECT_EQ(graphics::CountBacklogPages(buf, true), r.windows);
        EXPECT_EQ(graphics::CountBacklogPages(buf, false), r.pages);
        // The flag here is the opposite of what the result suggests, on purpose: -1 finds the last
        // window and -2 the last page by themselves. The p-n row tells them apart, with entries 0
        // and 6.
        EXPECT_EQ(graphics::FindBacklogPageStart(buf, -1, false), pos(r.last_window));
        EXPECT_EQ(graphics::FindBacklogPageStart(buf, -2, true), pos(r.last_page));
        // Positions count from 1 at the last page back towards older ones, and a number past the
        // oldest page stays on that page.
        for (size_t n = 0; n < r.page_pos.size(); ++n)
            EXPECT_EQ(graphics::FindBacklogPagePos(buf, static_cast<int32_t>(n + 1)), pos(r.page_pos[n])) << n + 1;
        // The last page has no next one and gives back its own start, as {2, 2} and {6, 6} show.
        for (auto [from, to] : r.next_page)
            EXPECT_EQ(graphics::FindBacklogNextPage(buf, pos(from), false), pos(to)) << "next page from " << from;
        for (auto [from, to] : r.next_window)
            EXPECT_EQ(graphics::FindBacklogNextPage(buf, pos(from), true), pos(to)) << "next window from " << from;
        for (auto [from, to] : r.prev_page)
            EXPECT_EQ(graphics::FindBacklogPageStart(buf, pos(from), false), pos(to)) << "page before " << from;
        EXPECT_EQ(graphics::FindBacklogNextPage(buf, -1, true), kBacklogEnd);
    }
}

TEST(BacklogWalk, PositionsOutsideTheBufferComeBack) {
    const Built b = Build({"w", "T:a", "w", "T:b"});
    // -3 is the first value below the two special ones, and the largest int would overflow if
    // anything were added to it before the range check.
    for (int32_t p : {-3, -2000, kBacklogEnd + 1, 0x7fffffff}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(graphics::FindBacklogPageStart(b.buf.data(), p, true), p);
        EXPECT_EQ(graphics::FindBacklogNextPage(b.buf.data(), p, false), p);
        // Such a position counts as a boundary, so a walk that lands on one ends there.
        EXPECT_EQ(graphics::IsBacklogBoundary(b.buf.data(), p, true), 1);
    }
    // The end itself is a valid place to walk from: forward it stays put, backward it finds the
    // last "w".
    EXPECT_EQ(graphics::FindBacklogNextPage(b.buf.data(), kBacklogEnd, true), kBacklogEnd);
    EXPECT_EQ(graphics::FindBacklogPageStart(b.buf.data(), kBacklogEnd, true), b.starts[2]);
}

TEST(BacklogWalk, DamagedBuffersGiveShortWalks) {
    struct Row {
        const char* name;
        void (*damage)(Bytes&);
        bool ends_at_once;  // the walk back from the end stops at its first step
    };
    // The last two bytes are the newest entry's size, where a walk back begins. 0xffff reaches
    // before the buffer, and 2 is less than the 3 bytes that even an empty entry needs.
    const Row rows[] = {
        {"a size beyond the buffer", [](Bytes& b) { b[kBacklogEnd - 2] = 0xff, b[kBacklogEnd - 1] = 0xff; }, true},
        {"a size of 2", [](Bytes& b) { b[kBacklogEnd - 2] = 2, b[kBacklogEnd - 1] = 0; }, true},
        {"no NUL anywhere", [](Bytes& b) { std::memset(b.data(), 'w', b.size()); }, true},
        {"a backslash-w at the very end", [](Bytes& b) { b[kBacklogEnd - 2] = '\\', b[kBacklogEnd - 1] = 'w'; }, true},
        {"sizes of 3 all the way", [](Bytes& b) { for (size_t i = 1; i < b.size(); i += 3) b[i] = 3; }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Built anew for each row, so one row's damage does not reach the next.
        Built b = Build({"w", "T:a", "w", "T:b"});
        r.damage(b.buf);
        const uint8_t* buf = b.buf.data();
        const int32_t last = graphics::FindBacklogPageStart(buf, -1, true);
        if (r.ends_at_once) EXPECT_EQ(last, kBacklogEnd);
        EXPECT_GE(graphics::CountBacklogPages(buf, true), 1);
        EXPECT_GE(graphics::CountBacklogPages(buf, false), 1);
        // The positions near the end leave too little room for an entry, so reading one there
        // without a check would pass the vector's end.
        for (int32_t p : {0, 1, 39997, 39998, 39999, kBacklogEnd}) {
            const int32_t next = graphics::FindBacklogNextPage(buf, p, false);
            // Whatever the bytes say, a forward walk may neither go back nor pass the end, and a
            // backward walk stays between 0 and where it began.
            EXPECT_TRUE(next >= p && next <= kBacklogEnd) << p;
            const int32_t prev = graphics::FindBacklogPageStart(buf, p, true);
            EXPECT_TRUE(prev >= 0 && prev <= p) << p;
        }
        // Nothing is compared here; the call only has to stay inside the vector. It comes last
        // because it may change the bytes that the walks above read.
        graphics::CutBacklog(b.buf.data());
    }
}

TEST(BacklogWalk, CutKeepsTheHistoryBeforeTheLastWindows) {
    struct Row {
        const char* name;
        std::vector<std::string> entries;
        std::vector<std::string> kept;  // empty: unchanged
    };
    // What is kept ends with a "w". With several windows that is the one before the last "w", and
    // with a single window its own, so only the text behind it goes.
    const Row rows[] = {
        {"three windows", {"T:z", "w", "T:a", "w", "T:b"}, {"T:z", "w"}},
        {"a clear just recorded", {"w", "T:a", "w", "T:b", "w"}, {"w", "T:a", "w"}},
        {"one window", {"T:z", "w", "T:a"}, {"T:z", "w"}},
        {"no window at all", {"T:a", "n", "T:b"}, {}},
        {"empty", {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Built b = Build(r.entries);
        const Bytes before = b.buf;
        graphics::CutBacklog(b.buf.data());
        // The whole buffer is compared, so the kept entries must have moved up against the end and
        // the space in front must be zero again. An empty kept list stands for no change, so a row
        // cannot ask for an emptied buffer.
        EXPECT_EQ(b.buf, r.kept.empty() ? before : Build(r.kept).buf);
    }
}

// The commands through CallBuiltin.
class BacklogCommands : public pagetest::PageCommandTest {
public:
    void SetUp() override {
        PageCommandTest::SetUp();
        graphics::ResetConsoleForTests();
        // The hooks are emptied before InstallBacklog adds the recording ones, which this call
        // would otherwise remove.
        graphics::SetMessageHooks({});
        graphics::InstallBacklog();
        std::memset(graphics::GetBacklogBuffer(), 0, graphics::kBacklogBufferBytes);
    }
    void TearDown() override {
        graphics::SetMessageHooks({});
        graphics::ResetConsoleForTests();
        std::memset(graphics::GetBacklogBuffer(), 0, graphics::kBacklogBufferBytes);
        PageCommandTest::TearDown();
    }
    std::string CallText(uint32_t id, int32_t n) {
        engine::PushInt(n);
        engine::CallBuiltin(id, 1, 0);
        // Copies the characters before the pop, as the view points at a string that belongs to the
        // value on the stack.
        std::string s(engine::StringView(engine::GetStackTop()->str));
        engine::PopValue();
        return s;
    }
};

enum : uint32_t {
    kWindowCount = 0x88b4b26c,
    kPageCount = 0x3f401bbd,
    kPagePos = 0x2cb1bc41,
    kCut = 0x8d8d8817,
    kSuspend = 0xd4066e31,
    kResume = 0x4133d7a9,
    kClear = 0xe6a97e70,
    kVoiceCount = 0xb0ce081a,
    kVoiceName = 0x25d92502,
    kVoiceName2 = 0xbbf35806,
    kVoiceY = 0x507f22c6,
    kVoiceHeight = 0x824d124f,
};

TEST_F(BacklogCommands, RecordingHooksSuspendAndAnUnbalancedResume) {
    graphics::RunTextControl("w", 1);
    graphics::RunTextControl("n", 1);
    EXPECT_EQ(Tail(Bytes(graphics::GetBacklogBuffer(), graphics::GetBacklogBuffer() + kBacklogEnd), 10),
              B({'\\', 'w', 0, 5, 0, '\\', 'n', 0, 5, 0}));
    EXPECT_EQ(Call(kWindowCount, {}), 1);
    // The counter must stop at 0. At -1 the next suspend would only bring it back to 0, and
    // recording would go on.
    EXPECT_EQ(Call(kResume, {}), 0);  // one too many
    EXPECT_EQ(graphics::Console().backlog_suppress, 0);
    Call(kSuspend, {});
    Call(kSuspend, {});
    graphics::RunTextControl("w", 1);
    Call(kResume, {});
    graphics::RunTextControl("w", 1);
    EXPECT_EQ(Call(kWindowCount, {}), 1) << "suspended twice, resumed once";
    Call(kResume, {});
    graphics::RunTextControl("w", 1);
    // The "w" recorded after the last resume is the newest entry and 5 bytes long. Had it been
    // left out, the answer would be the first "w", 10 bytes before the end.
    EXPECT_EQ(Call(kPagePos, {I(1)}), kBacklogEnd - 5);
    Call(kClear, {});
    EXPECT_EQ(Call(kPageCount, {}), 1);
    EXPECT_EQ(Call(kPagePos, {I(0x7fffffff)}), kBacklogEnd) << "a huge n stops where the walk stops";
    EXPECT_EQ(Call(kCut, {}), 0);
}

TEST_F(BacklogCommands, VoiceLogQueries) {
    auto& c = graphics::Console();
    c.voice_log_count = 2;
    c.voice_log[0].top_y = 30, c.voice_log[0].height = 25;
    std::strcpy(c.voice_log[1].voice, "v1");
    std::strcpy(c.voice_log[1].voice2, "v2,v3");
    // Lies just past the count of 2, so a query that looked at the slot and not at the count would
    // return this name.
    std::strcpy(c.voice_log[2].voice, "uncommitted");
    EXPECT_EQ(Call(kVoiceCount, {}), 2);
    EXPECT_EQ(Call(kVoiceY, {I(0)}), 30);
    EXPECT_EQ(Call(kVoiceHeight, {I(0)}), 25);
    EXPECT_EQ(CallText(kVoiceName, 1), "v1");
    EXPECT_EQ(CallText(kVoiceName2, 1), "v2,v3");
    // One below the range, the first index past the count, the log's limit of 20, and one far
    // beyond it. Each gives 0 or an empty string.
    for (int32_t n : {-1, 2, 20, 1000}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(Call(kVoiceY, {I(n)}), 0);
        EXPECT_EQ(Call(kVoiceHeight, {I(n)}), 0);
        EXPECT_EQ(CallText(kVoiceName, n), "");
        EXPECT_EQ(CallText(kVoiceName2, n), "");
    }
}

}  // namespace
