/*
 * Turns assembly text into the bytes of a script object file in one pass over the lines plus a
 * finishing step. Each line is split into tokens, its labels are recorded at the current code
 * offset, and the rest is encoded into the code buffer or, for directives, may change header
 * settings instead. Label operands leave a zero placeholder and a fixup, so a label may be used
 * before it is defined. The finishing step patches those places and then puts header, function
 * table, code and tail together. Errors travel as a thrown Failure, which ends the assembly and
 * becomes the result's error text.
 */
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/files/crc.h"
#include "engine/files/descramble.h"
#include "engine/vm/objectfile.h"
#include "engine/vm/opcodes.h"
#include "platform/sjis.h"
#include "tools/kvoasm/kvoasm.h"
#include "tools/kvoasm/syntax.h"

namespace kvoasm {

namespace {

// Thrown from any depth and caught in Assembler::Run, which adds the line number.
struct Failure {
  std::string message;
};

// Commas count as blanks, and a semicolon outside a string ends the line. String tokens keep their
// quotes and escapes, so later steps can tell "12" in quotes from the number 12.
std::vector<std::string> Tokenize(std::string_view line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r' || c == ',') {
      ++i;
    } else if (c == ';') {
      break;
    } else if (c == '"') {
      size_t j = i + 1;
      while (j < line.size() && line[j] != '"') j += line[j] == '\\' ? 2 : 1;
      // A backslash skips two characters, which can carry j past the end; hence >= and not ==.
      if (j >= line.size()) throw Failure{"unterminated string"};
      tokens.emplace_back(line.substr(i, j + 1 - i));
      i = j + 1;
    } else {
      size_t j = i;
      while (j < line.size() && !std::strchr(" \t\r,;\"", line[j])) ++j;
      tokens.emplace_back(line.substr(i, j - i));
      i = j;
    }
  }
  return tokens;
}

// Looks only at the start: 12ab passes here and is refused by Number.
bool IsNumber(const std::string& t) {
  size_t i = (!t.empty() && t[0] == '-') ? 1 : 0;
  return i < t.size() && t[i] >= '0' && t[i] <= '9';
}

// A number in [min, max].
int64_t Number(const std::string& t, int64_t min, int64_t max) {
  if (!IsNumber(t)) throw Failure{"expected a number, got '" + t + "'"};
  bool negative = t[0] == '-';
  std::string_view digits = std::string_view(t).substr(negative ? 1 : 0);
  int base = 10;
  // A bare 0x is too short for this branch, so it is read as decimal and fails on the x.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    base = 16;
    digits.remove_prefix(2);
  }
  uint64_t v = 0;
  for (char c : digits) {
    int d = c >= '0' && c <= '9' ? c - '0'
            : base == 16 && c >= 'a' && c <= 'f' ? c - 'a' + 10
            : base == 16 && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (d < 0) throw Failure{"bad number '" + t + "'"};
    v = v * base + d;
    // Checking after every digit keeps v small enough that the next multiplication by 16 cannot
    // overflow 64 bits.
    if (v > (uint64_t{1} << 40)) throw Failure{"number out of range '" + t + "'"};
  }
  int64_t value = negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v);
  if (value < min || value > max) throw Failure{"number out of range '" + t + "'"};
  return value;
}

// The bytes of a quoted string token: UTF-8 runs converted to CP932, \xHH raw.
std::string StringBytes(const std::string& token) {
  if (token.size() < 2 || token.front() != '"') throw Failure{"expected a string"};
  std::string out, run;
  // Converts the text gathered so far. It has to run before a raw byte is added, to keep the
  // order, and once more at the end.
  auto flush = [&] {
    auto converted = platform::Utf8ToCp932Strict(run);
    if (!converted) throw Failure{"text that CP932 cannot hold: " + run};
    out += *converted;
    run.clear();
  };
  // The bound leaves out the closing quote.
  for (size_t i = 1; i + 1 < token.size(); ++i) {
    char c = token[i];
    if (c != '\\') {
      run += c;
      continue;
    }
    char e = token[++i];
    switch (e) {
      case 'n': run += '\n'; break;
      case 'r': run += '\r'; break;
      case 't': run += '\t'; break;
      case '0': run += '\0'; break;
      case '\\': run += '\\'; break;
      case '"': run += '"'; break;
      case 'x': {
        if (i + 2 >= token.size()) throw Failure{"bad \\x escape"};
        // The raw byte goes straight to out, past the conversion, so it may be half of a CP932
        // character. For A\x82 the A is flushed first, then the byte 0x82 is added.
        flush();
        out += static_cast<char>(Number("0x" + token.substr(i + 1, 2), 0, 255));
        i += 2;
        break;
      }
      default: throw Failure{std::string("unknown escape \\") + e};
    }
  }
  flush();
  return out;
}

