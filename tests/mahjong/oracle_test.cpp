// Random winning hands scored by the evaluator and by an outside riichi
// library (tools/mahjong_oracle, installed with npm), compared wherever the
// two rule sets agree. Skipped when node or the library is not installed.
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include <gtest/gtest.h>

#include "mahjong/hand.h"
#include "platform/sjis.h"
#include "tests/mahjong/hand_notation.h"
#include "tests/support/test_support.h"
#include "tests/support/missing_tool.h"

// POSIX leaves it to the program to declare this; RunNode hands it on so that node gets the test's
// own environment.
extern char** environ;

namespace {

using namespace mahjong;
namespace fs = std::filesystem;

// One case in two forms, the evaluator's hand and the JSON line for the library, which must
// describe the same tiles and circumstances. The fields after them let Departure judge the hand
// without taking it apart again.
struct Generated {
    TMahjongHand hand;  // the evaluator's input; its results are not looked at to choose cases
    std::string oracle_json;
    int shape = 0;          // below 4 seven pairs, 4 thirteen orphans, else four sets and a pair
    bool all_runs = false;  // four sets and a pair: every set (called or not) a run
    // Stays 0 for thirteen orphans and holds the last pair drawn for seven pairs; it is read only
    // when all_runs is set, where there is exactly one pair.
    int pair_kind = 0;
};

// Puts the letter first, unlike the notation of ParseHand: kind 15 gives p5 and kind 37 gives z7.
std::string TileText(int kind) {
    const char* letters = "mpsz";
    return std::string(1, letters[kind / 10]) + std::to_string(kind % 10);
}

// Concealed kinds as "m123p45z11".
std::string GroupBySuit(std::vector<int> kinds) {
    // Sorting brings each suit together, so its letter is written once, where the suit changes.
    std::sort(kinds.begin(), kinds.end());
    std::string out;
    int suit = -1;
    for (int k : kinds) {
        if (k / 10 != suit) {
            suit = k / 10;
            out += "mpsz"[suit];
        }
        out += std::to_string(k % 10);
    }
    return out;
}

// Builds cases from a single random stream. Every draw moves the stream on, so adding, removing or
// reordering a draw changes all later cases.
struct Generator {
    std::mt19937 rng;
    explicit Generator(uint32_t seed) : rng(seed) {}
    int Below(int n) { return static_cast<int>(rng() % static_cast<uint32_t>(n)); }
    // Draws from 1 to 37 and tries again on numbers that are no tile, such as 10 between 9m and
    // 1p.
    int RandomKind() {
        for (;;) {
            int k = 1 + Below(37);
            if (IsValidKind(k)) return k;
        }
    }

