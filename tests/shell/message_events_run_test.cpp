// The message window in the real player: a development-mode game sets the
// window up, runs controls and texts, and its handlers, registered by name
// for the window's fixed event keys, debug_trace every event's arguments;
// the debug log holds them in the order the window raised them.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/files/crc.h"
#include "platform/sjis.h"
#include "tests/shell/fixture_game.h"
#include "tests/support/crc_forge.h"

namespace {

struct Handler {
    const char* function;
    uint32_t key;
    int args;          // traced from the frame, argument 1 first
    const char* kind;  // "int" or "str"
};
const Handler kHandlers[] = {
    {"on_open", 0xf7a4c8d8, 2, "int"},    {"on_close", 0x0d9b7f0e, 2, "int"}, {"on_name", 0x44a4ff72, 1, "str"},
    {"on_drawn", 0x47bb540c, 6, "int"},   {"on_newline", 0x04ae36bd, 0, "int"}, {"on_page_p", 0x20ce505d, 0, "int"},
    {"on_page_P", 0x7ee67053, 0, "int"},  {"on_clear", 0x93b38a0b, 0, "int"}, {"on_values", 0xd3ca70e5, 3, "int"},
    {"on_text", 0xec771b85, 1, "str"},
};

std::string Script() {
    std::string s = ".func \"$init@GLOBAL\" init\n.entry main\n";
    for (const Handler& h : kHandlers) s += ".func \"" + std::string(h.function) + "\" " + h.function + "\n";
    s += "init:\n ret\nmain:\n";
    for (const Handler& h : kHandlers) {
        const std::string name = testsupport::ForgeCrc32Name(h.function, h.key);
        EXPECT_EQ(engine::CalcCrc32(name), h.key) << h.function;
        s += " push.i " + std::to_string(engine::CalcCrc32(h.function)) + "\n push.s " + testsupport::KasmBytes(name) +
             "\n builtin.pop event_add 2\n";
    }
    const std::string name = platform::Utf8ToCp932("名前「やあ」");
    s += " push.i 40\n push.i 400\n push.i 20\n push.i 10\n builtin get_frontbuffer 0\n builtin.pop console_set 5\n"
         " push.i 0\n push.i 20\n push.i 8\n push.i 16\n push.s \"Gothic\"\n builtin.pop console_font 5\n"
         " push.i 8\n push.i 7\n builtin.pop console_open 2\n"
         " builtin.pop console_open 0\n"  // open already: no event
         " push.i 1\n push.i -99\n push.i 3\n push.i -99\n push.i -99\n push.i 6\n textctl \"g\"\n"
         " push.s \"hello\"\n textctl \"x\"\n"
         " textctl \"p\"\n textctl \"P\"\n"
         " text " + testsupport::KasmBytes(name) + "\n message\n"
         " textctl \"n\"\n textctl \"z\"\n text \"abc\"\n message\n"
         " textctl \"n\"\n text \"def\"\n message\n"  // past the window's foot
         " builtin.pop console_clear 0\n"
         " push.i 4\n push.i 3\n builtin.pop console_close 2\n"
         " builtin.pop console_close 0\n"  // closed already: no event
         " text \"ghi\"\n message\n"
         " builtin.pop system_end 0\n ret\n";
    for (const Handler& h : kHandlers) {
        s += std::string(h.function) + ":\n";
        if (h.key == 0x47bb540c) s += " builtin get_frontbuffer 0\n";  // traced last, to compare the page with
        for (int k = h.args; k >= 1; --k)
            s += " load " + std::string(h.kind) + "|frame 0 " + std::to_string(-1 - k) + "\n";
        s += " push.s \"ev:" + std::string(h.function + 3) + "\"\n builtin.pop debug_trace " +
             std::to_string(h.args + 1 + (h.key == 0x47bb540c ? 1 : 0)) + "\n ret\n";
    }
    return s;
}

// The traced lines ("ev:..." after the time stamp), trailing space cut;
// the drawn rectangles' sizes, checked positive, become "W H", and the page
// compared with the front page becomes "front".
std::vector<std::string> Traces(const std::string& log) {
    std::vector<std::string> out;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        const size_t at = line.find(" ev:");
        if (at == std::string::npos) continue;
        std::istringstream words(line.substr(at + 1));
        std::vector<std::string> w;
        for (std::string word; words >> word;) w.push_back(word);
        if (w[0] == "ev:drawn" && w.size() == 8) {
            EXPECT_GT(std::atoi(w[4].c_str()), 0) << line;
            EXPECT_GT(std::atoi(w[5].c_str()), 0) << line;
            w = {w[0], w[1] == w[7] ? "front" : "page " + w[1], w[2], w[3], "W", "H", w[6]};
        }
        std::string joined;
        for (const auto& word : w) joined += (joined.empty() ? "" : " ") + word;
        out.push_back(joined);
    }
    return out;
}

TEST(MessageEventsRun, HandlersTraceEveryEventInOrder) {
    shelltest::FixtureGame game;
    game.Write(Script(), "HAMIDEOUT 0\n");
    game.MakeDevelopment();
    auto r = game.Run(30000);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    std::ifstream in(game.dir / "debugout.log");
    const std::string log((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::vector<std::string> want = {
        "ev:open 7 8",
        "ev:values 1 3 6",                          // the -99 fields left out
        "ev:text hello",
        "ev:page_p",
        "ev:page_P",
        "ev:name " + platform::Utf8ToCp932("名前"),  // then the speech from its 「
        "ev:drawn front 10 20 W H 0",
        "ev:newline",
        "ev:drawn front 10 40 W H 1",               // after "z"
        "ev:newline",
        "ev:clear",                                 // y 60 is past the foot: back to the origin
        "ev:drawn front 10 20 W H 1",
        "ev:clear",                                 // console_clear
        "ev:close 3 4",
        "ev:open 0 0",                              // a text while closed opens the window
        "ev:drawn front 10 20 W H 0",
    };
    EXPECT_EQ(Traces(log), want) << log;
    EXPECT_NE(log.find(platform::Utf8ToCp932("message : ページからはみ出しました\ndef")), std::string::npos)
        << "HAMIDEOUT 0 logs the overflow\n" << log;
}

}  // namespace
