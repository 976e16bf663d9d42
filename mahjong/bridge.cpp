/*
 * Copies the mahjong game between its state record and named script variables. One table ties each
 * variable name to a field's address, its element count and the directions it travels; load and
 * store walk that table and hand each entry to the one-variable functions, which call the
 * installed access and report failures. The access and the list of missing names are shared by the
 * whole module. A load starts a command by clearing that list, and the store that follows still
 * consults it.
 */
#include "mahjong/bridge.h"

#include <algorithm>

#include "engine/system/msgbox.h"

namespace mahjong {

namespace {

TMahjongVariableAccess Access = ScriptVariableAccess();
std::vector<std::string> Missing;

// "item[%s]が発見できませんでした"
constexpr const char* kMissingItemBox = "item[%s]\x82\xaa\x94\xad\x8c\xa9\x82\xc5\x82\xab\x82\xdc\x82\xb9\x82\xf1\x82\xc5\x82\xb5\x82\xbd";

// Within one command a variable is reported once, though both the load and
// the store meet it; Missing lasts from one LoadMahjongState to the next.
bool InCommand = false;

// Any status but kOk counts, so a variable of the wrong type is listed as missing too. Outside a
// load or store the duplicate check is skipped, and each failing call adds the name again and
// shows the box again.
void Report(const char* name, VarStatus status) {
    if (status == VarStatus::kOk) return;
    if (InCommand && std::find(Missing.begin(), Missing.end(), name) != Missing.end()) return;
    Missing.emplace_back(name);
    engine::ShowErrorBox(kMissingItemBox, name);
}

enum Direction { kBoth, kLoadOnly, kStoreOnly };

// One table row. The pointer leads into the state record itself, so a row is valid only as long as
// that record lives.
struct Field {
    const char* name;
    int* ints;
    size_t count;  // 0 for an int variable
    Direction direction;
};

// The element count is deduced from the state's own array, so resizing a field there changes how
// much is copied without an edit to the table.
template <size_t N>
Field Arr(const char* name, std::array<int, N>& a, Direction d = kBoth) { return {name, a.data(), N, d}; }
Field Int(const char* name, int& v, Direction d = kBoth) { return {name, &v, 0, d}; }

// Row order is the order in which variables are copied and failures are shown. A row without a
// direction travels both ways; a new field needs one here to be copied at all.
std::vector<Field> MakeFields(TMahjongState& s) {
    return {
        Int("@M_my_score@GLOBAL", s.my_score),
        Arr("@M_my_pre_te#@GLOBAL", s.my_pre_te),
        Arr("@M_my_naki_flag#@GLOBAL", s.my_naki_flag),
        Arr("@M_my_naki_flag2#@GLOBAL", s.my_naki_flag2),
        Arr("@M_my_sute#@GLOBAL", s.my_sute),
        Int("@M_my_is_reach@GLOBAL", s.my_is_reach),
        Int("@M_my_reach_cyokugo@GLOBAL", s.my_reach_cyokugo),
        Int("@M_my_kaze@GLOBAL", s.my_kaze),
        Int("@M_my_luck@GLOBAL", s.my_luck),
        Int("@M_my_unluck@GLOBAL", s.my_unluck),

        Int("@M_tatioya@GLOBAL", s.tatioya),
        Int("@M_ba_kaze@GLOBAL", s.ba_kaze),
        Int("@M_ba_mawari@GLOBAL", s.ba_mawari),
        Int("@M_kan_kazu@GLOBAL", s.kan_kazu),
        Int("@M_ba_100ten@GLOBAL", s.ba_100ten),
        Int("@M_ba_1000ten@GLOBAL", s.ba_1000ten),
        Arr("@M_dora#@GLOBAL", s.dora),
        Arr("@M_dora_ura#@GLOBAL", s.dora_ura),
        Int("@M_maj_mode@GLOBAL", s.maj_mode),
        Int("@M_pi_tumo_nokori@GLOBAL", s.pi_tumo_nokori),
        Arr("@M_reach_sel_stat#@GLOBAL", s.reach_sel_stat),
        Int("@M_last_sute@GLOBAL", s.last_sute),
        Int("@M_last_sute_pl@GLOBAL", s.last_sute_pl),
        Int("@M_com_yuusen@GLOBAL", s.com_yuusen),

        Arr("@M_com_end#@GLOBAL", s.com_end),
        Arr("@M_com_endnaki#@GLOBAL", s.com_endnaki),
        Arr("@M_com_end2#@GLOBAL", s.com_end2),
        Arr("@M_com_endnaki2#@GLOBAL", s.com_endnaki2),
        Arr("@M_com_pre_te#@GLOBAL", s.com_pre_te),
        Arr("@M_com_naki_flag#@GLOBAL", s.com_naki_flag),
        Arr("@M_com_naki_flag2#@GLOBAL", s.com_naki_flag2),
        Arr("@M_com_sute#@GLOBAL", s.com_sute),
        Arr("@M_com_do_reach#@GLOBAL", s.com_do_reach),
        Arr("@M_com_do_naki#@GLOBAL", s.com_do_naki),
        Arr("@M_com_te_susunda#@GLOBAL", s.com_te_susunda),
        Arr("@M_com_is_tenpai#@GLOBAL", s.com_is_tenpai),
        Arr("@M_com_score#@GLOBAL", s.com_score),
        Arr("@M_com_kaze#@GLOBAL", s.com_kaze),
        Arr("@M_com_is_reach#@GLOBAL", s.com_is_reach),
        Arr("@M_com_reach_cyokugo#@GLOBAL", s.com_reach_cyokugo),
        Arr("@com_id#@GLOBAL", s.com_id),
        Arr("@com_lvl#@GLOBAL", s.com_lvl),
        Arr("@com_tuyosa#@GLOBAL", s.com_tuyosa),
        Arr("@com_luck#@GLOBAL", s.com_luck),
        Arr("@com_unluck#@GLOBAL", s.com_unluck),
        Arr("@ply_luck_seed#@GLOBAL", s.ply_luck_seed),
        Arr("@ply_unluck_seed#@GLOBAL", s.ply_unluck_seed),

        Int("@O_is_tumo_not_wait@GLOBAL", s.is_tumo_not_wait),
        Int("@O_is_quit@GLOBAL", s.is_quit),
        Int("@O_winner@GLOBAL", s.winner),
        Int("@O_is_kandora_akero@GLOBAL", s.is_kandora_akero),
        Int("@O_is_tenho@GLOBAL", s.is_tenho),
        Int("@O_is_haitei@GLOBAL", s.is_haitei),
        Int("@O_is_tumo@GLOBAL", s.is_tumo),
        Int("@O_is_kan_cyokugo@GLOBAL", s.is_kan_cyokugo),

        Int("#kuitan@CONFIG", s.kuitan, kLoadOnly),
        Int("#tumopin@CONFIG", s.tumopin, kLoadOnly),
        Int("#uradora@CONFIG", s.uradora, kLoadOnly),
        Int("#kandora@CONFIG", s.kandora, kLoadOnly),
        Int("#akau@CONFIG", s.akau, kLoadOnly),
        Int("#dobon@CONFIG", s.dobon, kLoadOnly),
        Int("#tonnan@CONFIG", s.tonnan, kLoadOnly),
        Int("#syairi@CONFIG", s.syairi, kLoadOnly),
        Int("#oyanagare@CONFIG", s.oyanagare, kLoadOnly),
        Int("@ConEn@GLOBAL", s.con_en, kLoadOnly),
        Int("@InSuv@GLOBAL", s.in_suv, kLoadOnly),

        Arr("@M_yaku_no#@GLOBAL", s.yaku_no, kStoreOnly),
        Arr("@M_yaku_han#@GLOBAL", s.yaku_han, kStoreOnly),
        Int("@M_yaku_fu_total@GLOBAL", s.yaku_fu_total, kStoreOnly),
        Int("@M_yaku_han_total@GLOBAL", s.yaku_han_total, kStoreOnly),
        Int("@M_yaku_man_total@GLOBAL", s.yaku_man_total, kStoreOnly),
        Int("@M_yaku_score@GLOBAL", s.yaku_score, kStoreOnly),
        Int("@M_yaku_score_ko@GLOBAL", s.yaku_score_ko, kStoreOnly),
        Int("@M_yaku_score_oya@GLOBAL", s.yaku_score_oya, kStoreOnly),
        Int("@M_yaku_is_tumo@GLOBAL", s.yaku_is_tumo, kStoreOnly),
        Int("@M_yaku_is_reach@GLOBAL", s.yaku_is_reach, kStoreOnly),
        Int("@M_yaku_my_kaze@GLOBAL", s.yaku_my_kaze, kStoreOnly),
    };
}

// The list is built once per state record (it only points into it).
const std::vector<Field>& Fields(TMahjongState& s) {
    // Only the latest record's table is kept. A call with another record rebuilds the same vector,
    // so a reference returned earlier then points at the new record's fields, and a loop must not
    // trigger such a call while it walks the table.
    static TMahjongState* built_for = nullptr;
    static std::vector<Field> fields;
    if (built_for != &s) {
        fields = MakeFields(s);
        built_for = &s;
    }
    return fields;
}

}  // namespace

// The new access takes effect at the next variable read or written; the list of missing names is
// left alone.
void SetMahjongVariableAccess(TMahjongVariableAccess access) { Access = std::move(access); }
void ResetMahjongVariableAccess() { Access = ScriptVariableAccess(); }

const std::vector<std::string>& MissingMahjongVariables() { return Missing; }

void ReadMjInt(const char* name, int& field) {
    // The access fills a local first, so a failed read cannot disturb the field whatever it wrote
    // there.
    int value = 0;
    VarStatus status = Access.read_int ? Access.read_int(name, value) : VarStatus::kMissing;
    if (status == VarStatus::kOk) field = value;
    Report(name, status);
}

void ReadMjArray(const char* name, std::span<int> field) {
    size_t copied = 0;
    // Here the access writes straight into the field, so keeping the old elements on failure is up
    // to the access. The number copied is not examined: a variable shorter than the field is no
    // error as long as the status is kOk.
    VarStatus status = Access.read_array ? Access.read_array(name, field, copied) : VarStatus::kMissing;
    Report(name, status);
}

void WriteMjInt(const char* name, int field) {
    // An empty std::function would throw when called, so it is tested first and counted as a
    // missing variable.
    Report(name, Access.write_int ? Access.write_int(name, field) : VarStatus::kMissing);
}

void WriteMjArray(const char* name, std::span<const int> field) {
    Report(name, Access.write_array ? Access.write_array(name, field) : VarStatus::kMissing);
}

void LoadMahjongState(TMahjongState& state) {
    // Clearing here and not in the store is what joins the two into one command.
    Missing.clear();
    InCommand = true;
    for (const Field& f : Fields(state)) {
        if (f.direction == kStoreOnly) continue;
        // A count of 0 marks a plain int, which goes through a different access function than an
        // array, even one of a single element.
        if (f.count == 0) ReadMjInt(f.name, *f.ints);
        else ReadMjArray(f.name, std::span<int>(f.ints, f.count));
    }
    InCommand = false;
}

void StoreMahjongState(const TMahjongState& state) {
    // Fields() hands out pointers for both directions; storing only reads them.
    auto& s = const_cast<TMahjongState&>(state);
    // The list still holds what the load reported. If @M_my_score@GLOBAL is missing, the load
    // shows the box and lists the name, and the store fails on it again but finds it listed and
    // stays silent.
    InCommand = true;
    for (const Field& f : Fields(s)) {
        if (f.direction == kLoadOnly) continue;
        if (f.count == 0) WriteMjInt(f.name, *f.ints);
        else WriteMjArray(f.name, std::span<const int>(f.ints, f.count));
    }
    InCommand = false;
}

void LoadMahjongState() { LoadMahjongState(GetMahjongState()); }
void StoreMahjongState() { StoreMahjongState(GetMahjongState()); }

}  // namespace mahjong
