// The yaku of one decomposition, in the order the results list them.
#include <algorithm>
#include <cstring>

#include "mahjong/hand.h"

namespace mahjong {

namespace {

// Indexes into the yaku name table.
enum YakuIndex {
    // The values are fixed because they index the name table, and some are computed. The gaps
    // after kDoubleWindEast and kWindEast belong to the other winds: wind 3 gives 42 + 3 = 45 or
    // 46 + 3 = 49.
    kOther = 0, kTenho = 1, kChiho = 2, kRenho = 3, kChuren = 4, kRyuiso = 5,
    kDaisharin = 6, kTsuiso = 7, kDaisangen = 8, kHyakumangoku = 9, kSukantsu = 10,
    kSurenko = 11, kChinroto = 12, kDaisushi = 13, kShosushi = 14, kSuankoTanki = 15,
    kSuanko = 16, kKokushi = 17, kChinitsu = 18, kHonitsu = 19, kHonroto = 20,
    kRyanpeko = 21, kJunchan = 22, kSankantsu = 23, kShosangen = 24, kSananko = 25,
    kSanrenko = 26, kToitoi = 27, kChitoitsu = 28, kIttsu = 29, kSanshokuDoko = 30,
    kSanshoku = 31, kChanta = 32, kDoubleRiichi = 33, kHaitei = 34, kRinshan = 35,
    kTanyao = 36, kPinfu = 37, kIpeko = 38, kRiichi = 39, kIppatsu = 40, kTsumo = 41,
    kDoubleWindEast = 42, kWindEast = 46, kWhite = 50, kGreen = 51, kRed = 52,
    kDora2 = 53, kDora3 = 54, kDora4 = 55, kDoraMany = 60, kDora1 = 61,
};

struct YakuContext {
    const TMahjongHand& hand;
    const THandWork& work;
    // Not const: CheckPinfu writes the fu total back into the caller's decomposition.
    TDecomposition& d;
    YakuTable& table;
    // Han of the yaku alone. Dora go only into total, so a hand with nothing but dora still has 0
    // here.
    int counted = 0;
    int total = 0;

    void Add(int index, int han, bool counts = true) {
        const char* name = YakuName(index);
        // An empty name marks a free entry, so a hole left by Remove is filled before the entries
        // behind it.
        auto free = std::find_if(table.begin(), table.end(), [](const TYakuEntry& e) { return e.name[0] == 0; });
        if (free != table.end()) {
            // The copy stops one byte short, so the zero from the cleared table always ends the
            // name.
            std::strncpy(free->name, name, sizeof free->name - 1);
            free->han = han;
        } else {
            // The eighth entry sums every yaku from the eighth on.
            std::strncpy(table[7].name, YakuName(kOther), sizeof table[7].name - 1);
            // Added to what the entry already holds: an eighth yaku of 2 han and a ninth of 1 show
            // as 3.
            table[7].han += han;
        }
        total += han;
        if (counts) counted += han;
    }
    // Takes back the first entry with this name, or does nothing when there is none. It lowers
    // both sums, so it fits only yaku that were added with counts set.
    void Remove(int index) {
        for (auto& e : table) {
            if (std::strcmp(e.name, YakuName(index)) == 0) {
                total -= e.han;
                counted -= e.han;
                e = TYakuEntry{};
                return;
            }
        }
    }