// A quoted name becomes the CRC-32 of its CP932 bytes, with no case folding here; a number is the
// key itself, so -1 gives 0xFFFFFFFF.
uint32_t Key(const std::string& t) {
  if (!t.empty() && t[0] == '"') return engine::CalcCrc32(StringBytes(t));
  return static_cast<uint32_t>(Number(t, INT32_MIN, UINT32_MAX));
}

// Takes a plain number or flag names joined by bars, applied from left to right.
uint16_t Flags(const std::string& t) {
  if (IsNumber(t)) return static_cast<uint16_t>(Number(t, INT16_MIN, UINT16_MAX));
  uint16_t flags = 0;
  size_t start = 0;
  // The <= lets a trailing bar produce an empty last part, which is looked up like any other name.
  while (start <= t.size()) {
    size_t bar = t.find('|', start);
    std::string part = t.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
    const FlagName* hit = nullptr;
    for (const FlagName& f : kFlagNames)
      if (part == f.name) hit = &f;
    if (!hit) throw Failure{"unknown flag '" + part + "'"};
    // A flag replaces the whole field under its mask, so a later name overrides an earlier one in
    // the same field. With flags 0x13, mask 0x0F and value 2 the result is 0x12.
    flags = static_cast<uint16_t>((flags & ~hit->mask) | hit->value);
    if (bar == std::string::npos) break;
    start = bar + 1;
  }
  return flags;
}

// Numbers and strings are excluded, which lets operands that accept either a label or a number be
// told apart by this test alone.
bool IsLabelName(const std::string& t) {
  if (t.empty() || IsNumber(t) || t[0] == '"' || t[0] == '-') return false;
  for (char c : t)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || std::strchr("_.$@", c))) return false;
  return true;
}

// Holds the state of one assembly. It keeps a reference to the options, which must outlive it.
class Assembler {
 public:
  explicit Assembler(const Options& options) : options_(options) {
    std::memcpy(magic_, engine::kPlainObjectMagic, 16);
  }

  Result Run(std::string_view source) {
    Result result;
    size_t line_no = 0;
    try {
      size_t pos = 0;
      while (pos <= source.size()) {
        size_t end = source.find('\n', pos);
        if (end == std::string_view::npos) end = source.size();
        line_ = ++line_no;
        Statement(Tokenize(source.substr(pos, end - pos)));
        pos = end + 1;
      }
      // Errors from Finish belong to no current line; LabelOffset names the line of a fixup
      // itself.
      line_no = 0;
      result.bytes = Finish();
    } catch (const Failure& f) {
      result.error = (line_no ? "line " + std::to_string(line_no) + ": " : "") + f.message;
      // A failed run returns no partial output, so the encoders may append to the code before
      // checking their operands.
      result.bytes.clear();
    }
    return result;
  }

 private:
  // A label operand to be patched once all labels are known. The stored value is the label's
  // offset minus base.
  struct Fixup {
    size_t at;        // where the i32 goes in code_
    size_t base;      // offsets count from here
    std::string label;
    size_t line;
  };
  // A label here is resolved in Finish, so .func may stand before the code it names.
  struct FuncRow {
    uint32_t key;
    std::string label;  // empty: raw offset
    uint32_t offset;
  };

