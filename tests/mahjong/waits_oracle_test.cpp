// The riichi test, the wait count and furiten on random concealed hands,
// against the waits of an outside riichi library (tools/mahjong_oracle's
// waits mode). Skipped when node or the library is not installed.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "mahjong/commands.h"
#include "mahjong/tiles.h"
#include "tests/mahjong/command_fixture.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

// Random fourteen-tile hands come from a fixed seed, and each is written to a temporary file as
// fourteen questions, one for each tile that could be thrown. A node process answers them line by
// line. The test then loads each hand into the script variables, calls the commands and compares
// their results with the answers. Questions and answers are matched by position alone, so the
// write loop and the read loop must walk hands and slots in the same order.
extern char** environ;

namespace {

using namespace mahjong;
namespace fs = std::filesystem;

constexpr uint32_t kCanReach = 0x2c18d5a9, kIsFuriten = 0x6ddeb30e, kCountWaits = 0x23d5d11d;

// True only when the program started, ended by itself and returned 0. The arguments go to node
// directly, without a shell, so spaces in a path need no quoting.
bool RunNode(const fs::path& script, const fs::path& in, const fs::path& out) {
    // The argument array needs writable char pointers, so the strings are kept in named locals
    // that outlive the spawn call.
    std::string a0 = "node", a1 = script.string(), a2 = in.string(), a3 = out.string();
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "node", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    // Waiting here means the output file is complete before the caller opens it.
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Codes as the library writes a hand: "m123p45z11", suits in order.
std::string LibraryHand(std::vector<int> codes) {
    std::sort(codes.begin(), codes.end());
    std::string out;
    int suit = -1;
    for (int c : codes) {
        int kind = KindOf(c);
        // The suit letter is written only when the suit changes, which is why the codes are sorted
        // first. Codes 10, 20 and 310 are kinds 1, 2 and 31 and give "m12z1".
        if (kind / 10 != suit) {
            suit = kind / 10;
            out += "mpsz"[suit];
        }
        out += std::to_string(kind % 10);
    }
    return out;
}

// Kinds from the library's waits line: "waits":["m2","z5"].
std::vector<int> ParseWaits(const std::string& line) {
    std::vector<int> kinds;
    size_t at = line.find("\"waits\":[");
    if (at == std::string::npos) return kinds;
    // The scan starts after the nine characters of the key and stops one short of the end, so that
    // line[i + 1] can be read. Quotes and commas are not suit letters and fall through. "m2" gives
    // 0 * 10 + 2 = 2 and "z5" gives 3 * 10 + 5 = 35.
    for (size_t i = at + 9; i + 1 < line.size() && line[i] != ']'; ++i) {
        size_t suit = std::string("mpsz").find(line[i]);
        if (suit != std::string::npos && line[i + 1] >= '1' && line[i + 1] <= '9')
            kinds.push_back(static_cast<int>(suit) * 10 + (line[i + 1] - '0'));
    }
    std::sort(kinds.begin(), kinds.end());
    return kinds;
}

// Fourteen codes near a winning hand: a pair and four sets, or seven
// pairs, with one tile in three swapped for a random one.
std::vector<int> NearWinningHand(std::mt19937& rng) {
    auto below = [&](int n) { return static_cast<int>(rng() % n); };
    auto kind_at = [&] {
        for (;;) {
            // Numbers between the suits, such as 30, are not kinds, so the draw repeats until it
            // hits a valid one.
            int k = 1 + below(37);
            if (IsValidKind(k)) return k;
        }
    };
    std::array<int, kKindCount> used{};
    std::vector<int> codes;
    // Fails when the kind does not exist or its four copies are used up. Otherwise the code gets
    // the next copy number: the third tile of kind 12 is 122.
    auto add = [&](int kind) {
        if (!IsValidKind(kind) || used[kind] >= 4) return false;
        codes.push_back(kind * 10 + used[kind]++);
        return true;
    };
    for (;;) {
        used.fill(0);
        codes.clear();
        bool ok = true;
        if (below(6) == 0) {
            for (int i = 0; i < 7 && ok; ++i) {
                // The test for zero keeps the seven pairs distinct, since four of a kind must not
                // count as two pairs.
                int k = kind_at();
                ok = used[k] == 0 && add(k) && add(k);
            }
        } else {
            int k = kind_at();
            ok = add(k) && add(k);
            for (int set = 0; set < 4 && ok; ++set) {
                int s = kind_at();
                // A run may start at 7 at the latest, so that its third tile stays in the suit.
                // Honours and higher starts become triplets.
                if (below(2) && IsSuitKind(s) && s % 10 <= 7) ok = add(s) && add(s + 1) && add(s + 2);
                else ok = add(s) && add(s) && add(s);
            }
        }
        // A failed add leaves a partial hand, so the whole hand is started again.
        if (!ok) continue;
        if (below(3) == 0) {
            int k = kind_at();
            if (used[k] >= 4) continue;
            int slot = below(14);
            --used[KindOf(codes[slot])];
            codes[slot] = k * 10 + used[k]++;
        }
        // The last slot is the one left out for the wait count and furiten, so the order must not
        // follow how the hand was built.
        std::shuffle(codes.begin(), codes.end(), rng);
        return codes;
    }
}

class WaitsOracle : public mjtest::MahjongCommandTest {
protected:
    void SetUp() override {
        MahjongCommandTest::SetUp();
        RegisterMahjongHandCommands();
    }
};

TEST_F(WaitsOracle, ReachWaitsAndFuritenAgreeWithAnOutsideLibrary) {
    const char* source = std::getenv("SORVEK_SOURCE");
    fs::path dir = fs::path(source ? source : ".") / "tools" / "mahjong_oracle";
    if (!testsupport::HaveProgram("node") || !fs::exists(dir / "node_modules" / "@kobalab" / "majiang-core"))
        SORVEK_SKIP_MISSING() << "needs node and `npm install --prefix tools/mahjong_oracle`";

    std::mt19937 rng(20261219);
    std::vector<std::vector<int>> hands;
    for (int i = 0; i < 1000; ++i) hands.push_back(NearWinningHand(rng));
    testsupport::TempDir tmp;
    {
        // The inner block closes the stream, which flushes the questions to disk before node reads
        // them.
        std::ofstream in(tmp.path / "in.jsonl");
        for (const auto& h : hands) {
            for (int s = 0; s < 14; ++s) {
                std::vector<int> rest = h;
                rest.erase(rest.begin() + s);
                in << "{\"mode\":\"waits\",\"hand\":\"" << LibraryHand(rest) << "\"}\n";
            }
        }
    }
    ASSERT_TRUE(RunNode(dir / "score.js", tmp.path / "in.jsonl", tmp.path / "out.jsonl"));
    std::ifstream out(tmp.path / "out.jsonl");
    int ready_hands = 0, failures = 0;
    for (const auto& h : hands) {
        std::vector<std::vector<int>> waits(14);
        for (auto& w : waits) {
            std::string line;
            ASSERT_TRUE(std::getline(out, line));
            w = ParseWaits(line);
        }
        auto tiles = Array("@M_my_pre_te#@GLOBAL");
        std::copy(h.begin(), h.end(), tiles.begin());
        Call(kCanReach, {});
        auto stat = Copy("@M_reach_sel_stat#@GLOBAL");
        bool ok = true;
        // Slot s should be marked 1 exactly when the hand without tile s has at least one wait.
        for (int s = 0; s < 14; ++s) ok = ok && stat[s] == (waits[s].empty() ? 0 : 1);
        // The hand without its last tile: the count of waits and furiten.
        tiles[13] = kEmptySlot;
        ok = ok && Call(kCountWaits, {3}) == static_cast<int>(waits[13].size());
        // The discard comes from the hand's own tiles, so it sometimes matches a wait and both
        // furiten results can occur.
        int discard = h[rng() % 14];
        Array("@M_my_sute#@GLOBAL")[0] = discard;
        bool furiten = std::find(waits[13].begin(), waits[13].end(), KindOf(discard)) != waits[13].end();
        ok = ok && Call(kIsFuriten, {3}) == (furiten ? 1 : 0);
        // Cleared so that this discard does not count against the next hand.
        Array("@M_my_sute#@GLOBAL")[0] = -1;
        ready_hands += !waits[13].empty();
        if (!ok && ++failures <= 10) ADD_FAILURE() << "hand " << LibraryHand(h) << " last " << h[13];
    }
    // Without enough ready hands the comparisons would mostly be of zero with zero and prove
    // little.
    EXPECT_GT(ready_hands, 200);
}

}  // namespace