    int Kind(int slot) const { return work.kinds[slot]; }
    // Slot 13, the last of the 14, holds the winning tile.
    int WinKind() const { return work.kinds[13]; }
    bool Open() const { return IsConcealedDecomposition(d) == 0; }
    template <class Pred> bool All14(Pred pred) const {
        return std::all_of(work.kinds.begin(), work.kinds.end(), pred);
    }
    template <class Pred> int Count14(Pred pred) const {
        return static_cast<int>(std::count_if(work.kinds.begin(), work.kinds.end(), pred));
    }
    bool HasSet(int kind) const { return CountSets(d, kind, true) > 0; }
    bool HasRun(int kind) const { return CountRuns(d, kind, true) > 0; }
    bool AllSetsOfType(int type) const {
        return std::all_of(d.sets.begin(), d.sets.end(), [&](const TDecompositionSet& s) { return s.type == type; });
    }
    int ConcealedTriplets() const {
        return static_cast<int>(std::count_if(d.sets.begin(), d.sets.end(), [](const TDecompositionSet& s) {
            return s.type == 0 && (s.origin == 0 || s.origin == -2);
        }));
    }
    // Counts marked slots, not kans. A kan marks three slots, so callers compare with 12 for four
    // kans and 9 for three.
    int KanMarks() const {
        return static_cast<int>(std::count_if(hand.meld_marks.begin(), hand.meld_marks.end(),
                                              [](int m) { return m == kMarkConcealedKan || m == kMarkOpenKan; }));
    }
    // The winning slot needs no test: in a complete hand a single suit tile could not form a set
    // or a pair with honours.
    bool SlotsThrough12AreHonours() const {
        return std::all_of(work.kinds.begin(), work.kinds.begin() + 13, IsHonourKind);
    }
};

// On a self-draw seat 0 gets kTenho and the other seats kChiho. A win on a discard gives kRenho,
// but nothing to seat 0.
void CheckFirstTurn(YakuContext& y) {
    if (!y.hand.tenho) return;
    if (y.hand.is_tumo) y.Add(y.hand.seat_wind == 0 ? kTenho : kChiho, 100);
    else if (y.hand.seat_wind != 0) y.Add(kRenho, 100);
}

// The checks are independent and their han add up. Any hit makes counted nonzero, and CheckYaku
// then skips the ordinary yaku.
void CheckStandardYakuman(YakuContext& y) {
    const auto& d = y.d;
    CheckFirstTurn(y);
    if (y.SlotsThrough12AreHonours()) y.Add(kTsuiso, 100);
    if (y.HasSet(35) && y.HasSet(36) && y.HasSet(37)) y.Add(kDaisangen, 100);
    if (y.ConcealedTriplets() == 4) {
        // When the winning tile completed the pair, all four triplets were ready before it, which
        // is worth double.
        if (d.pair_kind == y.WinKind()) y.Add(kSuankoTanki, 200);
        else y.Add(kSuanko, 100);
    }
    if (y.AllSetsOfType(0)) {
        // Starting from the lowest triplet, the other three must follow it one by one. The limit
        // of 26 keeps the last at 29 or below, clear of the honours, and a chain cannot cross
        // suits because no tile has a kind ending in 0.
        int e = std::min_element(d.sets.begin(), d.sets.end(),
                                 [](const auto& a, const auto& b) { return a.kind < b.kind; })->kind;
        if (e <= 26 && y.HasSet(e + 1) && y.HasSet(e + 2) && y.HasSet(e + 3)) y.Add(kSurenko, 100);
    }
    if (y.KanMarks() == 12) y.Add(kSukantsu, 100);
    // A kan's fourth tile is not in the slots, so four wind triplets give exactly 12, and three
    // triplets with a wind pair give 9 + 2 = 11.
    int winds = y.Count14(IsWindKind);
    if (winds > 10) {
        if (winds == 12) y.Add(kDaisushi, 200);
        else y.Add(kShosushi, 100);
    }
    if (y.All14(IsTerminalKind)) y.Add(kChinroto, 100);
    if (y.All14([](int k) { return k == 22 || k == 23 || k == 24 || k == 26 || k == 28 || k == 36; }))
        y.Add(kRyuiso, 100);
    // Matches two each of kinds 12 to 18: the pair 12, the run 13-14-15 twice and the run 16-17-18
    // twice.
    if (d.pair_kind == 12 && CountRuns(d, 13, false) == 2 && CountRuns(d, 16, false) == 2)
        y.Add(kDaisharin, 100);
    int suit = SuitOf(y.Kind(0));
    if (!y.Open() && suit >= 0 && y.All14([&](int k) { return SuitOf(k) == suit; })) {
        std::array<int, 10> numbers{};
        for (int k : y.work.kinds) ++numbers[k % 10];
        // Three 1s, three 9s and one each of 2 to 8 make 13 tiles. The fourteenth may be any
        // number of the suit.
        bool nine_gates = numbers[1] >= 3 && numbers[9] >= 3;
        for (int n = 2; n <= 8; ++n) nine_gates = nine_gates && numbers[n] >= 1;
        if (nine_gates) y.Add(kChuren, 100);
    }
    // Kinds of suit 0 equal their numbers, so they are summed directly. Triplets of 6, 7, 8 and 9
    // with a pair of 5s give 18 + 21 + 24 + 27 + 10 = 100, just enough.
    if (y.All14([](int k) { return SuitOf(k) == 0; })) {
        int sum = 0;
        for (int k : y.work.kinds) sum += k;
        // A kan's fourth tile is not in the 14 slots: count it once more.
        for (int g = 0; g <= 12; g += 3) {
            int m = y.hand.meld_marks[g];
            if (m == kMarkConcealedKan || m == kMarkOpenKan) sum += y.Kind(g);
        }
        if (sum >= 100) y.Add(kHyakumangoku, 100);
    }
}

void CheckRiichi(YakuContext& y) {
    if (y.hand.riichi == 1) y.Add(kRiichi, 1);
    else if (y.hand.riichi == 2) y.Add(kDoubleRiichi, 2);
    if ((y.hand.riichi == 1 || y.hand.riichi == 2) && y.hand.ippatsu) y.Add(kIppatsu, 1);
}

// Needs a concealed hand of four runs, a pair without fu and a two-sided wait. On success it also
// overwrites the fu total.
void CheckPinfu(YakuContext& y) {
    auto& d = y.d;
    if (y.Open() || d.pair_fu != 0 || !y.AllSetsOfType(1)) return;
    int w = y.WinKind();
    bool two_sided = std::any_of(d.sets.begin(), d.sets.end(), [&](const TDecompositionSet& s) {
        // The winning tile must be an end of a run. Winning on 4 in 4-5-6 counts, but 7 in 7-8-9
        // does not, as 8-9 waits for 7 alone; 3 in 1-2-3 fails the same way. A middle tile matches
        // neither test.
        return (w == s.kind && w % 10 != 7) || (w == s.kind + 2 && w % 10 != 3);
    });
    if (!two_sided) return;
    const TMahjongRules& rules = y.hand.rules;
    if (y.hand.is_tumo) {
        // Leaves before fu_total is touched, so a self-draw refused by the rules keeps its normal
        // fu.
        if (rules.con_en && !rules.tumopin) return;
        d.fu_total = 20;
    } else {
        d.fu_total = 30;
    }
    y.Add(kPinfu, 1);
}

void CheckFlush(YakuContext& y) {
    int empty = 0;
    for (int suit = 0; suit < 3; ++suit)
        if (y.Count14([&](int k) { return SuitOf(k) == suit; }) == 0) ++empty;
    // Exactly one suit may be present. A hand of honours alone has three empty suits and is no
    // flush.
    if (empty != 2) return;
    bool open = y.Open();
    if (y.Count14(IsHonourKind) > 0) y.Add(kHonitsu, open ? 2 : 3);
    else y.Add(kChinitsu, open ? 5 : 6);
}

// Every set and the pair must contain a terminal or an honour. A set's kind is its lowest tile, so
// a 7 passes only as the start of the run 7-8-9, never as a triplet.
void CheckOutsideHand(YakuContext& y) {
    auto value = [](int k) {
        if (IsHonourKind(k)) return 3;
        if (IsTerminalKind(k)) return 2;
        if (IsSuitKind(k) && k % 10 == 7) return 1;
        return 0;
    };
    int pv = value(y.d.pair_kind);
    if (pv < 2) return;
    bool honour = pv == 3;
    for (const auto& s : y.d.sets) {
        int v = value(s.kind);
        if (v == 0 || (v == 1 && s.type != 1)) return;
        honour = honour || v == 3;
    }
    bool open = y.Open();
    if (honour) y.Add(kChanta, open ? 1 : 2);
    else y.Add(kJunchan, open ? 2 : 3);
}

void CheckPeko(YakuContext& y) {
    if (y.Open()) return;
    // Counts runs that have exactly one twin. Both members of a twin count, so one matching pair
    // gives 2 and two pairs give 4.
    int paired = 0;
    for (const auto& s : y.d.sets)
        if (s.type == 1 && CountRuns(y.d, s.kind, false) - 1 == 1) ++paired;
    if (paired == 2) y.Add(kIpeko, 1);
    else if (paired == 4) y.Add(kRyanpeko, 3);
}

void CheckValueHonours(YakuContext& y) {
    int s = y.hand.seat_wind, r = y.hand.round_wind;
    auto wind_ok = [](int w) { return w >= 0 && w <= 3; };
    // A wind that is both seat and round wind makes one entry of 2 han instead of two entries of
    // 1.
    if (s == r) {
        if (wind_ok(s) && y.HasSet(31 + s)) y.Add(kDoubleWindEast + s, 2);
    } else {
        // The lower wind goes first, which keeps the order of the results list whichever role it
        // plays.
        for (int w : {std::min(s, r), std::max(s, r)})
            if (wind_ok(w) && y.HasSet(31 + w)) y.Add(kWindEast + w, 1);
    }
    if (y.HasSet(35)) y.Add(kWhite, 1);
    if (y.HasSet(36)) y.Add(kGreen, 1);
    if (y.HasSet(37)) y.Add(kRed, 1);
}

// The kind an indicator points to, going round within its group: 19 leads to 11, wind 34 to 31 and
// dragon 37 to 35. A kind outside these groups gives -1.
int DoraSuccessor(int kind) {
    if (IsSuitKind(kind)) return kind % 10 == 9 ? kind - 8 : kind + 1;
    if (IsWindKind(kind)) return kind == 34 ? 31 : kind + 1;
    if (IsDragonKind(kind)) return kind == 37 ? 35 : kind + 1;
    return -1;
}

void CheckDora(YakuContext& y) {
    int count = 0;
    for (int s = 0; s < kHandSlots; ++s) {
        int m = y.hand.meld_marks[s];
        // The head slot stands for the fourth tile as well, so a kan of dora counts 2 + 1 + 1 = 4.
        bool kan_head = s % 3 == 0 && (m == kMarkConcealedKan || m == kMarkOpenKan);
        for (int indicator : y.hand.dora) {
            // A negative entry ends the indicator list.
            if (indicator < 0) break;
            if (IsTileCode(indicator) && y.Kind(s) == DoraSuccessor(KindOf(indicator))) count += kan_head ? 2 : 1;
        }
    }
    const TMahjongRules& rules = y.hand.rules;
    if (rules.maj_mode == 2 || (rules.con_en && rules.akau)) {
        // These codes add one each on top of any match with an indicator.
        for (int code : y.work.codes)
            if (code == 150 || code == 151) ++count;
    }
    if (count == 0) return;
    int index = count == 1 ? kDora1 : count == 2 ? kDora2 : count == 3 ? kDora3 : count == 4 ? kDora4 : kDoraMany;
    // Five or more dora share one name, and their han stop at 13. Passing false keeps them out of
    // counted.
    y.Add(index, std::min(count, 13), false);
}

// The order of the checks is the order of the entries in the table, so moving one changes the
// displayed list.
void CheckStandardOrdinary(YakuContext& y) {
    bool open = y.Open();
    CheckRiichi(y);
    CheckPinfu(y);
    // Two dragon triplets and a dragon pair make 3 + 3 + 2 = 8 slots.
    if (y.Count14(IsDragonKind) == 8) y.Add(kShosangen, 2);
    CheckFlush(y);
    if (y.KanMarks() == 9) y.Add(kSankantsu, 2);
    for (int n = 1; n <= 9; ++n) {
        if (y.HasSet(n) && y.HasSet(n + 10) && y.HasSet(n + 20)) {
            y.Add(kSanshokuDoko, 2);
            break;
        }
    }
    for (int n = 1; n <= 7; ++n) {
        if (y.HasRun(n) && y.HasRun(n + 10) && y.HasRun(n + 20)) {
            y.Add(kSanshoku, open ? 1 : 2);
            break;
        }
    }
    // The chain must lie within one suit: it fails at 10, 20 and 30, where no tile exists, and the
    // limit leaves out the winds and dragons.
    for (int a = 1; a < 30; ++a) {
        if (y.HasSet(a) && y.HasSet(a + 1) && y.HasSet(a + 2)) {
            y.Add(kSanrenko, 2);
            break;
        }
    }
    if (y.ConcealedTriplets() == 3) y.Add(kSananko, 2);
    CheckPeko(y);
    if (y.AllSetsOfType(0)) y.Add(kToitoi, 2);
    for (int base = 0; base <= 20; base += 10) {
        if (y.HasRun(base + 1) && y.HasRun(base + 4) && y.HasRun(base + 7)) {
            y.Add(kIttsu, open ? 1 : 2);
            break;
        }
    }
    CheckOutsideHand(y);
    // Must follow CheckOutsideHand, whose kChanta it replaces. A hand of terminals alone was
    // already taken as kChinroto, so honours are present here and kJunchan cannot have been added.
    if (y.All14(IsOrphanKind)) {
        y.Remove(kChanta);
        y.Add(kHonroto, 2);
    }
    const TMahjongRules& rules = y.hand.rules;
    // An open hand loses this yaku only when con_en is on and kuitan is off.
    if (y.All14(IsSimpleKind) && !(rules.con_en && !rules.kuitan && open)) y.Add(kTanyao, 1);
    if (y.hand.haitei) y.Add(kHaitei, 1);
    if (y.hand.is_tumo && y.hand.after_kan) y.Add(kRinshan, 1);
    if (y.hand.is_tumo && !open) y.Add(kTsumo, 1);
    CheckValueHonours(y);
    CheckDora(y);
}

void CheckSevenPairs(YakuContext& y) {
    // The first-turn yakuman holds for seven pairs as for the other shapes.
    CheckFirstTurn(y);
    if (y.SlotsThrough12AreHonours()) y.Add(kTsuiso, 100);
    // A yakuman found above shuts out the ordinary yaku and the dora.
    if (y.counted != 0) return;
    CheckRiichi(y);
    CheckFlush(y);
    if (y.All14(IsOrphanKind)) y.Add(kHonroto, 2);
    y.Add(kChitoitsu, 2);
    if (y.hand.haitei) y.Add(kHaitei, 1);
    if (y.All14(IsSimpleKind)) y.Add(kTanyao, 1);
    // Seven pairs have no called melds, so a self-draw is enough without testing for an open hand.
    if (y.hand.is_tumo) y.Add(kTsumo, 1);
    CheckDora(y);
}

}  // namespace

// Clears and fills the table, returns the han without dora and puts the sum with dora in
// total_han. An unknown shape leaves the table empty and both at 0.
int CheckYaku(const TMahjongHand& hand, const THandWork& work, TDecomposition& d, YakuTable& table,
              int& total_han) {
    table = YakuTable{};
    YakuContext y{hand, work, d, table};
    switch (d.shape) {
    case kShapeStandard:
        CheckStandardYakuman(y);
        if (y.counted == 0) CheckStandardOrdinary(y);
        break;
    case kShapeSevenPairs: CheckSevenPairs(y); break;
    case kShapeThirteenOrphans:
        // A first-turn win adds to the hand's own yakuman, giving 200 together.
        CheckFirstTurn(y);
        y.Add(kKokushi, 100);
        break;
    default: break;
    }
    total_han = y.total;
    return y.counted;
}

}  // namespace mahjong
