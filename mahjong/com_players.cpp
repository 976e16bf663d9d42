// The computers' draws, discards and hands, and the own player's lucky draw.
// Every random number comes from the one sequence, in the order given here:
// the order is what makes a seeded game repeat.
#include "mahjong/com_players.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine/library/random.h"
#include "mahjong/com_tables.h"
#include "mahjong/wall.h"

namespace mahjong {

namespace {

// Works out the computers' draws, discards and finished hands, and the own player's lucky or
// unlucky draws. Drawing takes several candidate tiles off the wall, scores them, keeps one and
// puts the others back. Discarding and completing turn a computer's target kinds into real tiles
// taken from the wall, which then become its hand. Everything lives in TMahjongState, and ComRows
// gives views into it, so a write through a row changes the game at once. The lucky draw and the
// discard trials lay the target into the hand before they call the hand evaluators.
int RandomBelow(int n) { return engine::NextRandom() % n; }

// "value x 4 out of n": the chance rules compare in 64 bits.
int64_t Times4(int v) { return 4 * static_cast<int64_t>(v); }

// Kind 35 becomes code 350; a kind that names no tile becomes the empty-slot code.
int TileForKind(int kind) { return IsValidKind(kind) ? kind * 10 : kEmptySlot; }

// Target slots may hold a number that names no tile, so the check also guards the array index.
void AddKind(std::array<int, kKindCount>& counts, int kind, int n) {
    if (IsValidKind(kind)) counts[kind] += n;
}

// Draws n candidates; a draw that finds no tile is no candidate.
std::vector<int> DrawCandidates(int n) {
    std::vector<int> tiles;
    // The result can be shorter than n, even empty, so callers must check before they index it.
    for (int i = 0; i < n; ++i) {
        int t = DrawWallTile();
        if (t >= 0) tiles.push_back(t);
    }
    return tiles;
}

// Every candidate but the kept one goes back, in draw order.
void ReturnOthers(const std::vector<int>& tiles, size_t kept) {
    // A kept index equal to tiles.size() matches nothing, so every candidate goes back;
    // ComLuckyDraw relies on this.
    for (size_t i = 0; i < tiles.size(); ++i)
        if (i != kept) ReturnTileToWall(tiles[i]);
}

// Low scores win here. The counts hold 2 per target tile and 1 per recent discard. For a target of
// 4-5-6, candidate 5 gets 3 + 2*2 + 2 + 2 + 3 = 14, while a wind the target lacks gets 0.
int NotReadyDrawScore(const TMahjongState& s, const std::array<int, kKindCount>& c, int tile) {
    int k = KindOf(tile);
    int score;
    // With three players the first suit is judged by copies alone: -3 when the target lacks the
    // kind, 15 * 2 - 3 = 27 when it holds one.
    if (s.maj_mode == 3 && k < 10) {
        score = 15 * c[k] - 3;
    } else if (k > 30) {
        score = kDrawScoreHonourTable[k % 10] + 15 * c[k];
    } else {
        int n = k % 10;
        score = kDrawScoreNumberTable[n] + 2 * c[k];
        if (n > 1) score += c[k - 1];
        if (n < 9) score += c[k + 1];
        int base = k / 10 * 10;
        // One point per different kind counted in the suit, which steers draws away from the suits
        // the target uses.
        for (int j = base + 1; j <= base + 9; ++j) score += c[j] != 0;
    }
    // The random 0-3 is drawn for each candidate, so it is part of the seeded sequence.
    return score + RandomBelow(4);
}

}  // namespace

TComRows ComRows(TMahjongState& s, int c) {
    auto row = [&](ComHandInts& a) { return std::span<int, kHandSlots>(a.data() + c * kHandSlots, kHandSlots); };
    return {row(s.com_end),     row(s.com_endnaki),     row(s.com_end2),
            row(s.com_endnaki2), row(s.com_pre_te),     row(s.com_naki_flag),
            row(s.com_naki_flag2), std::span<int, 40>(s.com_sute.data() + c * 40, 40)};
}

// A ready computer's whole row is copied, marks included. Otherwise only concealed slots are
// filled, so tiles already in melds stay as they are.
void ShowTargetAsTiles(TMahjongState& s, int c) {
    TComRows r = ComRows(s, c);
    if (s.com_is_tenpai[c]) {
        std::copy(r.target_tiles.begin(), r.target_tiles.end(), r.hand.begin());
        std::copy(r.target_tile_marks.begin(), r.target_tile_marks.end(), r.marks.begin());
        return;
    }
    for (int slot = 0; slot < kHandSlots; ++slot)
        if (r.marks[slot] == 0) r.hand[slot] = TileForKind(r.target[slot]);
}

int ComLuckyDraw(TMahjongState& s, int c) {
    // With luck 25 the bound is 100, so rolls 101-399 give a plain draw and 0-100 a lucky one.
    // Luck 100 always passes.
    if (Times4(s.com_luck[c]) < RandomBelow(400)) return DrawWallTile();
    ShowTargetAsTiles(s, c);
    TComRows r = ComRows(s, c);
    std::vector<int> tiles = DrawCandidates(4);
    // The size stands for "no winner yet". Starting best_points at 1 means a candidate must
    // evaluate to more than 1 to be kept.
    size_t best = tiles.size();
    int best_points = 1;
    for (size_t i = 0; i < tiles.size(); ++i) {
        r.hand[13] = tiles[i];
        int points = EvaluatePlayerHand(s, c);
        if (points > best_points) {
            best_points = points;
            best = i;
        }
    }
    r.hand[13] = kEmptySlot;
    ReturnOthers(tiles, best);
    // Without a winner all candidates are back in the wall, and a plain draw follows.
    return best < tiles.size() ? tiles[best] : DrawWallTile();
}

int MjComDraw(TMahjongState& s, int c) {
    if (s.com_is_tenpai[c]) {
        // The higher the unluck, the rarer the lucky draw; ComLuckyDraw then makes its own luck
        // roll as well.
        if (Times4(s.com_unluck[c]) < RandomBelow(400)) return ComLuckyDraw(s, c);
        return DrawWallTile();
    }
    TComRows r = ComRows(s, c);
    std::array<int, kKindCount> counts{};
    for (int kind : r.target) AddKind(counts, kind, 2);
    int d = CountDiscards(r.discards);
    // Only the last three discards count, or fewer early in the hand.
    for (int i = std::max(0, d - 3); i < d; ++i)
        if (IsTileCode(r.discards[i])) AddKind(counts, KindOf(r.discards[i]), 1);
    std::vector<int> tiles = DrawCandidates(4);
    if (tiles.empty()) return -1;
    size_t kept = 0;
    int lowest = 999;
    for (size_t i = 0; i < tiles.size(); ++i) {
        int score = NotReadyDrawScore(s, counts, tiles[i]);
        // Strictly lower, so of equal scores the tile drawn first is kept.
        if (score < lowest) {
            lowest = score;
            kept = i;
        }
    }
    ReturnOthers(tiles, kept);
    return tiles[kept];
}

// Slots 0-12 are the standing hand and 13 the drawn tile. Up to 3 discards the slot always comes
// from the hand, at 4-6 in 70 of 100 cases, and after 17 in 30.
int MjComDiscardSlot(TMahjongState& s, int c) {
    int d = CountDiscards(ComRows(s, c).discards);
    int band = d <= 3 ? 100 : d <= 6 ? 70 : d <= 13 ? 55 : d <= 17 ? 40 : 30;
    if (RandomBelow(100) < band) return RandomBelow(13);
    return 13;
}

namespace {

// Every concealed slot's tile target taken from the wall.
void TakeTargetTiles(TMahjongState& s, int c) {
    // Slots with a meld mark are skipped and keep the tiles they have.
    TComRows r = ComRows(s, c);
    for (int slot = 0; slot < kHandSlots; ++slot)
        if (r.marks[slot] == 0) r.target_tiles[slot] = TakeReservedTile(r.target[slot]);
}

}  // namespace

int MjComDiscard(TMahjongState& s, int c, int tile) {
    // Checked before TakeTargetTiles, so a refusal takes no target tile from the wall.
    if (!CanCompleteComHand(s, c)) return 0;
    TakeTargetTiles(s, c);
    TComRows r = ComRows(s, c);
    int pattern = s.com_lvl[c];
    int f = 13;
    if (pattern == 6) {
        f = 13;
    } else if (pattern == 62) {
        // Gives up the first slot whose mark is 0, one outside the target's runs and triplets.
        for (int slot = 0; slot < 13; ++slot) {
            if (r.target_marks[slot] == 0) {
                f = slot;
                break;
            }
        }
    } else {
        int l = MeldCount(r.marks);
        int best_slot = -1, best_score = 0;
        // Two random slots behind the melds are tried, and the one leaving the better wait is
        // given up.
        for (int t = 0; t < 2; ++t) {
            int slot = l + RandomBelow(14 - l);
            // The previous trial emptied a slot and sorted the hand, so it is laid out afresh.
            ShowTargetAsTiles(s, c);
            r.hand[slot] = kEmptySlot;
            SortHand(r.hand, r.marks);
            std::array<int, kMaxWaits + 1> waits;
            int n = CountPlayerWaits(s, c, &waits);
            int v = IsFuriten(s, c);
            int own = IsTileCode(tile) && std::find(waits.begin(), waits.begin() + n, KindOf(tile)) != waits.begin() + n;
            // Three waits with furiten score 3 - 10 = -7 and lose to a single clean wait at 1.
            // Finding the passed tile among the waits costs the same 10.
            int score = n - 10 * (v + own);
            if (best_slot < 0 || score > best_score) {
                best_slot = slot;
                best_score = score;
            }
        }
        f = best_slot;
        // The given-up tile returns to the wall before its slot is overwritten.
        if (IsTileCode(r.target_tiles[f])) ReturnTileToWall(r.target_tiles[f]);
    }
    // The last tile fills the gap, leaving 13 tiles and an empty slot 13; with f at 13 the slot is
    // just emptied.
    r.target_tiles[f] = r.target_tiles[13];
    r.target_tiles[13] = kEmptySlot;
    std::copy(r.target_tiles.begin(), r.target_tiles.end(), r.hand.begin());
    return 1;
}

// Like MjComDiscard, but all 14 target tiles stay in the hand.
int MjComCompleteHand(TMahjongState& s, int c) {
    if (!CanCompleteComHand(s, c)) return 0;
    TakeTargetTiles(s, c);
    TComRows r = ComRows(s, c);
    std::copy(r.target_tiles.begin(), r.target_tiles.end(), r.hand.begin());
    return 1;
}

int MjComShowHand(TMahjongState& s, int c) {
    ShowTargetAsTiles(s, c);
    return 0;
}

int MjCheckComWin(TMahjongState& s, int c) { return EvaluatePlayerHand(s, c); }

// High scores are good here, unlike in NotReadyDrawScore. The 1000 lifts a winning tile above any
// shape score. With one 4 and one 6 held, tile 5 gets 2 + 2 + 5 = 9.
int ScoreTileForMe(TMahjongState& s, const std::array<int, kKindCount>& c, int tile) {
    int held = s.my_pre_te[13];
    s.my_pre_te[13] = tile;
    int points = EvaluatePlayerHand(s, kOwnPlayer);
    s.my_pre_te[13] = held;
    if (points > 0) return 1000 + points;
    int k = KindOf(tile);
    if (k > 30) {
        int score = 5 * c[k];
        // Each different orphan kind held adds a point, which favours honours when the hand leans
        // that way.
        for (int kind = 1; kind < kKindCount; ++kind) score += IsOrphanKind(kind) && c[kind] != 0;
        return score;
    }
    int n = k % 10;
    int score = 2 * c[k];
    if (n > 1) score += 2 * c[k - 1];
    if (n != 9) score += 2 * c[k + 1];
    if (n > 2) score += 2 * c[k - 2];
    if (n < 8) score += 2 * c[k + 2];
    if (n > 3) score += c[k - 3];
    if (n < 7) score += c[k + 3];
    if (n > 1 && n < 9 && c[k] == 0 && c[k - 1] != 0 && c[k + 1] != 0) score += 5;
    int base = k / 10 * 10;
    for (int odd : {1, 3, 5, 7, 9}) score += c[base + odd] != 0;
    return score;
}

int MjMyDraw(TMahjongState& s) {
    std::array<int, kKindCount> counts{};
    for (int code : s.my_pre_te)
        if (code >= 1 && code <= 379 && IsValidKind(KindOf(code))) ++counts[KindOf(code)];
    bool best;
    // Luck 50 passes for rolls 0-199 of 460. The unluck roll is only drawn when this one fails, so
    // the number of draws varies.
    if (RandomBelow(460) < Times4(s.my_luck)) best = true;
    else if (RandomBelow(460) < Times4(s.my_unluck)) best = false;
    else return DrawWallTile();
    std::vector<int> tiles = DrawCandidates(5);
    if (tiles.empty()) return -1;
    size_t kept = 0;
    int kept_score = 0;
    for (size_t i = 0; i < tiles.size(); ++i) {
        int score = ScoreTileForMe(s, counts, tiles[i]);
        // The first candidate is always taken, so kept_score needs no special start. An unlucky
        // draw keeps the lowest score and so avoids winning tiles where it can.
        if (i == 0 || (best ? score > kept_score : score < kept_score)) {
            kept = i;
            kept_score = score;
        }
    }
    ReturnOthers(tiles, kept);
    return tiles[kept];
}

}  // namespace mahjong
