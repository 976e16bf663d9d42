// Line breaking of message text: widths come from the caller so the rules
// can be checked without fonts.
#include "graphics/text/message_layout.h"

#include <vector>

#include "engine/config/deffile.h"
#include "platform/sjis.h"

namespace graphics {
namespace {

// ー、。，．」』）？！ぁぃぅぇぉっゃゅょゎァィゥェォャュョヮヵヶ゛゜ゝゞヽヾ〟・…：；‐】〕］｝〉》
constexpr const char* kDefaultHeadSet =
    "\x81\x5b\x81\x41\x81\x42\x81\x43\x81\x44\x81\x76\x81\x78\x81\x6a\x81\x48\x81\x49\x82\x9f\x82\xa1\x82\xa3"
    "\x82\xa5\x82\xa7\x82\xc1\x82\xe1\x82\xe3\x82\xe5\x82\xec\x83\x40\x83\x42\x83\x44\x83\x46\x83\x48\x83\x83"
    "\x83\x85\x83\x87\x83\x8e\x83\x95\x83\x96\x81\x4a\x81\x4b\x81\x54\x81\x55\x81\x52\x81\x53\x87\x81\x81\x45"
    "\x81\x63\x81\x46\x81\x47\x81\x5d\x81\x7a\x81\x6c\x81\x6e\x81\x70\x81\x72\x81\x74";
// 「『（【‘“〔［｛〈《
constexpr const char* kDefaultEndSet =
    "\x81\x75\x81\x77\x81\x69\x81\x79\x81\x65\x81\x67\x81\x6b\x81\x6d\x81\x6f\x81\x71\x81\x73";

// Shift-JIS bytes written as escapes, so that comparing with a slice of the text is a plain byte
// comparison whatever encoding this source is saved in.
constexpr std::string_view kOpen = "\x81\x75";         // 「
constexpr std::string_view kClose = "\x81\x76";        // 」
constexpr std::string_view kParenOpen = "\x81\x69";    // （
constexpr std::string_view kQuoteOpen = "\x81\x77";    // 『
constexpr std::string_view kParenClose = "\x81\x6a";   // ）
constexpr std::string_view kQuoteClose = "\x81\x78";   // 』

// True once both sets in g_sets are filled; it is set last, after both keys are read.
bool g_sets_read = false;
TKinsokuSets g_sets;

// The result ends at the first zero byte in the buffer, so a set has to fit in 255 bytes.
std::string ReadSet(const char* key, const char* fallback) {
    char buffer[256] = {};
    engine::GetDefString(key, buffer, sizeof buffer, fallback);
    return std::string(buffer);
}

}  // namespace

// The reference is to the shared g_sets: ForgetKinsokuSets empties the sets under anyone still
// holding it, and they fill again only at the next call here.
const TKinsokuSets& KinsokuSets() {
    if (!g_sets_read) {
        g_sets.head = ReadSet("GYOUTOUKINSOKU", kDefaultHeadSet);
        g_sets.end = ReadSet("GYOUMATUKINSOKU", kDefaultEndSet);
        g_sets_read = true;
    }
    return g_sets;
}

void ForgetKinsokuSets() {
    g_sets_read = false;
    g_sets = {};
}

// A position at or past the end answers 0, so the end of the text counts as a permitted break for
// both sets.
int InCharSet(std::string_view set, std::string_view text, size_t pos) {
    if (pos >= text.size()) return 0;
    const std::string_view ch = text.substr(pos, platform::CharLength(text, pos));
    return platform::FindText(set, ch) != std::string_view::npos ? 1 : 0;
}

int IsLineHeadForbidden(std::string_view text, size_t pos) { return InCharSet(KinsokuSets().head, text, pos); }
int IsLineEndForbidden(std::string_view text, size_t pos) { return InCharSet(KinsokuSets().end, text, pos); }

// Takes characters while they fit, then settles where the piece may end. The indent in the result
// is measured in pixels and follows the last bracket met. Without at_line_start the piece may come
// back empty, with consumed 0, when not even the first character fits.
TLayoutLine LayoutLine(std::string_view chunk, const TLayoutParams& p) {
    TLayoutLine out;
    // Start of every character on the output line, to move the last ones back.
    std::vector<size_t> starts;
    // The zone before the right edge where types 2 and up look for an early break. With type 2 and
    // style_width 12 it is 48 pixels, so on a room of 480 the search starts once the total passes
    // 432.
    const int64_t margin = 2 * static_cast<int64_t>(p.kinsoku_type) * p.style_width;
    const int64_t two_widths = 2 * static_cast<int64_t>(p.style_width);
    for (size_t i = 0; i < chunk.size();) {
        const size_t len = platform::CharLength(chunk, i);
        const std::string_view ch = chunk.substr(i, len);
        const int64_t width = p.width ? p.width(p.ctx, ch) : 0;
        // Added before the tests, so each break below takes it off again and total covers just the
        // characters kept.
        out.total += width;
        // A line that can hold nothing keeps its first character, so every
        // run of the text makes progress.
        const bool keep_first = starts.empty() && p.at_line_start;
        if (p.kinsoku_type >= 2 && out.total > p.room - margin && !keep_first) {
            // Break early only where neither side of the break is forbidden; otherwise go on
            // filling towards the hard limit.
            const bool prev_end = !starts.empty() && IsLineEndForbidden(chunk, starts.back());
            if (!prev_end && !IsLineHeadForbidden(chunk, i)) {
                out.total -= width;
                break;
            }
        }
        if (out.total > p.room && !keep_first) {
            out.total -= width;
            // With a single character on the piece, moving it down would leave nothing, so the
            // rules apply from two on.
            if (starts.size() >= 2) {
                const size_t pp = starts.back(), q = starts[starts.size() - 2];
                // Takes the characters from this offset to the end off the piece: total, starts
                // and consumed have to shrink together.
                auto drop = [&](size_t from) {
                    for (size_t k = from; k < out.consumed;) {
                        const size_t l = platform::CharLength(chunk, k);
                        out.total -= p.width ? p.width(p.ctx, chunk.substr(k, l)) : 0;
                        k += l;
                    }
                    while (!starts.empty() && starts.back() >= from) starts.pop_back();
                    out.consumed = from;
                };
                // Type 0 moves the last character down when it may not end a line or the next may
                // not begin one. If 。 overflows after い, both go to the next line. It stays when
                // the character before it may not end a line either.
                if (p.kinsoku_type == 0) {
                    if ((IsLineEndForbidden(chunk, pp) || IsLineHeadForbidden(chunk, i)) && !IsLineEndForbidden(chunk, q))
                        drop(pp);
                } else if (out.total + two_widths > p.room && !IsLineHeadForbidden(chunk, pp)) {
                    // Carrying the one before down too may not empty a line
                    // begun at the line start: it keeps its first character.
                    const bool with_q = IsLineEndForbidden(chunk, q) && !(q == 0 && p.at_line_start);
                    drop(with_q ? q : pp);
                }
            }
            break;
        }
        starts.push_back(i);
        i += len;
        out.consumed = i;
        const bool opens = ch == kOpen || (p.bracket_tracking && (ch == kParenOpen || ch == kQuoteOpen));
        const bool closes = ch == kClose || (p.bracket_tracking && (ch == kParenClose || ch == kQuoteClose));
        if (opens) {
            out.indent_set = true;
            // total already includes the bracket, so later lines start just right of it: a
            // 24-pixel 「 at the front with offset 0 gives indent 24.
            out.indent = p.space_indent ? static_cast<int32_t>(p.indent_offset + out.total) : 0;
        } else if (closes) {
            out.indent_set = true;
            out.indent = 0;
        }
    }
    out.line.assign(chunk.substr(0, out.consumed));
    return out;
}

// Steps by whole characters because the byte of "|" can also be the second byte of a two-byte
// character. Each replacement is as long as what it replaces, so byte offsets stay valid.
std::string DrawnLineText(std::string_view line) {
    std::string out;
    out.reserve(line.size() + 8);
    for (size_t i = 0; i < line.size();) {
        const size_t len = platform::CharLength(line, i);
        const std::string_view ch = line.substr(i, len);
        if (ch == "|")
            out += ' ';
        else if (ch == "\x81\xf1")
            out += "\x81\x40";
        else
            out += ch;
        i += len;
    }
    return out;
}

// Later occurrences stay, and the text is untouched when there is none.
bool RemoveFirst(std::string& text, std::string_view needle) {
    const size_t at = platform::FindText(text, needle);
    if (at == std::string::npos) return false;
    text.erase(at, needle.size());
    return true;
}

}  // namespace graphics