    // Draws a complete winning hand and fills both of its forms. Returns false when a kind would
    // need more than four copies; that happens before anything is written to out, and the caller
    // simply draws again.
    bool Make(Generated& out) {
        std::array<int, kKindCount> used{};
        // Reserves n copies of a kind or refuses. A run that fails on its second or third tile
        // needs no undoing, because the whole hand is then given up.
        auto take = [&](int kind, int n) {
            if (!IsValidKind(kind) || used[kind] + n > 4) return false;
            used[kind] += n;
            return true;
        };
        struct Meld { char type; int kind; };  // c chi, p pon, k open kan, a concealed kan
        std::vector<Meld> melds;
        std::vector<std::vector<int>> concealed_sets;
        // Half of the draws give no meld, a quarter one, and an eighth each two or three. At least
        // one set thus stays concealed.
        int meld_count = std::array<int, 8>{0, 0, 0, 0, 1, 1, 2, 3}[Below(8)];
        // Out of 50 values, four give seven pairs, one gives thirteen orphans and 45 give four
        // sets and a pair.
        int shape = Below(50);
        if (shape < 4) {
            // Seven pairs of distinct kinds.
            while (concealed_sets.size() < 7) {
                int kind = RandomKind();
                if (used[kind] == 0 && take(kind, 2)) concealed_sets.push_back({kind, kind});
            }
        } else if (shape == 4) {
            // Thirteen orphans.
            for (int kind : {1, 9, 11, 19, 21, 29, 31, 32, 33, 34, 35, 36, 37}) concealed_sets.push_back({kind});
            // Doubles one of the thirteen kinds to make the fourteenth tile.
            int extra = concealed_sets[Below(13)][0];
            concealed_sets.push_back({extra});
        }
        for (int i = 0; i < 4 && shape > 4; ++i) {
            int kind = RandomKind();
            // A run must start at 7 or lower to stay within its suit. Where one is possible it is
            // chosen two times in three, otherwise the set is a triplet or kan.
            bool run = IsSuitKind(kind) && kind % 10 <= 7 && Below(3) != 0;
            if (i < meld_count) {
                // A called set that is no run becomes a pon for 0 to 5, an open kan for 6 and 7,
                // and a concealed kan for 8 and 9.
                int t = Below(10);
                char type = run ? 'c' : t < 6 ? 'p' : t < 8 ? 'k' : 'a';
                if (type == 'c') {
                    if (!take(kind, 1) || !take(kind + 1, 1) || !take(kind + 2, 1)) return false;
                } else if (!take(kind, type == 'p' ? 3 : 4)) {
                    return false;
                }
                melds.push_back({type, kind});
            } else if (run) {
                if (!take(kind, 1) || !take(kind + 1, 1) || !take(kind + 2, 1)) return false;
                concealed_sets.push_back({kind, kind + 1, kind + 2});
            } else {
                if (!take(kind, 3)) return false;
                concealed_sets.push_back({kind, kind, kind});
            }
        }
        if (shape > 4) {
            int pair = RandomKind();
            if (!take(pair, 2)) return false;
            concealed_sets.push_back({pair, pair});
        }

        out.shape = shape;
        out.all_runs = shape > 4;
        for (const Meld& m : melds) out.all_runs = out.all_runs && m.type == 'c';
        for (auto& s : concealed_sets) {
            if (s.size() == 3 && s[0] == s[1]) out.all_runs = false;
            if (s.size() == 2) out.pair_kind = s[0];
        }
        std::vector<int> concealed;
        for (auto& s : concealed_sets) concealed.insert(concealed.end(), s.begin(), s.end());
        // Any concealed tile may be the winning one, so all kinds of wait come up. Without it, the
        // melds at three slots each and the concealed tiles fill 13 slots: two melds take 6 and
        // leave 7.
        int win_index = Below(static_cast<int>(concealed.size()));
        int win = concealed[win_index];
        concealed.erase(concealed.begin() + win_index);
        // The evaluator gets the concealed tiles unsorted, so its result must not depend on their
        // order.
        std::shuffle(concealed.begin(), concealed.end(), rng);

        // The evaluator's hand.
        TMahjongHand& hand = out.hand;
        hand = TMahjongHand{};
        std::array<int, kKindCount> copy{};
        // Numbers the copies of a kind upwards from 0 in slot order, so three 5m become 50, 51 and
        // 52.
        auto code = [&](int kind) { return kind * 10 + copy[kind]++; };
        int slot = 0;
        bool open = false, has_kan = false;
        std::string meld_text;
        for (const Meld& m : melds) {
            if (m.type == 'k' || m.type == 'a') {
                has_kan = true;
                copy[m.kind] = 0;
                for (int i = 0; i < 3; ++i) {
                    hand.tiles[slot] = code(m.kind);
                    hand.meld_marks[slot++] = m.type == 'k' ? kMarkOpenKan : kMarkConcealedKan;
                }
                // Counts the fourth tile, which has no slot of its own.
                ++copy[m.kind];
            } else {
                for (int i = 0; i < 3; ++i) {
                    int kind = m.type == 'c' ? m.kind + i : m.kind;
                    hand.tiles[slot] = code(kind);
                    hand.meld_marks[slot++] = m.type == 'c' ? i + 1 : kMarkPon;
                }
            }
            // A concealed kan leaves the hand closed, so riichi remains possible.
            open = open || m.type != 'a';
            std::string digits = std::to_string(m.kind % 10);
            std::string suit(1, "mpsz"[m.kind / 10]);
            // A chi from kind 12 is written as ,p234- with the digits rising; the other types
            // repeat one digit and differ in their closing sign, which a concealed kan lacks.
            if (m.type == 'c') meld_text += "," + suit + std::to_string(m.kind % 10) + std::to_string(m.kind % 10 + 1) + std::to_string(m.kind % 10 + 2) + "-";
            if (m.type == 'p') meld_text += "," + suit + digits + digits + digits + "=";
            if (m.type == 'k') meld_text += "," + suit + digits + digits + digits + digits + "+";
            if (m.type == 'a') meld_text += "," + suit + digits + digits + digits + digits;
        }
        for (int k : concealed) hand.tiles[slot++] = code(k);
        hand.tiles[13] = code(win);

        hand.is_tumo = Below(2);
        hand.seat_wind = Below(4);
        hand.round_wind = Below(2);
        // Riichi needs a closed hand. The table gives none, single and double in the proportion 1
        // to 2 to 1.
        hand.riichi = open ? 0 : std::array<int, 4>{0, 1, 1, 2}[Below(4)];
        hand.ippatsu = hand.riichi && Below(4) == 0;
        hand.after_kan = hand.is_tumo && has_kan && Below(3) == 0;
        // A kan ends ippatsu, so the two cannot both hold.
        if (hand.after_kan) hand.ippatsu = 0;
        // The tile drawn after a kan is a replacement tile, not the last of the wall, so the two
        // flags exclude each other.
        hand.haitei = !hand.after_kan && Below(10) == 0;
        std::vector<int> dora, ura;
        for (int i = Below(3); i > 0; --i) dora.push_back(RandomKind());
        if (hand.riichi)
            for (int i = 1 + Below(2); i > 0; --i) ura.push_back(RandomKind());
        int n = 0;
        // Both kinds of indicator share one array, the open ones first and the ura ones after
        // them, as copy 0 codes.
        for (int k : dora) hand.dora[n++] = k * 10;
        for (int k : ura) hand.dora[n++] = k * 10;

        // The outside library's view of the same hand.
        std::ostringstream j;
        std::string text = GroupBySuit(concealed);
        // A self-drawn tile goes last among the concealed tiles, out of suit order. A claimed one
        // is left out here and goes into the rong field instead.
        if (hand.is_tumo) text += TileText(win);
        text += meld_text;
        auto list = [&](const std::vector<int>& kinds) {
            std::string s = "[";
            for (size_t i = 0; i < kinds.size(); ++i) s += (i ? ",\"" : "\"") + TileText(kinds[i]) + "\"";
            return s + "]";
        };
        // The haidi field is 1 for a last tile drawn, 2 for one claimed and 0 otherwise; rong is
        // null for a self-drawn win.
        j << "{\"hand\":\"" << text << "\",\"rong\":"
          << (hand.is_tumo ? std::string("null") : "\"" + TileText(win) + "-\"")
          << ",\"zhuangfeng\":" << hand.round_wind << ",\"menfeng\":" << hand.seat_wind
          << ",\"lizhi\":" << hand.riichi << ",\"yifa\":" << (hand.ippatsu ? "true" : "false")
          << ",\"haidi\":" << (hand.haitei ? (hand.is_tumo ? 1 : 2) : 0)
          << ",\"lingshang\":" << (hand.after_kan ? "true" : "false") << ",\"baopai\":" << list(dora)
          << ",\"fubaopai\":" << list(ura) << "}";
        out.oracle_json = j.str();
        return true;
    }
};

// The library's answer for one case. Fields missing from the line stay 0, and a defen of 0 is
// taken as no win.
struct OracleResult {
    bool ok = false;
    int defen = 0, fu = 0, fanshu = 0, damanguan = 0;
    std::array<int, 4> fenpei{};
    std::string hupai;
};

// A tiny reader for the flat JSON lines score.js writes.
OracleResult ParseResult(const std::string& line) {
    OracleResult r;
    auto number = [&](const std::string& key) {
        auto at = line.find("\"" + key + "\":");
        // Skips the key, its two quotes and the colon. The quotes in the search keep fu from
        // matching inside a longer key.
        return at == std::string::npos ? 0 : std::atoi(line.c_str() + at + key.size() + 3);
    };
    r.ok = line.find("\"ok\":true") != std::string::npos;
    r.defen = number("defen");
    r.fu = number("fu");
    r.fanshu = number("fanshu");
    r.damanguan = number("damanguan");
    auto at = line.find("\"fenpei\":[");
    if (at != std::string::npos) {
        // The text before the first number, from the opening quote to the bracket, is 10
        // characters long; the one for hupai below is 9.
        std::istringstream in(line.substr(at + 10));
        char comma;
        in >> r.fenpei[0] >> comma >> r.fenpei[1] >> comma >> r.fenpei[2] >> comma >> r.fenpei[3];
    }
    at = line.find("\"hupai\":\"");
    if (at != std::string::npos) r.hupai = line.substr(at + 9, line.find('"', at + 9) - at - 9);
    return r;
}

// Runs the script and waits for it to end; true means a normal exit with status 0. No shell is
// involved, so blanks in the paths need no quoting.
bool RunNode(const fs::path& script, const fs::path& in, const fs::path& out) {
    // The argument array wants writable char pointers, so the strings are kept in locals that
    // outlive the call.
    std::string a0 = "node", a1 = script.string(), a2 = in.string(), a3 = out.string();
    char* argv[] = {a0.data(), a1.data(), a2.data(), a3.data(), nullptr};
    pid_t pid;
    if (posix_spawnp(&pid, "node", nullptr, nullptr, argv, environ) != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Why a case is left out of the comparison, or nullptr to compare it. Only
// the generated hand decides, never the evaluator's answer. Departures that
// change the fu only: the winners and their han still agree.
bool FuOnly(const char* why) {
    return why && std::string(why).find(" fu") != std::string::npos;
}

// Tallies the tiles once, then tries the departures in turn; the first that fits gives the reason,
// which also serves as the key of the summary.
const char* Departure(const Generated& g) {
    const TMahjongHand& h = g.hand;
    std::array<int, kKindCount> count{};
    bool concealed = true, one_suit = true, manzu_only = true;
    int digit_sum = 0;
    const int first_suit = h.tiles[0] / 10 / 10;
    for (int s = 0; s < kHandSlots; ++s) {
        const int kind = h.tiles[s] / 10;
        // A kan's fourth tile is not in the slots.
        const int n = h.meld_marks[s] == kMarkOpenKan || h.meld_marks[s] == kMarkConcealedKan ? 4 : 3;
        // True on the first of a kan's three slots, which then counts double: 2 + 1 + 1 makes 4.
        // Comparing the kind as well as the mark separates two kans standing side by side.
        const bool kan_first = n == 4 && (s == 0 || h.meld_marks[s - 1] != h.meld_marks[s] || h.tiles[s - 1] / 10 != kind);
        count[kind] += kan_first ? 2 : 1;
        digit_sum += (kind % 10) * (kan_first ? 2 : 1);
        if (h.meld_marks[s] != 0 && h.meld_marks[s] != kMarkConcealedKan) concealed = false;
        if (kind / 10 != first_suit || kind >= 30) one_suit = false;
        if (kind >= 10) manzu_only = false;
    }
    // Looks at counts only, so three equal runs such as 234 234 234 are left out too, since they
    // can also be read as three triplets.
    for (int k = 1; k + 2 < 30; ++k)
        if (k % 10 >= 1 && k % 10 <= 7 && count[k] >= 3 && count[k + 1] >= 3 && count[k + 2] >= 3)
            return "local yaku the library does not know (consecutive triplets)";
    if (g.shape < 4) {
        bool wheel = true;
        // Seven distinct pairs within kinds 12 to 18 can only be 2p to 8p, two of each.
        for (int k = 0; k < kKindCount; ++k)
            if (count[k] && (k < 12 || k > 18)) wheel = false;
        if (wheel) return "local yaku the library does not know (the wheel)";
    }
    // The sum includes the fourth tile of a kan: 9999m 8888m 7777m 66m gives 36 + 32 + 28 + 12 =
    // 108.
    if (manzu_only && digit_sum >= 100) return "local yaku the library does not know (a million stones)";
    if (concealed && one_suit) {
        const int base = first_suit * 10;
        bool gates = count[base + 1] >= 3 && count[base + 9] >= 3;
        for (int d = 2; d <= 8; ++d) gates = gates && count[base + d] >= 1;
        if (gates) return "nine gates (the library doubles the pure wait)";
    }
    const int win_kind = h.tiles[13] / 10;
    // The count includes the winning tile, so 2 means it made the pair and the hand before it held
    // all thirteen kinds once.
    if (g.shape == 4 && count[win_kind] == 2) return "thirteen orphans on a thirteen-sided wait (the library doubles it)";
    for (int s = 0; s < kHandSlots; ++s)
        if (h.meld_marks[s] >= 1 && h.meld_marks[s] <= 3 && h.tiles[s] / 10 == win_kind)
            return "called runs count in the wait test (fu)";
    // An open claimed hand with no fu at all: 30 fu in the library, 20 here
    // once it has 2 han.
    const int seat_wind = 31 + h.seat_wind, round_wind = 31 + h.round_wind;
    // Winds are stored from 0 and their kinds start at 31; kinds from 35 up are the dragons. A
    // pair of any of these earns fu of its own.
    const bool value_pair = g.pair_kind >= 35 || g.pair_kind == seat_wind || g.pair_kind == round_wind;
    if (!h.is_tumo && !concealed && g.all_runs && !value_pair)
        return "an open claimed hand without fu keeps 20 fu at 2 han (fu)";
    return nullptr;
}

// Writes all cases to one file, has node score them in a single run, then walks through cases and
// answers side by side.
TEST(Oracle, RandomHandsAgreeWithAnOutsideScorer) {
    const char* source = std::getenv("SORVEK_SOURCE");
    fs::path dir = fs::path(source ? source : ".") / "tools" / "mahjong_oracle";
    if (!testsupport::HaveProgram("node") || !fs::exists(dir / "node_modules" / "@kobalab" / "majiang-core"))
        SORVEK_SKIP_MISSING() << "needs node and `npm install --prefix tools/mahjong_oracle`";

    // A fixed seed gives the same tiles on each run, so a reported case can be reproduced.
    Generator gen(20261218);
    std::vector<Generated> cases;
    while (cases.size() < 8000) {
        Generated g;
        if (gen.Make(g)) cases.push_back(g);
    }
    testsupport::TempDir tmp;
    {
        // The enclosing block closes the file, and so flushes it, before node reads it.
        std::ofstream in(tmp / "in.jsonl");
        for (const auto& c : cases) in << c.oracle_json << "\n";
    }
    ASSERT_TRUE(RunNode(dir / "score.js", tmp / "in.jsonl", tmp / "out.jsonl"));
    std::ifstream out(tmp / "out.jsonl");
    std::map<std::string, int> left_out;
    int compared = 0, mismatches = 0, han_compared = 0;
    for (auto& c : cases) {
        std::string line;
        // Answers are matched to cases by position alone, so a line is read for each case before
        // any is left out.
        ASSERT_TRUE(std::getline(out, line));
        OracleResult r = ParseResult(line);
        ASSERT_TRUE(r.ok) << line << " for " << c.oracle_json;
        // Also fills in the yaku, han, fu and shares of c.hand, which the checks below read.
        int score = EvaluateHand(c.hand);
        if (const char* why = Departure(c)) {
            ++left_out[why];
            if (FuOnly(why) && score > 0 && r.defen > 0 && r.damanguan == 0) {
                ++han_compared;
                EXPECT_EQ(r.fanshu, c.hand.han) << c.oracle_json << "\n  engine: " << mjtest::PrintYaku(c.hand.yaku)
                                                << "\n  library: " << r.hupai;
            }
            continue;
        }
        ++compared;
        std::ostringstream diff;
        if (score == 0 || r.defen == 0) {
            // A hand without yaku is no win; it counts as agreement when both sides say so.
            if ((score == 0) != (r.defen == 0)) diff << "win " << (score != 0) << " vs " << (r.defen != 0);
        } else if (c.hand.is_tumo) {
            bool dealer = c.hand.seat_wind == 0;
            // Picks a child other than the winner to look at: seat 1 gives 2, seat 2 gives 3, and
            // seat 3 would wrap to the dealer, so it gives 2.
            int other = (c.hand.seat_wind + 1) % 4 == 0 ? 2 : (c.hand.seat_wind + 1) % 4;
            // Payments are negative in the library's list and in points, while the shares are in
            // hundreds: a share of 10 matches -1000.
            if (dealer && -r.fenpei[1] != c.hand.child_share * 100) diff << "child pays " << -r.fenpei[1];
            if (!dealer && -r.fenpei[0] != c.hand.dealer_share * 100) diff << "dealer pays " << -r.fenpei[0];
            if (!dealer && -r.fenpei[other] != c.hand.child_share * 100) diff << " child pays " << -r.fenpei[other];
        } else if (r.defen != score * 100) {
            diff << "score " << r.defen;
        }
        if (score != 0 && r.defen != 0 && r.damanguan == 0 && c.hand.han < 100) {
            if (r.fanshu != c.hand.han) diff << " han " << r.fanshu;
            // From five han on the limits fix the score whatever the fu, so fu is compared only up
            // to four.
            if (c.hand.han <= 4 && r.fu != c.hand.fu) diff << " fu " << r.fu;
        }
        if (!diff.str().empty()) {
            ++mismatches;
            ADD_FAILURE() << c.oracle_json << "\n  engine: " << mjtest::PrintYaku(c.hand.yaku) << " fu " << c.hand.fu
                          << " han " << c.hand.han << " score " << score << " shares " << c.hand.dealer_share << "/"
                          << c.hand.child_share << "\n  library: " << r.hupai << " fu " << r.fu << " han " << r.fanshu
                          << " (" << diff.str() << ")";
            // Stops at the 21st mismatch to keep the output readable; the summary and the final
            // count check are then skipped.
            if (mismatches > 20) return;
        }
    }
    std::ostringstream summary;
    for (auto& [why, n] : left_out) summary << "\n  left out (" << why << "): " << n;
    std::cout << "compared " << compared << " hands, and the han of " << han_compared
              << " more whose fu differ by rule" << summary.str() << "\n";
    // Of the 8000 cases at most 999 may be left out, so a departure rule that grows too wide fails
    // the test.
    EXPECT_GT(compared, 7000);
}

}  // namespace
