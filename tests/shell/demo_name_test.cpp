// The demo's name part on a real X server: the N key opens the text input
// dialog; a typed name and Enter keep it in the registry store, and at the
// next start the dialog offers it in its field, so Enter alone keeps it again.
#include <chrono>
#include <signal.h>
#include <sys/wait.h>
#include <thread>

#include "engine/config/registry.h"
#include "engine/config/regstore.h"
#include "tests/shell/demo_xvfb.h"

namespace {

using demoxvfb::DemoGame;

constexpr const char* kMarker = "SORVEK_DEMO_NAME_INNER";

TEST(DemoName, TheNameTypedIsKeptAndOfferedAgainUnderXvfb) {
    if (demoxvfb::Inner(kMarker)) GTEST_SKIP() << "this is the inner run";
    demoxvfb::RunInnerUnderXvfb(kMarker, "DemoNameXvfb.*", "472");
}

void Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Pixels of a client rectangle of the screenshot that pass.
int Count(const DemoGame& game, const std::string& shot, int x, int y, int w, int h, bool (*test)(int, int, int)) {
    testsupport::TempDir dir;
    const std::string raw = (dir / "crop.rgb").string();
    demoxvfb::Tool({"convert", shot, "-crop",
                    std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                        std::to_string(y + game.ClientTop()),
                    "+repage", "-depth", "8", "rgb:" + raw});
    const auto bytes = testsupport::ReadFileBytes(raw);
    int n = 0;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3)
        if (test(bytes[i], bytes[i + 1], bytes[i + 2])) ++n;
    return n;
}
bool Paper(int r, int g, int b) { return r > 245 && g > 245 && b > 245; }
bool Ink(int r, int g, int b) { return r < 70 && g < 70 && b < 70; }
// Ink and the grey of its smoothed edges; not the selection's light blue.
bool Dark(int r, int g, int b) { return r < 160 && g < 160 && b < 160; }

// The start of the dialog's edit field, where a short name is drawn; the
// field is opaque, so nothing of the game shows through it. A caret alone
// darkens one column of about 16 pixels, a name of four letters over 100.
int Field(const DemoGame& game, const std::string& shot, bool (*test)(int, int, int)) {
    return Count(game, shot, 132, 248, 200, 17, test);
}
constexpr int kCaretAtMost = 20, kNameAtLeast = 60;

std::string StoredName(DemoGame& game) {
    engine::SetRegistryFolder((game.config.path / "sorvek").string());
    char text[512];
    const bool found = engine::ReadRegString("SORVEK_DEMO", "DEMO_RUNTIME", "DemoName", "", text, sizeof text) == 0;
    engine::SetRegistryFolder("");
    return found ? text : "(none)";
}

// Holds N long enough for the part's poll, then waits for the dialog.
void AskForName(DemoGame& game) {
    demoxvfb::Tool({"xdotool", "keydown", "--window", game.window, "n"});
    Pause(300);
    demoxvfb::Tool({"xdotool", "keyup", "--window", game.window, "n"});
    Pause(800);
}

TEST(DemoNameXvfb, TypedThenOffered) {
    if (!demoxvfb::Inner(kMarker)) GTEST_SKIP() << "runs under xvfb-run only";
    const struct {
        const char* before;
        const char* typed;  // null: Enter only
        const char* stored;
    } starts[] = {{"(none)", "Taro", "Taro"}, {"Taro", nullptr, "Taro"}};
    DemoGame game;
    for (const auto& s : starts) {
        SCOPED_TRACE(s.typed ? s.typed : "Enter only");
        ASSERT_TRUE(game.Start());
        EXPECT_EQ(StoredName(game), s.before) << "before the dialog";
        const std::string before = game.Shot("before");
        AskForName(game);
        // The dialog stands over the game (centred) with its Japanese
        // prompt on its first line: ink on the dialog's paper there.
        const std::string open = game.Shot("open");
        EXPECT_GT(Count(game, open, 120, 60, 400, 360, Paper), Count(game, before, 120, 60, 400, 360, Paper) + 20000)
            << "the dialog";
        EXPECT_GT(Count(game, open, 125, 183, 275, 22, Paper), 275 * 22 / 2) << "the prompt's line";
        EXPECT_GT(Count(game, open, 125, 183, 275, 22, Ink), 150) << "the prompt";
        // The field: empty paper at the first start, the kept name (selected) at the next.
        EXPECT_GT(Field(game, open, Paper), 200 * 17 / 2) << "the field";
        if (s.typed) EXPECT_LE(Field(game, open, Dark), kCaretAtMost) << "an empty field";
        else EXPECT_GE(Field(game, open, Dark), kNameAtLeast) << "the offered name in the field";
        if (s.typed) demoxvfb::Tool({"xdotool", "type", "--delay", "50", s.typed});
        Pause(300);
        if (s.typed) EXPECT_GE(Field(game, game.Shot("typed"), Dark), kNameAtLeast) << "the typed name in the field";
        game.Key("Return");
        std::string stored;
        for (int i = 0; i < 20 && (stored = StoredName(game)) != s.stored; ++i) Pause(100);
        EXPECT_EQ(stored, s.stored);
        kill(game.pid, SIGKILL);
        waitpid(game.pid, nullptr, 0);
        game.pid = -1;
    }
}

}  // namespace