  void Put16(std::vector<uint8_t>& v, uint32_t x) {
    v.push_back(x & 0xff);
    v.push_back((x >> 8) & 0xff);
  }
  void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xffff);
    Put16(v, x >> 16);
  }

  // The first token is the mnemonic or directive, so the operands number one less than the tokens.
  void Need(const std::vector<std::string>& t, size_t min, size_t max) {
    if (t.size() - 1 < min || t.size() - 1 > max)
      throw Failure{"'" + t[0] + "' takes " + std::to_string(min) +
                    (max != min ? " to " + std::to_string(max) : "") + " operands"};
  }

  // A number is written as it stands, already relative; a label is turned into a distance from
  // base later.
  void OffsetOperand(const std::string& t, size_t base) {
    if (IsLabelName(t)) {
      fixups_.push_back({code_.size(), base, t, line_});
      Put32(code_, 0);
    } else {
      Put32(code_, static_cast<uint32_t>(Number(t, INT32_MIN, INT32_MAX)));
    }
  }

  void Statement(std::vector<std::string> t) {
    // Several labels may stand before one statement, or on a line alone. They are taken off before
    // the mnemonic is looked at, so a label may begin with a dot.
    while (!t.empty() && t[0].size() > 1 && t[0].back() == ':') {
      std::string label = t[0].substr(0, t[0].size() - 1);
      if (!IsLabelName(label)) throw Failure{"bad label '" + label + "'"};
      // emplace leaves an existing entry alone and reports it, which is how a second definition is
      // caught.
      if (!labels_.emplace(label, code_.size()).second) throw Failure{"label defined twice: " + label};
      t.erase(t.begin());
    }
    if (t.empty()) return;
    const std::string& op = t[0];
    if (op[0] == '.') return Directive(t);
    const engine::OpcodeInfo* info = nullptr;
    for (const auto& row : engine::kOpcodeTable)
      if (op == row.mnemonic) info = &row;
    if (!info) throw Failure{"unknown mnemonic '" + op + "'"};
    Put16(code_, info->code);
    using K = engine::OperandKind;
    switch (info->operand) {
      case K::kNone: Need(t, 0, 0); break;
      case K::kInt32:
        Need(t, 1, 1);
        Put32(code_, static_cast<uint32_t>(Number(t[1], INT32_MIN, UINT32_MAX)));
        break;
      case K::kFloat32: {
        Need(t, 1, 1);
        uint32_t bits;
        // The bits: form gives the exact pattern, so NaN payloads can be written too;
        // bits:0x3f800000 is 1.0.
        if (t[1].rfind("bits:", 0) == 0) {
          bits = static_cast<uint32_t>(Number(t[1].substr(5), 0, UINT32_MAX));
        } else {
          char* end = nullptr;
          float f = std::strtof(t[1].c_str(), &end);
          // The whole token must be consumed, so 1.5x is an error.
          if (!end || *end) throw Failure{"bad float '" + t[1] + "'"};
          std::memcpy(&bits, &f, 4);
        }
        Put32(code_, bits);
        break;
      }
      case K::kString: {
        Need(t, 1, 2);
        std::string bytes = StringBytes(t[1]);
        if (t.size() == 3) {
          if (t[2] != "nonul") throw Failure{"expected 'nonul'"};
        } else {
          // The terminator counts in the stored length: "abc" is written with length 4, or 3 with
          // nonul.
          bytes += '\0';
        }
        if (bytes.size() > 0x7fff) throw Failure{"string too long"};
        Put16(code_, static_cast<uint32_t>(bytes.size()));
        code_.insert(code_.end(), bytes.begin(), bytes.end());
        break;
      }
      case K::kVariable:
        Need(t, 3, 3);
        Put16(code_, Flags(t[1]));
        Put32(code_, Key(t[2]));
        Put16(code_, static_cast<uint32_t>(Number(t[3], INT16_MIN, UINT16_MAX)));
        break;
      case K::kCall:
        Need(t, 2, 3);
        Put32(code_, Key(t[1]));
        // The operand order differs from the byte order: the optional third operand is written
        // before the second, and as 0 when absent.
        Put32(code_, t.size() == 4 ? static_cast<uint32_t>(Number(t[3], 0, UINT32_MAX)) : 0);
        Put16(code_, static_cast<uint32_t>(Number(t[2], INT16_MIN, UINT16_MAX)));
        break;
      case K::kBuiltin: {
        Need(t, 2, 2);
        uint32_t id;
        if (IsNumber(t[1])) {
          id = static_cast<uint32_t>(Number(t[1], INT32_MIN, UINT32_MAX));
        } else {
          std::optional<uint32_t> found;
          // The lookup callback is optional. Without it only numeric ids are accepted.
          if (options_.builtin_id) found = options_.builtin_id(t[1]);
          if (!found) throw Failure{"unknown built-in command '" + t[1] + "'"};
          id = *found;
        }
        Put32(code_, id);
        Put16(code_, static_cast<uint32_t>(Number(t[2], INT16_MIN, UINT16_MAX)));
        break;
      }
      case K::kTypeList:
        Put16(code_, static_cast<uint32_t>(t.size() - 1));
        for (size_t i = 1; i < t.size(); ++i)
          code_.push_back(static_cast<uint8_t>(Number(t[i], INT8_MIN, UINT8_MAX)));
        break;
      case K::kOffset:
        Need(t, 1, 1);
        // The distance counts from the end of the four-byte operand. With the opcode at offset 0
        // the operand is at 2 and base is 6, so a label at 20 is stored as 14.
        OffsetOperand(t[1], code_.size() + 4);
        break;
      case K::kLine:
        Need(t, 1, 1);
        Put16(code_, static_cast<uint32_t>(Number(t[1], INT16_MIN, UINT16_MAX)));
        break;
      case K::kSwitch:
        Put16(code_, static_cast<uint32_t>(t.size() - 1));
        // Each entry counts from its own end, not from the end of the instruction: with the opcode
        // at 0 the entries at 4 and 8 have bases 8 and 12.
        for (size_t i = 1; i < t.size(); ++i) OffsetOperand(t[i], code_.size() + 4);
        break;
    }
  }

  std::vector<uint8_t> ByteList(const std::vector<std::string>& t, size_t from) {
    std::vector<uint8_t> out;
    for (size_t i = from; i < t.size(); ++i)
      out.push_back(static_cast<uint8_t>(Number(t[i], INT8_MIN, UINT8_MAX)));
    return out;
  }

  // Header directives only store values for Finish. The data directives .byte, .u16 and .u32
  // append to the code and so move the labels that follow.
  void Directive(const std::vector<std::string>& t) {
    const std::string& d = t[0];
    if (d == ".magic") {
      Need(t, 1, 17);
      if (t[1] == "plain" && t.size() == 2) {
        std::memcpy(magic_, engine::kPlainObjectMagic, 16);
        scrambled_ = false;
      } else if (t[1] == "scrambled" && t.size() == 2) {
        std::memcpy(magic_, engine::kScrambledObjectMagic, 16);
        scrambled_ = true;
      } else if (t[1] == "bytes" && t.size() == 18) {
        std::vector<uint8_t> b = ByteList(t, 2);
        std::memcpy(magic_, b.data(), 16);
        scrambled_ = false;
      } else {
        throw Failure{".magic takes plain, scrambled or bytes and 16 byte values"};
      }
    } else if (d == ".entry") {
      Need(t, 1, 1);
      if (IsLabelName(t[1])) entry_label_ = t[1];
      else entry_ = static_cast<int32_t>(Number(t[1], INT32_MIN, UINT32_MAX));
    } else if (d == ".lines") {
      Need(t, 1, 1);
      lines_ = static_cast<uint32_t>(Number(t[1], INT32_MIN, UINT32_MAX));
    } else if (d == ".func") {
      Need(t, 2, 2);
      FuncRow row{Key(t[1]), "", 0};
      if (IsLabelName(t[2])) row.label = t[2];
      else row.offset = static_cast<uint32_t>(Number(t[2], INT32_MIN, UINT32_MAX));
      funcs_.push_back(row);
    } else if (d == ".count") {
      Need(t, 1, 1);
      // Changes only the count field; the rows written are still those given by .func. .codesize
      // likewise leaves the code itself alone.
      count_override_ = static_cast<uint32_t>(Number(t[1], INT32_MIN, UINT32_MAX));
    } else if (d == ".codesize") {
      Need(t, 1, 1);
      codesize_override_ = static_cast<uint32_t>(Number(t[1], INT32_MIN, UINT32_MAX));
    } else if (d == ".tail") {
      // Tail bytes follow the code and are not part of the default code size.
      std::vector<uint8_t> b = ByteList(t, 1);
      tail_.insert(tail_.end(), b.begin(), b.end());
    } else if (d == ".rawfile") {
      Need(t, 0, 0);
      rawfile_ = true;
    } else if (d == ".byte") {
      std::vector<uint8_t> b = ByteList(t, 1);
      code_.insert(code_.end(), b.begin(), b.end());
    } else if (d == ".u16") {
      for (size_t i = 1; i < t.size(); ++i)
        Put16(code_, static_cast<uint32_t>(Number(t[i], INT16_MIN, UINT16_MAX)));
    } else if (d == ".u32") {
      for (size_t i = 1; i < t.size(); ++i)
        Put32(code_, static_cast<uint32_t>(Number(t[i], INT32_MIN, UINT32_MAX)));
    } else {
      throw Failure{"unknown directive '" + d + "'"};
    }
  }

  // Offsets count from the start of the code, not of the file. A line of 0 leaves the line number
  // out of the message.
  size_t LabelOffset(const std::string& label, size_t line) {
    auto it = labels_.find(label);
    if (it == labels_.end())
      throw Failure{(line ? "line " + std::to_string(line) + ": " : std::string()) +
                    "undefined label '" + label + "'"};
    return it->second;
  }

  std::vector<uint8_t> Finish() {
    // Patching comes first because the scrambling below must cover the final bytes, and because
    // .rawfile output needs its labels resolved too.
    for (const Fixup& f : fixups_) {
      int64_t rel = static_cast<int64_t>(LabelOffset(f.label, f.line)) - static_cast<int64_t>(f.base);
      uint32_t v = static_cast<uint32_t>(static_cast<int32_t>(rel));
      for (int b = 0; b < 4; ++b) code_[f.at + b] = static_cast<uint8_t>(v >> (8 * b));
    }
    // A raw file is the code buffer alone: magic, header fields, function rows and tail are left
    // out, and nothing is scrambled.
    if (rawfile_) return code_;
    std::vector<uint8_t> code = code_;
    // Works on a copy of the code, so the assembler's own buffer stays plain.
    if (scrambled_) engine::DescrambleScriptCode(code.data(), code.size());
    std::vector<uint8_t> out(magic_, magic_ + 16);
    uint32_t entry = static_cast<uint32_t>(entry_);
    // A label takes precedence over a numeric entry.
    if (!entry_label_.empty()) entry = static_cast<uint32_t>(LabelOffset(entry_label_, 0));
    Put32(out, entry);
    Put32(out, lines_);
    Put32(out, count_override_ ? *count_override_ : static_cast<uint32_t>(funcs_.size()));
    for (const FuncRow& row : funcs_) {
      Put32(out, row.key);
      Put32(out, row.label.empty() ? row.offset : static_cast<uint32_t>(LabelOffset(row.label, 0)));
    }
    // This field ends the header: 16 bytes of magic, three 32-bit fields, 8 bytes per function and
    // this size. With two functions the code starts at 16 + 12 + 16 + 4 = 48.
    Put32(out, codesize_override_ ? *codesize_override_ : static_cast<uint32_t>(code.size()));
    out.insert(out.end(), code.begin(), code.end());
    out.insert(out.end(), tail_.begin(), tail_.end());
    return out;
  }

  const Options& options_;
  // The source line being assembled, copied into each fixup for later messages.
  size_t line_ = 0;
  std::vector<uint8_t> code_;
  std::map<std::string, size_t> labels_;
  std::vector<Fixup> fixups_;
  std::vector<FuncRow> funcs_;
  char magic_[16] = {};
  bool scrambled_ = false;
  bool rawfile_ = false;
  // Without .entry the field is written as 0xFFFFFFFF.
  int32_t entry_ = -1;
  std::string entry_label_;
  uint32_t lines_ = 0;
  // Optional, so that an override of 0 differs from no override.
  std::optional<uint32_t> count_override_, codesize_override_;
  std::vector<uint8_t> tail_;
};

}  // namespace

// Each call gets a fresh Assembler, so labels and settings do not carry over between sources.
Result Assemble(std::string_view source, const Options& options) {
  Assembler a(options);
  return a.Run(source);
}

}  // namespace kvoasm
