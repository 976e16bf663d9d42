// Strings: str_mid, str_left, str_right, str_compare, str_compare_nocase,
// str_length, int_to_str, str_to_int, csv_count, csv_field, str_lower,
// str_upper, str_find, str_match, name_hash. Positions and counts are in
// Shift-JIS characters; no character is ever split. Texts of any length.
#include <climits>
#include <string>
#include <vector>

#include "engine/files/crc.h"
#include "engine/library/args.h"
#include "engine/library/general.h"
#include "engine/vm/builtin.h"
#include "platform/sjis.h"

namespace engine {

namespace {

using library::ArgInt;
using library::ArgText;

// Byte offsets of every character start, plus the end.
std::vector<size_t> CharStarts(std::string_view text) {
  std::vector<size_t> starts;
  for (size_t i = 0; i < text.size(); i += platform::CharLength(text, i)) starts.push_back(i);
  starts.push_back(text.size());
  return starts;
}

int Length(int32_t, int) {
  PushInt(static_cast<int32_t>(CharStarts(ArgText(1)).size() - 1));
  return 0;
}

// compatibility: start and count compare as unsigned numbers, so a negative
// start gives "" and a negative count the rest.
int Mid(int32_t, int) {
  std::string_view text = ArgText(1);
  uint32_t start = static_cast<uint32_t>(ArgInt(2)), count = static_cast<uint32_t>(ArgInt(3));
  std::vector<size_t> at = CharStarts(text);
  size_t chars = at.size() - 1;
  if (start >= chars) {
    PushString(std::string_view());
    return 0;
  }
  size_t end = count >= chars - start ? chars : start + count;
  std::string piece(text.substr(at[start], at[end] - at[start]));
  PushString(piece);
  return 0;
}

template <bool kRight>
int Side(int32_t, int) {
  std::string_view text = ArgText(1);
  uint32_t n = static_cast<uint32_t>(ArgInt(2));
  std::vector<size_t> at = CharStarts(text);
  size_t chars = at.size() - 1;
  std::string piece(text);
  if (n < chars) {
    piece = kRight ? std::string(text.substr(at[chars - n])) : std::string(text.substr(0, at[n]));
  }
  PushString(piece);
  return 0;
}

int Sign(int v) { return (v > 0) - (v < 0); }

// Byte order of b against a.
int Compare(int32_t, int) {
  std::string_view a = ArgText(1), b = ArgText(2);
  PushInt(Sign(b.compare(a)));
  return 0;
}

int CompareNoCase(int32_t, int) {
  std::string_view a = ArgText(1), b = ArgText(2);
  PushInt(Sign(platform::CompareNoCase(b, a)));
  return 0;
}

int IntToStr(int32_t, int) {
  PushString(std::to_string(ArgInt(1)));
  return 0;
}

// Leading blanks, a sign, digits; values beyond the int range clamp.
int StrToInt(int32_t, int) {
  std::string_view t = ArgText(1);
  size_t i = 0;
  while (i < t.size() && (t[i] == ' ' || (t[i] >= '\t' && t[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  int64_t v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) {
    v = v * 10 + (t[i] - '0');
    if (v > int64_t{INT_MAX} + 1) v = int64_t{INT_MAX} + 1;  // enough to clamp
  }
  if (negative) v = -v;
  PushInt(static_cast<int32_t>(v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : v));
  return 0;
}

std::vector<std::string_view> Fields(std::string_view text) {
  std::vector<std::string_view> fields;
  size_t start = 0;
  for (;;) {
    size_t comma = platform::FindChar(text, ',', start);
    if (comma == std::string_view::npos) break;
    fields.push_back(text.substr(start, comma - start));
    start = comma + 1;
  }
  fields.push_back(text.substr(start));
  return fields;
}

int CsvCount(int32_t, int) {
  PushInt(static_cast<int32_t>(Fields(ArgText(1)).size()));
  return 0;
}

int CsvField(int32_t, int) {
  std::vector<std::string_view> fields = Fields(ArgText(1));
  int32_t n = ArgInt(2);
  std::string_view f;
  if (n >= 0 && static_cast<size_t>(n) < fields.size()) f = fields[static_cast<size_t>(n)];
  // Bytes below 33 never occur as trail bytes, so trimming cannot split a
  // character; neither can the quotes (0x22).
  while (!f.empty() && static_cast<uint8_t>(f.front()) < 33) f.remove_prefix(1);
  while (!f.empty() && static_cast<uint8_t>(f.back()) < 33) f.remove_suffix(1);
  if (f.size() > 1 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
  PushString(f);
  return 0;
}

template <bool kUpper>
int Case(int32_t, int) {
  std::string_view t = ArgText(1);
  PushString(kUpper ? platform::FoldUpper(t) : platform::FoldLower(t));
  return 0;
}

int Find(int32_t, int) {
  std::string text = platform::FoldUpper(ArgText(1)), pattern = platform::FoldUpper(ArgText(2));
  size_t at = platform::FindText(text, pattern);
  if (at == std::string::npos) {
    PushInt(-1);
    return 0;
  }
  std::vector<size_t> starts = CharStarts(std::string_view(text).substr(0, at));
  PushInt(static_cast<int32_t>(starts.size() - 1));
  return 0;
}

// Byte by byte on the lower-cased texts: "*" in either ends with a match,
// "?" in either matches any one byte. Neither can be a trail byte.
int Match(int32_t, int) {
  std::string a = platform::FoldLower(ArgText(1)), b = platform::FoldLower(ArgText(2));
  int result = 0;
  for (size_t i = 0;; ++i) {
    char x = i < a.size() ? a[i] : '\0', y = i < b.size() ? b[i] : '\0';
    if (x == '*' || y == '*' || (x == '\0' && y == '\0')) {
      result = -1;
      break;
    }
    if (x == '\0' || y == '\0') break;
    if (x != y && x != '?' && y != '?') break;
  }
  PushInt(result);
  return 0;
}

int NameHash(int32_t, int) {
  PushInt(static_cast<int32_t>(CalcCrc32(platform::FoldLower(ArgText(1)))));
  return 0;
}

}  // namespace

void RegisterStringCommands() {
  constexpr TBuiltinKind k = TBuiltinKind::kOrdinary;
  RegisterBuiltin(0x8aef9167, "str_mid", k, Mid);
  RegisterBuiltin(0x06906970, "str_left", k, Side<false>);
  RegisterBuiltin(0x25401a1f, "str_right", k, Side<true>);
  RegisterBuiltin(0x5c823701, "str_compare", k, Compare);
  RegisterBuiltin(0x45815f6d, "str_compare_nocase", k, CompareNoCase);
  RegisterBuiltin(0xb0c8f550, "str_length", k, Length);
  RegisterBuiltin(0x6f769889, "int_to_str", k, IntToStr);
  RegisterBuiltin(0x109ca5db, "str_to_int", k, StrToInt);
  RegisterBuiltin(0x00d696cc, "csv_count", k, CsvCount);
  RegisterBuiltin(0x3fe05b39, "csv_field", k, CsvField);
  RegisterBuiltin(0xad74d9ac, "str_lower", k, Case<false>);
  RegisterBuiltin(0x266a3c79, "str_upper", k, Case<true>);
  RegisterBuiltin(0x69db4512, "str_find", k, Find);
  RegisterBuiltin(0x4f62152a, "str_match", k, Match);
  RegisterBuiltin(0x4694366a, "name_hash", k, NameHash);
}

}  // namespace engine
